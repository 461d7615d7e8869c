#ifndef SOURCESTAMP_H
#define SOURCESTAMP_H

#include "base/filemark.h"

#include <QByteArray>
#include <QString>

// What a source file was when a tool read the figures it shows from it: the
// file itself (device and inode), its size, its modification time and a
// digest of its head, the bytes the figures came from. A tool that reads the
// file again later (its samples at Run, a page) first asks whether the name
// still holds that file as it was: a script that rewrote it in place keeps
// the inode but moves the time, and one that rewrote it within the time's
// granularity, or set the time back, still changes the head it read.
// Whether the file still holds those bytes is FileMark's rule: the
// system's notices of the file tell more than its time.
class SourceStamp
{
public:
  // Notes the file open on fd as it is before its head is read; false when
  // it cannot be asked. A caller that keeps fd open, and reads the file
  // through it, for as long as it keeps the stamp says so: then intact()
  // can tell whether what it reads is still what was stamped, whatever the
  // name now holds.
  bool begin(int fd, bool keptOpen = false);
  // After the head was read: the digest of the file's first headBytes
  // bytes. False when they cannot be read, or when the file changed since
  // begin, so that figures and stamp come from one and the same file.
  bool seal(int fd, qint64 headBytes);
  // Both at once, for a file whose head is read after this.
  bool take(int fd, qint64 headBytes) { return begin(fd) && seal(fd, headBytes); }
  void clear();
  bool isSealed() const { return m_sealed; }

  // Whether path still names the stamped file as it was: the same file,
  // size and bytes (its time may have moved without a write). Otherwise,
  // also when it can no longer be opened, false with the refusal logged.
  // Reads the head again: for a Run.
  bool holds(const QString& path) const;
  // The same without reading the head: cheap enough for every page read.
  bool holdsByTime(const QString& path) const;
  // Whether the file open on the kept descriptor still holds the stamped
  // bytes, whatever its name now names (another file, or none).
  bool intact() const;
  // Whether path names the stamped file as it was, as holds tells, with
  // nothing logged: a question, not a refusal.
  bool names(const QString& path) const { return matches(path, true); }

  // "The file <path> changed after it was loaded: load it again."
  static QString changedText(const QString& path);

private:
  // The digest of the first headBytes bytes; empty when they cannot be read.
  static QByteArray headDigest(int fd, qint64 headBytes);
  bool matches(const QString& path, bool readHead) const;

  FileMark m_mark;
  qint64 m_headBytes = 0;
  QByteArray m_headDigest;
  bool m_sealed = false;
  int m_kept = -1;
};

#endif
