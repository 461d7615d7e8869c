#include "base/settingsstore.h"

#include "base/checkedsavefile.h"
#include "base/initext.h"
#include "base/tracer.h"
#include "base/writeprotection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char Organisation[] = "Varnholt";
const char Application[] = "Zintara";
const char ColorStore[] = "Zintara-colors";
// A store name that no file is made for, to learn the folder of the stores.
const char PathProbe[] = "Zintara-settings-folder";
// QSettings keeps a store's values under a name where no file can ever be
// made (a path below a device), so it never takes a lock, reads or writes
// a file of its own: the store does that itself.
const char MemoryOnly[] = "/dev/null/zintara-settings-";
const int ReadBlock = 1 << 16;
// A write waits this long at most for another program's write of the same
// file, trying again at these steps; the GUI thread waits no longer.
const int LockWaitMs = 2000;
const int LockRetryMs = 5;
const int NewFileMode = 0666;

bool readNothing(QIODevice&, QSettings::SettingsMap&)
{
  return true;
}

bool writeNothing(QIODevice&, const QSettings::SettingsMap&)
{
  return false;
}

// The file's bytes; 0, or the error that stopped the reading. A FIFO or a
// device holds no settings: it is not waited on, nor read without end.
int readWhole(const QString& path, QByteArray* text)
{
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return errno;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return 0;
  }
  char block[ReadBlock];
  int error = 0;
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got > 0)
      text->append(block, got);
    else if (got == 0 || errno != EINTR) {
      error = got == 0 ? 0 : errno;
      break;
    }
  }
  ::close(fd);
  return error;
}

// Where QSettings keeps an INI store of the user's (QSettings::setPath
// included), so the settings of earlier versions are read; asked of a
// format that reads and writes nothing, for a name beside the store's:
// QSettings opens the file it is made for, and a FIFO in the store's
// place would hold the program there.
QString userFile(const char* application)
{
  static const QSettings::Format pathOnly =
      QSettings::registerFormat("ini", readNothing, writeNothing);
  const QString beside =
      QSettings(pathOnly, QSettings::UserScope, Organisation, PathProbe).fileName();
  return QFileInfo(beside).path() + '/' + application + ".ini";
}

// The lock of one settings file, held from the read of what the file holds
// to the rename of the merged file, so that two program windows write one
// after the other and neither replaces what the other has just written. It
// sits on the file itself, so no lock file is left behind; a writer that
// waited for it and finds the file replaced meanwhile locks the new one.
class WriterLock
{
public:
  explicit WriterLock(const QString& path)
      : m_path(QFile::encodeName(path))
  {
  }
  ~WriterLock() { release(); }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

  // False with the reason when the lock cannot be had within the bound, at
  // once when it never can be.
  bool take(QString* reason);
  // After a failed write: a file the lock had to make is removed again.
  void dropMade();

private:
  int tryOnce();
  void release();

  QByteArray m_path;
  int m_fd = -1;
  bool m_made = false;
};

bool WriterLock::take(QString* reason)
{
  const QDeadlineTimer until(LockWaitMs);
  for (;;) {
    const int error = tryOnce();
    if (error == 0)
      return true;
    if (error == ENOENT) {
      *reason =
          QCoreApplication::translate("SettingsStore", "it is a link to %1, which does not exist")
              .arg(
                  QDir::toNativeSeparators(CheckedSaveFile::linkedFile(QFile::decodeName(m_path))));
      return false;
    }
    if (error != EWOULDBLOCK && error != ESTALE) {
      *reason = qt_error_string(error);
      return false;
    }
    if (until.hasExpired()) {
      *reason = QCoreApplication::translate("SettingsStore", "it is locked by another program");
      return false;
    }
    QThread::msleep(LockRetryMs);
  }
}

// 0 with the lock held; EWOULDBLOCK while another holds it, ESTALE when
// the file was replaced or removed after it was opened, ENOENT when it is
// a link whose file is missing, else the error.
int WriterLock::tryOnce()
{
  // A missing file is made (empty, as good as missing) to have something to lock.
  m_made = true;
  m_fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, NewFileMode);
  if (m_fd < 0 && errno == EEXIST) {
    m_made = false;
    m_fd = ::open(m_path.constData(), O_RDWR | O_CLOEXEC);
    // A link to a missing file is no file that another writer just
    // replaced: waiting would not bring it back.
    struct stat entry;
    if (m_fd < 0 && errno == ENOENT)
      return ::lstat(m_path.constData(), &entry) == 0 && S_ISLNK(entry.st_mode) ? ENOENT : ESTALE;
  }
  if (m_fd < 0)
    return errno;
  int error = 0;
  struct stat held;
  struct stat named;
  if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
    error = errno == EINTR ? EWOULDBLOCK : errno;
  else if (::fstat(m_fd, &held) != 0)
    error = errno;
  else if (::stat(m_path.constData(), &named) != 0 || named.st_dev != held.st_dev ||
           named.st_ino != held.st_ino)
    error = ESTALE;
  if (error != 0)
    release();
  return error;
}

