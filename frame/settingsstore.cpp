#include "frame/settingsstore.h"

#include "frame/checkedsavefile.h"
#include "frame/initext.h"
#include "frame/tracer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char Organisation[] = "Varnholt";
const char Application[] = "Zintara";
const char ColorStore[] = "Zintara-colors";
// QSettings keeps a store's values under a name where no file can ever be
// made (a path below a device), so it never takes a lock, reads or writes
// a file of its own: the store does that itself.
const char MemoryOnly[] = "/dev/null/zintara-settings-";
const int ReadBlock = 1 << 16;

bool readNothing(QIODevice&, QSettings::SettingsMap&)
{
  return true;
}

bool writeNothing(QIODevice&, const QSettings::SettingsMap&)
{
  return false;
}

// The file's bytes; 0, or the error that stopped the reading.
int readWhole(const QString& path, QByteArray* text)
{
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errno;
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
// format that reads and writes nothing.
QString userFile(const char* application)
{
  static const QSettings::Format pathOnly =
      QSettings::registerFormat("ini", readNothing, writeNothing);
  return QSettings(pathOnly, QSettings::UserScope, Organisation, application).fileName();
}

class StoredSettings : public QSettings
{
public:
  explicit StoredSettings(const QString& path);
  ~StoredSettings() override;
  StoredSettings(const StoredSettings&) = delete;
  StoredSettings& operator=(const StoredSettings&) = delete;

  const QString& path() const { return m_path; }
  bool write(QString* failure);

private:
  static QString memoryName();
  SettingsMap values() const;
  bool readFile(SettingsMap* map, QString* failure) const;

  QString m_path;
  SettingsMap m_written; // the values as read, or as last written
};

StoredSettings::StoredSettings(const QString& path)
    : QSettings(memoryName(), QSettings::IniFormat)
    , m_path(path)
{
  // A file that cannot be read gives the defaults, as a missing one does;
  // writing it then fails and is told.
  SettingsMap read;
  QString unreadable;
  readFile(&read, &unreadable);
  for (auto it = read.cbegin(); it != read.cend(); ++it)
    setValue(it.key(), it.value());
  m_written = values();
}

// What was not committed is written as QSettings would write it at its end.
StoredSettings::~StoredSettings()
{
  while (!group().isEmpty())
    endGroup();
  QString failure;
  if (!write(&failure))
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

// A missing file holds nothing; one that exists and cannot be read is a failure.
bool StoredSettings::readFile(SettingsMap* map, QString* failure) const
{
  map->clear();
  QByteArray text;
  const int error = readWhole(m_path, &text);
  if (error != 0 && error != ENOENT) {
    *failure = CheckedSaveFile::failureText(m_path, qt_error_string(error));
    return false;
  }
  *map = IniText::decode(text);
  return true;
}

bool StoredSettings::write(QString* failure)
{
  // Another process may have written the file since this store read it:
  // only what changed here goes over what it holds now.
  const SettingsMap now = values();
  if (now == m_written)
    return true;
  // A write that failed is not tried again at the store's end: the old
  // file stays as the failure said.
  const SettingsMap before = m_written;
  m_written = now;
  SettingsMap merged;
  if (!readFile(&merged, failure))
    return false;
  for (auto it = before.cbegin(); it != before.cend(); ++it)
    if (!now.contains(it.key()))
      merged.remove(it.key());
  for (auto it = now.cbegin(); it != now.cend(); ++it)
    if (!before.contains(it.key()) || before.value(it.key()) != it.value())
      merged.insert(it.key(), it.value());
  // As QSettings does, a missing folder is made; one that cannot be made fails the open.
  QDir().mkpath(QFileInfo(m_path).absolutePath());
  CheckedSaveFile out(m_path);
  if (!out.open() || !out.write(IniText::encode(merged)) || !out.commit()) {
    *failure = out.failureText();
    return false;
  }
  return true;
}

} // namespace

std::unique_ptr<QSettings> SettingsStore::program()
{
  return std::make_unique<StoredSettings>(userFile(Application));
}

std::unique_ptr<QSettings> SettingsStore::colors()
{
  return std::make_unique<StoredSettings>(userFile(ColorStore));
}

std::unique_ptr<QSettings> SettingsStore::file(const QString& fileName)
{
  return std::make_unique<StoredSettings>(fileName);
}

QString SettingsStore::fileName(const QSettings& settings)
{
  const auto* stored = dynamic_cast<const StoredSettings*>(&settings);
  return stored ? stored->path() : settings.fileName();
}

bool SettingsStore::commit(QSettings& settings, QString* failure)
{
  // Only the stores made here know a file of their own.
  auto* stored = dynamic_cast<StoredSettings*>(&settings);
  QString text =
      QCoreApplication::translate("SettingsStore", "Not a settings store of the program.");
  if (stored && stored->write(&text))
    return true;
  if (failure)
    *failure = text;
  return traceFailure(text);
}
