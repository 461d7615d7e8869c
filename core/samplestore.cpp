/*
 * Holds I/Q samples and marker bytes either in one anonymous mapping charged to MemoryBudget or in
 * unnamed temporary files. open tries memory first and falls back to files; close releases
 * whichever was used and resets the count. Each write checks its range with fits, copies or writes
 * at its position, then raises the atomic high-water count through grow. Threads filling disjoint
 * ranges therefore only ever raise sampleCount, and reads are bounded by that count. Stores of
 * words are decoded to floats in bounded chunks as they are read.
 */
#include "core/samplestore.h"

#include "base/tracer.h"
#include "base/unnamedfile.h"
#include "core/memorybudget.h"
#include "core/positionalfile.h"
#include "core/wvsamples.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Only its first HeaderBytes (3) characters go to the file, not the terminating null.
const char* const Header = "IQF";
// Bounds the stack buffer used to decode a store of words: 4096 samples of two words each.
const int ChunkSamples = 4096;

// A store that cannot be made says where and why: the output's folder may
// have room where the temporary one has none.
QString message(const char* text, const QString& purpose, int reason)
{
  // Builds the translated text, then the purpose when one is given, then the temporary folder and
  // the text for the saved errno.
  QString line = QCoreApplication::translate("SampleStore", text);
  if (!purpose.isEmpty())
    line += " " + purpose;
  return QCoreApplication::translate("SampleStore", "%1 in %2: %3.")
      .arg(line, QDir::toNativeSeparators(QDir::tempPath()), qt_error_string(reason));
}

} // namespace

SampleStore::SampleStore(Content content, bool withMarkers)
    : m_content(content)
    , m_withMarkers(withMarkers)
{
}

SampleStore::~SampleStore()
{
  close();
}

void SampleStore::close()
{
  // Each descriptor is set to -1 after it is closed, so a second close, such as the destructor's
  // after an explicit one, does nothing.
  for (int* fd : {&m_data, &m_markers}) {
    if (*fd >= 0)
      ::close(*fd);
    *fd = -1;
  }
  if (m_memory) {
    ::munmap(m_memory, size_t(m_memoryBytes));
    // The mapped bytes go back to the budget so that later stores can take them.
    MemoryBudget::give(m_memoryBytes);
  }
  m_memory = nullptr;
  m_memoryBytes = 0;
  m_capacity = 0;
  m_open = false;
  m_count = 0;
}

int SampleStore::createFile()
{
  return UnnamedFile::create(QDir::tempPath());
}

bool SampleStore::open(const QString& purpose, qint64 capacity)
{
  // A negative capacity fails. A capacity of 0 always goes to files, because openInMemory refuses
  // counts below 1.
  return capacity >= 0 && (openInMemory(capacity) || openFiles(purpose, capacity));
}

bool SampleStore::openInMemory(qint64 capacity)
{
  close();
  // Memory needs a known capacity, since the markers are laid out after capacity samples of data.
  if (capacity < 1 || !holdInMemory(capacity))
    return false;
  m_capacity = capacity;
  m_open = true;
  return true;
}

// Pages are given as they are first written, so the threads that fill a
// store share the cost of clearing them. Large pages are not asked for: on
// a virtual machine finding them costs far more than the faults they save.
bool SampleStore::holdInMemory(qint64 capacity)
{
  // For example, 1000 float samples with markers take 1000 × (8 + 1) = 9000 bytes.
  const qint64 bytes = capacity * (sampleBytes() + (m_withMarkers ? 1 : 0));
  if (!MemoryBudget::take(bytes))
    return false;
  void* memory = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) {
    // Returns what was taken, so a failed mapping leaves the budget as it was.
    MemoryBudget::give(bytes);
    return false;
  }
  m_memory = static_cast<char*>(memory);
  m_memoryBytes = bytes;
  return true;
}

bool SampleStore::openFiles(const QString& purpose, qint64 capacity)
{
  close();
  // The capacity still limits writes through fits when the samples are held in files.
  m_capacity = capacity;
  m_failureTold = false;
  m_data = createFile();
  if (m_data < 0 || !PositionalFile::writeAt(m_data, 0, HeaderBytes, Header)) {
    // errno is saved before close, whose calls may change it.
    const int reason = errno;
    close();
    return traceFailure(message("Cannot create temporary data buffer", purpose, reason));
  }
  if (m_withMarkers && (m_markers = createFile()) < 0) {
    const int reason = errno;
    close();
    return traceFailure(message("Cannot create temporary marker buffer", purpose, reason));
  }
  m_open = true;
  return true;
}

