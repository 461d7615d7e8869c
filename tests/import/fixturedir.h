#ifndef FIXTUREDIR_H
#define FIXTUREDIR_H

#include <QFile>
#include <QTemporaryDir>

// Writes the byte fixtures of one test class into files of their own.
class FixtureDir
{
public:
  explicit FixtureDir(const QString& suffix)
      : suffix(suffix)
  {
  }

  QString write(const QByteArray& bytes)
  {
    const QString path = filePath(QString("f%1%2").arg(++count).arg(suffix));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
  }

  QString filePath(const QString& name) const { return dir.filePath(name); }

private:
  QTemporaryDir dir;
  QString suffix;
  int count = 0;
};

#endif