void WriterLock::dropMade()
{
  struct stat held;
  struct stat named;
  if (m_fd < 0 || !m_made || ::fstat(m_fd, &held) != 0 || held.st_size != 0 ||
      ::stat(m_path.constData(), &named) != 0 || named.st_ino != held.st_ino ||
      named.st_dev != held.st_dev)
    return;
  if (::unlink(m_path.constData()) != 0)
    trace(TraceWarning,
          QCoreApplication::translate("SettingsStore",
                                      "Cannot remove the empty settings file %1: %2.")
              .arg(QDir::toNativeSeparators(QFile::decodeName(m_path)), qt_error_string(errno)));
}

void WriterLock::release()
{
  // Nothing was written through this descriptor: its close loses nothing.
  if (m_fd >= 0)
    ::close(m_fd);
  m_fd = -1;
}

class StoredSettings : public QSettings
{
public:
  // What a store does when the user has protected its file from writing.
  enum Protected {
    Refuse,      // a file the user saves: the write fails with the reason
    KeepInMemory // the program's own stores: the values are kept while the program runs
  };

  StoredSettings(const QString& path, Protected whenProtected);
  ~StoredSettings() override;
  StoredSettings(const StoredSettings&) = delete;
  StoredSettings& operator=(const StoredSettings&) = delete;

  const QString& path() const { return m_path; }
  bool write(QString* failure, const SettingsStore::Merge& merge = {});

private:
  static QString memoryName();
  SettingsMap values() const;
  bool readFile(SettingsMap* map, QString* failure, QSet<QString>* wholeKeys) const;

  bool writeOver(const SettingsMap& now, const SettingsStore::Merge& merge, QString* failure);
  bool protectedFrom(const SettingsMap& now, QString* failure);
  QString protection() const;
  void tellProtected(const QString& reason);

  QString m_path;
  Protected m_whenProtected;
  // Whether the user was told that changes are not kept: once a store.
  bool m_toldProtected = false;
  SettingsMap m_written; // the values as read, or as last written
  // The values of a write that failed, for the store's end: it does not try
  // them again, the failure having said that the old file stays.
  std::optional<SettingsMap> m_unwritten;
};

StoredSettings::StoredSettings(const QString& path, Protected whenProtected)
    : QSettings(memoryName(), QSettings::IniFormat)
    , m_path(path)
    , m_whenProtected(whenProtected)
{
  // A file that cannot be read gives the defaults, as a missing one does;
  // writing it then fails and is told.
  SettingsMap read;
  QString unreadable;
  QSet<QString> wholeKeys;
  readFile(&read, &unreadable, &wholeKeys);
  for (auto it = read.cbegin(); it != read.cend(); ++it)
    setValue(it.key(), it.value());
  m_written = values();
  // Told as the program starts, so that no change is made in the belief that it is kept.
  if (m_whenProtected == KeepInMemory) {
    const QString reason = protection();
    if (!reason.isEmpty())
      tellProtected(reason);
  }
}

// What was not committed is written as QSettings would write it at its end.
StoredSettings::~StoredSettings()
{
  while (!group().isEmpty())
    endGroup();
  QString failure;
  if (values() != m_unwritten && !write(&failure))
    traceFailure(failure);
}

QString StoredSettings::memoryName()
{
  static std::atomic<quint64> made{0};
  return MemoryOnly + QString::number(++made);
}

QSettings::SettingsMap StoredSettings::values() const
{
  SettingsMap map;
  for (const QString& key : allKeys())
    map.insert(key, value(key));
  return map;
}

// A missing file holds nothing; one that exists and cannot be read is a
// failure. The program stores no lists: a value with commas that a hand
// edit left without quotes is one text, read and written back as it stands.
bool StoredSettings::readFile(SettingsMap* map, QString* failure, QSet<QString>* wholeKeys) const
{
  map->clear();
  QByteArray text;
  const int error = readWhole(m_path, &text);
  if (error != 0 && error != ENOENT) {
    *failure = CheckedSaveFile::failureText(m_path, qt_error_string(error));
    return false;
  }
  *map = IniText::decode(text, wholeKeys);
  return true;
}

