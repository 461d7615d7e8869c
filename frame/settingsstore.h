#ifndef SETTINGSSTORE_H
#define SETTINGSSTORE_H

#include <QSettings>
#include <memory>

// The two per-user INI stores, opened anew for every read or write.
class SettingsStore
{
public:
  static std::unique_ptr<QSettings> program();
  static std::unique_ptr<QSettings> colors();
};

#endif
