#include "app/mainwindow.h"
#include "base/settingsstore.h"
#include "frame/qtprogressdialog.h"
#include "instrument/visadevice.h"
#include "panes/dlginstrconfig.h"
#include "panes/remotedirmodel.h"
#include "tests/app/mainwindowtesting.h"
#include "tests/support/filefixture.h"
#include "tests/support/formlookup.h"
#include "tests/support/generousbound.h"
#include "tests/support/modelrows.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/siminstrumentprocess.h"
#include "tests/support/testmain.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDir>
#include <QFileSystemModel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <functional>

// A pane switched to a simulated instrument, and a program started without
// the VISA library.
class TestRemotePane : public QObject
{
  Q_OBJECT

  // The most the instrument takes at the test's word; the piece of an upload
  // is less than its file, so that the instrument holds it in its data.
  static constexpr qint64 LargestIntakePiece = 64 * 1024;

  QTemporaryDir m_memory;
  SimInstrumentProcess m_sim;
  QString m_resource;

  void makeFile(const QString& path, int bytes)
  {
    QVERIFY(writeFile(m_memory.path() + path, QByteArray(bytes, 'x')));
  }

  // One enabled instrument whose default folder is /var/user/wave/.
  void storeInstrument() { storeInstrument(m_resource); }
  void storeInstrument(const QString& resource)
  {
    auto s = SettingsStore::program();
    s->clear();
    s->beginGroup("InstrConfig");
    s->setValue("en0", 1);
    s->setValue("instr0", resource);
    s->setValue("model0", "ZEB7");
    s->setValue("serial0", "102030");
    s->setValue("intf0", "TCPIP");
    s->setValue("folder0", "/var/user/wave/");
    s->setValue("instr1", "");
    s->endGroup();
  }

  // A window with the instrument in its left pane and the local disk in its
  // right one; no prompt asked yet.
  MainWindow* startOnInstrument()
  {
    storeInstrument();
    ScriptedPrompts::current()->clear();
    MainWindow* w = new MainWindow(nullptr, {"zintara"});
    w->show();
    w->cb_dev_1->setCurrentIndex(1);
    w->tv_dev_2->setModel(w->localModel(2));
    return w;
  }

  // Drops a local file onto the instrument's folder and takes the step once
  // the upload's data have begun to come in, as a user's click would land
  // there. The instrument takes what comes a piece at a time, at the test's
  // word only, so the upload is still in its data when the step runs,
  // however busy the machine; then it takes the rest as it comes. A drop
  // that sends no data takes no step.
  bool uploadDuring(MainWindow* w, const QString& file, const std::function<void()>& step)
  {
    if (!m_sim.command(":SIM:HIST:CLEAR") || !m_sim.command(":SIM:PACE 1") ||
        !m_sim.command(
            QString(":SIM:INTAKE %1").arg(qMin(LargestIntakePiece, QFileInfo(file).size() / 2))))
      return false;
    bool taken = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
      if (taken)
        return;
      if (!m_sim.query(":SIM:HIST?").contains("MMEM:DATA '")) {
        m_sim.command(":SIM:STEP");
        return;
      }
      taken = true;
      step();
      takeAsItComes();
    });
    watch.start(0);
    ScriptedPrompts::current()->answer("Copy to");
    const QModelIndex wave = w->remoteModel(1)->indexOfPath("/var/user/wave/");
    const bool dropped = w->tv_dev_1->handleDrop(w->tv_dev_2, file, wave, QPoint());
    watch.stop();
    return takeAsItComes() && dropped;
  }

  bool takeAsItComes() { return m_sim.command(":SIM:INTAKE 0") && m_sim.command(":SIM:PACE 0"); }

  // The message boxes shown, as "title: text".
  static QStringList messages()
  {
    QStringList shown;
    for (const ScriptedPrompts::Asked& asked : ScriptedPrompts::current()->asked)
      if (asked.kind == "message")
        shown << asked.title + ": " + asked.text;
    return shown;
  }

