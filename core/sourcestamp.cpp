/*
 * Records a source file's identity and a SHA-1 digest of its head, and later checks whether a
 * path, or a descriptor kept open, still holds that file unchanged. begin takes the FileMark, and
 * seal digests the head and checks the mark again; only a sealed stamp can match. matches reopens
 * the path through OpenedFile and asks FileMark, reading the head again only when asked.
 */
#include "core/sourcestamp.h"

#include "base/readablefile.h"
#include "base/tracer.h"
#include "core/positionalfile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <fcntl.h>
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

QByteArray SourceStamp::headDigest(int fd, qint64 headBytes)
{
  QCryptographicHash digest(QCryptographicHash::Sha1);
  // The buffer holds at most 1 MiB and at least one byte; with headBytes 0 the loop never runs and
  // the digest is that of no bytes.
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
  m_kept = keptOpen ? fd : -1;
  return m_mark.take(fd);
}

bool SourceStamp::seal(int fd, qint64 headBytes)
{
  m_sealed = false;
  if (headBytes < 0 || !m_mark.same(fd))
    return false;
  m_headBytes = headBytes;
  m_headDigest = headDigest(fd, headBytes);
  // A change while the head was digested leaves a digest of neither file.
  m_sealed = !m_headDigest.isEmpty() && m_mark.same(fd);
  return m_sealed;
}

void SourceStamp::clear()
{
  m_mark.clear();
  m_kept = -1;
  m_headBytes = 0;
  m_headDigest.clear();
  m_sealed = false;
}

bool SourceStamp::matches(const QString& path, bool readHead) const
{
  if (!m_sealed)
    return false;
  const OpenedFile file(path);
  if (!m_mark.unwritten(file.fd()))
    return false;
  // A head that cannot be read now gives an empty digest. That never equals a sealed one, since
  // seal refuses an empty digest.
  return !readHead || headDigest(file.fd(), m_headBytes) == m_headDigest;
}

bool SourceStamp::intact() const
{
  return m_sealed && m_mark.unwritten(m_kept);
}

bool SourceStamp::holds(const QString& path) const
{
  // On a mismatch, the changed-file line goes to traceFailure, whose result is returned.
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
