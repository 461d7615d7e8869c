/*
 * Counts inotify notices for open files, so that a caller can ask whether a file was written, or
 * only had its attributes changed, since it began watching. One Watcher behind a mutex owns a
 * single inotify descriptor. start adds a watch through the file descriptor's /proc link and keeps
 * a token with the counts at that moment. seen drains pending notices and compares the counts with
 * the token's. stop removes the system watch once the last token on it is gone.
 */
#include "base/writewatch.h"

#include <QByteArray>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// What is asked of the system for each file: writes and attribute changes.
const uint32_t Notices = IN_MODIFY | IN_ATTRIB;
// Bytes of notices read at once; a notice of a watched file carries no name.
const size_t NoticeBuffer = 16 * 1024;

// The notices of one watched file, counted since it was first watched.
struct Watched
{
  // The number of live tokens on this watch descriptor. When the system returns the same
  // descriptor for one file twice, the tokens share this entry.
  int tokens = 0;
  quint64 writes = 0;
  quint64 attributes = 0;
  // Set by IN_IGNORED: the system has dropped the watch, so its counts no longer grow and seen
  // answers Unknown.
  bool ended = false;
};

// Where a token's watch began.
struct Token
{
  int descriptor;
  quint64 writes;
  quint64 attributes;
  // A change of the overflow count after this snapshot means notices were lost for every file.
  quint64 overflows;
};

class Watcher
{
public:
  ~Watcher()
  {
    if (m_fd >= 0)
      ::close(m_fd);
  }

  int start(int fd)
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0)
      m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
      return -1;
    // Older notices are counted before the snapshot, so they are not taken for changes since this
    // start.
    drain();
    // The descriptor's own link leads to the file it has open, whatever its
    // name now names.
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const int descriptor = ::inotify_add_watch(m_fd, link.constData(), Notices);
    if (descriptor < 0)
      return -1;
    Watched& file = m_watched[descriptor];
    ++file.tokens;
    const int token = m_nextToken++;
    m_tokens[token] = {descriptor, file.writes, file.attributes, m_overflows};
    return token;
  }

  void stop(int token)
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto t = m_tokens.find(token);
    if (t == m_tokens.end())
      return;
    const int descriptor = t->second.descriptor;
    m_tokens.erase(t);
    Watched& file = m_watched[descriptor];
    if (--file.tokens > 0)
      return;
    // An ended watch is already gone from the system and is not removed again.
    if (!file.ended)
      ::inotify_rm_watch(m_fd, descriptor);
    m_watched.erase(descriptor);
  }

  WriteWatch::Seen seen(int token)
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto t = m_tokens.find(token);
    if (t == m_tokens.end())
      return WriteWatch::Unknown;
    drain();
    const Watched& file = m_watched[t->second.descriptor];
    if (file.ended || m_overflows != t->second.overflows)
      return WriteWatch::Unknown;
    if (file.writes != t->second.writes)
      return WriteWatch::Written;
    return file.attributes != t->second.attributes ? WriteWatch::AttributesOnly
                                                   : WriteWatch::Nothing;
  }

private:
  // Counts every notice the system holds for us now.
  void drain()
  {
    alignas(inotify_event) char buffer[NoticeBuffer];
    for (;;) {
      const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        return;
      // Each record is a fixed header followed by len name bytes. The loop stops at any header cut
      // short by the end of the read.
      for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
        inotify_event notice;
        std::memcpy(&notice, buffer + at, sizeof notice);
        count(notice);
        at += ssize_t(sizeof(inotify_event) + notice.len);
      }
    }
  }

  void count(const inotify_event& notice)
  {
    if (notice.mask & IN_Q_OVERFLOW) {
      ++m_overflows;
      return;
    }
    const auto file = m_watched.find(notice.wd);
    // A notice for a watch whose last token was stopped is dropped.
    if (file == m_watched.end())
      return;
    if (notice.mask & IN_MODIFY)
      ++file->second.writes;
    if (notice.mask & IN_ATTRIB)
      ++file->second.attributes;
    if (notice.mask & IN_IGNORED)
      file->second.ended = true;
  }

  std::mutex m_mutex;
  int m_fd = -1;
  quint64 m_overflows = 0;
  int m_nextToken = 0;
  std::map<int, Watched> m_watched;
  std::map<int, Token> m_tokens;
};

Watcher& watcher()
{
  // Constructed on first use, which C++ makes thread-safe; it closes the inotify descriptor at
  // exit.
  static Watcher instance;
  return instance;
}

} // namespace

int WriteWatch::start(int fd)
{
  return fd < 0 ? -1 : watcher().start(fd);
}

void WriteWatch::stop(int token)
{
  if (token >= 0)
    watcher().stop(token);
}

WriteWatch::Seen WriteWatch::seen(int token)
{
  return token < 0 ? Unknown : watcher().seen(token);
}
