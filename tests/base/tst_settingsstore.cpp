#include "base/settingsstore.h"
#include "base/tracer.h"
#include "tests/core/tracecapture.h"
#include "tests/support/faultsweep.h"
#include "tests/support/filefixture.h"
#include "tests/support/testmain.h"

#include <QColor>
#include <QDateTime>
#include <QRect>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const int KeysPerWriter = 300;

// One program window's writes, in a process of its own: each key in a write
// of its own, begun once the gate opens. What was not written is listed in
// failedList as "key<TAB>message" lines.
int writeKeys(const QString& path, const QString& writer, int gate, const QString& failedList)
{
  char go = 0;
  if (::read(gate, &go, 1) < 0)
    return 1;
  QByteArray failed;
  for (int k = 0; k < KeysPerWriter; ++k) {
    const QString key = writer + QString::number(k);
    const auto settings = SettingsStore::file(path);
    settings->setValue(key, k);
    QString failure;
    if (!SettingsStore::commit(*settings, &failure))
      failed += (key + '\t' + failure + '\n').toUtf8();
  }
  QFile list(failedList);
  return list.open(QIODevice::WriteOnly) && list.write(failed) == failed.size() ? 0 : 1;
}

} // namespace

// The settings files are written by our own writer, so that a failed write
// is told and keeps the old file; they must read and write exactly as Qt's
// own INI files do, or the settings kept by earlier versions would change.
class TestSettingsStore : public QObject
{
  Q_OBJECT

  using Values = QList<QPair<QString, QVariant>>;

  static Values awkwardValues()
  {
    return {{"pos", QPoint(10, -20)},
            {"size", QSize(800, 600)},
            {"rect", QRect(1, 2, 3, 4)},
            {"int", 42},
            {"double", 0.1},
            {"huge", 1e300},
            {"float", 2.5f},
            {"bool", true},
            {"long", qint64(1) << 40},
            {"text", "hello world"},
            {"blanks", " lead and trail "},
            {"separators", "a;b,c=d"},
            {"quotes", "say \"hi\" \\ back"},
            {"controls", QString("a\nb\tc\x01"
                                 "d\x7f"
                                 "e\r\a\b\f\v")},
            {"nul", QString::fromLatin1("a\0"
                                        "1b",
                                        4)},
            {"at", "@home"},
            {"atat", "@@twice"},
            {"fake", "@Size(1 2)"},
            {"non-latin", QString::fromUtf8("Grüße € \xf0\x9f\x8e\xb5")},
            {"empty", QString()},
            {"list", QStringList{"a", " b c ", "d,e", "@x", ""}},
            {"one", QStringList{"only"}},
            {"none", QStringList{}},
            {"mixed", QVariantList{1, "x", 2.5, QSize(3, 4)}},
            {"bytes", QByteArray("ab\0\xff\n1f", 7)},
            {"color", QColor(1, 2, 3)},
            {"when", QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC)},
            {"invalid", QVariant()},
            {"g/sub/key", 5},
            {"g/k", "six"},
            {"General/x", 7},
            {QString::fromUtf8("wëird key/äb\u20ac"), 8},
            {"a key%", 9},
            {"path", "C:\\waves\\a.wv"}};
  }

  // Qt reads a copy of the file under a name of its own: two QSettings of
  // one process on the same file share what the first holds, and would
  // compare Qt with itself. An empty key ("=value") is left out: a
  // QSettings cannot be given one.
  static void compareWithQt(const QString& file, const QSettings& ours)
  {
    static int copies = 0;
    const QString copy = file + ".qt" + QString::number(++copies);
    QVERIFY(QFile::copy(file, copy));
    QSettings qts(copy, QSettings::IniFormat);
    QStringList keys = qts.allKeys();
    keys.removeAll(QString());
    QCOMPARE(ours.allKeys(), keys);
    for (const QString& key : keys)
      QVERIFY2(ours.value(key) == qts.value(key), qPrintable(key));
  }

