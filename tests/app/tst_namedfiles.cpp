// Every reader of a file the user names, or a setting points at, against
// what the name may lead to besides a file: a FIFO (whose open would wait
// for a writer without end), a device that never ends, a folder, a link
// loop, a link to a FIFO and a file that may not be read. Each is refused at
// once, nothing read, with a message that names the cause.

#include "composer/composersetup.h"
#include "core/vhfileio.h"
#include "core/waveformsource.h"
#include "core/wvinfo.h"
#include "import/dlgwvfromdata.h"
#include "import/matfileaccess.h"
#include "import/riqfileaccess.h"
#include "import/wavfileaccess.h"
#include "tests/core/tracecapture.h"
#include "tests/support/filefixture.h"
#include "tests/support/formlookup.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testmain.h"
#include "tools/dlgresample.h"
#include "widgets/colorset.h"
#include "widgets/dlgcolors.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a road showed the user: its log lines and the texts of its prompts
// and pages.
using Road = std::function<QStringList(const QString& path)>;

// The capture is created before the step runs, so every line logged during it is caught; the texts
// come back once the step has returned.
QStringList loggedAfter(const std::function<void()>& run)
{
  TraceCapture log;
  run();
  return log.texts();
}

// Collects the text of every prompt recorded since init() last cleared the record. Roads that
// answer with a box rather than a log line read their result this way.
QStringList prompted()
{
  QStringList texts;
  for (const ScriptedPrompts::Asked& asked : ScriptedPrompts::current()->asked)
    texts << asked.text;
  return texts;
}

// Each road takes the path, checks that its reader reports failure where it returns a flag, and
// gives back what the user was shown. The map is static and built on first use; its keys, in
// sorted order, name the data rows.
const QMap<QString, Road>& roads()
{
  static const QMap<QString, Road> all = {
      {"tool source (Resample)",
       [](const QString& path) {
         QStringList told;
         // QVERIFY returns from the function it sits in when it fails, so it is kept inside a void
         // lambda rather than the road's own QStringList-returning one.
         told << loggedAfter([&] { QVERIFY(!DlgResample().init(path)); });
         return told;
       }},
      {"View and every .wv reader",
       [](const QString& path) {
         return loggedAfter([&] {
           VhFileIO io;
           WaveformSource source;
           QVERIFY(!io.openWaveform(&source, path));
         });
       }},
      {"File Info",
       [](const QString& path) {
         return loggedAfter([&] {
           WvInfo info;
           QVERIFY(!VhFileIO::readInformation(path, &info));
         });
       }},
      {"Import Data",
       [](const QString& path) {
         DlgWvFromData dlg;
         QStringList told = loggedAfter([&] { dlg.init(path); });
         // The preview text is added to the log lines, so the cause is found whether the dialog
         // logs it or shows it in the preview.
         told << child<QTextEdit>(&dlg, "te_preview")->toPlainText();
         return told;
       }},
      {"Import Data preset",
       [](const QString& path) {
         DlgWvFromData dlg;
         // The answer is queued before the click, so the file prompt that the load button opens
         // receives this path.
         ScriptedPrompts::current()->answer(path);
         click(&dlg, "pb_loadprofile");
         return prompted();
       }},
      {"Import WAV",
       [](const QString& path) {
         return loggedAfter([&] { QVERIFY(!WavFileAccess().open(path)); });
       }},
      {"Import MAT",
       [](const QString& path) {
         return loggedAfter([&] { QVERIFY(!MatFileAccess().open(path)); });
       }},
      {"Import RIQ",
       [](const QString& path) {
         return loggedAfter([&] { QVERIFY(!RiqFileAccess().open(path)); });
       }},
      {"composition (.cms)",
       [](const QString& path) {
         return loggedAfter([&] {
           ComposerSetup setup;
           QVERIFY(!setup.loadSettings(path));
         });
       }},
      {"colour set",
       [](const QString& path) {
         DlgColors dlg;
         // Sets are loaded into the user's own.
         child<QComboBox>(&dlg, "cbColorSet")->setCurrentIndex(ColorSet::User);
         ScriptedPrompts::current()->answer(path);
         child<QPushButton>(&dlg, "pb_load")->click();
         return prompted();
       }},
  };
  return all;
}

} // namespace

class TestNamedFiles : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;

  // A name in the test folder that leads to the kind asked for.
  QString make(const QString& kind)
  {
    const QString path = m_dir.filePath(kind);
    const QByteArray bytes = QFile::encodeName(path);
    // A name already made is reused by later rows. The isSymLink() check is needed because
    // exists() follows links and reports false for the self-looping one.
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path))
      return path;
    if (kind == "fifo")
      return ::mkfifo(bytes.constData(), 0600) == 0 ? path : QString();
    if (kind == "device")
      return ::symlink("/dev/zero", bytes.constData()) == 0 ? path : QString();
    if (kind == "folder")
      return QDir().mkdir(path) ? path : QString();
    if (kind == "loop")
      return ::symlink(bytes.constData(), bytes.constData()) == 0 ? path : QString();
    if (kind == "link to a fifo")
      return ::symlink(QFile::encodeName(make("fifo")).constData(), bytes.constData()) == 0
                 ? path
                 : QString();
    if (kind == "unreadable")
      return writeFile(path, "{TYPE: KVR-WV}") && ::chmod(bytes.constData(), 0) == 0 ? path
                                                                                     : QString();
    return QString();
  }

private slots:
  // Runs before each data row, so prompts from earlier rows never match.
  void init() { ScriptedPrompts::current()->clear(); }

  void refusedWithTheCause_data()
  {
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");
    const QList<QPair<QString, QString>> kinds = {
        {"fifo", "it is a FIFO or a device, not a file"},
        {"device", "it is a FIFO or a device, not a file"},
        {"folder", "it is a folder"},
        {"loop", qt_error_string(ELOOP)},
        {"link to a fifo", "it is a FIFO or a device, not a file"},
        {"unreadable", qt_error_string(EACCES)}};
    // Every road is paired with each of the six kinds, giving rows named like "Import WAV,
    // folder".
    for (const QString& road : roads().keys())
      for (const auto& [kind, cause] : kinds)
        QTest::addRow("%s, %s", qPrintable(road), qPrintable(kind)) << road << kind << cause;
  }

  void refusedWithTheCause()
  {
    QFETCH(QString, road);
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    if (kind == "unreadable" && ::geteuid() == 0)
      QSKIP("The superuser reads every file whatever its mode.");
    const QString path = make(kind);
    // An empty path here means the kind could not be made, and the row stops rather than testing
    // an empty name.
    QVERIFY(!path.isEmpty());
    const QStringList told = roads().value(road)(path);
    // For the folder kind in /tmp/abc this is "Cannot read /tmp/abc/folder: it is a folder.".
    const QString expected =
        QString("Cannot read %1: %2.").arg(QDir::toNativeSeparators(path), cause);
    // Joining the lines lets the message be any one of several shown. On failure, everything the
    // road showed is printed.
    QVERIFY2(told.join('\n').contains(expected), qPrintable(told.join('\n')));
  }
};

ZINTARA_TEST_MAIN(TestNamedFiles)
#include "tst_namedfiles.moc"
