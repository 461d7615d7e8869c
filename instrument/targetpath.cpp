#include "instrument/targetpath.h"

#include "instrument/scpipath.h"

TargetPath TargetPath::fromPath(const QString& path)
{
  // With one kind of separator the split's last separator is the last of
  // either kind, as the instrument reads the path.
  QString oneKind = path;
  oneKind.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QString drive, dir, fileName, baseName, extension;
  ScpiPath::split(oneKind, drive, dir, fileName, baseName, extension);
  const int cut = int(drive.size() + dir.size());
  return TargetPath(path.left(cut), path.mid(cut));
}

bool TargetPath::onInstrument(QChar separator, TargetPath& converted) const
{
  // The conversion changes single characters, so the folder keeps its length.
  QString whole;
  if (!ScpiPath::convert(path(), separator, whole))
    return false;
  converted = TargetPath(whole.left(m_folder.size()), whole.mid(m_folder.size()));
  return true;
}
