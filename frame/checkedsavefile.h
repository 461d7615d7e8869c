#ifndef CHECKEDSAVEFILE_H
#define CHECKEDSAVEFILE_H

#include <QSaveFile>
#include <QString>

// A file written beside its target and put in its place only when every
// byte is on the disk. Each write's count, each seek and the sync are
// checked here, because the commit alone can report success after a last
// write or sync failed; after the first failure nothing more is written
// and commit() gives false, leaving the old target as it was and no
// temporary file behind.
class CheckedSaveFile
{
public:
  explicit CheckedSaveFile(const QString& target);
  CheckedSaveFile(const CheckedSaveFile&) = delete;
  CheckedSaveFile& operator=(const CheckedSaveFile&) = delete;

  // Opens for writing.
  bool open();
  bool write(const char* data, qint64 count);
  bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
  // Leaves count bytes unwritten: they read back as zeros and take no room on the disk.
  bool skip(qint64 count);
  // Once a stretch of bytes has gathered, starts the disk writing them
  // without waiting, so that the sync at commit waits only for the last
  // stretch instead of the whole file; a failure is a failed write.
  bool writeBehind();
  // Syncs and puts the file in place; false if any step so far failed.
  bool commit();
  // Drops what was written; the target stays as it was.
  void cancel();

  bool failed() const { return m_failed; }
  qint64 pos() const { return m_end; }
  // The descriptor, for write-back hints; -1 when not open.
  int handle() const { return m_file.handle(); }
  QString fileName() const { return m_file.fileName(); }
  // "Cannot write <file>: <reason>." for the log.
  QString failureText() const;

private:
  bool fail(const QString& reason = QString());
  void drop();

  QSaveFile m_file;
  qint64 m_end = 0;
  qint64 m_writtenBack = 0; // bytes handed to the disk so far
  bool m_failed = false;
  QString m_reason;
};

#endif
