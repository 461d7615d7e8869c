#include "settingsstore.h"

std::unique_ptr<QSettings> SettingsStore::program()
{
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Varnholt",
                                     "Zintara");
}

std::unique_ptr<QSettings> SettingsStore::colors()
{
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Varnholt",
                                     "Zintara-colors");
}
