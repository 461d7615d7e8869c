#ifndef INITEXT_H
#define INITEXT_H

#include <QByteArray>
#include <QSettings>

// The text of an INI settings file, in the syntax QSettings' own INI format
// reads and writes: "[section]" lines, escaped keys, quoted and escaped
// values, comma-separated lists and "@Type(...)" values. Files written by
// either side read back the same on the other, so settings kept by earlier
// versions of the program keep their values.
class IniText
{
public:
  static QByteArray encode(const QSettings::SettingsMap& map);
  // Reads what it can: a line that is neither a section, a key nor a comment
  // is passed over, as QSettings does.
  static QSettings::SettingsMap decode(const QByteArray& text);
};

#endif
