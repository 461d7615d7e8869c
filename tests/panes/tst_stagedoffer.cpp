// An upload cut short by the end of the program: a run of its own (a child
// process) uploads to the simulated instrument and is killed between the
// upload's stages. The next listing or upload of the folder tells the user
// what is there and offers to finish the swap or remove the staged file;
// the user decides, nothing is removed unasked, and the record of a run
// that still works is never taken for lost.

#include "base/settingsstore.h"
#include "instrument/filetransfer.h"
#include "panes/qcustomtreeview.h"
#include "panes/remotedirmodel.h"
#include "panes/stagedoffer.h"
#include "tests/core/tracecapture.h"
#include "tests/support/diewithparent.h"
#include "tests/support/filefixture.h"
#include "tests/support/generousbound.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/simsession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

const char ChildMode[] = "--upload-and-wait-to-be-killed";
const QString Folder = "D:/waves/";
const QString Old = "older";
const QString New = "newer";
// An instrument that takes the data in slowly enough that the run is
// killed in their midst, however busy the machine.
const QString SlowIntake = ":SIM:INTAKE 64,10";
const qint64 SlowFileBytes = 4 * 1024 * 1024;
// Bytes the slow instrument has taken once the data flow: more than the
// identification and the listing before them.
const qint64 IntoTheData = 4096;

// The run that is cut short.
int uploadAsChild(int argc, char* argv[])
{
  QCoreApplication app(argc, argv);
  VisaDevice device;
  if (argc < 5 || !device.open(QString::fromLocal8Bit(argv[2])))
    return 2;
  return FileTransfer(device).copyToInstrument(QString::fromLocal8Bit(argv[3]),
                                               QString::fromLocal8Bit(argv[4]))
             ? 0
             : 1;
}

// How an upload of an earlier run was cut short: the run was killed in its
// data or in its swap, or the instrument stopped answering in its data and
// the run ended the upload itself.
enum Cut { KilledInTheData, KilledInTheSwap, StoppedInTheData };
// What the folder shows at the target's name, the staged file being gone.
enum Target { NewSize, OtherSize, NotListed };

// A file of size bytes, each fill.
QByteArray filled(qint64 size, char fill)
{
  return QByteArray(int(size), fill);
}

QStringList records()
{
  const auto settings = SettingsStore::program();
  settings->beginGroup("StagedUploads");
  return settings->childGroups();
}

// What an offer showed: its text and its buttons.
struct Offered
{
  QString text;
  QStringList buttons;
};

// An instrument pane, as the main window makes it.
struct InstrumentPane
{
  QCustomTreeView view;
  RemoteDirModel model;

  explicit InstrumentPane(VisaDevice* device)
  {
    model.setDevice(device);
    model.refresh();
    view.setModel(&model);
  }
};

} // namespace

class TestStagedOffer : public QObject
{
  Q_OBJECT

  SimSession s;
  QTemporaryDir local;
  QProcess run;
  QList<Offered> offered;

