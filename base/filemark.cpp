/*
 * Implements FileMark's check with fstat facts plus a WriteWatch token. The token is held in a
 * shared_ptr whose deleter stops the watch, so the watch lives as long as the last copy of the
 * mark.
 */
#include "base/filemark.h"

#include "base/writewatch.h"

#include <sys/stat.h>

bool FileMark::Facts::sameFile(const Facts& other) const
{
  return device == other.device && inode == other.inode;
}

bool FileMark::Facts::operator==(const Facts& other) const
{
  return sameFile(other) && size == other.size && modified.tv_sec == other.modified.tv_sec &&
         modified.tv_nsec == other.modified.tv_nsec;
}

bool FileMark::factsOf(int fd, Facts* facts)
{
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0)
    return false;
  facts->device = st.st_dev;
  facts->inode = st.st_ino;
  facts->size = st.st_size;
  facts->modified = st.st_mtim;
  return true;
}

bool FileMark::take(int fd)
{
  clear();
  // The watch starts before factsOf runs, so a write landing between the two is reported by seen
  // instead of being missed.
  m_watch.reset(new int(WriteWatch::start(fd)), [](const int* token) {
    WriteWatch::stop(*token);
    delete token;
  });
  return factsOf(fd, &m_facts);
}

void FileMark::clear()
{
  m_watch.reset();
  m_facts = Facts();
}

int FileMark::watchToken() const
{
  return m_watch ? *m_watch : -1;
}

bool FileMark::same(int fd) const
{
  Facts now;
  return factsOf(fd, &now) && now == m_facts &&
         WriteWatch::seen(watchToken()) != WriteWatch::Written;
}

bool FileMark::unwritten(int fd) const
{
  Facts now;
  if (!factsOf(fd, &now) || !now.sameFile(m_facts) || now.size != m_facts.size)
    return false;
  const WriteWatch::Seen seen = WriteWatch::seen(watchToken());
  if (seen == WriteWatch::Written)
    return false;
  // With the same size and no write told, the time may differ only when the watch reported a
  // change of attributes alone.
  return now == m_facts || seen == WriteWatch::AttributesOnly;
}