bool SampleStore::clear()
{
  // In memory the old bytes stay but lie beyond sampleCount, so reads refuse them. Files are cut
  // back to the header alone.
  m_count = 0;
  if (m_memory)
    return true;
  return m_open && ::ftruncate(m_data, HeaderBytes) == 0 &&
         (!m_withMarkers || ::ftruncate(m_markers, 0) == 0);
}

bool SampleStore::fits(qint64 first, qint64 count) const
{
  // Written as a subtraction so that first + count cannot overflow. With capacity 100 and first
  // 90, a count of 10 fits and 11 does not.
  return m_open && first >= 0 && count >= 0 && (m_capacity == 0 || count <= m_capacity - first);
}

// Bytes of the samples' data or markers, from memory or from their file.
bool SampleStore::readHeld(int fd, const char* held, qint64 offset, qint64 bytes, void* into) const
{
  if (!m_memory)
    return PositionalFile::readAt(fd, offset, bytes, into);
  memcpy(into, held + offset, size_t(bytes));
  return true;
}

void SampleStore::grow(qint64 end)
{
  qint64 count = m_count.load();
  // On a failed exchange, count is reloaded. The loop ends once the count reaches end, whether
  // this thread or another raised it.
  while (end > count && !m_count.compare_exchange_weak(count, end))
    ;
}

bool SampleStore::writeData(qint64 first, qint64 count, const void* data)
{
  if (!fits(first, count))
    return false;
  char* held = m_memory ? m_memory + sampleBytes() * first : nullptr;
  // A writer that filled the pairs in place through heldPairs passes that same pointer, so the
  // copy is skipped.
  if (held && held != data)
    memcpy(held, data, size_t(sampleBytes() * count));
  else if (!held && !PositionalFile::writeAt(m_data, offsetOf(first), sampleBytes() * count, data))
    return writeFailed();
  grow(first + count);
  return true;
}

// The output's folder may have room where the temporary one has none, so the
// failure names the place; once, however many threads meet it.
bool SampleStore::writeFailed()
{
  const int reason = errno;
  // Only the first failing thread logs; the others just return false.
  if (!m_failureTold.exchange(true)) {
    trace(TraceError,
          QCoreApplication::translate("SampleStore", "*** Cannot write temporary data in %1: %2.")
              .arg(QDir::toNativeSeparators(QDir::tempPath()), qt_error_string(reason)));
  }
  return false;
}

float* SampleStore::heldPairs(qint64 first, qint64 count) const
{
  // Null for file-backed stores and stores of words, so callers must write through writePairs
  // instead.
  if (!m_memory || m_content != Content::Floats || !fits(first, count))
    return nullptr;
  return reinterpret_cast<float*>(m_memory + sampleBytes() * first);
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
  if (!m_withMarkers || !fits(first, count))
    return false;
  if (m_memory)
    memcpy(markerMemory() + first, bytes, size_t(count));
  else if (!PositionalFile::writeAt(m_markers, first, count, bytes))
    return writeFailed();
  grow(first + count);
  return true;
}

bool SampleStore::readPairs(qint64 first, qint64 count, float* pairs) const
{
  // Reads are limited to what was written (sampleCount), not to the capacity.
  if (!m_open || first < 0 || count < 0 || count > sampleCount() - first)
    return false;
  if (m_content == Content::Floats)
    return readHeld(m_data, m_memory, heldOffset(first), 8 * count, pairs);
  qint16 words[2 * ChunkSamples];
  for (qint64 done = 0; done < count;) {
    const int n = int(std::min<qint64>(ChunkSamples, count - done));
    if (!readHeld(m_data, m_memory, heldOffset(first + done), 4 * n, words))
      return false;
    // Each 16-bit word becomes one float through WvSamples::decodeKvr; n samples give 2n words.
    for (int k = 0; k < 2 * n; ++k)
      pairs[2 * done + k] = WvSamples::decodeKvr(words[k]);
    done += n;
  }
  return true;
}

bool SampleStore::readWords(qint64 first, qint64 count, qint16* words) const
{
  return m_open && m_content == Content::Words && first >= 0 && count >= 0 &&
         count <= sampleCount() - first &&
         readHeld(m_data, m_memory, heldOffset(first), 4 * count, words);
}

bool SampleStore::readMarkers(qint64 first, qint64 count, quint8* bytes) const
{
  return m_open && m_withMarkers && first >= 0 && count >= 0 && count <= sampleCount() - first &&
         readHeld(m_markers, markerMemory(), first, count, bytes);
}