private slots:
  void sameFilesAsBefore()
  {
    QCOMPARE(
        SettingsStore::fileName(*SettingsStore::program()),
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Varnholt", "Zintara").fileName());
    QCOMPARE(SettingsStore::fileName(*SettingsStore::colors()),
             QSettings(QSettings::IniFormat, QSettings::UserScope, "Varnholt", "Zintara-colors")
                 .fileName());
  }

  // Byte for byte what Qt writes, and read back as Qt reads it.
  void writesAndReadsAsQtDoes()
  {
    QTemporaryDir dir;
    const QString qtFile = dir.filePath("qt.ini");
    const QString ourFile = dir.filePath("ours.ini");
    {
      QSettings qt(qtFile, QSettings::IniFormat);
      const auto ours = SettingsStore::file(ourFile);
      for (const auto& [key, value] : awkwardValues()) {
        qt.setValue(key, value);
        ours->setValue(key, value);
      }
      QVERIFY(SettingsStore::commit(*ours));
    }
    QCOMPARE(readFile(ourFile), readFile(qtFile));

    const auto ours = SettingsStore::file(qtFile);
    compareWithQt(qtFile, *ours);
    QCOMPARE(ours->value("controls").toString(), QString("a\nb\tc\x01"
                                                         "d\x7f"
                                                         "e\r\a\b\f\v"));
    QCOMPARE(ours->value("list").toStringList(), (QStringList{"a", " b c ", "d,e", "@x", ""}));
  }

  // Texts a user may have edited by hand.
  void readsHandWrittenTextsAsQtDoes_data()
  {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("comments and blanks")
        << QByteArray("; note\n  a = 1  \n\n# b=2\n[s]\n;x=1\nc=3 ; tail\n");
    QTest::newRow("no section, CRLF") << QByteArray("a=1\r\nb=two words\r\n");
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf[General]\na=1\n");
    QTest::newRow("quotes over lines") << QByteArray("a=\"x\ny\", z\nb=\"unclosed\n");
    QTest::newRow("escaped line break") << QByteArray("a=one\\\ntwo\nb=3\n");
    QTest::newRow("escapes") << QByteArray("a=\\x41\\101\\q\\?\\'\\x\nb=\\x4g \\t\\\nc=end\\");
    QTest::newRow("trailing escape") << QByteArray("a=1\\x");
    QTest::newRow("lists") << QByteArray("b=\"q\" , \" r \"\nc=@Size(1 2), @@x\ne=a,\\x62\n");
    QTest::newRow("typed") << QByteArray(
        "a=@Rect(1 2 3)\nb=@Point(x y)\nc=@Invalid\nd=@String(z)\ne=@@@Size(1 2)\n");
    QTest::newRow("junk lines") << QByteArray(
        "junk\n[unclosed\na=1\n[%General]\nb=2\n[general]\nc=3\n=4\n");
    QTest::newRow("escaped keys") << QByteArray("[a%2Fb]\nk%20%U20AC%zz%=1\nx\\y=2\n");
    QTest::newRow("not text") << QByteArray("\x00\x01\xff\xfe=\x80\x81\n", 8);
  }

  void readsHandWrittenTextsAsQtDoes()
  {
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    const QString path = dir.filePath("hand.ini");
    QVERIFY(writeFile(path, text));
    const auto ours = SettingsStore::file(path);
    compareWithQt(path, *ours);
  }

  // The program stores no lists: a value with commas that a hand edit left
  // without quotes (a HiSLIP resource with its port) is one text, read as it
  // stands and written back as the file held it, also when the program sets
  // it again or writes another key.
  void handEditedCommasReadWhole_data()
  {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QByteArray>("written");
    const QString hislip = "TCPIP::host::hislip0,4881::INSTR";
    QTest::newRow("quoted") << QByteArray("instr0=\"TCPIP::host::hislip0,4881::INSTR\"") << hislip
                            << QByteArray("instr0=\"TCPIP::host::hislip0,4881::INSTR\"");
    QTest::newRow("unquoted, commas")
        << QByteArray("instr0=TCPIP::host::hislip0,4881::INSTR") << hislip
        << QByteArray("instr0=TCPIP::host::hislip0,4881::INSTR");
    QTest::newRow("unquoted, blanks") << QByteArray("instr0 =  TCPIP::host::hislip0, 4881::INSTR  ")
                                      << QString("TCPIP::host::hislip0, 4881::INSTR")
                                      << QByteArray("instr0=TCPIP::host::hislip0, 4881::INSTR");
    QTest::newRow("comment, commas")
        << QByteArray("comment0=bench 3, left ,rack") << QString("bench 3, left ,rack")
        << QByteArray("comment0=bench 3, left ,rack");
    QTest::newRow("commas alone") << QByteArray("folder0=,") << QString(",")
                                  << QByteArray("folder0=,");
    QTest::newRow("unicode") << QByteArray("comment0=Prüfplatz 2,Süd") << QString("Prüfplatz 2,Süd")
                             << QByteArray("comment0=Prüfplatz 2,Süd");
  }

  void handEditedCommasReadWhole()
  {
    QFETCH(QByteArray, line);
    QFETCH(QString, read);
    QFETCH(QByteArray, written);
    QTemporaryDir dir;
    const QString path = dir.filePath("hand.ini");
    const QString key = "InstrConfig/" + QString::fromUtf8(line.left(line.indexOf('='))).trimmed();
    QVERIFY(writeFile(path, "[InstrConfig]\n" + line + "\nother=1\n"));
    {
      const auto settings = SettingsStore::file(path);
      QCOMPARE(settings->value(key).toString(), read);
      // As a dialog saves its list: every field set again, another changed.
      settings->setValue(key, settings->value(key).toString());
      settings->setValue("InstrConfig/other", 2);
      QVERIFY(SettingsStore::commit(*settings));
    }
    QCOMPARE(readFile(path), "[InstrConfig]\n" + written + "\nother=2\n");
    QCOMPARE(SettingsStore::file(path)->value(key).toString(), read);
  }

  // A write that fails anywhere keeps the old file whole and is told with
  // the file and the reason; one that succeeds leaves nothing beside the
  // file, no lock file either, so no later write can wait on one.
  void failedWriteKeepsTheOldFile()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("out/settings.ini");
    FaultSweep sweep;
    sweep.folder = dir.filePath("out");
    sweep.prepare = [&] { QVERIFY(writeFile(path, "[General]\nold=1\n")); };
    sweep.run = [&] {
      const auto settings = SettingsStore::file(path);
      settings->setValue("new", QString("new value"));
      return SettingsStore::commit(*settings);
    };
    sweep.checkSuccess = [&] {
      QCOMPARE(FaultSweep::contents(dir.filePath("out")).keys(), QStringList{"settings.ini"});
      const auto settings = SettingsStore::file(path);
      QCOMPARE(settings->value("old").toInt(), 1);
      QCOMPARE(settings->value("new").toString(), QString("new value"));
    };
    sweep.failureMessage = QRegularExpression("^Cannot write .*settings\\.ini: .+\\.$");
    QVERIFY(sweep.sweep() > 0);
  }

  // A lock file that an earlier version could not remove, naming this very
  // process, is no reason to wait: the store locks the settings file itself.
  void staleLockFileIsNoReasonToWait()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    const QByteArray lock = QByteArray::number(qint64(getpid())) + "\ntst_settingsstore\n\n";
    QVERIFY(writeFile(path + ".lock", lock));
    for (int save = 0; save < 2; ++save) {
      const auto settings = SettingsStore::file(path);
      settings->setValue("save", save);
      QVERIFY(SettingsStore::commit(*settings));
    }
    QCOMPARE(SettingsStore::file(path)->value("save").toInt(), 1);
  }

  // Another process's change made after this store read the file stays,
  // unless this store changed the same key; what the store removed goes.
  void writesOnlyItsOwnChangesOverTheFile()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    QVERIFY(writeFile(path, "[General]\na=1\nb=2\nc=3\n"));
    const auto settings = SettingsStore::file(path);
    QVERIFY(writeFile(path, "[General]\na=1\nb=20\nc=3\nd=4\n"));
    settings->setValue("a", 10);
    settings->remove("c");
    QVERIFY(SettingsStore::commit(*settings));
    const auto back = SettingsStore::file(path);
    QCOMPARE(back->allKeys(), (QStringList{"a", "b", "d"}));
    QCOMPARE(back->value("a").toInt(), 10);
    QCOMPARE(back->value("b").toInt(), 20);
  }

  // A store kept from one write to the next, as a program window keeps
  // its own, writes only what changed in it since its last write: another
  // window's later change of a key it wrote before stays. What a failed
  // write held goes with the next write that works.
  void keptStoreWritesOnlyWhatChangedSinceItsLastWrite()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    const QString target = dir.filePath("moved/settings.ini");
    QVERIFY(writeFile(target, "[General]\na=1\nb=2\n"));
    QVERIFY(QFile::link(target, path));
    const auto window = SettingsStore::file(path);
    const auto other = [&](const QString& key, int value) {
      const auto settings = SettingsStore::file(path);
      settings->setValue(key, value);
      QVERIFY(SettingsStore::commit(*settings));
    };
    other("b", 20);
    window->setValue("a", 10);
    QVERIFY(SettingsStore::commit(*window));
    other("a", 11);
    window->setValue("c", 3);
    QVERIFY(SettingsStore::commit(*window));
    QCOMPARE(SettingsStore::file(path)->value("a").toInt(), 11);
    QCOMPARE(SettingsStore::file(path)->value("b").toInt(), 20);

    QVERIFY(QFile::rename(target, target + ".away"));
    window->setValue("d", 4);
    TraceCapture log;
    QVERIFY(!SettingsStore::commit(*window));
    QVERIFY(QFile::rename(target + ".away", target));
    window->setValue("e", 5);
    QVERIFY(SettingsStore::commit(*window));
    const auto back = SettingsStore::file(path);
    QCOMPARE(back->allKeys(), (QStringList{"a", "b", "c", "d", "e"}));
    QCOMPARE(back->value("c").toInt(), 3);
    QCOMPARE(back->value("d").toInt(), 4);
    QCOMPARE(back->value("a").toInt(), 11);
  }

  // Two program windows write one settings file at once, each key in a
  // write of its own: every write that reports success is kept, and one
  // that could not have the file's lock in time is told as such.
  void twoWindowsKeepEachOthersKeys()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    const QStringList writers = {"left", "right"};
    int gate[2];
    QCOMPARE(::pipe(gate), 0);
    QList<pid_t> children;
    for (const QString& writer : writers) {
      const pid_t child = fork();
      if (child == 0) {
        ::close(gate[1]);
        _exit(writeKeys(path, writer, gate[0], dir.filePath(writer + ".failed")));
      }
      QVERIFY(child > 0);
      children << child;
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (const pid_t child : children) {
      int status = -1;
      QCOMPARE(waitpid(child, &status, 0), child);
      QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto settings = SettingsStore::file(path);
    const QRegularExpression told("^Cannot write " +
                                  QRegularExpression::escape(QDir::toNativeSeparators(path)) +
                                  ": it is locked by another program\\.$");
    for (const QString& writer : writers) {
      QMap<QString, QString> failed;
      for (const QByteArray& line : readFile(dir.filePath(writer + ".failed")).split('\n'))
        if (!line.isEmpty())
          failed.insert(QString::fromUtf8(line.left(line.indexOf('\t'))),
                        QString::fromUtf8(line.mid(line.indexOf('\t') + 1)));
      for (int k = 0; k < KeysPerWriter; ++k) {
        const QString key = writer + QString::number(k);
        if (failed.contains(key))
          QVERIFY2(told.match(failed[key]).hasMatch(), qPrintable(failed[key]));
        else
          QVERIFY2(settings->value(key) == k, qPrintable(key));
      }
    }
  }

  // A file another program holds locked past the bound is not written: the
  // failure names the file and the lock, the file keeps what it held, and
  // once the lock is gone the next write goes through.
  void fileLockedByAnotherIsToldAndKept()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    const QByteArray old = "[General]\nold=1\n";
    QVERIFY(writeFile(path, old));
    const int held = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX), 0);
    TraceCapture log;
    QString failure;
    {
      const auto settings = SettingsStore::file(path);
      settings->setValue("new", 2);
      QVERIFY(!SettingsStore::commit(*settings, &failure));
    }
    ::close(held);
    QCOMPARE(failure, "Cannot write " + QDir::toNativeSeparators(path) +
                          ": it is locked by another program.");
    QCOMPARE(log.texts(TraceError), QStringList{failure});
    QCOMPARE(readFile(path), old);
    const auto settings = SettingsStore::file(path);
    settings->setValue("new", 3);
    QVERIFY(SettingsStore::commit(*settings));
    QCOMPARE(FaultSweep::contents(dir.path()).keys(), QStringList{"settings.ini"});
    QCOMPARE(SettingsStore::file(path)->value("new").toInt(), 3);
    QCOMPARE(SettingsStore::file(path)->value("old").toInt(), 1);
  }

  // A settings file that is a link to a file that is missing, directly or
  // through a further link, is told as such: no lock can ever be had on it,
  // and no other program holds one. The links stay as they are.
  void linkToAMissingFileIsNamed_data()
  {
    QTest::addColumn<QStringList>("links");
    QTest::newRow("one link") << QStringList{"settings.ini"};
    QTest::newRow("a link to a link") << QStringList{"settings.ini", "middle.ini"};
  }

  void linkToAMissingFileIsNamed()
  {
    QFETCH(QStringList, links);
    QTemporaryDir dir;
    const QString missing = dir.filePath("gone/settings.ini");
    QStringList chain;
    for (const QString& link : links)
      chain << dir.filePath(link);
    chain << missing;
    for (int k = 0; k + 1 < chain.size(); ++k)
      QVERIFY(QFile::link(chain[k + 1], chain[k]));
    TraceCapture log;
    QString failure;
    {
      const auto settings = SettingsStore::file(chain[0]);
      settings->setValue("new", 1);
      QVERIFY(!SettingsStore::commit(*settings, &failure));
    }
    QCOMPARE(failure, "Cannot write " + QDir::toNativeSeparators(chain[0]) + ": it is a link to " +
                          QDir::toNativeSeparators(missing) + ", which does not exist.");
    QCOMPARE(log.texts(TraceError), QStringList{failure});
    for (int k = 0; k + 1 < chain.size(); ++k)
      QCOMPARE(QFileInfo(chain[k]).symLinkTarget(), chain[k + 1]);
    QVERIFY(!QFileInfo::exists(dir.filePath("gone")));
  }

  // The program's own stores never replace a file the user protected from
  // writing, or one in a folder so protected, however the name reaches it:
  // they tell once, as they are read, that changes will not be kept, keep
  // working in memory, and write the changes once the file may be written
  // again. The mode decides, so this holds for the superuser too.
  void protectedStoreOfTheProgramKeepsItsChangesInMemory_data()
  {
    QTest::addColumn<bool>("colors");
    QTest::addColumn<QString>("protect");
    QTest::addColumn<QString>("reason");
    const QString file = "the file is write-protected";
    QTest::newRow("settings, write-protected") << false << "file" << file;
    QTest::newRow("settings, a link to a write-protected file") << false << "link" << file;
    QTest::newRow("settings, write-protected folder") << false << "folder"
                                                      << "the folder is write-protected";
    QTest::newRow("colours, write-protected") << true << "file" << file;
  }

  void protectedStoreOfTheProgramKeepsItsChangesInMemory()
  {
    QFETCH(bool, colors);
    QFETCH(QString, protect);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString home = QFileInfo(SettingsStore::fileName(*SettingsStore::program())).path();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    const auto restore = qScopeGuard([&] {
      QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QFileInfo(home).path());
    });
    const auto open = [colors] {
      return colors ? SettingsStore::colors() : SettingsStore::program();
    };
    const QString path = SettingsStore::fileName(*open());
    const QString folder = QFileInfo(path).path();
    const QString real = dir.filePath("elsewhere.ini");
    const QString file = protect == "link" ? real : path;
    const QByteArray old = "[General]\nold=1\n";
    QVERIFY(writeFile(file, old));
    if (protect == "link")
      QVERIFY(QDir().mkpath(folder) && QFile::link(real, path));
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup;
    const QFile::Permissions writable = readOnly | QFile::WriteOwner;
    const QString locked = protect == "folder" ? folder : file;
    QVERIFY(
        QFile::setPermissions(locked, protect == "folder" ? readOnly | QFile::ExeOwner : readOnly));
    TraceCapture log;
    {
      const auto settings = open();
      for (int change = 2; change <= 3; ++change) {
        settings->setValue("new", change);
        QString failure;
        QVERIFY2(SettingsStore::commit(*settings, &failure), qPrintable(failure));
      }
      QCOMPARE(settings->value("new").toInt(), 3);
      QCOMPARE(settings->value("old").toInt(), 1);
    }
    QCOMPARE(readFile(file), old);
    QCOMPARE(QFileInfo(path).isSymLink(), protect == "link");
    // Told once, and as a warning: nothing failed.
    QCOMPARE(log.texts(), QStringList{"The settings file " + QDir::toNativeSeparators(path) +
                                      " is not written: " + reason +
                                      ". Changes to the settings will not be kept."});
    // The changes stay changes: made writable again, the file takes them.
    const auto settings = open();
    settings->setValue("new", 4);
    QVERIFY(
        QFile::setPermissions(locked, protect == "folder" ? writable | QFile::ExeOwner : writable));
    QVERIFY(SettingsStore::commit(*settings));
    QCOMPARE(open()->value("new").toInt(), 4);
    QCOMPARE(open()->value("old").toInt(), 1);
    QCOMPARE(QFileInfo(path).isSymLink(), protect == "link");
    QCOMPARE(FaultSweep::contents(folder).keys(), QStringList{QFileInfo(path).fileName()});
  }

  // A name that leads to no regular file (a FIFO, a device such as a link
  // to /dev/null that keeps nothing) is read as holding nothing, without
  // waiting on it, and is never replaced: the program's stores keep their
  // values in memory and tell once, a file the user saves fails with the
  // reason. The row's name says its outcome.
  void specialFileIsNeverReplaced_data()
  {
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("kind");
    QTest::newRow("settings, a FIFO: kept") << "program"
                                            << "fifo";
    QTest::newRow("colours, a link to a device: kept") << "colors"
                                                       << "device";
    QTest::newRow("a set the user saves onto a FIFO: refused") << "file"
                                                               << "fifo";
    QTest::newRow("a set the user saves onto a link to a device: refused") << "file"
                                                                           << "device";
  }

  void specialFileIsNeverReplaced()
  {
    QFETCH(QString, store);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString home = QFileInfo(SettingsStore::fileName(*SettingsStore::program())).path();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    const auto restore = qScopeGuard([&] {
      QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QFileInfo(home).path());
    });
    const auto open = [&]() -> std::unique_ptr<QSettings> {
      if (store == "file")
        return SettingsStore::file(dir.filePath("set.col"));
      return store == "colors" ? SettingsStore::colors() : SettingsStore::program();
    };
    const QString path = SettingsStore::fileName(*open());
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    const QString special = kind == "fifo" ? path : dir.filePath("null");
    if (kind == "fifo") {
      QVERIFY(::mkfifo(QFile::encodeName(special).constData(), 0644) == 0);
    } else {
      if (::mknod(QFile::encodeName(special).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        QSKIP("No device node can be made here.");
      QVERIFY(QFile::link(special, path));
    }
    TraceCapture log;
    QString failure;
    {
      const auto settings = open();
      QCOMPARE(settings->allKeys(), QStringList());
      settings->setValue("new", 2);
      QCOMPARE(SettingsStore::commit(*settings, &failure), store != "file");
    }
    const QString reason = "it is no regular file";
    if (store == "file") {
      QCOMPARE(failure, "Cannot write " + QDir::toNativeSeparators(path) + ": " + reason + ".");
      QCOMPARE(log.texts(TraceError), QStringList{failure});
    } else {
      QCOMPARE(log.texts(), QStringList{"The settings file " + QDir::toNativeSeparators(path) +
                                        " is not written: " + reason +
                                        ". Changes to the settings will not be kept."});
    }
    struct stat info;
    QVERIFY(::lstat(QFile::encodeName(special).constData(), &info) == 0);
    QVERIFY(kind == "fifo" ? S_ISFIFO(info.st_mode) : S_ISCHR(info.st_mode));
    QCOMPARE(QFileInfo(path).isSymLink(), kind == "device");
    // Nothing of the store's is left beside it.
    QStringList left{QFileInfo(path).fileName()};
    if (kind == "device" && store == "file")
      left.prepend("null");
    QCOMPARE(QDir(QFileInfo(path).path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDir::Name),
             left);
  }

  // A settings file the user saves (a preset, a colour set) that is
  // protected from writing is not written: the failure says why, and the
  // store's end does not try it again.
  void protectedFileTheUserSavesIsRefused()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("preset.ini");
    const QByteArray old = "[General]\nold=1\n";
    QVERIFY(writeFile(path, old));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
    TraceCapture log;
    QString failure;
    {
      const auto settings = SettingsStore::file(path);
      settings->setValue("new", 2);
      QVERIFY(!SettingsStore::commit(*settings, &failure));
    }
    QCOMPARE(failure,
             "Cannot write " + QDir::toNativeSeparators(path) + ": the file is write-protected.");
    QCOMPARE(log.texts(TraceError), QStringList{failure});
    QCOMPARE(readFile(path), old);
    QCOMPARE(FaultSweep::contents(dir.path()).keys(), QStringList{"preset.ini"});
  }

  // What is not committed is written at the store's end, as QSettings does;
  // a commit that failed is not tried again there.
  void endWritesWhatWasNotCommitted()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    SettingsStore::file(path)->setValue("kept", 5);
    QCOMPARE(SettingsStore::file(path)->value("kept").toInt(), 5);
    QVERIFY(QDir().mkpath(dir.filePath("blocked.ini")));
    TraceCapture log;
    QString failure;
    {
      const auto blocked = SettingsStore::file(dir.filePath("blocked.ini"));
      blocked->setValue("x", 1);
      QVERIFY(!SettingsStore::commit(*blocked, &failure));
    }
    QVERIFY2(failure.startsWith("Cannot write " +
                                QDir::toNativeSeparators(dir.filePath("blocked.ini")) + ": "),
             qPrintable(failure));
    QCOMPARE(log.texts(TraceError), QStringList{failure});
    QVERIFY(QFileInfo(dir.filePath("blocked.ini")).isDir());
  }
};

ZINTARA_TEST_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
