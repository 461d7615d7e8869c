#ifndef WINDOWSETTINGSMERGE_H
#define WINDOWSETTINGSMERGE_H

#include <QSettings>

// How a program window's write lays what was changed in it over the
// settings file, which another program window may have written meanwhile:
// each key changed in the window since its last write is set or removed,
// and the instrument list, whose records are numbered keys ended by an
// empty resource, is merged record by record (by resource), so that an
// instrument added or deleted in the other window stays so.
class WindowSettingsMerge
{
public:
  static void apply(const QSettings::SettingsMap& before, const QSettings::SettingsMap& now,
                    QSettings::SettingsMap* file);
};

#endif
