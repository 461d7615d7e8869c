#ifndef UNDECODABLENAME_H
#define UNDECODABLENAME_H

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>

// Every name on this disk is read as UTF-8, and Qt leaves out a name that
// is none (as other systems and copied media leave them) or reads U+FFFD
// in place of its bytes: no listing shows such a file, and no path can
// open it. These find such names and say why, so that the user can rename
// them with a program that reads names as bytes.
class UndecodableName
{
  Q_DECLARE_TR_FUNCTIONS(UndecodableName)
public:
  static bool isValid(const QByteArray& name);
  // How many names in folder are no valid UTF-8.
  static qint64 count(const QString& folder);
  // "The folder <folder> holds names that are not valid UTF-8 (<count>),
  // which can be neither shown nor opened here: rename them."
  static QString folderNotice(const QString& folder, qint64 count);
  // When path names no file because a name on its way is not valid UTF-8
  // (its U+FFFD stands for bytes of another encoding): "the name '<name>'
  // in the folder <folder> is not valid UTF-8, so it cannot be opened:
  // rename it"; else empty.
  static QString reason(const QString& path);
  // "Cannot open <path>: <reason>." when there is such a reason, else otherwise.
  static QString failureText(const QString& path, const QString& otherwise);

private:
  // The first name of path that is not there as written but, read as
  // UTF-8, is an entry of its folder that is no valid UTF-8.
  struct Found
  {
    QString name;
    QByteArray folder;
    int readings = 0; // how many of the folder's entries read as it
  };
  static Found find(const QString& path);
  static QList<QByteArray> readingAs(const QByteArray& folder, const QString& name);
};

#endif
