// Every resource path the sources and forms name is one the program holds,
// so no button or row goes without its icon.

#include "tests/support/testmain.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

class TestResourcePaths : public QObject
{
  Q_OBJECT

  // Every folder the build makes a library or the program of; a folder
  // added later is scanned without a word here.
  static QStringList productFolders()
  {
    QFile cmake(QString(ZINTARA_SOURCE_DIR) + "/CMakeLists.txt");
    if (!cmake.open(QIODevice::ReadOnly))
      return {};
    const QRegularExpression added("^add_subdirectory\\((\\w+)\\)",
                                   QRegularExpression::MultilineOption);
    QStringList folders;
    for (auto m = added.globalMatch(QString::fromUtf8(cmake.readAll())); m.hasNext();)
      folders << m.next().captured(1);
    folders.removeAll("tests");
    folders.removeAll("bench");
    return folders;
  }

private slots:
  void everyNamedImageExists()
  {
    const QStringList folders = productFolders() << "forms";
    QVERIFY(folders.contains("panes")); // the scan reads the build's list
    const QRegularExpression path(":/[A-Za-z0-9_./-]+\\.(png|svg|ico|xpm)");
    QStringList missing;
    int named = 0;
    for (const QString& folder : folders) {
      QDirIterator it(QString(ZINTARA_SOURCE_DIR) + "/" + folder, {"*.cpp", "*.h", "*.ui"},
                      QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        QFile source(it.next());
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(source.readAll());
        for (auto m = path.globalMatch(text); m.hasNext();) {
          const QString resource = m.next().captured(0);
          ++named;
          if (!QFile::exists(resource))
            missing << QFileInfo(source).fileName() + ": " + resource;
        }
      }
    }
    QVERIFY(named > 20); // the scan found the sources
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
  }
};

ZINTARA_TEST_MAIN(TestResourcePaths)
#include "tst_resourcepaths.moc"
