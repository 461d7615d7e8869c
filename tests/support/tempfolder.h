#ifndef TEMPFOLDER_H
#define TEMPFOLDER_H

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Points the temporary files into dir while it lives.
class TempFolder
{
public:
  explicit TempFolder(const QString& dir)
      : m_previous(qgetenv("TMPDIR"))
  {
    qputenv("TMPDIR", dir.toLocal8Bit());
  }
  ~TempFolder() { qputenv("TMPDIR", m_previous); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

private:
  QByteArray m_previous;
};

#endif
