#ifndef SETTINGSSTORE_H
#define SETTINGSSTORE_H

#include <QSettings>

#include <functional>
#include <memory>

// The program's INI settings files: the two per-user stores, opened anew for
// every read or write, and the settings files the user saves and loads.
// A store reads its file when it is made and holds the values in memory;
// commit() (or the store's end, for what was not committed) writes them
// through a checked save file, over what another process may have written
// meanwhile only where this store changed something since it read the file
// or last wrote it: a program window that keeps its store writes only what
// was changed in it. Writers of one file
// take turns: each holds a lock on the file from its read to its rename,
// and waits for another's a short while at most. No lock file is made: the
// file is replaced whole, so a reader never sees half of it, and no lock
// left behind by an ended process can make a write wait.
//
// A file whose mode protects it from writing (or in a folder so protected),
// and a name that leads to no regular file (a FIFO, a device), is never
// replaced; such a name is read as holding nothing. The two per-user stores then keep their values
// in memory while the program runs, and tell once, in the log, that changes will not be kept; their
// commit() succeeds. A settings file the user saves fails to be written with the reason.
class SettingsStore
{
public:
  static std::unique_ptr<QSettings> program();
  static std::unique_ptr<QSettings> colors();
  static std::unique_ptr<QSettings> file(const QString& fileName);

  // The file a store reads and writes.
  static QString fileName(const QSettings& settings);
  // The file of the program's store, for what keeps records of its own there.
  static QString programFile();
  // How a write lays a store's changes over what the file holds now:
  // before holds the store's values as it read or last wrote them, now as
  // they are, and file the file's, which take the changes.
  using Merge =
      std::function<void(const QSettings::SettingsMap& before, const QSettings::SettingsMap& now,
                         QSettings::SettingsMap* file)>;
  // The plain merge: each key changed from before to now is set, or
  // removed, in file; every other key keeps what the file holds.
  static void applyChanges(const QSettings::SettingsMap& before, const QSettings::SettingsMap& now,
                           QSettings::SettingsMap* file);

  // Writes what the settings hold, laid over the file by merge (the plain
  // merge when none); false when the file could not be written or its lock
  // not had, with "Cannot write <file>: <reason>." logged and in failure.
  static bool commit(QSettings& settings, QString* failure = nullptr, const Merge& merge = {});
};

#endif
