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

  // The fixture's path; empty when it could not be written whole, so the
  // test that reads it fails at its first step.
  QString write(const QByteArray& bytes)
  {
    const QString path = filePath(QString("f%1%2").arg(++count).arg(suffix));
    QFile f(path);
    const bool written =
        f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
    f.close();
    return written && f.error() == QFileDevice::NoError ? path : QString();
  }

  QString filePath(const QString& name) const { return dir.filePath(name); }

private:
  QTemporaryDir dir;
  QString suffix;
  int count = 0;
};

#endif