  QString localPath(const QString& name) const { return local.path() + "/" + name; }
  QString host(const QString& name) const { return s.host(Folder + name); }
  QStringList hostFiles() const
  {
    return QDir(s.host(Folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }

  // Starts a run that uploads name into the folder.
  bool startRun(const QString& name)
  {
    run.setProgram(QCoreApplication::applicationFilePath());
    run.setArguments({ChildMode, s.sim.resource(), localPath(name), Folder + name});
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start();
    return run.waitForStarted(GenerousMs);
  }

  // Kills the run, as a user or a power failure ends it, then lets the
  // instrument go on.
  bool killRun()
  {
    run.kill();
    return run.waitForFinished(GenerousMs) && s.sim.resume();
  }

  // A run that uploads name over an older file of the instrument is killed
  // where the instrument stopped at trigger's reply.
  void cutOverOlder(const QString& name, const QString& trigger)
  {
    QVERIFY(writeFile(host(name), Old.toLatin1()));
    QVERIFY(writeFile(localPath(name), New.toLatin1()));
    QVERIFY(s.sim.command(":SIM:TRIGGER " + trigger));
    QVERIFY(startRun(name));
    QTRY_VERIFY_WITH_TIMEOUT(s.sim.isStopped(), GenerousMs);
    QVERIFY(killRun());
  }

  // The run is killed while the instrument takes the data in; or the
  // instrument stops taking anything in then (a paced intake with no step
  // to come), and the run, its upload and the recovery timed out, ends.
  void cutInTheData(const QString& name, bool stopped = false)
  {
    QFile big(localPath(name));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(SlowFileBytes));
    big.close();
    QVERIFY(s.sim.command(SlowIntake));
    QVERIFY(startRun(name));
    QTRY_VERIFY_WITH_TIMEOUT(s.sim.query(":SIM:INTAKE:TAKEN?").toLongLong() > IntoTheData,
                             GenerousMs);
    if (stopped) {
      QVERIFY(s.sim.command(":SIM:PACE 1"));
      const bool ended = run.waitForFinished(GenerousMs);
      QVERIFY(s.sim.command(":SIM:PACE 0"));
      QVERIFY(ended);
      QCOMPARE(run.exitCode(), 1);
    } else {
      QVERIFY(killRun());
    }
    QVERIFY(s.sim.command(":SIM:INTAKE 0"));
  }

  // The next offer is answered with button, and what it showed is kept.
  void answerOffer(int button)
  {
    ScriptedPrompts::current()->onDialog([this, button](QDialog* dialog) {
      Offered shown;
      if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        shown.text = box->text();
        for (QAbstractButton* b : box->buttons())
          shown.buttons << b->text();
        std::sort(shown.buttons.begin(), shown.buttons.end());
      }
      offered << shown;
      return button;
    });
  }

  QStringList messages()
  {
    QStringList out;
    for (const ScriptedPrompts::Asked& a : ScriptedPrompts::current()->asked)
      if (a.kind == "message")
        out << a.text;
    return out;
  }

private slots:
  void initTestCase() { QVERIFY(s.start()); }

  // A test that failed midway leaves no run behind, nor a stopped instrument.
  void cleanup()
  {
    if (run.state() != QProcess::NotRunning)
      QVERIFY(killRun());
    QVERIFY(s.sim.resume());
  }

  void init()
  {
    QDir(s.root.path()).removeRecursively();
    QVERIFY(QDir().mkpath(s.host(Folder)));
    QVERIFY(s.sim.command(":SIM:TRIGGER:CLEAR"));
    QVERIFY(s.openAs("KVR9"));
    ScriptedPrompts::current()->clear();
    offered.clear();
    const auto settings = SettingsStore::program();
    settings->remove("StagedUploads");
    QVERIFY(SettingsStore::commit(*settings));
  }