private slots:
  void initTestCase()
  {
    QDir(m_memory.path()).mkpath("var/user/wave/sub/deep");
    makeFile("/var/user/wave/b.wv", 2048);
    makeFile("/var/user/wave/a.txt", 10);
    makeFile("/var/user/wave/sub/c.wv", 100);
    makeFile("/var/user/top.wv", 1);
    makeFile("/var/user/same/d.wv", 20160);
    QVERIFY(m_sim.start(
        {"--idn", "Varnholt,ZEB7,1412.0000K02/102030,4.70", "--root", m_memory.path()}));
    m_resource = m_sim.resource();
  }

  void cleanup()
  {
    deleteLeftWindows();
    // A function that started a simulator of its own pointed the library there.
    m_sim.pointLibraryHere();
  }

  void cleanupTestCase() { m_sim.stop(); }

  void paneShowsTheInstrumentTree()
  {
    storeInstrument();
    MainWindow* w = new MainWindow(nullptr, {"zintara"});
    w->show();
    RemoteDirModel* model = w->remoteModel(1);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(w->cb_dev_1->itemText(1), QString("ZEB7, 102030 (socket)"));
    w->cb_dev_1->setCurrentIndex(1);
    QCOMPARE(w->tv_dev_1->model(), model);
    QVERIFY(w->device(1)->isOpen());
    // The path box follows the pane to the instrument and back.
    QCOMPARE(w->cb_entry1->currentText(), QString("/var/user/wave/"));
    w->cb_dev_1->setCurrentIndex(0);
    QVERIFY(w->cb_entry1->currentText().startsWith(w->localPath()));
    w->cb_dev_1->setCurrentIndex(1);
    QCOMPARE(w->cb_entry1->currentText(), QString("/var/user/wave/"));
    QCOMPARE(rowNames(*model, QModelIndex()), QStringList{"/var/user/"});
    QCOMPARE(model->index(0, 2).data().toString(), QString("Drive"));

    // The default folder is opened with the pane, folders first.
    const QModelIndex wave = model->indexOfPath("/var/user/wave/");
    QVERIFY(wave.isValid());
    QVERIFY(w->tv_dev_1->isExpanded(wave));
    QCOMPARE(rowNames(*model, wave), (QStringList{"sub", "a.txt", "b.wv"}));
    QCOMPARE(model->index(2, 1, wave).data().toString(), QString("2 KB"));

    const QModelIndex sub = model->index(0, 0, wave);
    QVERIFY(model->hasChildren(sub));
    w->tv_dev_1->expand(sub);
    QTRY_COMPARE_WITH_TIMEOUT(rowNames(*model, sub), (QStringList{"deep", "c.wv"}), GenerousMs);
    QTRY_VERIFY_WITH_TIMEOUT(w->tv_dev_1->isExpanded(sub), GenerousMs);

    // A reload finds the folders below the root "/var/user/" again.
    w->tb_refresh_1->click();
    QVERIFY(logTexts(w).filter("Not all paths could be reloaded.").isEmpty());
    const QModelIndex subAgain = model->indexOfPath("/var/user/wave/sub/");
    QVERIFY(subAgain.isValid());
    QVERIFY(w->tv_dev_1->isExpanded(subAgain));
    QCOMPARE(rowNames(*model, subAgain), (QStringList{"deep", "c.wv"}));

    // Selecting an instrument entry disables every tool.
    w->tv_dev_1->setCurrentIndex(model->indexOfPath("/var/user/wave/b.wv"));
    QCOMPARE(w->cb_entry1->currentText(), QString("/var/user/wave/"));
    for (QAction* top : w->menubar->actions())
      if (QMenu* menu = top->menu();
          menu && QStringList{"Analyze", "Import", "Edit"}.contains(menu->title()))
        for (QAction* tool : menu->actions())
          QVERIFY2(!tool->isEnabled(), qPrintable(tool->text()));

    // The instrument's default folder, from the pane's context menu.
    ScriptedPrompts::current()->answer("Set As Default Folder");
    w->tv_dev_1->openContextMenu(subAgain, QPoint());
    QStringList offered;
    for (QAction* a : w->tv_dev_1->contextMenu()->actions())
      if (a->isVisible() && !a->isSeparator())
        offered << a->text();
    QCOMPARE(offered, (QStringList{"Set As Default Folder", "Create Folder", "Rename", "Delete"}));
    QCOMPARE(w->instrumentConfig()->deviceFolder(w->device(1)), QString("/var/user/wave/sub/"));
    QCOMPARE(logTexts(w).filter("Set default folder '/var/user/wave/sub/'").size(), 1);
    QVERIFY(logTexts(w).last().endsWith("Instrument ZEB7,102030"));

    // A path dragged from the instrument onto the local pane.
    w->tv_dev_2->setModel(w->localModel(2));
    const QModelIndex home = w->localModel(2)->index(QDir::tempPath());
    const CopyRequest request = w->tv_dev_2->dropRequest(w->tv_dev_1, "/var/user/wave/b.wv", home);
    QCOMPARE(request.sourceDevice, w->device(1));
    QCOMPARE(request.targetDevice, nullptr);
    QCOMPARE(request.targetFolder, QDir::tempPath() + "/");

    w->cb_dev_1->setCurrentIndex(0);
    QVERIFY(qobject_cast<QFileSystemModel*>(w->tv_dev_1->model()));
    QVERIFY(!w->device(1)->isOpen());
    closeWindow(w);
  }

  // One file reads alike in the instrument pane and in the local pane.
  void bothPanesNameAFileAlike()
  {
    storeInstrument();
    QTemporaryDir disk;
    QVERIFY(writeFile(disk.path() + "/d.wv", QByteArray(20160, 'x')));
    MainWindow* w = new MainWindow(nullptr, {"zintara"});
    w->show();
    w->cb_dev_1->setCurrentIndex(1);
    RemoteDirModel* remote = w->remoteModel(1);
    QVERIFY(remote->readPath("/var/user/same/"));
    const QModelIndex there = remote->indexOfPath("/var/user/same/d.wv");
    QVERIFY(there.isValid());
    QFileSystemModel* local = w->localModel(2);
    const QModelIndex folder = local->index(disk.path());
    if (local->canFetchMore(folder))
      local->fetchMore(folder);
    QTRY_VERIFY_WITH_TIMEOUT(local->index(disk.path() + "/d.wv").isValid(), GenerousMs);
    const QModelIndex here = local->index(disk.path() + "/d.wv");
    // The size is known once the model has read the file's facts.
    QTRY_COMPARE_WITH_TIMEOUT(local->index(here.row(), 1, folder).data().toString(),
                              QString("19.687 KB"), GenerousMs);
    QCOMPARE(remote->index(there.row(), 1, there.parent()).data().toString(), QString("19.687 KB"));
    QCOMPARE(local->index(here.row(), 2, folder).data().toString(), QString("Waveform File"));
    QCOMPARE(remote->index(there.row(), 2, there.parent()).data().toString(),
             QString("Waveform File"));
    closeWindow(w);
  }

  // The instrument a pane shows takes a new link in the instrument list:
  // the pane stays on it, at its folder, reopened over that link.
  void newLinkKeepsThePane()
  {
    storeInstrument();
    MainWindow* w = new MainWindow(nullptr, {"zintara"});
    w->show();
    w->cb_dev_1->setCurrentIndex(1);
    RemoteDirModel* model = w->remoteModel(1);
    QVERIFY(model->readPath("/var/user/wave/sub/"));
    w->tv_dev_1->setCurrentIndex(model->indexOfPath("/var/user/wave/sub/c.wv"));
    const QString hislip = m_sim.resource(SimInstrumentProcess::Hislip);
    child<QLineEdit>(w->instrumentConfig(), "le_manualrsc")->setText(hislip);
    ScriptedPrompts::current()->clear();
    ScriptedPrompts::current()->answer(int(QMessageBox::Yes));
    click(w->instrumentConfig(), "pb_addmanual");
    QVERIFY(ScriptedPrompts::current()->asked.size() == 1);
    QCOMPARE(w->cb_dev_1->currentIndex(), 1);
    QCOMPARE(w->cb_dev_1->currentData().toString(), hislip);
    QCOMPARE(w->tv_dev_1->model(), model);
    QVERIFY(w->device(1)->isOpen());
    QCOMPARE(w->device(1)->resourceName(), hislip);
    QCOMPARE(w->cb_entry1->currentText(), QString("/var/user/wave/sub/"));
    QVERIFY(w->tv_dev_1->isExpanded(model->indexOfPath("/var/user/wave/sub/")));
    QVERIFY(logTexts(w).filter("not available anymore").isEmpty());
    closeWindow(w);
  }

  // The transfer's progress window stays above the program's window, as the
  // tools' windows do: a dialog window that belongs to it, so a click on the
  // program's window or Instrument Setup opened leaves its Cancel in sight.
  void transferProgressStaysAbove()
  {
    MainWindow* w = startOnInstrument();
    QTemporaryDir local;
    const QString file = local.path() + "/up.wv";
    QVERIFY(writeFile(file, QByteArray(4096, 'u')));
    const QString copy = m_memory.path() + "/var/user/wave/up.wv";
    const auto removeCopy = qScopeGuard([&] { QFile::remove(copy); });
    int shown = 0;
    QString title;
    Qt::WindowType type = Qt::Widget;
    const QWindow* over = nullptr;
    QVERIFY(uploadDuring(w, file, [&] {
      for (QtProgressDialog* progress : w->tv_dev_1->findChildren<QtProgressDialog*>()) {
        progress->show();
        ++shown;
        type = progress->windowType();
        over = progress->windowHandle()->transientParent();
        title = progress->windowTitle();
      }
    }));
    QCOMPARE(shown, 1);
    QCOMPARE(type, Qt::Dialog);
    QCOMPARE(over, w->windowHandle());
    // It names its job, not the program.
    QCOMPARE(title, QString("Copying up.wv"));
    QVERIFY(QFileInfo::exists(copy));
    closeWindow(w);
  }

  // The status bar tells the latest outcome: a transfer cancelled or
  // refused before is not what it says after a later one went well.
  void statusBarTellsTheLatestOutcome_data()
  {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("told");
    QTest::newRow("cancelled, then a good upload") << "cancel"
                                                   << "The transfer was cancelled.";
    QTest::newRow("refused name, then a good upload") << "quote"
                                                      << "Sending file to instrument failed.";
  }

  void statusBarTellsTheLatestOutcome()
  {
    QFETCH(QString, first);
    QFETCH(QString, told);
    MainWindow* w = startOnInstrument();
    QTemporaryDir local;
    const QString bad = local.path() + (first == "quote" ? "/it's.wv" : "/big.wv");
    QVERIFY(writeFile(bad, QByteArray(3 * 1024 * 1024, 'c')));
    const QString good = local.path() + "/good.wv";
    QVERIFY(writeFile(good, QByteArray(4096, 'g')));
    const QString copy = m_memory.path() + "/var/user/wave/good.wv";
    const auto removeCopies = qScopeGuard([&] {
      QFile::remove(copy);
      QFile::remove(m_memory.path() + "/var/user/wave/big.wv");
    });
    uploadDuring(w, bad, [&] {
      if (first == "cancel")
        for (QtProgressDialog* progress : w->tv_dev_1->findChildren<QtProgressDialog*>())
          emit progress->canceled();
    });
    QCOMPARE(w->statusbar->currentMessage(), told);
    QVERIFY(uploadDuring(w, good, [] {}));
    QVERIFY(QFileInfo::exists(copy));
    const QString now = w->statusbar->currentMessage();
    QVERIFY2(now != told && now.contains("good.wv") && now.contains("copied"), qPrintable(now));
    closeWindow(w);
  }

  // Closing the program while a pane's transfer runs is refused with the
  // line that says so, also in a box over the window: the window stays, the
  // copy arrives whole, and the program closes once it has ended.
  void closeDuringTransferRefused()
  {
    MainWindow* w = startOnInstrument();
    QTemporaryDir local;
    const QByteArray data(3 * 1024 * 1024, 'q');
    QVERIFY(writeFile(local.path() + "/big.wv", data));
    const QString copy = m_memory.path() + "/var/user/wave/big.wv";
    const auto removeCopy = qScopeGuard([&] { QFile::remove(copy); });
    bool closed = true;
    QVERIFY(uploadDuring(w, local.path() + "/big.wv", [&] { closed = w->close(); }));
    QVERIFY(!closed);
    QVERIFY(w->isVisible());
    QVERIFY(!logTexts(w)
                 .filter("The instrument is busy with a transfer: try again when it has ended.")
                 .isEmpty());
    QCOMPARE(messages(), QStringList{"Varnholt Zintara: The instrument is busy with a transfer: "
                                     "try again when it has ended.\n"
                                     "The window stays open until then."});
    QCOMPARE(readFile(copy), data);
    closeWindow(w);
  }

  // The instrument list does not change under a pane whose transfer runs:
  // every road of the instrument dialog that would change it is refused over
  // the dialog, and the pane's box still names the instrument the pane shows
  // and acts on.
  void listChangeDuringTransferKeepsThePaneTruthful_data()
  {
    QTest::addColumn<QString>("road");
    for (const char* road :
         {"pb_rmdev", "pb_clear", "check box", "pb_addmanual", "pb_scanusb", "pb_refresh"})
      QTest::newRow(road) << road;
  }

  void listChangeDuringTransferKeepsThePaneTruthful()
  {
    QFETCH(QString, road);
    MainWindow* w = startOnInstrument();
    DlgInstrConfig* config = w->instrumentConfig();
    auto* list = child<QTreeWidget>(config, "tw_instruments");
    list->setCurrentItem(list->topLevelItem(0));
    child<QLineEdit>(config, "le_manualrsc")->setText(m_sim.resource(SimInstrumentProcess::Hislip));
    QTemporaryDir local;
    const QByteArray data(3 * 1024 * 1024, 'r');
    QVERIFY(writeFile(local.path() + "/road.wv", data));
    bool duringTransfer = false;
    const auto takeRoad = [&] {
      duringTransfer = w->device(1)->isBusy();
      // A user who agrees to whatever the road asks.
      ScriptedPrompts::current()->answer(int(QMessageBox::Yes));
      if (road == "check box")
        list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
      else
        click(config, road.toLatin1());
    };
    QVERIFY(uploadDuring(w, local.path() + "/road.wv", takeRoad));
    const QString copy = m_memory.path() + "/var/user/wave/road.wv";
    const auto removeCopy = qScopeGuard([&] { QFile::remove(copy); });
    QVERIFY(duringTransfer);
    QCOMPARE(w->cb_dev_1->currentData().toString(), m_resource);
    QCOMPARE(w->tv_dev_1->model(), w->remoteModel(1));
    QVERIFY(w->device(1)->isOpen());
    QCOMPARE(w->device(1)->resourceName(), m_resource);
    QCOMPARE(config->instrumentList().size(), 1);
    QVERIFY(config->instrumentList()[0].en);
    QCOMPARE(config->instrumentList()[0].instr, m_resource);
    QCOMPARE(messages(), QStringList{"Instrument Configuration: The instrument list cannot be "
                                     "changed while a file pane's instrument is busy: try again "
                                     "when its work has ended."});
    QCOMPARE(readFile(copy), data);
    closeWindow(w);
  }

  // A restart opens each pane where it stood: on its instrument, at the
  // folder last chosen there, or at its own local folder.
  void restartComesBackWhereThePanesWere()
  {
    // This function stops its instrument: a simulator of its own, on the
    // shared memory folder.
    SimInstrumentProcess sim;
    QVERIFY(
        sim.start({"--idn", "Varnholt,ZEB7,1412.0000K02/102030,4.70", "--root", m_memory.path()}));
    const QString resource = sim.resource();
    storeInstrument(resource);
    QTemporaryDir disk;
    const QString inner = disk.path() + "/inner";
    QVERIFY(QDir().mkpath(inner));
    MainWindow* first = new MainWindow(nullptr, {"zintara"});
    first->show();
    first->cb_dev_1->setCurrentIndex(1);
    RemoteDirModel* model = first->remoteModel(1);
    QVERIFY(model->readPath("/var/user/wave/sub/"));
    first->tv_dev_1->setCurrentIndex(model->indexOfPath("/var/user/wave/sub/c.wv"));
    QCOMPARE(first->cb_entry1->currentText(), QString("/var/user/wave/sub/"));
    // Left for the local disk and picked again: back in that folder, not
    // in the instrument's default one.
    first->cb_dev_1->setCurrentIndex(0);
    first->cb_dev_1->setCurrentIndex(1);
    QCOMPARE(first->cb_entry1->currentText(), QString("/var/user/wave/sub/"));
    QVERIFY(first->tv_dev_1->isExpanded(first->remoteModel(1)->indexOfPath("/var/user/wave/sub/")));
    first->tv_dev_2->updateAndExpandTree(inner);
    QCOMPARE(first->cb_entry2->currentText(), inner + "/");
    closeWindow(first);

    MainWindow* w = new MainWindow(nullptr, {"zintara"});
    w->show();
    QCOMPARE(w->cb_dev_1->currentIndex(), 1);
    QCOMPARE(w->tv_dev_1->model(), w->remoteModel(1));
    QVERIFY(w->device(1)->isOpen());
    QCOMPARE(w->cb_entry1->currentText(), QString("/var/user/wave/sub/"));
    QVERIFY(w->tv_dev_1->isExpanded(w->remoteModel(1)->indexOfPath("/var/user/wave/sub/")));
    QCOMPARE(w->tv_dev_2->model(), w->localModel(2));
    QCOMPARE(w->localModel(2)->filePath(w->tv_dev_2->currentIndex()), inner);
    QCOMPARE(w->cb_entry2->currentText(), inner + "/");
    closeWindow(w);

    // An instrument that does not answer leaves its pane on the local disk
    // this time, and is asked again at the next start.
    sim.stop();
    MainWindow* offline = new MainWindow(nullptr, {"zintara"});
    offline->show();
    QCOMPARE(offline->tv_dev_1->model(), offline->localModel(1));
    QCOMPARE(offline->cb_dev_1->currentIndex(), 0);
    // Tried once, by the instrument list: its pane does not wait a second time.
    QCOMPARE(logTexts(offline).filter("Opening VISA device '" + resource + "'").size(), 1);
    closeWindow(offline);
    QCOMPARE(SettingsStore::program()->value("pane1.source").toString(), resource);
    QCOMPARE(SettingsStore::program()->value("pane1.remote").toString(),
             QString("/var/user/wave/sub/"));
  }

  void withoutVisaEveryInstrumentCallFails()
  {
    storeInstrument();
    ScriptedPrompts::current()->clear();
    MainWindow* w = new MainWindow(nullptr, {"zintara", "--no-visa"});
    w->show();
    // Without the library nothing failed to start: no start-up report.
    QVERIFY(ScriptedPrompts::current()->asked.isEmpty());
    w->cb_dev_1->setCurrentIndex(1);
    QVERIFY(!w->device(1)->isOpen());
    QVERIFY(!logTexts(w).filter("VISA Library is not loaded.").isEmpty());
    QVERIFY(!w->device(2)->open(m_resource));
    QCOMPARE(w->remoteModel(1)->rowCount(), 1);
    QCOMPARE(w->remoteModel(1)->index(0, 0).data().toString(), QString("no data for ..."));
    closeWindow(w);
  }
};

ZINTARA_TEST_MAIN(TestRemotePane)
#include "tst_remotepane.moc"
