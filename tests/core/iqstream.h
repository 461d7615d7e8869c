#ifndef IQSTREAM_H
#define IQSTREAM_H

#include "core/samplestore.h"

#include <QByteArray>
#include <QVector>

#include <complex>
#include <memory>

typedef std::complex<double> Iq;

// n samples of a tone at that many cycles per sample.
inline QVector<Iq> tone(int n, double cyclesPerSample, double amplitude = 0.5)
{
  const double twoPi = 6.283185307179586;
  QVector<Iq> out;
  for (int k = 0; k < n; ++k)
    out << std::polar(amplitude, twoPi * cyclesPerSample * k);
  return out;
}

// Uneven noise, so that every tap and every bit of a result shows; the
// seed picks one of its sequences.
inline QVector<Iq> noise(int n, unsigned seed = 7)
{
  QVector<Iq> x;
  unsigned r = seed;
  auto next = [&r] {
    r = r * 1103515245u + 12345u;
    return double((r >> 8) & 0xffff) / 65536.0 - 0.5;
  };
  for (int k = 0; k < n; ++k)
    x << Iq(next(), next());
  return x;
}

// A store of samples as the tools hold them, filled and read back whole.
class IqStream
{
public:
  IqStream() { m_ok = store.open(); }

  // A store whose markers are these bytes (its pairs are never written).
  static IqStream* withMarkers(const QByteArray& bytes)
  {
    IqStream* s = new IqStream;
    s->store.writeMarkers(0, bytes.size(), reinterpret_cast<const quint8*>(bytes.constData()));
    return s;
  }

  static IqStream* withSamples(const QVector<Iq>& samples)
  {
    IqStream* s = new IqStream;
    QVector<float> pairs;
    pairs.reserve(2 * samples.size());
    for (const Iq& x : samples)
      pairs << float(x.real()) << float(x.imag());
    s->store.appendPairs(pairs.constData(), samples.size());
    return s;
  }

  void writeSample(const Iq& x)
  {
    const float pair[2] = {float(x.real()), float(x.imag())};
    store.appendPairs(pair, 1);
  }

  QVector<Iq> samples() const
  {
    QVector<float> pairs(int(2 * store.sampleCount()));
    QVector<Iq> out;
    if (!store.readPairs(0, store.sampleCount(), pairs.data()))
      return out;
    for (int k = 0; k < pairs.size(); k += 2)
      out << Iq(pairs[k], pairs[k + 1]);
    return out;
  }

  // The pairs' floats as bytes, for comparisons bit for bit.
  QByteArray pairBytes() const
  {
    QByteArray bytes(int(8 * store.sampleCount()), 0);
    store.readPairs(0, store.sampleCount(), reinterpret_cast<float*>(bytes.data()));
    return bytes;
  }

  QByteArray markerBytes() const
  {
    QByteArray bytes(int(store.sampleCount()), 0);
    store.readMarkers(0, store.sampleCount(), reinterpret_cast<quint8*>(bytes.data()));
    return bytes;
  }

  bool ok() const { return m_ok; }

  SampleStore store;

private:
  bool m_ok = false;
};

#endif
