#ifndef WVFIXTURES_H
#define WVFIXTURES_H

#include "core/samplereader.h"
#include "core/samplestore.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <cstring>
#include <memory>

// Small helpers shared by the waveform file tests.
namespace WvFixtures {

inline QByteArray readAll(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file with its DATE tag's time stamp replaced, so it compares exactly.
inline QByteArray dateMasked(const QByteArray& bytes)
{
  return QString::fromLatin1(bytes)
      .replace(QRegularExpression("\\{DATE:[^}]*\\}"), "{DATE:*}")
      .toLatin1();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray word(qint16 v)
{
  QByteArray b(2, 0);
  b[0] = char(v & 0xFF);
  b[1] = char((v >> 8) & 0xFF);
  return b;
}

// A store as the tools hold their samples.
struct FixtureStore
{
  SampleStore store;
  FixtureStore() { store.open(); }

  void writeIq(const QList<float>& i, const QList<float>& q)
  {
    for (int k = 0; k < i.size(); ++k) {
      const float pair[2] = {i.at(k), q.at(k)};
      store.appendPairs(pair, 1);
    }
  }

  void writeMarkers(const QByteArray& bytes)
  {
    store.writeMarkers(0, bytes.size(), reinterpret_cast<const quint8*>(bytes.constData()));
  }

  QByteArray markerBytes() const
  {
    QByteArray out(int(store.sampleCount()), 0);
    store.readMarkers(0, store.sampleCount(), reinterpret_cast<quint8*>(out.data()));
    return out;
  }
};

// Zero samples whose reads after the first take long enough for a progress
// report to fall between them.
class SlowReader : public SampleReader
{
public:
  explicit SlowReader(qint64 samples)
      : m_samples(samples)
  {
  }
  qint64 sampleCount() const override { return m_samples; }
  bool readPairs(qint64 first, qint64 count, float* pairs) const override
  {
    if (first > 0)
      QThread::msleep(150);
    memset(pairs, 0, size_t(8 * count));
    return first + count <= m_samples;
  }
  bool readMarkers(qint64, qint64 count, quint8* bytes) const override
  {
    memset(bytes, 0, size_t(count));
    return true;
  }

private:
  qint64 m_samples;
};

} // namespace WvFixtures

#endif
