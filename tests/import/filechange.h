#ifndef FILECHANGE_H
#define FILECHANGE_H

#include "tests/import/fixturedir.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QTest>

#include <cstdio>

// How a file changes while a wizard holds it, between two of its pages:
// not at all, replaced under its name (a new inode), a link to it moved to
// another file, or rewritten in place (the same inode and size).
enum class FileChange { None, Replaced, LinkMoved, Rewritten };
Q_DECLARE_METATYPE(FileChange)

// A table of every change: the column "change", a row for each.
inline void fileChangeTable()
{
  QTest::addColumn<FileChange>("change");
  QTest::newRow("the same file") << FileChange::None;
  QTest::newRow("replaced under the same name") << FileChange::Replaced;
  QTest::newRow("a link moved to another file") << FileChange::LinkMoved;
  QTest::newRow("rewritten in place") << FileChange::Rewritten;
}

// A file as a wizard is given it, and its change.
class ChangingFile
{
public:
  ChangingFile(FixtureDir& dir, FileChange change)
      : m_dir(dir)
      , m_change(change)
  {
  }

  // The path the wizard is given: the file of `bytes`, or a link to it.
  QString start(const QByteArray& bytes)
  {
    m_target = m_dir.write(bytes);
    if (m_change != FileChange::LinkMoved)
      return m_target;
    m_given = m_dir.filePath("link-" + QFileInfo(m_target).fileName());
    return QFile::link(m_target, m_given) ? m_given : QString();
  }

  // The file turned into one of `bytes`, as the change does it.
  bool change(const QByteArray& bytes)
  {
    switch (m_change) {
    case FileChange::None:
      return true;
    case FileChange::Replaced: {
      const QString next = m_dir.write(bytes);
      return !next.isEmpty() && std::rename(QFile::encodeName(next).constData(),
                                            QFile::encodeName(m_target).constData()) == 0;
    }
    case FileChange::LinkMoved: {
      const QString next = m_dir.write(bytes);
      return !next.isEmpty() && QFile::remove(m_given) && QFile::link(next, m_given);
    }
    case FileChange::Rewritten: {
      QFile file(m_target);
      return file.open(QIODevice::ReadWrite) && file.write(bytes) == bytes.size() && file.flush();
    }
    }
    return false;
  }

private:
  FixtureDir& m_dir;
  FileChange m_change;
  QString m_target;
  QString m_given;
};

#endif