  // A run killed after its data went whole, before or after the delete of
  // the older file: the next listing of the folder offers to finish the
  // swap or remove the new file, and does what the user picks. "Decide
  // Later" keeps both the file and the record, and asks no more in this
  // run. Each row names its own file: a record put off stays put off for
  // the rest of this run.
  void killedRunOfferedAtListing_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("target"); // what the target holds after, empty for none
    QTest::addColumn<bool>("staged");    // the staged file stays
    const QString gone = "'D:\\waves\\%1', the file it was to replace, is gone.";
    const QString there = "The instrument lists 'D:\\waves\\%1' as well.";
    const QString del = "'MMEM:DEL',0,'PAUSE'";
    const QString data = "'MMEM:DATA',0,'PAUSE'";
    QTest::newRow("between the delete and the rename, finish")
        << "k1.wv" << del << int(QMessageBox::Apply) << gone << New << false;
    QTest::newRow("between the delete and the rename, remove")
        << "k2.wv" << del << int(QMessageBox::Discard) << gone << QString() << false;
    QTest::newRow("between the delete and the rename, later")
        << "k3.wv" << del << int(QMessageBox::Cancel) << gone << QString() << true;
    QTest::newRow("before the delete, finish")
        << "k4.wv" << data << int(QMessageBox::Apply) << there << New << false;
    QTest::newRow("before the delete, remove")
        << "k5.wv" << data << int(QMessageBox::Discard) << there << Old << false;
  }

  void killedRunOfferedAtListing()
  {
    QFETCH(QString, name);
    QFETCH(QString, trigger);
    QFETCH(int, answer);
    QFETCH(QString, told);
    QFETCH(QString, target);
    QFETCH(bool, staged);
    cutOverOlder(name, trigger);
    QCOMPARE(records().size(), 1);
    QVERIFY(QFileInfo::exists(host(name + ".part")));

    TraceCapture log;
    answerOffer(answer);
    InstrumentPane pane(&s.device);
    QVERIFY(pane.model.readPath(Folder));
    QTRY_COMPARE_WITH_TIMEOUT(offered.size(), 1, GenerousMs);
    const Offered& shown = offered.first();
    QVERIFY2(shown.text.contains("An upload to 'D:\\waves\\" + name +
                                 "' was cut short when the program ended"),
             qPrintable(shown.text));
    // Killed in the swap, the run had the new file taken without an error.
    const QString taken =
        trigger.contains("MMEM:DEL") ? ", and the instrument took it without an error." : ".";
    QVERIFY2(shown.text.contains("The new file is on the instrument as 'D:\\waves\\" + name +
                                 ".part', with all its 5 bytes" + taken),
             qPrintable(shown.text));
    QVERIFY2(shown.text.contains(told.arg(name)), qPrintable(shown.text));
    QCOMPARE(shown.buttons, (QStringList{"Decide Later", "Finish Upload", "Remove File"}));
    QCOMPARE(readFile(host(name)), target.isEmpty() ? QByteArray("<missing>") : target.toLatin1());
    QCOMPARE(QFileInfo::exists(host(name + ".part")), staged);
    QCOMPARE(records().size(), staged ? 1 : 0);
    // The pane shows what changed; what the user put off is not asked again.
    QCOMPARE(pane.model.indexOfPath(Folder + name).isValid(), !target.isEmpty());
    QVERIFY(pane.model.readPath(Folder));
    QCoreApplication::processEvents();
    QCOMPARE(offered.size(), 1);
    QCOMPARE(messages(), QStringList());
    QCOMPARE(log.texts(TraceError), QStringList());
  }

  // While the run that made a record is at work it is that run's own: no
  // other run offers it, however often it lists the folder. Once the run
  // is gone, the record is offered.
  void liveRunKeepsItsRecord()
  {
    QVERIFY(writeFile(localPath("live.wv"), New.toLatin1()));
    QVERIFY(writeFile(host("live.wv"), Old.toLatin1()));
    QVERIFY(s.sim.command(":SIM:TRIGGER 'MMEM:DEL',0,'PAUSE'"));
    QVERIFY(startRun("live.wv"));
    QTRY_VERIFY_WITH_TIMEOUT(s.sim.isStopped(), GenerousMs);
    QCOMPARE(records().size(), 1);
    QVERIFY(!StagedOffer::pending(s.device, Folder));
    QVERIFY(killRun());
    QVERIFY(StagedOffer::pending(s.device, Folder));
  }

  // A record is read from a file, which anyone may have changed: one whose
  // names point out of the folder, or could not go into a command safely,
  // is not offered, and nothing is sent for it.
  void recordReadFromAFileIsChecked_data()
  {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("staged name with a separator") << "staged"
                                                  << "..\\h1.wv";
    QTest::newRow("staged name with a quote") << "staged"
                                              << "h1.wv'.part";
    QTest::newRow("target with a wildcard") << "target"
                                            << "*.wv";
    QTest::newRow("no target") << "target"
                               << "";
  }

  void recordReadFromAFileIsChecked()
  {
    QFETCH(QString, field);
    QFETCH(QString, value);
    cutOverOlder("h1.wv", "'MMEM:DEL',0,'PAUSE'");
    {
      const auto settings = SettingsStore::program();
      settings->setValue("StagedUploads/" + records().value(0) + "/" + field, value);
      QVERIFY(SettingsStore::commit(*settings));
    }
    QVERIFY(!StagedOffer::pending(s.device, Folder));
    const QStringList before = hostFiles();
    s.takeHistory();
    InstrumentPane pane(&s.device);
    QVERIFY(pane.model.readPath(Folder));
    QCoreApplication::processEvents();
    QCOMPARE(offered.size(), 0);
    QCOMPARE(messages(), QStringList());
    QCOMPARE(hostFiles(), before);
    QCOMPARE(s.takeHistory().filter(QRegularExpression("MMEM:(DEL|MOVE|DATA)")), QStringList());
  }

  // A run killed while the data came in. This instrument keeps nothing of
  // a block cut short: the record names a file the listing does not show,
  // which is told and dropped. An instrument that keeps what arrived
  // lists the part: the user may remove it or let it be, and is not
  // offered to finish it.
  void killedInTheData()
  {
    cutInTheData("d.wv");
    QTRY_COMPARE_WITH_TIMEOUT(hostFiles(), QStringList(), GenerousMs);
    QCOMPARE(records().size(), 1);
    InstrumentPane pane(&s.device);
    QVERIFY(pane.model.readPath(Folder));
    QTRY_COMPARE_WITH_TIMEOUT(messages().size(), 1, GenerousMs);
    QVERIFY2(messages().first().contains(
                 "The instrument does not list the new file 'D:\\waves\\d.wv.part'. There is "
                 "no 'D:\\waves\\d.wv' either."),
             qPrintable(messages().first()));
    QCOMPARE(records(), QStringList());

    cutInTheData("e.wv");
    QVERIFY(writeFile(host("e.wv.part"), QByteArray(1000, 'p')));
    answerOffer(QMessageBox::Discard);
    QVERIFY(pane.model.readPath(Folder));
    QTRY_COMPARE_WITH_TIMEOUT(offered.size(), 1, GenerousMs);
    QVERIFY2(offered.first().text.contains("Part of the new file, 1000 of its 4194304 bytes, is "
                                           "on the instrument as 'D:\\waves\\e.wv.part'."),
             qPrintable(offered.first().text));
    QCOMPARE(offered.first().buttons, (QStringList{"Decide Later", "Remove File"}));
    QTRY_COMPARE_WITH_TIMEOUT(records(), QStringList(), GenerousMs);
    QCOMPARE(hostFiles(), QStringList());
  }

  // A staged file that changed since, or that is gone, is not acted on:
  // the user is told, the record goes, and the files stay as they are.
  // One that is gone where the target holds the new file's size is told
  // in the log alone: the upload seems to have finished.
  void changedOrGoneTold_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("staged"); // what the staged file is made; empty: removed
    QTest::addColumn<QByteArray>("target"); // what the target is made; empty: none
    QTest::addColumn<QString>("told");      // in a box, or in the log when no box
    QTest::newRow("changed") << "c1.wv" << QByteArray("the user's own") << QByteArray()
                             << "'D:\\waves\\%1.part' is not as the upload left it: it holds "
                                "14 bytes, where the upload sent 5.";
    QTest::newRow("gone with the older file")
        << "c2.wv" << QByteArray() << QByteArray()
        << "'D:\\waves\\%1', the file it was to replace, is gone as well.";
    QTest::newRow("gone, the target in place")
        << "c3.wv" << QByteArray() << QByteArray("fresh")
        << "'D:\\waves\\%1' has the size of the new file: the upload seems to have finished.";
  }

  void changedOrGoneTold()
  {
    QFETCH(QString, name);
    QFETCH(QByteArray, staged);
    QFETCH(QByteArray, target);
    QFETCH(QString, told);
    cutOverOlder(name, "'MMEM:DEL',0,'PAUSE'");
    QVERIFY(QFile::remove(host(name + ".part")));
    if (!staged.isEmpty())
      QVERIFY(writeFile(host(name + ".part"), staged));
    if (!target.isEmpty())
      QVERIFY(writeFile(host(name), target));
    const QStringList before = hostFiles();
    TraceCapture log;
    InstrumentPane pane(&s.device);
    QVERIFY(pane.model.readPath(Folder));
    QTRY_COMPARE_WITH_TIMEOUT(records(), QStringList(), GenerousMs);
    if (target.isEmpty()) {
      QCOMPARE(messages().size(), 1);
      QVERIFY2(messages().first().contains(told.arg(name)), qPrintable(messages().first()));
    } else {
      QCOMPARE(messages(), QStringList());
      QVERIFY2(log.texts().filter(told.arg(name)).size() == 1, qPrintable(log.texts().join('\n')));
    }
    QCOMPARE(offered.size(), 0);
    QCOMPARE(hostFiles(), before);
  }

  // The staged file is gone: an instrument drops a block cut short, and
  // the swap's rename takes the file's name away. The target is taken for
  // the new file (told in the log alone) only where the instrument had
  // taken all of the new file without an error before the run ended and
  // the target has its size: an older file of the same size is the
  // everyday case of a waveform edited and sent again. Else the user is
  // told that the new file may not have arrived, and the older one may
  // still be there. The story says what cut the upload short. Nothing is
  // removed or changed, and the record goes.
  void goneStagedFileTold_data()
  {
    QTest::addColumn<int>("cut");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("told"); // %1: the target's name
    const QString notListed = "The instrument does not list the new file 'D:\\waves\\%1.part'. ";
    const QString mayBeOld = "The new file may not have arrived, and the old 'D:\\waves\\%1' may "
                             "still be there.";
    const QString wasNotThere =
        "The new file may not have arrived: 'D:\\waves\\%1' was not there when the upload began.";
    const QString sameSize = "It lists 'D:\\waves\\%1' with the size of the new file, but the "
                             "upload ended before the instrument confirmed the whole new file. ";
    const QString dataSize = "It lists 'D:\\waves\\%1' with 5 bytes, where the new file has "
                             "4194304. ";
    const QString swapSize = "It lists 'D:\\waves\\%1' with 10 bytes, where the new file has 5. ";
    const QString finished =
        "'D:\\waves\\%1' has the size of the new file: the upload seems to have finished.";
    const char* const cuts[] = {"killed in the data", "killed in the swap",
                                "instrument stopped in the data"};
    for (int cut : {KilledInTheData, KilledInTheSwap, StoppedInTheData}) {
      // An instrument that stops answering is waited for, for its time-outs:
      // its rows are those of the everyday case, an older file of the size.
      const bool everyTarget = cut != StoppedInTheData;
      const bool swap = cut == KilledInTheSwap;
      for (bool replaced : {true, false}) {
        const QString outcome = replaced ? mayBeOld : wasNotThere;
        const QString gone = replaced
                                 ? "'D:\\waves\\%1', the file it was to replace, is gone as well."
                                 : "There is no 'D:\\waves\\%1' either.";
        const char* const over = replaced ? "over a file" : "new file";
        QTest::addRow("%s, %s, target of the new size", cuts[cut], over)
            << cut << replaced << int(NewSize)
            << (swap ? finished : notListed + sameSize + outcome);
        if (!everyTarget)
          continue;
        QTest::addRow("%s, %s, target of another size", cuts[cut], over)
            << cut << replaced << int(OtherSize)
            << notListed + (swap ? swapSize : dataSize) + outcome;
        QTest::addRow("%s, %s, no target", cuts[cut], over)
            << cut << replaced << int(NotListed) << notListed + gone;
      }
    }
  }

  void goneStagedFileTold()
  {
    QFETCH(int, cut);
    QFETCH(bool, replaced);
    QFETCH(int, target);
    QFETCH(QString, told);
    const QString name = QString("g%1%2%3.wv").arg(cut).arg(int(replaced)).arg(target);
    const bool swap = cut == KilledInTheSwap;
    const qint64 size = swap ? New.size() : SlowFileBytes;
    if (replaced)
      QVERIFY(writeFile(host(name), target == NewSize ? filled(size, 'o') : Old.toLatin1()));
    if (swap) {
      QVERIFY(writeFile(localPath(name), New.toLatin1()));
      QVERIFY(s.sim.command(":SIM:TRIGGER 'MMEM:MOVE',0,'PAUSE'"));
      QVERIFY(startRun(name));
      QTRY_VERIFY_WITH_TIMEOUT(s.sim.isStopped(), GenerousMs);
      QVERIFY(killRun());
      QTRY_COMPARE_WITH_TIMEOUT(hostFiles(), QStringList{name}, GenerousMs);
    } else {
      cutInTheData(name, cut == StoppedInTheData);
      QTRY_VERIFY_WITH_TIMEOUT(!hostFiles().contains(name + ".part"), GenerousMs);
    }
    if (target == NotListed)
      QFile::remove(host(name));
    else if (target == OtherSize && swap)
      QVERIFY(writeFile(host(name), "other size"));
    else if (!replaced && !swap)
      QVERIFY(writeFile(host(name), target == NewSize ? filled(size, 'n') : Old.toLatin1()));
    const QByteArray there = readFile(host(name));
    const QStringList before = hostFiles();
    QCOMPARE(records().size(), 1);

    TraceCapture log;
    InstrumentPane pane(&s.device);
    QVERIFY(pane.model.readPath(Folder));
    QTRY_COMPARE_WITH_TIMEOUT(records(), QStringList(), GenerousMs);
    const QStringList lines = log.texts();
    const bool finished = swap && target == NewSize;
    const QString text = finished ? lines.join('\n') : messages().value(0);
    QCOMPARE(messages().size(), finished ? 0 : 1);
    QVERIFY2(text.contains(told.arg(name)), qPrintable(text));
    const QString story =
        "An upload to 'D:\\waves\\" + name + "' was cut short when the " +
        (cut == StoppedInTheData ? "instrument stopped answering" : "program ended");
    QVERIFY2(text.contains(story), qPrintable(text));
    QCOMPARE(offered.size(), 0);
    QCOMPARE(hostFiles(), before);
    QCOMPARE(readFile(host(name)), there);
  }

  // An upload into the folder offers what a killed run left there before
  // its own question: here the user finishes the killed run's upload, and
  // then keeps the file it put in place rather than the one dropped.
  void uploadOffersFirst()
  {
    cutOverOlder("u.wv", "'MMEM:DEL',0,'PAUSE'");
    QVERIFY(writeFile(localPath("drop/u.wv"), "dropped"));
    QFileSystemModel disk;
    disk.setRootPath(local.path());
    QCustomTreeView source;
    source.setModel(&disk);
    InstrumentPane pane(&s.device);
    ScriptedPrompts::current()->answer("Copy to");
    answerOffer(QMessageBox::Apply);
    ScriptedPrompts::current()->answer(int(QMessageBox::No));
    QVERIFY(pane.model.readPath(Folder));
    QVERIFY(pane.view.handleDrop(&source, localPath("drop/u.wv"), pane.model.indexOfPath(Folder),
                                 QPoint()));
    QCOMPARE(offered.size(), 1);
    QCOMPARE(messages(), QStringList{"D:/waves/u.wv\n\nThe target file already exists.\nDo you "
                                     "want to overwrite this file?"});
    QCOMPARE(hostFiles(), QStringList{"u.wv"});
    QCOMPARE(readFile(host("u.wv")), New.toLatin1());
    QCOMPARE(records(), QStringList());
  }

  // A settings file the user protected from writing is left as it is: the
  // upload neither fails nor tells of the records it cannot keep (the
  // program's own store tells once that changes are not kept), and what
  // it had to leave is still taken again by its next upload in this run.
  void protectedSettingsLeftAsTheyAre()
  {
    const QString file = SettingsStore::programFile();
    QVERIFY(writeFile(file, "[General]\nkept=1\n"));
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const auto writable = qScopeGuard(
        [&] { QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner); });
    QVERIFY(writeFile(host("p.wv"), Old.toLatin1()));
    QVERIFY(writeFile(localPath("p.wv"), New.toLatin1()));
    QVERIFY(s.sim.command(":SIM:PROTECT 'D:\\waves\\p.wv','D:\\waves\\p.wv.part'"));
    TraceCapture log;
    QVERIFY(!FileTransfer(s.device).copyToInstrument(localPath("p.wv"), Folder + "p.wv"));
    QVERIFY(s.sim.command(":SIM:PROTECT ''"));
    QVERIFY(FileTransfer(s.device).copyToInstrument(localPath("p.wv"), Folder + "p.wv"));
    QCOMPARE(hostFiles(), QStringList{"p.wv"});
    QCOMPARE(readFile(file), QByteArray("[General]\nkept=1\n"));
    QCOMPARE(log.texts().filter(QDir::toNativeSeparators(file)), QStringList());
  }

  // The record lasts from before the data to the end of the upload: an
  // upload that ends, well or not, leaves none, unless it leaves a file
  // under the temporary name, as the log tells; that record is this run's
  // own, not offered while the run lasts.
  void recordLastsAsLongAsTheUpload_data()
  {
    QTest::addColumn<QString>("protect");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<int>("left");
    QTest::newRow("done") << QString() << true << 0;
    QTest::newRow("refused, nothing left") << "'D:\\waves\\r.wv'" << false << 0;
    QTest::newRow("refused, the new file left")
        << "'D:\\waves\\r.wv','D:\\waves\\r.wv.part'" << false << 1;
  }

  void recordLastsAsLongAsTheUpload()
  {
    QFETCH(QString, protect);
    QFETCH(bool, sent);
    QFETCH(int, left);
    QVERIFY(writeFile(host("r.wv"), Old.toLatin1()));
    QVERIFY(writeFile(localPath("r.wv"), New.toLatin1()));
    if (!protect.isEmpty())
      QVERIFY(s.sim.command(":SIM:PROTECT " + protect));
    const bool done = FileTransfer(s.device).copyToInstrument(localPath("r.wv"), Folder + "r.wv");
    QVERIFY(s.sim.command(":SIM:PROTECT ''"));
    QCOMPARE(done, sent);
    QCOMPARE(records().size(), left);
    QVERIFY(!StagedOffer::pending(s.device, Folder));
    // What this run left is taken again by its next upload, which ends well.
    QVERIFY(FileTransfer(s.device).copyToInstrument(localPath("r.wv"), Folder + "r.wv"));
    QCOMPARE(records(), QStringList());
    QCOMPARE(hostFiles(), QStringList{"r.wv"});
  }
};

// The test's own process, or the run it starts and kills.
int main(int argc, char* argv[])
{
  dieWithRunner();
  if (argc > 1 && qstrcmp(argv[1], ChildMode) == 0)
    return uploadAsChild(argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // The runs it starts share these settings, as program windows do.
  QTemporaryDir settingsDir;
  qputenv("XDG_CONFIG_HOME", settingsDir.path().toLocal8Bit());
  QApplication app(argc, argv);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
  ScriptedPrompts prompts;
  ScriptedPrompts::install(&prompts);
  TestStagedOffer tc;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&tc, argc, argv);
}

#include "tst_stagedoffer.moc"
