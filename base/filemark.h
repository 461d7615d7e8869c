#ifndef FILEMARK_H
#define FILEMARK_H

#include <memory>

#include <sys/types.h>
#include <time.h>

// What a file open on a descriptor was when it was marked: the file itself
// (device and inode), its size and its modification time, with the
// system's notices of it since (WriteWatch). Whether it still holds the
// bytes it held then is the rule every reader of a user's file shares: a
// script that rewrites it in place keeps the inode but moves the time, and
// one that rewrites it within the time's granularity, or sets the time
// back, is told by the notices; a time moved with no byte written (touched,
// or set by a sync tool) is no change. Copies share the notices.
class FileMark
{
public:
  // Watched before its facts are taken: a write between the two is seen.
  // False when the file cannot be asked.
  bool take(int fd);
  void clear();
  // Whether the file open on fd is the marked one with the very facts it
  // had, its time too, and no write told since.
  bool same(int fd) const;
  // Whether the file open on fd still holds the bytes it held when marked:
  // the same file and size, no write told since, and its time where it was
  // unless the system told of its attributes alone (a write it cannot see,
  // over a network, moves the time too).
  bool unwritten(int fd) const;

private:
  struct Facts
  {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified = {};
    bool sameFile(const Facts& other) const;
    bool operator==(const Facts& other) const;
  };
  static bool factsOf(int fd, Facts* facts);
  int watchToken() const;

  Facts m_facts;
  std::shared_ptr<const int> m_watch;
};

#endif
