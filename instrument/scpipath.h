#ifndef SCPIPATH_H
#define SCPIPATH_H

#include <QChar>
#include <QString>

// Every instrument path that goes into a SCPI command passes through here:
// the application writes '/' everywhere, the instrument wants its own
// separator, and a quote or control character inside the quoted path
// argument would end the string or the command and let a name inject one;
// a wildcard would let it name other files.
class ScpiPath
{
public:
  // Both separators become `separator`; false (and logged) when the path
  // cannot be sent safely. `converted` is set only on success.
  static bool convert(const QString& path, QChar separator, QString& converted);

  // True when the path holds no quote, wildcard or control character;
  // otherwise logs why it is refused.
  static bool isSendable(const QString& path);

  // True when no name of an application path ('/' between its names) holds
  // a '\': a name may hold one on the local disk, but the instrument takes
  // it as a separator, so the path would name another file. Otherwise logs
  // why it is refused.
  static bool keepsNames(const QString& path);

  // folder + separator + name with both separators converted and the
  // separators at the seam collapsed to one.
  static QString join(const QString& folder, const QString& name, QChar separator);

  // Drive ("D:"), folder part up to the last '/' (else the last '\'), file
  // name, and base name and extension around the file name's last '.'
  // (no extension when that dot leads the name).
  static void split(QString path, QString& drive, QString& dir, QString& fileName,
                    QString& baseName, QString& extension);

  // A file name's base name and extension, as split gives them.
  static void splitName(const QString& fileName, QString& baseName, QString& extension);
};

#endif
