#include "app/mainwindow.h"
#include "app/runprogram.h"
#include "base/progressloop.h"
#include "base/settingsstore.h"
#include "composer/cwidgettrackedit.h"
#include "composer/dlgcomposer.h"
#include "composer/dlgprogress.h"
#include "core/vhfileio.h"
#include "core/waveformparams.h"
#include "frame/dlgbase.h"
#include "frame/qtprogressdialog.h"
#include "instrument/visadevice.h"
#include "panes/dlginstrconfig.h"
#include "panes/remotedirmodel.h"
#include "tests/app/mainwindowtesting.h"
#include "tests/support/filefixture.h"
#include "tests/support/formlookup.h"
#include "tests/support/generousbound.h"
#include "tests/support/leftoverfiles.h"
#include "tests/support/onceshown.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/siminstrumentprocess.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testmain.h"
#include "tools/dlgresample.h"
#include "viewers/dlgview.h"
#include "viewers/waveformpager.h"
#include "widgets/colorset.h"
#include "widgets/dlgcolors.h"

#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <functional>
#include <optional>

namespace {

bool sameIcon(const QIcon& icon, const QString& resource)
{
  return icon.pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32) ==
         QPixmap(resource).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Two instruments as the configuration dialog keeps them.
void storeInstruments(QSettings& s, bool firstEnabled)
{
  s.beginGroup("InstrConfig");
  s.setValue("en0", firstEnabled ? 1 : 0);
  s.setValue("instr0", "TCPIP::127.0.0.1::INSTR");
  s.setValue("model0", "SMW200A");
  s.setValue("serial0", "102030");
  s.setValue("intf0", "TCPIP");
  s.setValue("en1", 1);
  s.setValue("instr1", "TCPIP::127.0.0.2::INSTR");
  s.setValue("model1", "SMBV100B");
  s.setValue("serial1", "104050");
  s.setValue("intf1", "TCPIP");
  s.setValue("instr2", "");
  s.endGroup();
}

// The window's instrument list becomes these instruments, as after the
// user's adding and deleting in its instrument dialog; they are off, so
// that none is asked whether it answers.
void setInstruments(MainWindow* w, const QString& folder, const QStringList& resources)
{
  QSettings s(folder + "/list.ini", QSettings::IniFormat);
  s.clear();
  s.beginGroup("InstrConfig");
  for (int k = 0; k < resources.size(); ++k) {
    const QString n = QString::number(k);
    s.setValue("en" + n, 0);
    s.setValue("instr" + n, resources[k]);
    s.setValue("model" + n, "SMW200A");
    s.setValue("serial" + n, QString::number(100000 + k));
    s.setValue("intf" + n, "TCPIP");
  }
  s.setValue("instr" + QString::number(resources.size()), QString());
  s.endGroup();
  w->instrumentConfig()->loadSettings(s);
}

// What a window dragged (moved, resized, a colour) is written once it rests.
void rest(MainWindow* w)
{
  auto* timer = w->findChild<QTimer*>("settingsTimer");
  QVERIFY(timer && timer->isActive());
  QTimerEvent timeout(timer->timerId());
  QCoreApplication::sendEvent(timer, &timeout);
}

} // namespace

class TestMainWindow : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;

  MainWindow* start(const QStringList& args = {"zintara"})
  {
    MainWindow* w = new MainWindow(nullptr, args);
    w->show();
    return w;
  }

  template <class Tool> static Tool* tool(MainWindow* w)
  {
    for (DlgBase* module : w->modules().modules())
      if (auto* t = qobject_cast<Tool*>(module))
        return t;
    return nullptr;
  }

  // A short waveform in the test folder.
  QString writeSource(const QString& name)
  {
    const int samples = 1000;
    WaveformParams p;
    p.dClock = p.dMarkerClock = 1e6;
    p.lSamples = samples;
    p.listI.fill(0.25f, samples);
    p.listQ.fill(0.0f, samples);
    VhFileIO io;
    const QString path = m_dir.filePath(name);
    return io.createWaveform(&p, path, nullptr, nullptr, nullptr) ? path : QString();
  }

  // Runs the composer and calls `step` once while it combines.
  static void duringRun(DlgComposer* composer, const std::function<void()>& step)
  {
    const OnceShown combining(child<QTextEdit>(composer->engine().progressDialog(), "te_messages"),
                              "Combining Waveforms", step);
    click(composer, "pb_create");
    QVERIFY(combining.happened());
    composer->engine().progressDialog()->hide();
  }

  QMenu* menu(MainWindow* w, const QString& title)
  {
    for (QAction* a : w->menubar->actions())
      if (a->menu() && a->menu()->title() == title)
        return a->menu();
    return nullptr;
  }

  QStringList enabledTools(MainWindow* w)
  {
    QStringList out;
    for (const char* m : {"File", "Analyze", "Import", "Edit"})
      for (QAction* a : menu(w, m)->actions())
        if (!a->isSeparator() && a != w->actionExit && a->isEnabled())
          out << a->text();
    return out;
  }

