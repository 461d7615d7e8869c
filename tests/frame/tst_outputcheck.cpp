/*
 * Tests OutputCheck, which decides whether a tool may write a named output. initTestCase fills one
 * shared temporary folder with plain files, symbolic links, hard links, a FIFO, a self-looping
 * link and a read-only file. Each test scripts the answer to the overwrite question through
 * ScriptedPrompts, builds an OutputCheck with keep() naming the files it must spare, and calls
 * accepts(). It then checks the result, the errors captured by TraceCapture, the prompts shown,
 * and that the spared files still hold their bytes. init clears the scripted prompts before every
 * test so that answers and recorded questions don't carry over.
 */
#include "frame/outputcheck.h"

#include "base/statusline.h"
#include "tests/support/filefixture.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testmain.h"

#include "tests/core/tracecapture.h"

#include <QTemporaryDir>
#include <QTextEdit>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// This is the fixed end of the overwrite question; decides expects the full text to be the path, a
// blank line, the row's notes, then this.
const char* const Question = "The target file already exists.\nDo you want to overwrite this file?";

ScriptedPrompts& prompts()
{
  return *ScriptedPrompts::current();
}

} // namespace

class TestOutputCheck : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;

  // An empty name stays empty instead of becoming the folder itself, so the "empty name" and "no
  // source" rows really pass an empty string.
  QString path(const QString& name) const { return name.isEmpty() ? name : m_dir.filePath(name); }

