#ifndef CHECKEDSAVEFILE_H
#define CHECKEDSAVEFILE_H

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// A file written beside its target and put in its place only when every
// byte is on the disk. It has no name while it is written (a file of ours
// beside the target where the file system has no unnamed files), so
// nothing is left in the folder whatever fails; every write, the length,
// the sync, the close and the rename are checked, and after the first
// failure nothing more is written and the old target stays as it was.
// What ended runs left in the target's folder, whatever their target, is
// cleared by the next write into that folder. A target whose mode protects
// it from writing, or in a folder so protected, is refused at the open with
// the reason; a target that is a symbolic link is written where the link
// leads, and the link stays; a target with other names (hard links) becomes
// a file of its own, the others keeping the old bytes, and the log says so.
class CheckedSaveFile
{
public:
  explicit CheckedSaveFile(const QString& target);
  ~CheckedSaveFile();
  CheckedSaveFile(const CheckedSaveFile&) = delete;
  CheckedSaveFile& operator=(const CheckedSaveFile&) = delete;

  // Opens for writing.
  bool open();
  bool write(const char* data, qint64 count);
  bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
  // Leaves count bytes unwritten: they read back as zeros and take no room on the disk.
  bool skip(qint64 count);
  // Once a stretch of bytes has gathered, starts the disk writing them
  // without waiting, so that the sync at the end waits only for the last
  // stretch instead of the whole file; a failure is a failed write.
  bool writeBehind();
  // Gives the file its length and syncs it: every byte is on the disk and
  // the old target still in place.
  bool finish();
  // Finishes the file and puts it in place; false if any step so far failed.
  bool commit();
  // Finishes two files and puts them in place together: both replace their
  // old targets, or neither does, also when the process is killed between
  // the two (the next sweep of the first's folder, or the next start, puts
  // its old file back). On false, failure holds the first failure's text.
  static bool commitBoth(CheckedSaveFile& first, CheckedSaveFile& second, QString* failure);
  // Drops what was written; the target stays as it was.
  void cancel();

  bool failed() const { return m_failed; }
  // The descriptor, for asking its disk's free room; -1 when not open.
  int handle() const { return m_fd; }
  QString fileName() const { return m_target; }
  // "Cannot write <file>: <reason>." for the log.
  QString failureText() const;
  static QString failureText(const QString& file, const QString& reason);
  // The file a target names, its links followed: where a write of it goes.
  static QString linkedFile(const QString& target);
  // Why no file can take the target's place: a folder, a FIFO or a device
  // stands there, or its link leads round in a loop; else empty.
  static QString notAFile(const QString& target);

private:
  bool fail(int error);
  bool failWith(const QString& reason);
  void tellOwnFile() const;
  void drop();
  bool nameBeside();
  bool putInPlace();
  bool takeBack(const QString& oldFile, bool hadOld, int markError) const;
  QString folder() const;
  QString prefix() const;

  QString m_target; // as the caller named it
  QString m_path;   // where the file goes: the target with its links followed
  QString m_named;  // the file's own name beside the target, once it has one
  int m_fd = -1;
  qint64 m_end = 0;         // where the next write goes
  qint64 m_length = 0;      // end of the bytes written
  qint64 m_writtenBack = 0; // bytes handed to the disk so far
  // The file's identity once it has a name, to know it in its target's place.
  dev_t m_dev = 0;
  ino_t m_ino = 0;
  // The old target's names besides this one, which keep its old bytes.
  qint64 m_otherNames = 0;
  bool m_finished = false;
  bool m_failed = false;
  QString m_reason;
};

#endif