bool StoredSettings::write(QString* failure, const SettingsStore::Merge& merge)
{
  const SettingsMap now = values();
  if (now == m_written)
    return true;
  if (protectedFrom(now, failure))
    return m_whenProtected == KeepInMemory;
  // What failed stays a change of this store, for its next write to try again.
  if (!writeOver(now, merge, failure)) {
    m_unwritten = now;
    return false;
  }
  m_written = now;
  m_unwritten.reset();
  return true;
}

// A file, or folder, the user protected from writing is left as it is. A
// store of the program keeps its values in memory, and its changes stay
// changes, written once the file may be written again; the user is told
// once. A file the user saves fails with the reason.
bool StoredSettings::protectedFrom(const SettingsMap& now, QString* failure)
{
  const QString reason = protection();
  if (reason.isEmpty())
    return false;
  if (m_whenProtected == Refuse) {
    *failure = CheckedSaveFile::failureText(m_path, reason);
    m_unwritten = now;
    return true;
  }
  tellProtected(reason);
  return true;
}

// Why the file may not be replaced: the user's protection, or what the
// name leads to is no file at all (a FIFO, a device such as a link to
// /dev/null that keeps nothing), which a replacement would do away with.
QString StoredSettings::protection() const
{
  const QString target = CheckedSaveFile::linkedFile(m_path);
  struct stat info;
  if (::stat(QFile::encodeName(target).constData(), &info) == 0 && !S_ISREG(info.st_mode) &&
      !S_ISDIR(info.st_mode))
    return QCoreApplication::translate("SettingsStore", "it is no regular file");
  return WriteProtection::reason(WriteProtection::of(target));
}

void StoredSettings::tellProtected(const QString& reason)
{
  if (m_toldProtected)
    return;
  m_toldProtected = true;
  trace(TraceWarning,
        QCoreApplication::translate("SettingsStore", "The settings file %1 is not written: %2. "
                                                     "Changes to the settings will not be kept.")
            .arg(QDir::toNativeSeparators(m_path), reason));
}

// Another process may have written the file since this store read it: only
// what changed here goes over what it holds now, read under the lock that
// every writer of the file takes.
bool StoredSettings::writeOver(const SettingsMap& now, const SettingsStore::Merge& merge,
                               QString* failure)
{
  // As QSettings does, a missing folder is made; one that cannot be made fails the open.
  QDir().mkpath(QFileInfo(m_path).absolutePath());
  WriterLock lock(m_path);
  QString reason;
  if (!lock.take(&reason)) {
    *failure = CheckedSaveFile::failureText(m_path, reason);
    return false;
  }
  SettingsMap merged;
  QSet<QString> wholeKeys;
  if (!readFile(&merged, failure, &wholeKeys)) {
    lock.dropMade();
    return false;
  }
  (merge ? merge : SettingsStore::applyChanges)(m_written, now, &merged);
  CheckedSaveFile out(m_path);
  if (!out.open() || !out.write(IniText::encode(merged, wholeKeys)) || !out.commit()) {
    *failure = out.failureText();
    lock.dropMade();
    return false;
  }
  return true;
}

} // namespace

std::unique_ptr<QSettings> SettingsStore::program()
{
  return std::make_unique<StoredSettings>(userFile(Application), StoredSettings::KeepInMemory);
}

std::unique_ptr<QSettings> SettingsStore::colors()
{
  return std::make_unique<StoredSettings>(userFile(ColorStore), StoredSettings::KeepInMemory);
}

std::unique_ptr<QSettings> SettingsStore::file(const QString& fileName)
{
  return std::make_unique<StoredSettings>(fileName, StoredSettings::Refuse);
}

void SettingsStore::applyChanges(const QSettings::SettingsMap& before,
                                 const QSettings::SettingsMap& now, QSettings::SettingsMap* file)
{
  for (auto it = before.cbegin(); it != before.cend(); ++it)
    if (!now.contains(it.key()))
      file->remove(it.key());
  for (auto it = now.cbegin(); it != now.cend(); ++it)
    if (!before.contains(it.key()) || before.value(it.key()) != it.value())
      file->insert(it.key(), it.value());
}

QString SettingsStore::programFile()
{
  return userFile(Application);
}

QString SettingsStore::fileName(const QSettings& settings)
{
  const auto* stored = dynamic_cast<const StoredSettings*>(&settings);
  return stored ? stored->path() : settings.fileName();
}

bool SettingsStore::commit(QSettings& settings, QString* failure, const Merge& merge)
{
  // Only the stores made here know a file of their own.
  auto* stored = dynamic_cast<StoredSettings*>(&settings);
  QString text =
      QCoreApplication::translate("SettingsStore", "Not a settings store of the program.");
  if (stored && stored->write(&text, merge))
    return true;
  if (failure)
    *failure = text;
  return traceFailure(text);
}
