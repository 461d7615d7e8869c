#ifndef SETTINGSSTORE_H
#define SETTINGSSTORE_H

#include <QSettings>
#include <memory>

// The program's INI settings files: the two per-user stores, opened anew for
// every read or write, and the settings files the user saves and loads.
// Their writes are checked to the disk: a file whose write or sync fails is
// not put in place of the old one, and the store's status says so.
class SettingsStore
{
public:
  static std::unique_ptr<QSettings> program();
  static std::unique_ptr<QSettings> colors();
  static std::unique_ptr<QSettings> file(const QString& fileName);

  // Writes what the settings hold; false when the file could not be written.
  static bool commit(QSettings& settings);

private:
  static QSettings::Format format();
  static bool holdsWhatWasWritten(QSettings& settings);
};

#endif
