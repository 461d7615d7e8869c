#include "settingsstore.h"

#include "initext.h"

#include <QFile>

#include <unistd.h>

namespace {

const char Organisation[] = "Varnholt";
const char Application[] = "Zintara";
const char ColorStore[] = "Zintara-colors";

bool readIni(QIODevice& device, QSettings::SettingsMap& map)
{
  map = IniText::decode(device.readAll());
  return true;
}

// QSettings writes through a save file whose commit neither tells a failed
// flush of its last bytes nor checks its sync, and would put a cut file in
// place of the old one: both are done and checked here, before the commit.
bool writeIni(QIODevice& device, const QSettings::SettingsMap& map)
{
  const QByteArray text = IniText::encode(map);
  if (device.write(text) != text.size())
    return false;
  auto* file = qobject_cast<QFileDevice*>(&device);
  return !file || (file->flush() && file->error() == QFileDevice::NoError && ::fsync(file->handle()) == 0);
}

} // namespace

QSettings::Format SettingsStore::format()
{
  static const QSettings::Format ini = QSettings::registerFormat("ini", readIni, writeIni);
  return ini;
}

std::unique_ptr<QSettings> SettingsStore::program()
{
  return std::make_unique<QSettings>(format(), QSettings::UserScope, Organisation, Application);
}

std::unique_ptr<QSettings> SettingsStore::colors()
{
  return std::make_unique<QSettings>(format(), QSettings::UserScope, Organisation, ColorStore);
}

std::unique_ptr<QSettings> SettingsStore::file(const QString& fileName)
{
  return std::make_unique<QSettings>(fileName, format());
}

bool SettingsStore::commit(QSettings& settings)
{
  settings.sync();
  return settings.status() == QSettings::NoError || holdsWhatWasWritten(settings);
}

// The save file can report a failed step after it has put the complete new
// file in place; the file is read back to tell that from a file not written.
bool SettingsStore::holdsWhatWasWritten(QSettings& settings)
{
  // Read as bytes: a second QSettings on the same file would share this
  // one's values rather than read the disk.
  QFile onDisk(settings.fileName());
  if (!onDisk.open(QIODevice::ReadOnly))
    return false;
  const QSettings::SettingsMap written = IniText::decode(onDisk.readAll());
  const QStringList keys = settings.allKeys();
  if (written.keys() != keys)
    return false;
  for (const QString& key : keys)
    if (written.value(key) != settings.value(key))
      return false;
  return true;
}
