#include "core/sourcestamp.h"

#include "base/readablefile.h"
#include "base/tracer.h"
#include "core/positionalfile.h"
#include "core/writewatch.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Bytes of the head read at once while it is digested.
const qint64 DigestBlock = 1 << 20;

// Closes the descriptor that a check opened, on every return.
class OpenedFile
{
public:
  // What now stands under the name may be no file (a FIFO would hold the check).
  explicit OpenedFile(const QString& path)
      : m_fd(ReadableFile::open(path, &m_failure))
  {
  }
  ~OpenedFile()
  {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  int fd() const { return m_fd; }

private:
  QString m_failure;
  int m_fd;
};

} // namespace

bool SourceStamp::Facts::sameFile(const Facts& other) const
{
  return device == other.device && inode == other.inode;
}

bool SourceStamp::Facts::operator==(const Facts& other) const
{
  return sameFile(other) && size == other.size && modified.tv_sec == other.modified.tv_sec &&
         modified.tv_nsec == other.modified.tv_nsec;
}

bool SourceStamp::factsOf(int fd, Facts* facts)
{
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0)
    return false;
  facts->device = st.st_dev;
  facts->inode = st.st_ino;
  facts->size = qint64(st.st_size);
  facts->modified = st.st_mtim;
  return true;
}

QByteArray SourceStamp::headDigest(int fd, qint64 headBytes)
{
  QCryptographicHash digest(QCryptographicHash::Sha1);
  std::vector<char> block(size_t(std::min(std::max<qint64>(headBytes, 1), DigestBlock)));
  for (qint64 done = 0; done < headBytes;) {
    const qint64 count = std::min<qint64>(qint64(block.size()), headBytes - done);
    if (!PositionalFile::readAt(fd, done, count, block.data()))
      return QByteArray();
    digest.addData(QByteArrayView(block.data(), count));
    done += count;
  }
  return digest.result();
}

bool SourceStamp::begin(int fd, bool keptOpen)
{
  clear();
  // Watched before its facts are taken: a write between the two is seen.
  m_watch.reset(new int(WriteWatch::start(fd)), [](const int* token) {
    WriteWatch::stop(*token);
    delete token;
  });
  m_kept = keptOpen ? fd : -1;
  return factsOf(fd, &m_facts);
}

bool SourceStamp::seal(int fd, qint64 headBytes)
{
  Facts now;
  m_sealed = false;
  if (headBytes < 0 || !factsOf(fd, &now) || !(now == m_facts))
    return false;
  m_headBytes = headBytes;
  m_headDigest = headDigest(fd, headBytes);
  // A change while the head was digested leaves a digest of neither file.
  m_sealed = !m_headDigest.isEmpty() && factsOf(fd, &now) && now == m_facts &&
             WriteWatch::seen(watchToken()) != WriteWatch::Written;
  return m_sealed;
}

void SourceStamp::clear()
{
  m_watch.reset();
  m_kept = -1;
  m_facts = Facts();
  m_headBytes = 0;
  m_headDigest.clear();
  m_sealed = false;
}

int SourceStamp::watchToken() const
{
  return m_watch ? *m_watch : -1;
}

bool SourceStamp::unwritten(const Facts& now) const
{
  if (!now.sameFile(m_facts) || now.size != m_facts.size)
    return false;
  const WriteWatch::Seen seen = WriteWatch::seen(watchToken());
  if (seen == WriteWatch::Written)
    return false;
  // A time that moved is a change unless the system told of the attributes
  // alone: a write it cannot see (over a network) moves the time too.
  return now == m_facts || seen == WriteWatch::AttributesOnly;
}

bool SourceStamp::matches(const QString& path, bool readHead) const
{
  if (!m_sealed)
    return false;
  const OpenedFile file(path);
  Facts now;
  if (!factsOf(file.fd(), &now) || !unwritten(now))
    return false;
  return !readHead || headDigest(file.fd(), m_headBytes) == m_headDigest;
}

bool SourceStamp::intact() const
{
  Facts now;
  return m_sealed && factsOf(m_kept, &now) && unwritten(now);
}

bool SourceStamp::holds(const QString& path) const
{
  return matches(path, true) || traceFailure(changedText(path));
}

bool SourceStamp::holdsByTime(const QString& path) const
{
  return matches(path, false) || traceFailure(changedText(path));
}

QString SourceStamp::changedText(const QString& path)
{
  return QCoreApplication::translate("SourceStamp",
                                     "The file %1 changed after it was loaded: load it again.")
      .arg(QDir::toNativeSeparators(path));
}
