#include "samplestore.h"

#include "positionalfile.h"
#include "tracer.h"
#include "unnamedfile.h"
#include "wvsamples.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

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

SampleStore::~SampleStore()
{
  close();
}

void SampleStore::close()
{
  for (int* fd : {&m_data, &m_markers}) {
    if (*fd >= 0)
      ::close(*fd);
    *fd = -1;
  }
  m_open = false;
  m_count = 0;
}

int SampleStore::createFile()
{
  return UnnamedFile::create(QDir::tempPath());
}

bool SampleStore::open(const QString& purpose)
{
  close();
  m_failureTold = false;
  m_data = createFile();
  if (m_data < 0 || !PositionalFile::writeAt(m_data, 0, HeaderBytes, Header)) {
    close();
    return traceFailure(message("Cannot create temporary data buffer", purpose));
  }
  if (m_withMarkers && (m_markers = createFile()) < 0) {
    close();
    return traceFailure(message("Cannot create temporary marker buffer", purpose));
  }
  m_open = true;
  return true;
}

bool SampleStore::clear()
{
  m_count = 0;
  return m_open && ::ftruncate(m_data, HeaderBytes) == 0 && (!m_withMarkers || ::ftruncate(m_markers, 0) == 0);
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
  if (!PositionalFile::writeAt(m_data, offsetOf(first), sampleBytes() * count, data))
    return writeFailed();
  grow(first + count);
  return true;
}

// The output's folder may have room where the temporary one has none, so the
// failure names the place; once, however many threads meet it.
bool SampleStore::writeFailed()
{
  const int reason = errno;
  if (!m_failureTold.exchange(true)) {
    trace(TraceError, QCoreApplication::translate("SampleStore", "*** Cannot write temporary data in %1: %2.")
                          .arg(QDir::toNativeSeparators(QDir::tempPath()), qt_error_string(reason)));
  }
  return false;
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
  if (!m_open || !m_withMarkers || first < 0 || count < 0)
    return false;
  if (!PositionalFile::writeAt(m_markers, first, count, bytes))
    return writeFailed();
  grow(first + count);
  return true;
}

bool SampleStore::readPairs(qint64 first, qint64 count, float* pairs) const
{
  if (!m_open || first < 0 || count < 0 || count > sampleCount() - first)
    return false;
  const int fd = m_data;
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
         && PositionalFile::readAt(m_data, offsetOf(first), 4 * count, words);
}

bool SampleStore::readMarkers(qint64 first, qint64 count, quint8* bytes) const
{
  return m_open && m_withMarkers && first >= 0 && count >= 0 && count <= sampleCount() - first
         && PositionalFile::readAt(m_markers, first, count, bytes);
}
