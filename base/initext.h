#ifndef INITEXT_H
#define INITEXT_H

#include <QByteArray>
#include <QSet>
#include <QSettings>

// The text of an INI settings file, in the syntax QSettings' own INI format
// reads and writes: "[section]" lines, escaped keys, quoted and escaped
// values, comma-separated lists and "@Type(...)" values. Files written by
// either side read back the same on the other, so settings kept by earlier
// versions of the program keep their values.
//
// One reading departs from QSettings where asked: a value with commas and
// no quote, escape or typed item ("TCPIP::host::hislip0,4881::INSTR", a
// hand edit) is a list to QSettings, which would drop it where a text is
// read and write it back with blanks after its commas. Read whole, it is
// the text as it stands, its key listed in readWhole; given to the writer,
// such a key is written back as the file held it.
class IniText
{
public:
  static QByteArray encode(const QSettings::SettingsMap& map,
                           const QSet<QString>& readWhole = QSet<QString>());
  // Reads what it can: a line that is neither a section, a key nor a comment
  // is passed over, as QSettings does. With readWhole, plain values with
  // commas are read whole and their keys listed there.
  static QSettings::SettingsMap decode(const QByteArray& text, QSet<QString>* readWhole = nullptr);
};

#endif