private slots:
  void initTestCase()
  {
    // No instrument answers here: the LAN probe is refused at once.
    qputenv("ZVISA_PORTMAPPER_PORT", QByteArray::number(SimInstrumentProcess::closedPort()));
  }

  void init()
  {
    SettingsStore::program()->clear();
    setTraceMask(0x0F);
  }

  void cleanup() { deleteLeftWindows(); }

  void startsWithLogAndMenus()
  {
    MainWindow* w = start();
    QVERIFY(logTexts(w).last().endsWith("  Startup complete"));
    QVERIFY(logTexts(w).filter("Loading program settings...").size() == 1);
    // No composition is open: the composer has nothing to say yet.
    QCOMPARE(logTexts(w).filter("Highest clock rate"), QStringList());
    QCOMPARE(logTexts(w).filter("Longest track"), QStringList());
    QStringList titles;
    for (QAction* a : w->menubar->actions())
      titles << a->text();
    QCOMPARE(titles,
             (QStringList{"File", "Analyze", "Import", "Edit", "Instrument", "Program", "Help"}));
    auto texts = [&](const QString& title) {
      QStringList t;
      for (QAction* a : menu(w, title)->actions())
        t << a->text();
      return t;
    };
    QCOMPARE(texts("File"), (QStringList{"Create", "", "Exit"}));
    QCOMPARE(texts("Analyze"), (QStringList{"File Info", "View Content", "Wrap Around"}));
    QCOMPARE(texts("Import"),
             (QStringList{"From Data", "From MATLAB", "From RIQ", "From WAV", "From Analyzer"}));
    QCOMPARE(texts("Edit"),
             (QStringList{"Resample", "Filter", "Level", "Markers", "To Polar", "Composer"}));
    QCOMPARE(texts("Instrument"), QStringList{"Configure..."});
    QCOMPARE(texts("Program"), QStringList{"Colors..."});
    QCOMPARE(texts("Help"), QStringList{"About"});
    QCOMPARE(w->windowTitle(), QString("Varnholt Zintara"));
    ScriptedPrompts::current()->clear();
    w->actionAbout->trigger();
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 1);
    QCOMPARE(ScriptedPrompts::current()->asked[0].title, QString("Varnholt Zintara"));
    QVERIFY(ScriptedPrompts::current()->asked[0].text.contains(
        QRegularExpression("Varnholt Zintara</b> \\d+\\.\\d+, built ")));
    QCOMPARE(w->cb_flt_1->count(), 2);
    QCOMPARE(w->cb_flt_2->itemText(1), QString("*.wv"));
    QCOMPARE(w->cb_dev_1->itemText(0), QString("Local"));
    QVERIFY(qobject_cast<QFileSystemModel*>(w->tv_dev_1->model()));
    QVERIFY(qobject_cast<QFileSystemModel*>(w->tv_dev_2->model()));
    closeWindow(w);
  }

  void toolsFollowTheSelection_data()
  {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("enabled");
    QTest::newRow("folder") << "/data/" << QStringList{"Create", "From Analyzer", "Composer"};
    QTest::newRow("mat file") << "/data/x.mat"
                              << QStringList{"Create", "From Data", "From MATLAB", "From Analyzer"};
  }

  void toolsFollowTheSelection()
  {
    QFETCH(QString, path);
    QFETCH(QStringList, enabled);
    MainWindow* w = start();
    emit w->tv_dev_1->itemSelected(path);
    QCOMPARE(enabledTools(w), enabled);
    closeWindow(w);
  }

  // The menus act on the pane clicked last, also where the click leaves its
  // entry as it was: a selection in the other pane since then does not keep
  // them. The same for a pane reached with Tab.
  void menusFollowThePaneClicked()
  {
    const QString file = writeSource("clicked.wv");
    MainWindow* w = start();
    w->resize(1200, 800);
    auto* left = qobject_cast<QFileSystemModel*>(w->tv_dev_1->model());
    auto* right = qobject_cast<QFileSystemModel*>(w->tv_dev_2->model());
    QVERIFY(left && right);
    QTRY_VERIFY_WITH_TIMEOUT(left->index(file).isValid(), GenerousMs);
    w->tv_dev_1->updateAndExpandTree(file);
    QCOMPARE(left->filePath(w->tv_dev_1->currentIndex()), file);
    QVERIFY(enabledTools(w).contains("Resample"));
    const auto otherPaneTakes = [&](const QString& folder) {
      QVERIFY(QDir().mkpath(folder));
      QTRY_VERIFY_WITH_TIMEOUT(right->index(folder).isValid(), GenerousMs);
      w->tv_dev_2->updateAndExpandTree(folder);
      QCOMPARE(right->filePath(w->tv_dev_2->currentIndex()), folder);
      QVERIFY(!enabledTools(w).contains("Resample"));
    };
    otherPaneTakes(m_dir.path() + "/other1");
    QTRY_VERIFY_WITH_TIMEOUT(w->tv_dev_1->visualRect(w->tv_dev_1->currentIndex()).isValid(),
                             GenerousMs);
    const QPoint row = w->tv_dev_1->visualRect(w->tv_dev_1->currentIndex()).center();
    QTest::mouseClick(w->tv_dev_1->viewport(), Qt::LeftButton, {}, row);
    QCOMPARE(left->filePath(w->tv_dev_1->currentIndex()), file);
    QVERIFY(enabledTools(w).contains("Resample"));
    QVERIFY(!w->l_win1->pixmap().isNull());

    otherPaneTakes(m_dir.path() + "/other2");
    QFocusEvent tabbedIn(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(w->tv_dev_1, &tabbedIn);
    QVERIFY(enabledTools(w).contains("Resample"));
    closeWindow(w);
  }

  void debugSwitchShowsRegistryLines()
  {
    MainWindow* quiet = start();
    emit quiet->tv_dev_1->itemSelected("/data/a.wv");
    QVERIFY(logTexts(quiet).filter("Selecting LOCAL: /data/a.wv.").isEmpty());
    closeWindow(quiet);
    MainWindow* w = start({"zintara", "--debug"});
    emit w->tv_dev_1->itemSelected("/data/a.wv");
    QCOMPARE(logTexts(w).filter("Selecting LOCAL: /data/a.wv.").size(), 1);
    closeWindow(w);
  }

  void logKeepsTheLatest256Lines()
  {
    MainWindow* w = start();
    for (int i = 0; i < 300; ++i)
      trace(TraceInfo, QString("line %1").arg(i));
    QCOMPARE(w->lw_log->count(), 256);
    QVERIFY(w->lw_log->item(0)->text().endsWith("  line 44"));
    QVERIFY(w->lw_log->item(255)->text().endsWith("  line 299"));
    // Scrolled once the lines are in: the latest shows.
    QCoreApplication::processEvents();
    QVERIFY(
        w->lw_log->viewport()->rect().intersects(w->lw_log->visualItemRect(w->lw_log->item(255))));
    closeWindow(w);
  }

  void logIconsByLevel_data()
  {
    QTest::addColumn<unsigned>("level");
    QTest::addColumn<QString>("icon");
    QTest::newRow("info") << 1u << ":/icons16/bulb.png";
    QTest::newRow("warning") << 2u << ":/icons16/yellowled.png";
    QTest::newRow("info and warning") << 3u << ":/icons16/yellowled.png";
    QTest::newRow("error") << 4u << ":/icons16/redflag.png";
    QTest::newRow("error class 8") << 8u << ":/icons16/redflag.png";
    QTest::newRow("errors 12") << 12u << ":/icons16/redflag.png";
    QTest::newRow("debug") << 16u << ":/icons16/debug.png";
    QTest::newRow("debug and info") << 17u << ":/icons16/debug.png";
  }

  void logIconsByLevel()
  {
    QFETCH(unsigned, level);
    QFETCH(QString, icon);
    MainWindow* w = start({"zintara", "--debug"});
    trace(level, "marked");
    QListWidgetItem* item = w->lw_log->item(w->lw_log->count() - 1);
    QVERIFY(item->text().endsWith("  marked"));
    QVERIFY(!QPixmap(icon).isNull());
    QVERIFY(sameIcon(item->icon(), icon));
    closeWindow(w);
  }

  // The history keeps the folders worked in, the last eleven, not every file.
  void historyKeepsElevenFolders()
  {
    MainWindow* w = start();
    for (int i = 0; i < 12; ++i)
      emit w->tv_dev_1->itemSelected(QString("/data/run%1/file.wv").arg(i));
    QCOMPARE(w->cb_entry1->count(), 11);
    QCOMPARE(w->cb_entry1->itemText(0), QString("/data/run1/"));
    QCOMPARE(w->cb_entry1->currentText(), QString("/data/run11/"));
    emit w->tv_dev_1->itemSelected("/data/run11/other.wv");
    emit w->tv_dev_1->itemSelected("/data/run5/other.wv");
    QCOMPARE(w->cb_entry1->count(), 11);
    QCOMPARE(w->cb_entry1->currentText(), QString("/data/run5/"));
    emit w->tv_dev_1->itemSelected("/data/run5/inner/");
    QCOMPARE(w->cb_entry1->count(), 11);
    QCOMPARE(w->cb_entry1->itemText(10), QString("/data/run5/inner/"));
    QVERIFY(!w->l_win1->pixmap().isNull());
    QVERIFY(w->l_win2->pixmap().isNull());
    emit w->tv_dev_2->itemSelected("/data/other.wv");
    QVERIFY(w->l_win1->pixmap().isNull());
    QVERIFY(!w->l_win2->pixmap().isNull());
    QCOMPARE(w->cb_entry2->currentText(), QString("/data/"));
    closeWindow(w);
  }

  // A path typed into the history box and confirmed with Return is shown;
  // one that does not exist is named in the log.
  void typedPathIsShown()
  {
    MainWindow* w = start();
    const QString folder = m_dir.path() + "/typed/inner";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(w->cb_entry1->isEditable());
    w->cb_entry1->lineEdit()->setText(folder);
    QTest::keyClick(w->cb_entry1->lineEdit(), Qt::Key_Return);
    auto* local = qobject_cast<QFileSystemModel*>(w->tv_dev_1->model());
    QVERIFY(local);
    QCOMPARE(local->filePath(w->tv_dev_1->currentIndex()), folder);
    QVERIFY(!w->l_win1->pixmap().isNull());

    const QString missing = m_dir.path() + "/nowhere";
    w->cb_entry1->lineEdit()->setText(missing);
    QTest::keyClick(w->cb_entry1->lineEdit(), Qt::Key_Return);
    QVERIFY(logTexts(w).last().endsWith("The path '" + missing + "' does not exist."));
    QCOMPARE(local->filePath(w->tv_dev_1->currentIndex()), folder);

    // A folder of the history, typed again as it is listed, is gone to again.
    QVERIFY(w->cb_entry1->findText(folder + "/") >= 0);
    w->tv_dev_1->setCurrentIndex(local->index(m_dir.path()));
    QCOMPARE(local->filePath(w->tv_dev_1->currentIndex()), m_dir.path());
    w->cb_entry1->lineEdit()->setText(folder + "/");
    QTest::keyClick(w->cb_entry1->lineEdit(), Qt::Key_Return);
    QCOMPARE(local->filePath(w->tv_dev_1->currentIndex()), folder);
    // Also when the box already stands on that folder (a file in it chosen).
    QFile(folder + "/in.wv").open(QIODevice::WriteOnly);
    QTRY_VERIFY_WITH_TIMEOUT(local->index(folder + "/in.wv").isValid(), GenerousMs);
    w->tv_dev_1->setCurrentIndex(local->index(folder + "/in.wv"));
    QCOMPARE(w->cb_entry1->currentText(), folder + "/");
    emit w->tv_dev_2->itemSelected("/elsewhere/");
    QVERIFY(w->l_win1->pixmap().isNull());
    w->cb_entry1->lineEdit()->setText(folder + "/");
    QTest::keyClick(w->cb_entry1->lineEdit(), Qt::Key_Return);
    QCOMPARE(local->filePath(w->tv_dev_1->currentIndex()), folder);
    QVERIFY(!w->l_win1->pixmap().isNull());
    closeWindow(w);
  }

  // Folders whose names differ only in letter case are two folders here:
  // each has its entry, and a path typed with Return goes to the folder
  // typed, whichever entry the box stands on.
  void historyTellsFoldersApartByCase()
  {
    MainWindow* w = start();
    const QString upper = m_dir.path() + "/case/Run/";
    const QString lower = m_dir.path() + "/case/run/";
    QVERIFY(QDir().mkpath(upper) && QDir().mkpath(lower));
    auto* local = qobject_cast<QFileSystemModel*>(w->tv_dev_1->model());
    QVERIFY(local);
    const int before = w->cb_entry1->count();
    emit w->tv_dev_1->itemSelected(upper + "a.wv");
    emit w->tv_dev_1->itemSelected(lower + "a.wv");
    QCOMPARE(w->cb_entry1->count(), before + 2);
    QCOMPARE(w->cb_entry1->currentText(), lower);
    for (const QString& typed : {upper, lower, upper}) {
      w->cb_entry1->lineEdit()->setText(typed);
      QTest::keyClick(w->cb_entry1->lineEdit(), Qt::Key_Return);
      QCOMPARE(local->filePath(w->tv_dev_1->currentIndex()) + "/", typed);
      QCOMPARE(w->cb_entry1->currentText(), typed);
    }
    closeWindow(w);
  }

  // A ".wv" file is typed as a waveform in the local panes, whatever the
  // desktop calls that extension.
  void waveformFilesAreTyped()
  {
    MainWindow* w = start();
    const QString folder = m_dir.path() + "/typed-files";
    QVERIFY(QDir().mkpath(folder));
    for (const char* name : {"/a.wv", "/B.WV", "/c.txt"}) {
      QFile f(folder + name);
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QFileSystemModel* local = w->localModel(1);
    const QModelIndex dir = local->index(folder);
    if (local->canFetchMore(dir))
      local->fetchMore(dir);
    QTRY_COMPARE_WITH_TIMEOUT(local->rowCount(dir), 3, GenerousMs);
    QTRY_COMPARE_WITH_TIMEOUT(local->index(folder + "/a.wv", 2).data().toString(),
                              QString("Waveform File"), GenerousMs);
    QTRY_COMPARE_WITH_TIMEOUT(local->index(folder + "/B.WV", 2).data().toString(),
                              QString("Waveform File"), GenerousMs);
    QVERIFY(local->index(folder + "/c.txt", 2).data().toString() != "Waveform File");
    closeWindow(w);
  }

  // A file that another program fills after the pane listed it empty shows
  // its true size once the pane is refreshed; what was expanded stays so,
  // and the name filter stays in force.
  void refreshShowsTheSizeOfAFilledFile()
  {
    const QString folder = m_dir.path() + "/filled";
    QVERIFY(QDir().mkpath(folder + "/inner"));
    QVERIFY(QDir().mkpath(folder + "/other"));
    SettingsStore::program()->setValue("locpath", folder);
    const QString path = folder + "/late.wv";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    MainWindow* w = start();
    QFileSystemModel* listed = w->localModel(1);
    QSignalSpy loaded(listed, &QFileSystemModel::directoryLoaded);
    QTRY_VERIFY_WITH_TIMEOUT(loaded.contains(QVariantList{folder}), GenerousMs);
    w->cb_flt_1->setCurrentText("*.wv");
    // Listed once its type is known: the model has read the file's facts.
    QTRY_COMPARE_WITH_TIMEOUT(listed->index(path, 2).data().toString(), QString("Waveform File"),
                              GenerousMs);
    QCOMPARE(listed->size(listed->index(path)), qint64(0));
    w->tv_dev_1->expand(listed->index(folder + "/other"));
    w->tv_dev_1->setCurrentIndex(listed->index(path));
    QVERIFY(file.write(QByteArray(5000, 'x')) == 5000);
    file.close();

    w->tb_refresh_1->click();
    QFileSystemModel* local = w->localModel(1);
    QCOMPARE(w->tv_dev_1->model(), local);
    // The selection stays on the file the user chose.
    QCOMPARE(local->filePath(w->tv_dev_1->currentIndex()), path);
    QTRY_COMPARE_WITH_TIMEOUT(local->size(local->index(path)), qint64(5000), GenerousMs);
    QVERIFY(w->tv_dev_1->isExpanded(local->index(folder)));
    QVERIFY(w->tv_dev_1->isExpanded(local->index(folder + "/other")));
    QCOMPARE(local->nameFilters(), QStringList{"*.wv"});
    closeWindow(w);
  }

  void firstStartShowsAllColumns_data()
  {
    QTest::addColumn<int>("depth");
    QTest::newRow("home of its own") << 0;
    // The panes open on the home folder with every folder above it shown.
    QTest::newRow("home 12 folders deep, long names") << 12;
  }

  // The first start shows every column of both local panes, however deep
  // the home folder sits.
  void firstStartShowsAllColumns()
  {
    QFETCH(int, depth);
    QString home = m_dir.path() + "/home";
    for (int level = 1; level <= depth; ++level)
      home += QString("/a folder with a name as long as users give them, level %1").arg(level);
    QVERIFY(QDir().mkpath(home));
    const std::optional<QByteArray> ownHome =
        qEnvironmentVariableIsSet("HOME") ? std::optional(qgetenv("HOME")) : std::nullopt;
    qputenv("HOME", QFile::encodeName(home));
    MainWindow* w = start();
    if (ownHome)
      qputenv("HOME", *ownHome);
    else
      qunsetenv("HOME");
    QCOMPARE(w->localPath(), home);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    for (QCustomTreeView* tree : {w->tv_dev_1, w->tv_dev_2}) {
      QHeaderView* header = tree->header();
      QCOMPARE(header->count(), 4);
      const int last = header->logicalIndex(header->count() - 1);
      QVERIFY2(
          header->sectionViewportPosition(last) + header->sectionSize(last) <=
              tree->viewport()->width(),
          qPrintable(QString("%1 of %2").arg(header->length()).arg(tree->viewport()->width())));
    }
    QVERIFY(w->lw_log->height() >= 100);
    closeWindow(w);
  }

  void settingsKeys_data()
  {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    // A width the right pane shows in this column (-1: none), which must
    // show this text whole: the stored width is the one the user saw.
    QTest::addColumn<int>("shownSection");
    QTest::addColumn<QString>("wholeText");
    QTest::newRow("pos") << "pos" << QVariant(QPoint(40, 30)) << -1 << QString();
    QTest::newRow("size") << "size" << QVariant(QSize(1100, 760)) << -1 << QString();
    QTest::newRow("locpath") << "locpath" << QVariant(m_dir.path() + "/") << -1 << QString();
    QTest::newRow("left local column")
        << "tree1.local.section0" << QVariant(250) << -1 << QString();
    // The Size and Type columns are as wide as their longest texts need.
    QTest::newRow("right local column")
        << "tree2.local.section1" << QVariant() << 1 << QString("999.999 MB");
    QTest::newRow("left remote column")
        << "tree1.remote.section0" << QVariant(220) << -1 << QString();
    // The remote Type column holds the same texts as the local one shown.
    QTest::newRow("right remote column")
        << "tree2.remote.section2" << QVariant() << 2 << QString("Waveform File");
    QTest::newRow("instrument list")
        << "InstrConfig/model0" << QVariant("SMW200A") << -1 << QString();
    QTest::newRow("instrument list end") << "InstrConfig/instr2" << QVariant("") << -1 << QString();
  }

  void settingsKeys()
  {
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    QFETCH(int, shownSection);
    QFETCH(QString, wholeText);
    storeInstruments(*SettingsStore::program(), true);
    MainWindow* w = start();
    w->resize(1100, 760);
    w->move(40, 30);
    emit w->tv_dev_1->localDefaultFolderSet(m_dir.path() + "/");
    w->tv_dev_1->header()->resizeSection(0, 250);
    const QList<int> vertical = w->sp_h->sizes();
    if (shownSection >= 0) {
      QVERIFY(qobject_cast<QFileSystemModel*>(w->tv_dev_2->model()));
      const int shown = w->tv_dev_2->header()->sectionSize(shownSection);
      QVERIFY2(shown > w->tv_dev_2->fontMetrics().horizontalAdvance(wholeText),
               qPrintable(QString::number(shown)));
      expected = shown;
    }
    closeWindow(w);
    auto s = SettingsStore::program();
    QVERIFY2(s->contains(key), qPrintable(key));
    QCOMPARE(s->value(key).toString(), expected.toString());
    QCOMPARE(s->value("h0").toInt(), vertical[0]);
    QCOMPARE(s->value("h1").toInt(), vertical[1]);
    QVERIFY(s->value("v0").toInt() > 0 && s->value("v1").toInt() > 0);
  }

  void secondStartRestores()
  {
    storeInstruments(*SettingsStore::program(), true);
    MainWindow* first = start();
    first->resize(1150, 780);
    emit first->tv_dev_1->localDefaultFolderSet(m_dir.path() + "/");
    first->sp_dev->setSizes({300, 800});
    const QList<int> split = first->sp_dev->sizes();
    closeWindow(first);

    MainWindow* w = start();
    QCOMPARE(w->size(), QSize(1150, 780));
    QCOMPARE(w->localPath(), m_dir.path() + "/");
    QCOMPARE(w->sp_dev->sizes(), split);
    QCOMPARE(w->cb_dev_1->count(), 3);
    QCOMPARE(w->cb_dev_1->itemText(1), QString("SMW200A, 102030 (VXI-11)"));
    QCOMPARE(w->cb_dev_2->itemData(2).toString(), QString("TCPIP::127.0.0.2::INSTR"));
    QCOMPARE(w->instrumentConfig()->instrumentList().size(), 2);
    closeWindow(w);
  }

  // What the user configures reaches the settings file while the program
  // runs, not only at a clean exit: a program that is killed keeps it.
  void changesAreWrittenWhileRunning()
  {
    MainWindow* w = start();
    const auto stored = [](const QString& key) { return SettingsStore::program()->value(key); };
    QSettings listed(m_dir.path() + "/listed.ini", QSettings::IniFormat);
    storeInstruments(listed, true);
    w->instrumentConfig()->loadSettings(listed);
    QCOMPARE(stored("InstrConfig/model1").toString(), QString("SMBV100B"));

    emit w->tv_dev_1->localDefaultFolderSet(m_dir.path() + "/");
    QCOMPARE(stored("locpath").toString(), m_dir.path() + "/");
    emit w->tv_dev_2->itemSelected(m_dir.path() + "/run/a.wv");
    QCOMPARE(stored("pane2.local").toString(), m_dir.path() + "/run/");

    // A tool's settings, once the user closes it.
    DlgBase* view = nullptr;
    for (DlgBase* tool : w->modules().modules())
      if (tool->title() == "View")
        view = tool;
    QVERIFY(view);
    view->show();
    view->move(321, 123);
    QVERIFY(stored("View/pos").toPoint() != QPoint(321, 123));
    view->hide();
    QCOMPARE(stored("View/pos").toPoint(), QPoint(321, 123));

    // A column or a colour being dragged is written once it rests.
    auto* rest = w->findChild<QTimer*>("settingsTimer");
    QVERIFY(rest);
    const auto rested = [rest] {
      QTimerEvent timeout(rest->timerId());
      QCoreApplication::sendEvent(rest, &timeout);
    };
    w->tv_dev_1->header()->resizeSection(0, 251);
    QVERIFY(rest->isActive());
    QVERIFY(stored("tree1.local.section0").toInt() != 251);
    rested();
    QCOMPARE(stored("tree1.local.section0").toInt(), 251);
    const int brightness = ColorSet::brightness();
    ColorSet::setBrightness(17);
    emit w->colorsDialog()->colorsChanged();
    QVERIFY(rest->isActive());
    rested();
    QCOMPARE(SettingsStore::colors()->value("_brightness_").toInt(), 17);
    ColorSet::setBrightness(brightness);
    closeWindow(w);
    qApp->setStyleSheet(QString());
  }

  // Two program windows write what was changed in each, not each its
  // whole list over the other's: an instrument added in one stays when the
  // other is moved, one deleted there does not come back when the first's
  // colours change, and both windows' additions and deletions stay.
  void twoWindowsKeepEachOthersInstruments()
  {
    const QString a = "TCPIP::10.0.0.1::INSTR";
    const QString b = "TCPIP::10.0.0.2::INSTR";
    const QString c = "TCPIP::10.0.0.3::INSTR";
    const QString d = "TCPIP::10.0.0.4::INSTR";
    MainWindow* one = start();
    setInstruments(one, m_dir.path(), {a, b});
    MainWindow* two = start();
    QCOMPARE(two->instrumentConfig()->instrumentList().size(), 2);

    setInstruments(two, m_dir.path(), {a, b, c});
    QCOMPARE(storedResources(), (QStringList{a, b, c}));
    one->move(one->pos() + QPoint(40, 30));
    rest(one);
    QCOMPARE(SettingsStore::program()->value("pos").toPoint(), one->pos());
    QCOMPARE(storedResources(), (QStringList{a, b, c}));

    setInstruments(one, m_dir.path(), {a});
    QCOMPARE(storedResources(), (QStringList{a, c}));
    const int brightness = ColorSet::brightness();
    ColorSet::setBrightness(brightness == 11 ? 12 : 11);
    emit two->colorsDialog()->colorsChanged();
    rest(two);
    QCOMPARE(SettingsStore::colors()->value("_brightness_").toInt(), ColorSet::brightness());
    QCOMPARE(storedResources(), (QStringList{a, c}));

    setInstruments(two, m_dir.path(), {a, b, c, d});
    QCOMPARE(storedResources(), (QStringList{a, c, d}));
    closeWindow(one);
    closeWindow(two);
    QCOMPARE(storedResources(), (QStringList{a, c, d}));
    ColorSet::setBrightness(brightness);
    qApp->setStyleSheet(QString());
  }

  void splitterKeepsLayoutForIncompleteSizes_data()
  {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QVariantList>("stored");
    QTest::newRow("zero second size") << "v" << QVariantList{300, 0};
    QTest::newRow("missing second size") << "h" << QVariantList{300};
    QTest::newRow("not a number") << "v" << QVariantList{300, "wide"};
  }

  void splitterKeepsLayoutForIncompleteSizes()
  {
    QFETCH(QString, prefix);
    QFETCH(QVariantList, stored);
    MainWindow* plain = start();
    const QList<int> layout = (prefix == "v" ? plain->sp_dev : plain->sp_h)->sizes();
    closeWindow(plain);
    auto s = SettingsStore::program();
    s->clear();
    for (int i = 0; i < stored.size(); ++i)
      s->setValue(prefix + QString::number(i), stored[i]);
    s->sync();
    MainWindow* w = start();
    QCOMPARE((prefix == "v" ? w->sp_dev : w->sp_h)->sizes(), layout);
    closeWindow(w);
  }

  void missingSettingsGiveDefaults()
  {
    MainWindow* w = start();
    QCOMPARE(w->pos(), QPoint(50, 50));
    QCOMPARE(w->localPath(), QDir::homePath());
    QVERIFY(w->size().width() >= 700 && w->size().height() >= 500);
    closeWindow(w);
  }

  // A stored place or size that is none gives the default, and says so.
  void malformedPlaceGivesTheDefaultAndIsTold()
  {
    {
      const auto s = SettingsStore::program();
      s->setValue("pos", "left");
      s->setValue("size", 12);
    }
    MainWindow* w = start();
    QCOMPARE(w->pos(), QPoint(50, 50));
    const QStringList told = logTexts(w).filter("The stored setting");
    QCOMPARE(told.size(), 2);
    QVERIFY2(told[0].endsWith("The stored setting size=12 is outside what its form takes: 1240 x "
                              "760 is used."),
             qPrintable(told[0]));
    QVERIFY2(told[1].endsWith("The stored setting pos=left is outside what its form takes: 50, 50 "
                              "is used."),
             qPrintable(told[1]));
    closeWindow(w);
  }

  // A stored place is used only where the window meets a screen present
  // now: one off every screen gives the window's first place, with a word
  // in the log. The same for every window that comes back at its place.
  void placeOffEveryScreenIsNotUsed_data()
  {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QPoint>("first");
    QTest::newRow("main window") << "pos" << QPoint(50, 50);
    QTest::newRow("instrument configuration") << "InstrConfig/pos" << QPoint(200, 200);
    QTest::newRow("composer") << "Composer/pos" << QPoint(100, 100);
    QTest::newRow("view") << "View/pos" << QPoint(100, 100);
  }

  void placeOffEveryScreenIsNotUsed()
  {
    QFETCH(QString, key);
    QFETCH(QPoint, first);
    const QRect screens = QGuiApplication::primaryScreen()->virtualGeometry();
    const QPoint inSight = screens.topLeft() + QPoint(30, 20);
    const QPoint beyond = screens.bottomRight() + QPoint(40, 40);
    const QPoint before(screens.left() - 5000, screens.top() + 10);
    // On a screen, but the window would reach beyond its edge: moved onto it, and told.
    const QPoint partly = screens.bottomRight() - QPoint(60, 60);
    for (const QPoint& stored : {inSight, beyond, before, partly}) {
      SettingsStore::program()->setValue(key, stored);
      MainWindow* w = start();
      const QWidget* window = key == "pos"              ? w
                              : key.startsWith("Instr") ? w->instrumentConfig()
                              : key.startsWith("Composer")
                                  ? static_cast<QWidget*>(tool<DlgComposer>(w))
                                  : tool<DlgView>(w);
      const bool used = stored == inSight;
      const bool moved = stored == partly;
      if (moved)
        QVERIFY(screens.contains(QRect(window->pos(), window->size())));
      else
        QCOMPARE(window->pos(), used ? stored : first);
      QCOMPARE(logTexts(w).filter("lies on no screen").size(), used || moved ? 0 : 1);
      QCOMPARE(logTexts(w).filter("lies partly beyond the screen").size(), moved ? 1 : 0);
      closeWindow(w);
    }
  }

  // A stored size larger than the screen (stored on a larger monitor) is
  // fitted to the screen the window opens on, and the window moved so that
  // it lies wholly on it, its title bar's buttons too; the log says so. A
  // size that fits stays as stored.
  void sizeBeyondTheScreenIsFitted_data()
  {
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("larger");
    for (const char* group : {"", "InstrConfig/", "Composer/", "View/"}) {
      QTest::addRow("%s larger: told", *group ? group : "main window") << QString(group) << true;
      QTest::addRow("%s fits: kept", *group ? group : "main window") << QString(group) << false;
    }
  }

  void sizeBeyondTheScreenIsFitted()
  {
    QFETCH(QString, group);
    QFETCH(bool, larger);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize stored = available.size() + (larger ? QSize(600, 400) : QSize(-400, -300));
    const QPoint place = available.topLeft() + QPoint(300, 200);
    SettingsStore::program()->setValue(group + "size", stored);
    SettingsStore::program()->setValue(group + "pos", place);
    MainWindow* w = start();
    QWidget* window = group.isEmpty()               ? w
                      : group.startsWith("Instr")   ? w->instrumentConfig()
                      : group.startsWith("Compose") ? static_cast<QWidget*>(tool<DlgComposer>(w))
                                                    : tool<DlgView>(w);
    window->show();
    const bool exposed = QTest::qWaitForWindowExposed(window);
    const QRect frame(window->pos(), window->frameGeometry().size());
    const QSize size = window->size();
    const int told = int(logTexts(w).filter("is larger than the screen").size());
    window->close();
    closeWindow(w);
    QVERIFY(exposed);
    QVERIFY2(available.contains(frame), qPrintable(QString("%1,%2 %3x%4")
                                                       .arg(frame.x())
                                                       .arg(frame.y())
                                                       .arg(frame.width())
                                                       .arg(frame.height())));
    QCOMPARE(size == stored, !larger);
    QCOMPARE(frame.topLeft() == place, !larger);
    QCOMPARE(told, larger ? 1 : 0);
  }

  // Each entry of the instrument list shows in a pane's source box as its
  // instrument and its link, which for a LAN resource is its protocol:
  // two entries of one instrument read apart there by their links, else by
  // their comments, else by their resources.
  void sourceBoxTellsEntriesApart_data()
  {
    QTest::addColumn<QStringList>("resources");
    QTest::addColumn<QStringList>("comments");
    QTest::addColumn<QStringList>("serials");
    QTest::addColumn<QStringList>("texts");
    const QString port = QString::number(SimInstrumentProcess::closedPort());
    const QString socket = "TCPIP::127.0.0.1::" + port + "::SOCKET";
    const QString hislip = "TCPIP0::127.0.0.1::hislip0," + port + "::INSTR";
    const QString vxi11 = "TCPIP::127.0.0.1::INSTR";
    const QString named = "TCPIP::localhost::inst0::INSTR";
    const QString usb = "USB0::0x1D5A::0x0001::100123::INSTR";
    const QString alias = "GPIB0::28::INSTR";
    const QString kvr = "KVR9, 100123 (";
    QTest::newRow("socket and HiSLIP")
        << QStringList{socket, hislip} << QStringList{"Manually Added", "Manually Added"}
        << QStringList{"100123", "100123"} << QStringList{kvr + "socket)", kvr + "HiSLIP)"};
    QTest::newRow("VXI-11 and HiSLIP")
        << QStringList{vxi11, hislip} << QStringList{"", ""} << QStringList{"100123", "100123"}
        << QStringList{kvr + "VXI-11)", kvr + "HiSLIP)"};
    QTest::newRow("two VXI-11 names, comments apart")
        << QStringList{vxi11, named} << QStringList{"bench 3", "rack"}
        << QStringList{"100123", "100123"}
        << QStringList{kvr + "VXI-11, bench 3)", kvr + "VXI-11, rack)"};
    QTest::newRow("two VXI-11 names, one comment")
        << QStringList{vxi11, named} << QStringList{"Manually Added", "Manually Added"}
        << QStringList{"100123", "100123"}
        << QStringList{kvr + "VXI-11, " + vxi11 + ")", kvr + "VXI-11, " + named + ")"};
    QTest::newRow("USB and an alias")
        << QStringList{usb, alias} << QStringList{"USB Scan", "GPIB Scan"}
        << QStringList{"100123", "100123"} << QStringList{kvr + "USB0)", kvr + "GPIB0)"};
    QTest::newRow("two instruments over VXI-11")
        << QStringList{vxi11, named} << QStringList{"Manually Added", "Manually Added"}
        << QStringList{"100123", "200456"} << QStringList{kvr + "VXI-11)", "KVR9, 200456 (VXI-11)"};
  }

  void sourceBoxTellsEntriesApart()
  {
    QFETCH(QStringList, resources);
    QFETCH(QStringList, comments);
    QFETCH(QStringList, serials);
    QFETCH(QStringList, texts);
    {
      const auto settings = SettingsStore::program();
      settings->beginGroup("InstrConfig");
      for (int k = 0; k < resources.size(); ++k) {
        const QString n = QString::number(k);
        settings->setValue("en" + n, 1);
        settings->setValue("instr" + n, resources[k]);
        settings->setValue("model" + n, "KVR9");
        settings->setValue("serial" + n, serials[k]);
        settings->setValue("intf" + n, resources[k].section("::", 0, 0));
        settings->setValue("comment" + n, comments[k]);
      }
      settings->setValue("instr" + QString::number(resources.size()), QString());
      settings->endGroup();
      QVERIFY(SettingsStore::commit(*settings));
    }
    MainWindow* w = start();
    for (QComboBox* box : {w->cb_dev_1, w->cb_dev_2}) {
      QCOMPARE(box->count(), texts.size() + 1);
      for (int k = 0; k < texts.size(); ++k) {
        QCOMPARE(box->itemText(k + 1), texts[k]);
        QCOMPARE(box->itemData(k + 1).toString(), resources[k]);
      }
    }
    closeWindow(w);
  }

  // A comment edited in the instrument dialog reaches the source boxes.
  void editedCommentTellsEntriesApart()
  {
    const QString vxi11 = "TCPIP::127.0.0.1::INSTR";
    const QString named = "TCPIP::localhost::inst0::INSTR";
    {
      const auto settings = SettingsStore::program();
      for (int k = 0; k < 2; ++k) {
        const QString n = QString::number(k);
        settings->setValue("InstrConfig/en" + n, 1);
        settings->setValue("InstrConfig/instr" + n, k == 0 ? vxi11 : named);
        settings->setValue("InstrConfig/model" + n, "KVR9");
        settings->setValue("InstrConfig/serial" + n, "100123");
        settings->setValue("InstrConfig/intf" + n, "TCPIP");
      }
      QVERIFY(SettingsStore::commit(*settings));
    }
    MainWindow* w = start();
    QCOMPARE(w->cb_dev_1->itemText(1), "KVR9, 100123 (VXI-11, " + vxi11 + ")");
    auto* list = child<QTreeWidget>(w->instrumentConfig(), "tw_instruments");
    ScriptedPrompts::current()->answer(QString("bench 3"));
    emit list->itemDoubleClicked(list->topLevelItem(0), 2);
    QCOMPARE(w->cb_dev_1->itemText(1), QString("KVR9, 100123 (VXI-11, bench 3)"));
    QCOMPARE(w->cb_dev_2->itemText(2), "KVR9, 100123 (VXI-11, " + named + ")");
    closeWindow(w);
  }

  // The buttons beside a pane's source box say what they do, in words or
  // with an icon.
  void paneButtonsSayWhatTheyDo_data()
  {
    QTest::addColumn<QString>("button");
    for (const char* button :
         {"tb_instruments_1", "tb_instruments_2", "tb_refresh_1", "tb_refresh_2"})
      QTest::newRow(button) << button;
  }

  void paneButtonsSayWhatTheyDo()
  {
    QFETCH(QString, button);
    MainWindow* w = start();
    const QAbstractButton* b = child<QAbstractButton>(w, button.toLatin1().constData());
    QVERIFY2(!b->icon().isNull() || b->text().contains(QRegularExpression("[A-Za-z]{3}")),
             qPrintable(b->text()));
    QTRY_VERIFY(b->width() >= b->sizeHint().width());
    closeWindow(w);
  }

  // Two entries name one instrument by their resource, or by one model
  // with one whole serial number: two of one model whose numbers are alike
  // are two instruments, and go one into each pane.
  void sameDeviceInBothPanes_data()
  {
    QTest::addColumn<QStringList>("first"); // model, serial, resource
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<bool>("same");
    const QStringList smw{"SMW200A", "102030", "TCPIP::127.0.0.1::INSTR"};
    QTest::newRow("one instrument over two links")
        << smw << QStringList{"SMW200A", "102030", "USB0::0x1D5A::0x0001::102030::INSTR"} << true;
    QTest::newRow("one resource listed twice")
        << smw << QStringList{"SMW200A", "", "tcpip::127.0.0.1::instr"} << true;
    QTest::newRow("other serial") << smw
                                  << QStringList{"SMW200A", "102031", "TCPIP::127.0.0.2::INSTR"}
                                  << false;
    QTest::newRow("other model") << smw
                                 << QStringList{"SMBV100B", "102030", "TCPIP::127.0.0.2::INSTR"}
                                 << false;
    QTest::newRow("one model, serial numbers alike in their first six")
        << QStringList{"KVR9", "SN-2024-000123", "TCPIP::127.0.0.1::INSTR"}
        << QStringList{"KVR9", "SN-2024-000124", "TCPIP::127.0.0.2::INSTR"} << false;
    QTest::newRow("serials unknown, other resources")
        << QStringList{"KVR9", "", "TCPIP::127.0.0.1::INSTR"}
        << QStringList{"KVR9", "", "TCPIP::127.0.0.2::INSTR"} << false;
  }

  void sameDeviceInBothPanes()
  {
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(bool, same);
    {
      const auto s = SettingsStore::program();
      s->beginGroup("InstrConfig");
      for (int k = 0; k < 2; ++k) {
        const QStringList& r = k == 0 ? first : second;
        const QString n = QString::number(k);
        s->setValue("en" + n, 1);
        s->setValue("model" + n, r[0]);
        s->setValue("serial" + n, r[1]);
        s->setValue("instr" + n, r[2]);
        s->setValue("intf" + n, r[2].section("::", 0, 0));
      }
      s->setValue("instr2", "");
      s->endGroup();
    }
    MainWindow* w = start();
    QCOMPARE(w->cb_dev_1->count(), 3);
    w->cb_dev_1->setCurrentIndex(1);
    ScriptedPrompts::current()->clear();
    w->cb_dev_2->setCurrentIndex(2);
    QCOMPARE(ScriptedPrompts::current()->titles(),
             same ? QStringList{"Varnholt Zintara"} : QStringList());
    QCOMPARE(w->cb_dev_2->currentIndex(), same ? 0 : 2);
    QCOMPARE(w->tv_dev_2->model() == w->remoteModel(2), !same);
    closeWindow(w);
  }

  // A window closed maximised comes back maximised, without a word about
  // its size, and goes back to its own place and size when it leaves that.
  void maximisedWindowComesBackMaximised_data()
  {
    QTest::addColumn<QString>("group");
    for (const char* group : {"", "Composer/", "View/"})
      QTest::addRow("%s", *group ? group : "main window") << QString(group);
  }

  void maximisedWindowComesBackMaximised()
  {
    QFETCH(QString, group);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    SettingsStore::program()->setValue(group + "size", available.size() - QSize(200, 150));
    SettingsStore::program()->setValue(group + "pos", available.topLeft() + QPoint(120, 80));
    const auto window = [&group](MainWindow* w) -> QWidget* {
      if (group.isEmpty())
        return w;
      return group.startsWith("Composer") ? static_cast<QWidget*>(tool<DlgComposer>(w))
                                          : tool<DlgView>(w);
    };
    MainWindow* w = start();
    const QSize own = window(w)->size();
    window(w)->showMaximized();
    QTRY_VERIFY(window(w)->isMaximized());
    closeWindow(w);
    QCOMPARE(SettingsStore::program()->value(group + "size").toSize(), own);
    w = start();
    const bool maximised = window(w)->isMaximized();
    const QStringList log = logTexts(w);
    window(w)->showNormal();
    QTRY_VERIFY(!window(w)->isMaximized());
    const QSize normal = window(w)->size();
    window(w)->close();
    closeWindow(w);
    QVERIFY(maximised);
    QCOMPARE(log.filter("larger than the screen"), QStringList());
    QCOMPARE(normal, own);
  }

  // Choosing in one pane the instrument the other shows is refused with
  // the reason; the pane stays where it was: on the local disk at its
  // folder (also when it stood on that instrument at the last run, which did
  // not answer at this start), or on its own instrument.
  void sameInstrumentInBothPanesIsRefused_data()
  {
    QTest::addColumn<int>("before");
    QTest::addColumn<bool>("storedOnIt");
    QTest::newRow("local pane") << 0 << false;
    QTest::newRow("local pane, on it at the last run") << 0 << true;
    QTest::newRow("other instrument") << 2 << false;
  }

  void sameInstrumentInBothPanesIsRefused()
  {
    QFETCH(int, before);
    QFETCH(bool, storedOnIt);
    storeInstruments(*SettingsStore::program(), true);
    if (storedOnIt)
      SettingsStore::program()->setValue("pane2.source", "TCPIP::127.0.0.1::INSTR");
    MainWindow* w = start();
    w->cb_dev_1->setCurrentIndex(1);
    QVERIFY(qobject_cast<RemoteDirModel*>(w->tv_dev_1->model()));
    w->cb_dev_2->setCurrentIndex(before);
    if (before == 0)
      w->tv_dev_2->updateAndExpandTree(m_dir.path());
    QAbstractItemModel* const shown = w->tv_dev_2->model();
    const QString entry = w->cb_entry2->currentText();
    ScriptedPrompts::current()->clear();
    w->cb_dev_2->setCurrentIndex(1);
    QCOMPARE(ScriptedPrompts::current()->titles(), QStringList{"Varnholt Zintara"});
    QCOMPARE(ScriptedPrompts::current()->asked[0].text,
             QString("The same device cannot be selected twice."));
    QVERIFY(logTexts(w).last().endsWith("The same device cannot be selected twice."));
    QCOMPARE(w->cb_dev_2->currentIndex(), before);
    QCOMPARE(w->tv_dev_2->model(), shown);
    QCOMPARE(w->cb_entry2->currentText(), entry);
    if (before == 0)
      QCOMPARE(w->localModel(2)->filePath(w->tv_dev_2->currentIndex()), m_dir.path());
    QCOMPARE(w->cb_dev_1->currentIndex(), 1);
    QCOMPARE(w->tv_dev_1->model(), w->remoteModel(1));
    closeWindow(w);
  }

  void disabledInstrumentFallsBackToLocal()
  {
    storeInstruments(*SettingsStore::program(), true);
    MainWindow* w = start();
    w->cb_dev_1->setCurrentIndex(1);
    QVERIFY(qobject_cast<RemoteDirModel*>(w->tv_dev_1->model()));
    QSettings changed(m_dir.path() + "/changed.ini", QSettings::IniFormat);
    storeInstruments(changed, false);
    w->instrumentConfig()->loadSettings(changed);
    QCOMPARE(w->cb_dev_1->currentIndex(), 0);
    QCOMPARE(w->cb_dev_1->count(), 2);
    QVERIFY(qobject_cast<QFileSystemModel*>(w->tv_dev_1->model()));
    QCOMPARE(
        logTexts(w).filter("The previously selected instrument is not available anymore.").size(),
        1);
    closeWindow(w);
  }

  void colourChangesRestyleTheApplication()
  {
    MainWindow* w = start();
    qApp->setStyleSheet(QString());
    emit w->colorsDialog()->colorsChanged();
    QVERIFY(!qApp->styleSheet().isEmpty());
    QCOMPARE(qApp->styleSheet(), ColorSet::styleSheet());
    closeWindow(w);
    qApp->setStyleSheet(QString());
  }

  void unwritableSettingsAreReported()
  {
    const QString file = SettingsStore::fileName(*SettingsStore::program());
    QFile::remove(file);
    // Not even root can write a file where a folder stands.
    QVERIFY(QDir().mkpath(file));
    MainWindow* w = start();
    ScriptedPrompts::current()->clear();
    closeWindow(w);
    QVERIFY(QDir(file).removeRecursively());
    const QList<ScriptedPrompts::Asked> asked = ScriptedPrompts::current()->asked;
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QString("Varnholt Zintara"));
    QCOMPARE(asked[0].text, "The settings file cannot be written.\nCannot write " +
                                QDir::toNativeSeparators(file) + ": Is a directory.");
  }

  // Without its instrument devices the program says so and ends with exit
  // code 1: no window is shown, no setting is written.
  void missingDevicesEndTheProgram()
  {
    static int made;
    made = 0;
    MainWindow::setDeviceMaker(
        [](bool noVisa) -> VisaDevice* { return ++made == 2 ? nullptr : new VisaDevice(noVisa); });
    SettingsStore::program()->setValue("size", QSize(640, 480));
    ScriptedPrompts::current()->clear();
    const int code = runProgram();
    MainWindow::setDeviceMaker(nullptr);
    qApp->setStyleSheet(QString());
    QCOMPARE(code, 1);
    QCOMPARE(made, 2);
    const QList<ScriptedPrompts::Asked> asked = ScriptedPrompts::current()->asked;
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QString("Varnholt Zintara"));
    QCOMPARE(asked[0].text, QString("The VISA device classes failed to initialize.\n"));
    for (QWidget* top : QApplication::topLevelWidgets())
      QVERIFY(!qobject_cast<MainWindow*>(top));
    const auto settings = SettingsStore::program();
    QCOMPARE(settings->allKeys(), QStringList{"size"});
    QCOMPARE(settings->value("size").toSize(), QSize(640, 480));
  }

  // The colours the program writes when it ends are those changed in it
  // since its window last wrote them: a colour that another program window
  // changed after that stays.
  void endWritesOnlyTheColoursChangedSince()
  {
    const int brightness = ColorSet::brightness();
    {
      const auto colors = SettingsStore::colors();
      colors->setValue("_brightness_", 5);
      QVERIFY(SettingsStore::commit(*colors));
    }
    QTimer::singleShot(0, [] {
      MainWindow* w = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<MainWindow*>(top); window && window->isVisible())
          w = window;
      QVERIFY(w);
      ColorSet::setBrightness(7);
      emit w->colorsDialog()->colorsChanged();
      rest(w);
      QCOMPARE(SettingsStore::colors()->value("_brightness_").toInt(), 7);
      const auto other = SettingsStore::colors();
      other->setValue("_brightness_", 9);
      QVERIFY(SettingsStore::commit(*other));
      w->close();
      QCoreApplication::quit();
    });
    QCOMPARE(runProgram(), 0);
    qApp->setStyleSheet(QString());
    QCOMPARE(SettingsStore::colors()->value("_brightness_").toInt(), 9);
    ColorSet::setBrightness(brightness);
  }

  // A run killed while a temporary store of its had a name left that name
  // in the temporary folder: the next start removes it, says so, and
  // removes nothing else.
  void startRemovesWhatKilledRunsLeft()
  {
    struct Lines : TraceObserver
    {
      void observe(unsigned, const QString& text) override { texts << text; }
      QStringList texts;
    } log;
    QTemporaryDir temps;
    const TempFolder folder(temps.path());
    const pid_t ended = LeftoverFiles::endedProcess();
    const QString leftover = LeftoverFiles::name("", ended);
    const QStringList kept = {LeftoverFiles::name("", getpid()), "zintara-notes.txt",
                              LeftoverFiles::name("other-", ended).replace("zintara-", ""),
                              "zintara-" + QString::number(ended) + "-Ab12Cd",
                              "zintara-2024-backup"};
    for (const QString& name : kept + QStringList{leftover})
      QVERIFY(writeFile(temps.filePath(name), "bytes"));
    MainWindow::setDeviceMaker([](bool) -> VisaDevice* { return nullptr; });
    const int code = runProgram();
    MainWindow::setDeviceMaker(nullptr);
    qApp->setStyleSheet(QString());
    QCOMPARE(code, 1);
    QVERIFY(!QFileInfo::exists(temps.filePath(leftover)));
    QCOMPARE(log.texts.filter("Removed "),
             QStringList{"Removed " + QDir::toNativeSeparators(temps.filePath(leftover)) +
                         ", left behind by a run of this program that has ended."});
    for (const QString& name : kept)
      QVERIFY2(readFile(temps.filePath(name)) == "bytes", qPrintable(name));
  }

  // Another user's leftover in a shared temporary folder is passed by in
  // silence at every start: it is not this user's to remove.
  void startPassesOtherUsersLeftoversBy()
  {
    struct Lines : TraceObserver
    {
      void observe(unsigned, const QString& text) override { texts << text; }
      QStringList texts;
    } log;
    QTemporaryDir temps;
    const TempFolder folder(temps.path());
    const QString name = LeftoverFiles::name("", LeftoverFiles::endedProcess());
    QVERIFY(writeFile(temps.filePath(name), "bytes"));
    if (!LeftoverFiles::giveToAnotherUser(temps.filePath(name)))
      QSKIP("Only the superuser can give a file to another user.");
    MainWindow::setDeviceMaker([](bool) -> VisaDevice* { return nullptr; });
    const int code = runProgram();
    MainWindow::setDeviceMaker(nullptr);
    qApp->setStyleSheet(QString());
    QCOMPARE(code, 1);
    QCOMPARE(readFile(temps.filePath(name)), QByteArray("bytes"));
    QCOMPARE(log.texts.filter(name), QStringList());
  }

  // A tool that keeps its window keeps the program: the composer refuses to
  // close while it runs (nothing may be deleted under its run), and with an
  // unsaved composition when the user answers Cancel.
  void toolThatStaysOpenKeepsTheProgram_data()
  {
    QTest::addColumn<bool>("running");
    QTest::newRow("run in progress") << true;
    QTest::newRow("unsaved, answered Cancel") << false;
  }

  void toolThatStaysOpenKeepsTheProgram()
  {
    QFETCH(bool, running);
    MainWindow* w = start();
    QPointer<MainWindow> guard(w);
    DlgComposer* composer = tool<DlgComposer>(w);
    QVERIFY(composer->init(m_dir.path() + "/"));
    composer->trackEdit()->insertSegment(writeSource("mix.wv"));
    composer->show();
    ScriptedPrompts::current()->clear();
    bool closed = true;
    if (running) {
      duringRun(composer, [&] {
        closed = w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      });
      QVERIFY(QFile::exists(m_dir.filePath("composer.wv")));
    } else {
      ScriptedPrompts::current()->answer(int(QMessageBox::Cancel));
      closed = w->close();
      QCOMPARE(ScriptedPrompts::current()->titles(), QStringList{"Composer"});
    }
    QVERIFY(!closed);
    QVERIFY(!guard.isNull());
    QVERIFY(w->isVisible());
    QVERIFY(composer->isVisible());
    QCOMPARE(composer->trackEdit()->composition().segmentCount(0), 1);
    QVERIFY(composer->isWindowModified());

    ScriptedPrompts::current()->answer(int(QMessageBox::Discard));
    closeWindow(w);
    QFile::remove(m_dir.filePath("composer.wv"));
  }

  // A tool at work keeps the program open: the close is refused, the run
  // goes on and nothing is deleted under it.
  void closingDuringAToolsRunDeletesNothingUnderIt()
  {
    MainWindow* w = start();
    QPointer<MainWindow> guard(w);
    DlgResample* resample = tool<DlgResample>(w);
    const QString source = writeSource("tone.wv");
    QVERIFY(resample->init(source));
    resample->show();
    bool closed = false;
    const OnceShown resampling(child<QTextEdit>(resample, "te_result"), "OUT-samples", [&] {
      closed = w->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    click(resample, "pb_create");
    QVERIFY(resampling.happened());
    QVERIFY(!closed);
    QVERIFY(!guard.isNull());
    QVERIFY(statusText(resample).endsWith("Resampling completed"));
    QVERIFY(QFile::exists(m_dir.filePath("tone_resample.wv")));
    closeWindow(w);
  }

  // The VISA library that cannot be loaded is reported once, with what
  // each of the two sessions has to say.
  void startupReportNamesEachDevice()
  {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* old = qobject_cast<MainWindow*>(top))
        closeWindow(old);
    const QByteArray library = qgetenv("ZINTARA_VISA_LIBRARY");
    qputenv("ZINTARA_VISA_LIBRARY", "/no/such/libvisa.so");
    ScriptedPrompts::current()->clear();
    MainWindow* w = start();
    qputenv("ZINTARA_VISA_LIBRARY", library);
    const QList<ScriptedPrompts::Asked> asked = ScriptedPrompts::current()->asked;
    closeWindow(w);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QString("Varnholt Zintara"));
    QCOMPARE(asked[0].text, QString("The VISA interfaces failed to initialize:\n"
                                    "  Device 1 : The VISA library cannot be loaded.\n"
                                    "  Device 2 : \n"));
  }

  // The tools stay above the program's window, and what they show stays
  // above them: each tool is a window of its own whose parent is the main
  // window, so the window manager keeps it over that window; a tool's
  // progress window and the composer's status window are the tool's.
  void toolsStayAboveTheWindow()
  {
    MainWindow* w = start();
    for (DlgBase* module : w->modules().modules()) {
      QCOMPARE(module->parentWidget(), w);
      QVERIFY(module->isWindow());
      module->show();
      QVERIFY(module->windowHandle());
      QCOMPARE(module->windowHandle()->transientParent(), w->windowHandle());
      module->hide();
    }

    DlgComposer* composer = tool<DlgComposer>(w);
    DlgProgress* status = composer->engine().progressDialog();
    QCOMPARE(status->parentWidget(), composer);
    composer->show();
    status->show();
    QCOMPARE(status->windowHandle()->transientParent(), composer->windowHandle());
    status->hide();
    composer->hide();

    DlgResample* resample = tool<DlgResample>(w);
    QVERIFY(resample->invoke(writeSource("above.wv")));
    QWindow* progressOver = nullptr;
    ProgressLoop::setEventHook([&] {
      for (QtProgressDialog* progress : resample->findChildren<QtProgressDialog*>()) {
        progress->show();
        progressOver = progress->windowHandle()->transientParent();
      }
    });
    click(resample, "pb_next_1");
    click(resample, "pb_create");
    ProgressLoop::setEventHook(nullptr);
    QCOMPARE(progressOver, resample->windowHandle());
    closeWindow(w);
  }

  // Minimising the window hides the dialogs and their own windows (the
  // composer's status) without their close steps; restoring shows again
  // what it hid, on the pages they were on, and no other. A viewer stops
  // playing while hidden.
  void minimisingHidesDialogsUntilRestored()
  {
    MainWindow* w = start();
    DlgView* view = tool<DlgView>(w);
    QVERIFY(view->invoke(writeSource("minimised.wv")));
    auto* pager = view->findChild<WaveformPager*>();
    click(view, "pb_play");
    QVERIFY(pager->isPlaying());
    DlgResample* resample = tool<DlgResample>(w);
    QVERIFY(resample->invoke(m_dir.filePath("minimised.wv")));
    click(resample, "pb_next_1");
    const int page = child<QStackedWidget>(resample, "sw_assist")->currentIndex();
    QVERIFY(page > 0);
    DlgComposer* composer = tool<DlgComposer>(w);
    DlgProgress* status = composer->engine().progressDialog();
    composer->show();
    status->show();
    w->instrumentConfig()->show();
    // A tool that waits for the answer to a question keeps both: hiding the
    // question would answer it.
    DlgBase* asking = w->modules().modules().first();
    asking->show();
    auto* question = new QDialog(asking);
    question->setModal(true);
    question->show();
    QList<QWidget*> idle;
    for (DlgBase* module : w->modules().modules())
      if (!module->isVisible())
        idle << module;

    // As the window system minimises: a hide of its own, then the state.
    w->setWindowState(Qt::WindowMinimized);
    const QList<QWidget*> shown = {view, resample, composer, status, w->instrumentConfig()};
    for (QWidget* dialog : shown)
      QVERIFY(!dialog->isVisible());
    QVERIFY(asking->isVisible());
    QVERIFY(question->isVisible());
    QVERIFY(!pager->isPlaying());
    QVERIFY(pager->isLoaded());
    // A window manager that minimises a window's dialogs with it: shown so
    // again, a dialog would minimise the window once more.
    view->setWindowState(Qt::WindowMinimized);

    w->setWindowState(Qt::WindowNoState);
    for (QWidget* dialog : shown)
      QVERIFY(dialog->isVisible());
    QVERIFY(asking->isVisible());
    QVERIFY(question->isVisible());
    delete question;
    QVERIFY(!view->isMinimized());
    QCOMPARE(child<QStackedWidget>(resample, "sw_assist")->currentIndex(), page);
    QVERIFY(pager->isLoaded());
    QVERIFY(!pager->isPlaying());
    for (QWidget* module : idle)
      QVERIFY(!module->isVisible());
    closeWindow(w);
  }

  // The program's exit while a tool's close step saves: refused, as the
  // tool is at work; nothing is asked twice, the save writes its file and
  // the tool closes, and the program stays open.
  void exitDuringACloseStepSaveIsRefused()
  {
    MainWindow* w = start();
    QPointer<MainWindow> guard(w);
    DlgComposer* composer = tool<DlgComposer>(w);
    QVERIFY(composer->invoke(m_dir.path() + "/"));
    composer->trackEdit()->insertSegment(writeSource("exit.wv"));
    ScriptedPrompts& prompts = *ScriptedPrompts::current();
    prompts.clear();
    prompts.answer(int(QMessageBox::Save));
    prompts.answer(m_dir.filePath("exit.cms"));
    bool exited = true;
    prompts.onAsk([&](const ScriptedPrompts::Asked& asked) {
      if (asked.kind != "save")
        return;
      prompts.onAsk(nullptr);
      exited = w->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    QVERIFY(composer->close());
    prompts.onAsk(nullptr);
    QVERIFY(!exited);
    QVERIFY(!guard.isNull());
    QVERIFY(w->isVisible());
    QVERIFY(!composer->isVisible());
    QCOMPARE(prompts.asked.size(), 2);
    QVERIFY(QFile::exists(m_dir.filePath("exit.cms")));
    closeWindow(w);
  }

  void closingHidesAndReleasesTools()
  {
    MainWindow* w = start();
    QPointer<DlgBase> tool = w->modules().modules().first();
    tool->show();
    QSignalSpy hidden(w->instrumentConfig(), &QObject::destroyed);
    w->hide();
    QVERIFY(!tool->isVisible());
    w->show();
    closeWindow(w);
    QVERIFY(tool.isNull());
    QCOMPARE(hidden.count(), 1);
  }

  // While a pane deletes a local folder, the window's close, the menus'
  // tools and the pane's source box are refused with the line that says so,
  // and the delete ends whole.
  void closeAndToolsDuringLocalDeleteRefused()
  {
    ScriptedPrompts::current()->clear();
    QTemporaryDir disk;
    for (int i = 0; i < 10; ++i)
      QVERIFY(writeFile(disk.filePath(QString("big/f%1.wv").arg(i)), "x"));
    storeInstruments(*SettingsStore::program(), true);
    MainWindow* w = start();
    auto* model = qobject_cast<QFileSystemModel*>(w->tv_dev_1->model());
    QVERIFY(model);
    const QModelIndex row = model->index(disk.filePath("big"));
    QVERIFY(row.isValid());
    bool acted = false;
    bool closed = true;
    ProgressLoop::setEventHook([&] {
      const QList<ScriptedPrompts::Asked>& asked = ScriptedPrompts::current()->asked;
      if (acted || std::none_of(asked.begin(), asked.end(), [](const ScriptedPrompts::Asked& a) {
            return a.kind == "message";
          }))
        return;
      acted = true;
      closed = w->close();
      w->tv_dev_1->setCurrentIndex(model->index(disk.filePath("big/f1.wv")));
      for (QAction* action : w->menuBar()->findChildren<QAction*>())
        if (action->text() == "File Info")
          action->trigger();
      w->cb_dev_1->setCurrentIndex(1);
    });
    auto unhook = qScopeGuard([] { ProgressLoop::setEventHook(nullptr); });
    ScriptedPrompts::current()->answer("Delete");
    ScriptedPrompts::current()->answer(int(QMessageBox::Yes));
    w->tv_dev_1->openContextMenu(row, QPoint());
    QVERIFY(acted);
    QVERIFY(!closed);
    QVERIFY(w->isVisible());
    QVERIFY(!QFileInfo::exists(disk.filePath("big")));
    const QString busy =
        "A file operation of a pane is under way: wait until it ends, or cancel it.";
    QCOMPARE(logTexts(w).filter(busy).size(), 3);
    QCOMPARE(logTexts(w).filter("Reading waveform file"), QStringList());
    QCOMPARE(w->cb_dev_1->currentIndex(), 0);
    QCOMPARE(w->tv_dev_1->model(), w->localModel(1));
    closeWindow(w);
  }
};

ZINTARA_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