private slots:
  void initTestCase()
  {
    QVERIFY(m_dir.isValid());
    QVERIFY(writeFile(path("s.wv"), "source"));
    QVERIFY(writeFile(path("other.wv"), "other"));
    // s_rescale.wv is a symbolic link to the source, so it names the same file under another name.
    QVERIFY(QFile::link(path("s.wv"), path("s_rescale.wv")));
    QVERIFY(QDir().mkpath(path("real")));
    QVERIFY(writeFile(path("real/t.wv"), "source in a linked folder"));
    // alias is a link to the folder real, so alias/t.wv reaches real/t.wv.
    QVERIFY(QFile::link(path("real"), path("alias")));
    // This link leads into a folder that does not exist.
    QVERIFY(QFile::link(path("nowhere/x.wv"), path("dangling.wv")));
    QVERIFY(writeFile(path("locked.wv"), "protected"));
    // locked.wv keeps only read bits for owner and group, so it is write-protected.
    QVERIFY(QFile::setPermissions(path("locked.wv"), QFile::ReadOwner | QFile::ReadGroup));
    QVERIFY(QFile::link(path("locked.wv"), path("to_locked.wv")));
    QVERIFY(QFile::link(path("other.wv"), path("to_other.wv")));
    QVERIFY(writeFile(path("twin.wv"), "one file, two names"));
    // A hard link makes twin.wv and twin_too.wv one file with a link count of 2.
    QVERIFY(::link(QFile::encodeName(path("twin.wv")).constData(),
                   QFile::encodeName(path("twin_too.wv")).constData()) == 0);
    QVERIFY(::mkfifo(QFile::encodeName(path("fifo.wv")).constData(), 0644) == 0);
    QVERIFY(QFile::link(path("fifo.wv"), path("to_fifo.wv")));
    // loop.wv is a symbolic link to itself, so resolving it ends with too many levels of links.
    QVERIFY(QFile::link(path("loop.wv"), path("loop.wv")));
    QVERIFY(writeFile(path("three.wv"), "one file, three names"));
    // three.wv gets two more hard names, for a link count of 3; the question then speaks of 2
    // other names.
    for (const char* name : {"three_b.wv", "three_c.wv"})
      QVERIFY(::link(QFile::encodeName(path("three.wv")).constData(),
                     QFile::encodeName(path(name)).constData()) == 0);
  }

  void init() { prompts().clear(); }

  // What a tool may write next to the file it reads.
  void decides_data()
  {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("source");
    // answer is the button scripted for the question, or NoButton when none is scripted; asked
    // says whether the overwrite question appears.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("refusal");
    // What the question says between the file's name and the question; %1 is the folder.
    QTest::addColumn<QString>("notes");
    // Rows that script Yes but expect no question show that the refusal comes before any question.
    const int none = int(QMessageBox::NoButton);
    const int yes = int(QMessageBox::Yes);
    const int no = int(QMessageBox::No);
    QTest::newRow("new file") << "new.wv"
                              << "s.wv" << none << false << true << ""
                              << "";
    QTest::newRow("empty name") << ""
                                << "s.wv" << none << false << false << "Output file name is empty."
                                << "";
    QTest::newRow("the source") << "s.wv"
                                << "s.wv" << none << false << false
                                << "Output file must differ from the source file."
                                << "";
    // real/../s.wv reduces to s.wv, so it is refused as the source.
    QTest::newRow("the source by a relative part")
        << "real/../s.wv"
        << "s.wv" << none << false << false << "Output file must differ from the source file."
        << "";
    QTest::newRow("a link to the source")
        << "s_rescale.wv"
        << "s.wv" << yes << false << false << "Output file must differ from the source file."
        << "";
    QTest::newRow("the source through a linked folder")
        << "alias/t.wv"
        << "real/t.wv" << yes << false << false << "Output file must differ from the source file."
        << "";
    QTest::newRow("a folder") << "real"
                              << "s.wv" << yes << false << false << "Output file names a folder."
                              << "";
    QTest::newRow("a FIFO") << "fifo.wv"
                            << "s.wv" << yes << false << false
                            << "Cannot write %1/fifo.wv: it is a FIFO or a device, not a file."
                            << "";
    QTest::newRow("a link to a FIFO")
        << "to_fifo.wv"
        << "s.wv" << yes << false << false
        << "Cannot write %1/to_fifo.wv: it is a FIFO or a device, not a file."
        << "";
    QTest::newRow("a link in a loop")
        << "loop.wv"
        << "s.wv" << yes << false << false
        << "Cannot write %1/loop.wv: Too many levels of symbolic links."
        << "";
    QTest::newRow("existing, replaced") << "other.wv"
                                        << "s.wv" << yes << true << true << ""
                                        << "";
    QTest::newRow("existing, kept") << "other.wv"
                                    << "s.wv" << no << true << false << ""
                                    << "";
    // Written where it leads, whose folder is missing.
    QTest::newRow("a link leading nowhere")
        << "dangling.wv"
        << "s.wv" << no << false << false
        << "Cannot write into the folder %1/nowhere: No such file or directory."
        << "";
    // With an empty source nothing is spared, so the existing file leads to the question.
    QTest::newRow("no source") << "other.wv"
                               << "" << yes << true << true << ""
                               << "";
    QTest::newRow("write-protected, not asked")
        << "locked.wv"
        << "s.wv" << yes << false << false
        << "Cannot write %1/locked.wv: the file is write-protected."
        << "";
    QTest::newRow("a link to a write-protected file")
        << "to_locked.wv"
        << "s.wv" << yes << false << false
        << "Cannot write %1/to_locked.wv: the file is write-protected."
        << "";
    QTest::newRow("a link, its file named")
        << "to_other.wv"
        << "s.wv" << no << true << false << ""
        << "It is a link to %1/other.wv: that file is overwritten, and the link stays.\n\n";
    QTest::newRow("hard links named")
        << "twin.wv"
        << "s.wv" << no << true << false << ""
        << "It has another name (a hard link), which keeps the old content.\n\n";
    // The other names are counted as the link count minus one: 3 - 1 = 2.
    QTest::newRow("several hard links named")
        << "three.wv"
        << "s.wv" << no << true << false << ""
        << "It has 2 other names (hard links), which keep the old content.\n\n";
  }

  void decides()
  {
    QFETCH(QString, output);
    QFETCH(QString, source);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, accepted);
    QFETCH(QString, refusal);
    QFETCH(QString, notes);
    // %1 in the expected texts becomes the temporary folder's path.
    refusal.replace("%1", m_dir.path());
    notes.replace("%1", m_dir.path());
    if (answer != QMessageBox::NoButton)
      prompts().answer(answer);
    TraceCapture log;
    OutputCheck check(path(output));
    QCOMPARE(check.keep(path(source)).accepts(nullptr), accepted);
    const QList<TraceLine> logged = log.lines();
    QStringList errors;
    // Only TraceError lines are gathered here; the "User break." info line is checked on its own
    // below.
    for (const TraceLine& line : logged)
      if (line.second == TraceError)
        errors << line.first;
    QCOMPARE(errors, refusal.isEmpty() ? QStringList() : QStringList{refusal});
    // A "No" is the user's own choice: told apart from a refusal, no error.
    const bool declined = asked && !accepted;
    // In "existing, kept", asked is true and accepted false, so the check counts as declined and
    // logs "User break."; in "existing, replaced" neither holds.
    QCOMPARE(check.declined(), declined);
    QCOMPARE(logged.contains(TraceLine("User break.", TraceInfo)), declined);
    // The question, or else the refusal told over the dialog.
    const bool told = !asked && !refusal.isEmpty();
    QCOMPARE(prompts().asked.size(), asked || told ? 1 : 0);
    if (asked) {
      QCOMPARE(prompts().asked[0].title, QString("Overwrite File"));
      QCOMPARE(prompts().asked[0].text, path(output) + "\n\n" + notes + Question);
    }
    if (told)
      QCOMPARE(prompts().asked[0].text, refusal);
    // No row may change the source or the write-protected file.
    QCOMPARE(readFile(path("s.wv")), QByteArray("source"));
    QCOMPARE(readFile(path("locked.wv")), QByteArray("protected"));
  }

  // A name without a folder would land wherever the program was started:
  // refused before anything is asked or written.
  void refusesANameWithoutAFolder()
  {
    // The current folder is the temporary one, where other.wv exists, so the bare name would
    // resolve to a real file. It is put back before the first check, since QVERIFY returns early
    // on failure.
    const QString start = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    TraceCapture log;
    prompts().answer(int(QMessageBox::Yes));
    const bool accepted = OutputCheck("other.wv").accepts(nullptr);
    QVERIFY(QDir::setCurrent(start));
    QVERIFY(!accepted);
    QCOMPARE(log.texts(TraceError),
             QStringList{"Output file 'other.wv' names no folder: give the folder it goes into."});
    // The one prompt is the refusal itself, not the overwrite question, even though Yes was
    // scripted.
    QCOMPARE(prompts().titles().size(), 1);
    QVERIFY(prompts().asked[0].title != "Overwrite File");
    QCOMPARE(readFile(path("other.wv")), QByteArray("other"));
  }

  // A folder that takes no new file is refused before any work, and before
  // the question about a file already there, with the folder and the reason.
  void refusesAFolderThatTakesNoFile_data()
  {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "gone/new.wv"
                                    << "gone"
                                    << "No such file or directory";
    QTest::newRow("a file for a folder") << "s.wv/new.wv"
                                         << "s.wv"
                                         << "Not a directory";
    // Asked of the mode, which the superuser's writes would pass over.
    QTest::newRow("read-only folder") << "locked/other.wv"
                                      << "locked"
                                      << "the folder is write-protected";
  }

  void refusesAFolderThatTakesNoFile()
  {
    QFETCH(QString, output);
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    // locked is made for every row and holds other.wv. Owner read and execute only mean its
    // entries can be reached, but no file can be created in it.
    QVERIFY(QDir().mkpath(path("locked")));
    QVERIFY(writeFile(path("locked/other.wv"), "earlier"));
    QVERIFY(QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::ExeOwner));
    TraceCapture log;
    prompts().answer(int(QMessageBox::Yes));
    const bool accepted = OutputCheck(path(output)).keep(path("s.wv")).accepts(nullptr);
    // Write permission comes back before any check can return early; without it, files inside
    // could not be removed afterwards.
    QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!accepted);
    const QString refusal =
        QString("Cannot write into the folder %1: %2.").arg(path(folder), reason);
    QCOMPARE(log.texts(TraceError), QStringList{refusal});
    // The only prompt is the refusal, so the question about the existing locked/other.wv was never
    // reached.
    QCOMPARE(prompts().asked.size(), 1);
    QCOMPARE(prompts().asked[0].text, refusal);
    QCOMPARE(readFile(path("locked/other.wv")), QByteArray("earlier"));
    // Listing hidden files too shows that no probe file was left in the refused folder.
    QCOMPARE(QDir(path("locked")).entryList(QDir::Files | QDir::Hidden), QStringList{"other.wv"});
  }

  // The probe leaves the folder as it found it.
  void acceptedFolderKeepsNoProbe()
  {
    QVERIFY(QDir().mkpath(path("clean")));
    // No answer is scripted, so this must pass without asking; the hidden-inclusive listing then
    // shows nothing was left behind.
    QVERIFY(OutputCheck(path("clean/new.wv")).accepts(nullptr));
    QVERIFY(QDir(path("clean"))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty());
  }

  // A tool with several outputs names each, and each file it must spare.
  void namesTheFilesOfItsRefusal()
  {
    TraceCapture log;
    const QString phase = path("p.wv");
    // The output is the same path as the file kept as "the phase file", so the refusal names both
    // by their labels.
    QVERIFY(!OutputCheck(phase, "Amplitude file")
                 .keep(path("s.wv"))
                 .keep(phase, "the phase file")
                 .accepts(nullptr));
    QCOMPARE(log.texts(TraceError), QStringList{"Amplitude file must differ from the phase file."});
    // An empty name is reported with the output's label in place of "Output file".
    QVERIFY(!OutputCheck(QString(), "Amplitude file").accepts(nullptr));
    QCOMPARE(log.texts(TraceError), QStringList{"Amplitude file name is empty."});
  }

  // The status pane tells why a named output was not written; an empty name
  // is the log's alone.
  void statusPaneShowsNamedRefusals()
  {
    QTextEdit status;
    // An empty name is refused but writes nothing to the pane.
    QVERIFY(!OutputCheck(QString()).accepts(nullptr, &status, "Run failed"));
    QVERIFY(status.toPlainText().isEmpty());
    // Same path as the source, so the pane gets the failure line, in red.
    QVERIFY(!OutputCheck(path("s.wv")).keep(path("s.wv")).accepts(nullptr, &status, "Run failed"));
    QCOMPARE(status.toPlainText().trimmed(), QString("Run failed"));
    QVERIFY(status.toHtml().contains("#c00000"));
    status.clear();
    // An accepted check leaves the pane empty.
    QVERIFY(OutputCheck(path("new.wv")).keep(path("s.wv")).accepts(nullptr, &status, "Run failed"));
    QVERIFY(status.toPlainText().isEmpty());
  }

  void statusLines()
  {
    // Each status line starts with a newline and is bold, green for success and red for failure.
    QCOMPARE(StatusLine::success("Done"), QString("\n<font color=\"#00C000\"><b>Done</b></font>"));
    QCOMPARE(StatusLine::failure("Failed"),
             QString("\n<font color=\"#C00000\"><b>Failed</b></font>"));
  }
};

ZINTARA_TEST_MAIN(TestOutputCheck)
#include "tst_outputcheck.moc"
