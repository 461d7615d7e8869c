#include "samplestore.h"

#include "positionalfile.h"
#include "tracer.h"
#include "wvsamples.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

const char* const Header = "IQF";
const int ChunkSamples = 4096;

QString message(const char* text, const QString& purpose)
{
  QString line = QCoreApplication::translate("SampleStore", text);
  if (!purpose.isEmpty())
    line += " " + purpose;
  return line + ".";
}

} // namespace

SampleStore::SampleStore(Content content, bool withMarkers) : m_content(content), m_withMarkers(withMarkers) {}

SampleStore::~SampleStore() = default;

bool SampleStore::open(const QString& purpose)
{
  m_open = false;
  m_count = 0;
  if (!m_data.open() || !PositionalFile::writeAt(int(m_data.handle()), 0, HeaderBytes, Header))
    return traceFailure(message("Cannot create temporary data buffer", purpose));
  if (m_withMarkers && !m_markers.open())
    return traceFailure(message("Cannot create temporary marker buffer", purpose));
  m_open = true;
  return true;
}

bool SampleStore::clear()
{
  m_count = 0;
  return m_open && m_data.resize(HeaderBytes) && (!m_withMarkers || m_markers.resize(0));
}

void SampleStore::grow(qint64 end)
{
  qint64 count = m_count.load();
  while (end > count && !m_count.compare_exchange_weak(count, end))
    ;
}

bool SampleStore::writeData(qint64 first, qint64 count, const void* data)
{
  if (!m_open || first < 0 || count < 0)
    return false;
  if (!PositionalFile::writeAt(int(m_data.handle()), offsetOf(first), sampleBytes() * count, data))
    return false;
  grow(first + count);
  return true;
}

bool SampleStore::writePairs(qint64 first, qint64 count, const float* pairs)
{
  return m_content == Content::Floats && writeData(first, count, pairs);
}

bool SampleStore::writeWords(qint64 first, qint64 count, const qint16* words)
{
  return m_content == Content::Words && writeData(first, count, words);
}

bool SampleStore::writeMarkers(qint64 first, qint64 count, const quint8* bytes)
{
  return m_open && m_withMarkers && first >= 0 && count >= 0
         && PositionalFile::writeAt(int(m_markers.handle()), first, count, bytes);
}

bool SampleStore::readPairs(qint64 first, qint64 count, float* pairs) const
{
  if (!m_open || first < 0 || count < 0 || count > sampleCount() - first)
    return false;
  const int fd = int(m_data.handle());
  if (m_content == Content::Floats)
    return PositionalFile::readAt(fd, offsetOf(first), 8 * count, pairs);
  qint16 words[2 * ChunkSamples];
  for (qint64 done = 0; done < count;) {
    const int n = int(std::min<qint64>(ChunkSamples, count - done));
    if (!PositionalFile::readAt(fd, offsetOf(first + done), 4 * n, words))
      return false;
    for (int k = 0; k < 2 * n; ++k)
      pairs[2 * done + k] = WvSamples::decodeKvr(words[k]);
    done += n;
  }
  return true;
}

bool SampleStore::readWords(qint64 first, qint64 count, qint16* words) const
{
  return m_open && m_content == Content::Words && first >= 0 && count >= 0 && count <= sampleCount() - first
         && PositionalFile::readAt(int(m_data.handle()), offsetOf(first), 4 * count, words);
}

bool SampleStore::readMarkers(qint64 first, qint64 count, quint8* bytes) const
{
  return m_open && m_withMarkers && first >= 0 && count >= 0 && count <= sampleCount() - first
         && PositionalFile::readAt(int(m_markers.handle()), first, count, bytes);
}
