#include "app/modulesdb.h"
#include "base/progressloop.h"
#include "frame/dlgbase.h"
#include "frame/qtnumericedit.h"
#include "import/dlgspaimport.h"
#include "instrument/instrrecord.h"
#include "tests/core/wvfixtures.h"
#include "tests/import/filebytes.h"
#include "tests/support/filefixture.h"
#include "tests/support/formlookup.h"
#include "tests/support/siminstrumentprocess.h"
#include "tests/support/testmain.h"
#include "tests/viewers/rampwaveform.h"
#include "viewers/waveformpager.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

const int SourceSamples = 20000;
const double SourceClock = 1e6;

// What a user does from inside a tool's job, wherever it lets events run:
// presses every enabled button of the window, sends Escape and opens the
// tool again from the menu. A job that starts inside those presses reaches
// a loop of its own, and so this hook again: a second run.
class Meddler
{
public:
  Meddler(DlgBase* tool, QString path)
      : m_tool(tool)
      , m_path(std::move(path))
  {
    ProgressLoop::setEventHook([this] { meddle(); });
  }
  ~Meddler() { ProgressLoop::setEventHook(nullptr); }

  int visits = 0;
  bool secondRun = false;
  bool reopened = false;

private:
  void meddle()
  {
    if (m_inside) {
      secondRun = true;
      return;
    }
    m_inside = true;
    ++visits;
    for (QAbstractButton* button : m_tool->findChildren<QAbstractButton*>())
      if (button->window() == m_tool && button->isEnabled())
        button->click();
    QTest::keyClick(m_tool, Qt::Key_Escape);
    if (m_tool->invoke(m_path))
      reopened = true;
    m_inside = false;
  }

  DlgBase* m_tool;
  QString m_path;
  bool m_inside = false;
};

// One tool of the table: how it is brought to the brink of its longest job,
// how that job starts, and what it yields.
struct Row
{
  const char* title;
  // Prepares the tool; returns the path the menu would hand it.
  std::function<QString(DlgBase*, const QTemporaryDir&)> prepare;
  std::function<void(DlgBase*, const QString& path)> start;
  // The files the job writes, in the folder; none: the tool's display.
  QStringList outputs;
};

QString source(const QTemporaryDir& dir)
{
  return dir.filePath("source.wv");
}

void clickIn(DlgBase* tool, const char* name)
{
  click(tool, name);
}

QString invoked(DlgBase* tool, const QString& path)
{
  if (!tool->invoke(path))
    return QString();
  return path;
}

// 16-bit I/Q pairs, little-endian, as Import Data reads them by default.
QByteArray rawPairs(int count)
{
  QByteArray bytes;
  for (int k = 0; k < count; ++k) {
    bytes += WvFixtures::word(qint16((k * 37) % 20000 - 10000));
    bytes += WvFixtures::word(qint16((k * 11) % 16000 - 8000));
  }
  return bytes;
}

// The same pairs as a 16-bit stereo WAV file, as audio programs write it.
QByteArray wavPairs(int count)
{
  const quint16 align = 4;
  const quint32 rate = quint32(SourceClock);
  const QByteArray fmt =
      le16(1) + le16(2) + le32(rate) + le32(rate * align) + le16(align) + le16(16);
  return riff(chunk("fmt ", fmt) + chunk("data", rawPairs(count)));
}

// Tools brought to work of their own, each returning the path the menu
// would hand it.
QString markersApplied(DlgBase* tool, const QTemporaryDir& dir)
{
  const QString path = invoked(tool, source(dir));
  field(tool, "le_mkrpos_1")->setVal(100);
  field(tool, "le_mkrpos_2")->setVal(5000);
  clickIn(tool, "pb_mapply");
  return path;
}

QString levelTargetSet(DlgBase* tool, const QTemporaryDir& dir)
{
  const QString path = invoked(tool, source(dir));
  field(tool, "le_peak")->setVal(-3.0);
  return path;
}

// A file import of the input written with these bytes, on its output page.
QString importReady(DlgBase* tool, const QString& input, const QByteArray& bytes)
{
  if (!writeFile(input, bytes))
    return QString();
  const QString path = invoked(tool, input);
  clickIn(tool, "pb_next_1");
  clickIn(tool, "pb_next_2");
  clickIn(tool, "pb_next_3");
  return path;
}

QString segmentInserted(DlgBase* tool, const QTemporaryDir& dir)
{
  const QString path = invoked(tool, dir.path() + "/");
  child<QLineEdit>(tool, "le_waveform")->setText(source(dir));
  clickIn(tool, "pb_insert");
  return path;
}

const QList<Row>& rows()
{
  const auto pressCreate = [](DlgBase* tool, const QString&) { clickIn(tool, "pb_create"); };
  static const QList<Row> table = {
      {"Create Signal",
       [](DlgBase* tool, const QTemporaryDir& dir) {
         const QString path = invoked(tool, dir.path() + "/");
         child<QComboBox>(tool, "cb_waveform")->setCurrentIndex(7);
         clickIn(tool, "pb_next_1");
         field(tool, "le_noisebw")->setVal(1e6);
         field(tool, "le_noiseduration")->setVal(0.01);
         clickIn(tool, "pb_next_2_8");
         clickIn(tool, "pb_next_3");
         child<QLineEdit>(tool, "le_outfile")->setText(dir.filePath("noise.wv"));
         return path;
       },
       pressCreate,
       {"noise.wv"}},
      {"Resample",
       [](DlgBase* tool, const QTemporaryDir& dir) {
         const QString path = invoked(tool, source(dir));
         clickIn(tool, "pb_next_1");
         clickIn(tool, "rb_samples");
         field(tool, "le_target_samples")->setVal(SourceSamples * 3 / 2);
         return path;
       },
       pressCreate,
       {"source_resample.wv"}},
      {"To Polar",
       [](DlgBase* tool, const QTemporaryDir& dir) { return invoked(tool, source(dir)); },
       pressCreate,
       {"source_phase.wv", "source_amplitude.wv"}},
      {"Filter",
       [](DlgBase* tool, const QTemporaryDir& dir) {
         const QString path = invoked(tool, source(dir));
         clickIn(tool, "pb_next_1");
         clickIn(tool, "pb_next_2");
         return path;
       },
       pressCreate,
       {"source_filter.wv"}},
      {"Analyze Wraparound",
       [](DlgBase* tool, const QTemporaryDir& dir) {
         const QString path = invoked(tool, source(dir));
         clickIn(tool, "pb_next_1");
         clickIn(tool, "pb_next_2");
         return path;
       },
       pressCreate,
       {"source_wrap.wv"}},
      {"View",
       [](DlgBase*, const QTemporaryDir& dir) { return source(dir); },
       [](DlgBase* tool, const QString& path) { QVERIFY(tool->invoke(path)); },
       {}},
      {"Edit Markers",
       [](DlgBase* tool, const QTemporaryDir& dir) {
         const QString path = markersApplied(tool, dir);
         ScriptedPrompts::current()->answer(dir.filePath("source_mkr.wv"));
         return path;
       },
       pressCreate,
       {"source_mkr.wv"}},
      {"Level", levelTargetSet, pressCreate, {"source_rescale.wv"}},
      {"Composer", segmentInserted, pressCreate, {"composer.wv"}},
      {"Import Data",
       [](DlgBase* tool, const QTemporaryDir& dir) {
         return importReady(tool, dir.filePath("pairs.bin"), rawPairs(SourceSamples));
       },
       pressCreate,
       {"pairs.wv"}},
      {"Import WAV",
       [](DlgBase* tool, const QTemporaryDir& dir) {
         return importReady(tool, dir.filePath("pairs.wav"), wavPairs(SourceSamples));
       },
       pressCreate,
       {"pairs.wv"}},
  };
  return table;
}

// What a user does while the save that a close step started runs, wherever
// it lets events run or asks for a file name: Escape in the window, the tool
// from the menu, and from a pane (invoke). The tool is at work, so each is
// refused and the window stays on its save.
class SaveInterrupter
{
public:
  SaveInterrupter(DlgBase* tool, QAction* menuEntry, QString path)
      : m_tool(tool)
      , m_menuEntry(menuEntry)
      , m_path(std::move(path))
  {
    ProgressLoop::setEventHook([this] { interrupt(); });
    // The close question comes before the save; its file questions are in it.
    ScriptedPrompts::current()->onAsk([this](const ScriptedPrompts::Asked& asked) {
      if (asked.kind != "message")
        interrupt();
    });
  }
  ~SaveInterrupter()
  {
    ProgressLoop::setEventHook(nullptr);
    ScriptedPrompts::current()->onAsk(nullptr);
  }

  int visits = 0;
  bool refused = true;

private:
  void interrupt()
  {
    if (m_inside)
      return;
    m_inside = true;
    ++visits;
    refused = refused && m_tool->isBusy();
    QTest::keyClick(m_tool, Qt::Key_Escape);
    m_menuEntry->trigger();
    refused = refused && !m_tool->invoke(m_path) && m_tool->isVisible() && m_tool->isBusy();
    m_inside = false;
  }

  DlgBase* m_tool;
  QAction* m_menuEntry;
  QString m_path;
  bool m_inside = false;
};

// The simulated analyzer of the analyzer import's row.
InstrRecord g_analyzer;

// A tool with unsaved work, and the save its close steps start.
struct CloseSaveRow
{
  const char* title;
  // Brings the tool to unsaved work; returns the path the menu would hand it.
  std::function<QString(DlgBase*, const QTemporaryDir&)> modify;
  // The names the save asks for, as the user answers them.
  QStringList savedAs;
  // The file the save writes.
  QString output;
  // Invoked again with unsaved work, it asks to save too.
  bool asksOnInvoke;
};

const QList<CloseSaveRow>& closeSaveRows()
{
  static const QList<CloseSaveRow> table = {
      {"Edit Markers", markersApplied, {"source_mkr.wv"}, "source_mkr.wv", true},
      {"Level",
       [](DlgBase* tool, const QTemporaryDir& dir) {
         const QString path = levelTargetSet(tool, dir);
         // Nothing in the dialog marks its work unsaved yet; a later edit would.
         tool->setWindowModified(true);
         return path;
       },
       {},
       "source_rescale.wv",
       false},
      {"Composer", segmentInserted, {"mix.cms"}, "mix.cms", true},
      {"Import From Analyzer",
       [](DlgBase* tool, const QTemporaryDir& dir) {
         auto* analyzer = qobject_cast<DlgSpaImport*>(tool);
         analyzer->setInstrumentList({&g_analyzer});
         const QString path = invoked(tool, dir.path() + "/");
         field(tool, "le_samples")->setVal(SourceSamples);
         analyzer->captureData();
         return analyzer->hasCapture() ? path : QString();
       },
       {},
       "imported.wv",
       true},
  };
  return table;
}

QAction* menuEntry(QMenuBar& menus, const DlgBase* tool)
{
  const QString menu = tool->menuPath().section('/', 1, 1);
  const QString entry = tool->menuPath().section('/', 2, 2);
  for (QMenu* m : menus.findChildren<QMenu*>())
    for (QAction* action : m->actions())
      if (m->title() == menu && action->text() == entry)
        return action;
  return nullptr;
}

DlgBase* toolTitled(const ModulesDb& modules, const QString& title)
{
  for (DlgBase* module : modules.modules())
    if (module->title() == title)
      return module;
  return nullptr;
}

// What the job yielded: its files with their time stamps masked, or what
// the tool shows of the file it opened.
QByteArray yield(DlgBase* tool, const QTemporaryDir& dir, const QStringList& outputs)
{
  if (outputs.isEmpty())
    return (tool->windowTitle() + '|' + text(tool, "l_samples") + '|' + text(tool, "l_rate"))
        .toUtf8();
  QByteArray all;
  for (const QString& name : outputs)
    all += WvFixtures::dateMasked(WvFixtures::readAll(dir.filePath(name))) + '|';
  return all;
}

} // namespace

class TestToolWindows : public QObject
{
  Q_OBJECT

  SimInstrumentProcess m_analyzer;

private slots:
  void initTestCase()
  {
    qputenv("ZINTARA_VISA_LIBRARY", SimInstrumentProcess::visaLibrary().toLocal8Bit());
    QVERIFY(m_analyzer.start({"--idn", "Varnholt,OMZ7,101234/007,1.20"}));
    g_analyzer.en = true;
    g_analyzer.model = "OMZ7";
    g_analyzer.serial = "101234";
    g_analyzer.instr = m_analyzer.resource();
    g_analyzer.intf = "TCPIP";
  }

  // The save a close step starts, or the tool invoked again with unsaved
  // work, is the tool's job: while it runs, Escape, the menu and a pane's
  // invoke are refused (a question they asked would be answered Discard and
  // drop what the save is writing), and the save writes its file; a close
  // then closes the window.
  void closeStepSavesAreJobs_data()
  {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("reinvoked");
    for (int k = 0; k < closeSaveRows().size(); ++k) {
      const CloseSaveRow& r = closeSaveRows()[k];
      QTest::addRow("%s, closed", r.title) << k << false;
      if (r.asksOnInvoke)
        QTest::addRow("%s, invoked again", r.title) << k << true;
    }
  }

  void closeStepSavesAreJobs()
  {
    QFETCH(int, row);
    QFETCH(bool, reinvoked);
    const CloseSaveRow& r = closeSaveRows()[row];
    QTemporaryDir dir;
    QVERIFY(RampWaveform::write(source(dir), SourceSamples, SourceClock));
    ModulesDb modules;
    QMenuBar menus;
    modules.buildMenus(&menus);
    DlgBase* tool = toolTitled(modules, r.title);
    QVERIFY(tool);
    ScriptedPrompts& prompts = *ScriptedPrompts::current();
    prompts.clear();
    const QString path = r.modify(tool, dir);
    QVERIFY(!path.isEmpty());
    QVERIFY(tool->isWindowModified());

    prompts.clear();
    prompts.answer(int(QMessageBox::Save));
    for (const QString& name : r.savedAs)
      prompts.answer(dir.filePath(name));
    prompts.answer(int(QMessageBox::Discard));
    {
      SaveInterrupter user(tool, menuEntry(menus, tool), path);
      QVERIFY(reinvoked ? tool->invoke(path) : tool->close());
      QVERIFY2(user.visits > 0, "the save let no events run and asked no name");
      QVERIFY(user.refused);
    }
    QCOMPARE(tool->isVisible(), reinvoked);
    QVERIFY(!tool->isBusy());
    QVERIFY(!tool->isWindowModified());
    QVERIFY(QFileInfo(dir.filePath(r.output)).size() > 0);
    QCOMPARE(prompts.asked.size(), 1 + r.savedAs.size());
    QCOMPARE(prompts.asked.first().text.section('\n', 1),
             QString("Do you want to save your changes?"));
  }

  // From inside each tool's longest job the user presses every enabled
  // button of its window, sends Escape and opens the tool again: no second
  // run starts, the window stays on its work, and the job yields exactly
  // what it yields undisturbed.
  void nothingReachableStartsASecondRun_data()
  {
    QTest::addColumn<int>("row");
    for (int k = 0; k < rows().size(); ++k)
      QTest::newRow(rows()[k].title) << k;
  }

  void nothingReachableStartsASecondRun()
  {
    QFETCH(int, row);
    const Row& r = rows()[row];
    QTemporaryDir dir;
    QVERIFY(RampWaveform::write(source(dir), SourceSamples, SourceClock));
    ModulesDb modules;
    DlgBase* tool = toolTitled(modules, r.title);
    QVERIFY(tool);
    ScriptedPrompts::current()->clear();
    const QString path = r.prepare(tool, dir);
    QVERIFY(!path.isEmpty());

    r.start(tool, path);
    const QByteArray undisturbed = yield(tool, dir, r.outputs);
    QVERIFY(!undisturbed.isEmpty());
    for (const QString& name : r.outputs)
      QVERIFY(QFile::remove(dir.filePath(name)));

    Meddler user(tool, path);
    r.start(tool, path);
    QVERIFY2(user.visits > 0, "the job let no events run");
    QVERIFY(!user.secondRun);
    QVERIFY(!user.reopened);
    QVERIFY(tool->isVisible());
    QVERIFY(!tool->isBusy());
    QCOMPARE(yield(tool, dir, r.outputs), undisturbed);
    QVERIFY(ScriptedPrompts::current()->asked.size() <= 1);
  }

  // A tool with nothing unsaved and nothing running closes on Escape as on
  // its Close button, asking nothing.
  void escapeClosesEveryIdleTool()
  {
    ModulesDb modules;
    ScriptedPrompts::current()->clear();
    for (DlgBase* tool : modules.modules()) {
      tool->show();
      QTest::keyClick(tool, Qt::Key_Escape);
      QVERIFY2(!tool->isVisible(), qPrintable(tool->title()));
    }
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 0);
  }

  // Escape is a close: with unsaved work it asks first, through the seam,
  // titled as the window and over it (so it stays above the program's
  // window with it); Cancel keeps the window and the work, Discard lets
  // both go.
  void escapeAsksBeforeModifiedWorkGoes_data()
  {
    QTest::addColumn<QString>("title");
    QTest::newRow("Edit Markers") << "Edit Markers";
    QTest::newRow("Composer") << "Composer";
  }

  void escapeAsksBeforeModifiedWorkGoes()
  {
    QFETCH(QString, title);
    QTemporaryDir dir;
    QVERIFY(RampWaveform::write(source(dir), SourceSamples, SourceClock));
    ModulesDb modules;
    DlgBase* tool = toolTitled(modules, title);
    QVERIFY(tool);
    modify(tool, dir);
    QVERIFY(tool->isWindowModified());
    ScriptedPrompts& prompts = *ScriptedPrompts::current();

    prompts.clear();
    prompts.answer(int(QMessageBox::Cancel));
    QTest::keyClick(tool, Qt::Key_Escape);
    QCOMPARE(prompts.titles(), QStringList{title});
    QCOMPARE(prompts.asked.first().text,
             QString("The waveform has been modified.\nDo you want to save your changes?"));
    QCOMPARE(prompts.asked.first().parent, tool);
    QVERIFY(tool->isVisible());
    QVERIFY(tool->isWindowModified());

    prompts.clear();
    prompts.answer(int(QMessageBox::Discard));
    QTest::keyClick(tool, Qt::Key_Escape);
    QCOMPARE(prompts.titles(), QStringList{title});
    QVERIFY(!tool->isVisible());
    QVERIFY(!tool->isWindowModified());
  }

  // Escape while a viewer plays stops the play timer and lets the file go,
  // as the Close button does: no page is read for a hidden window.
  void escapeStopsPlaying_data()
  {
    QTest::addColumn<QString>("title");
    QTest::newRow("View") << "View";
    QTest::newRow("Edit Markers") << "Edit Markers";
    QTest::newRow("Level") << "Level";
  }

  void escapeStopsPlaying()
  {
    QFETCH(QString, title);
    QTemporaryDir dir;
    QVERIFY(RampWaveform::write(source(dir), SourceSamples, SourceClock));
    ModulesDb modules;
    DlgBase* tool = toolTitled(modules, title);
    QVERIFY(tool);
    QVERIFY(tool->invoke(source(dir)));
    auto* pager = tool->findChild<WaveformPager*>();
    QVERIFY(pager);
    click(tool, "pb_play");
    QVERIFY(pager->isPlaying());
    QTest::keyClick(tool, Qt::Key_Escape);
    QVERIFY(!tool->isVisible());
    QVERIFY(!pager->isPlaying());
    QVERIFY(!pager->isLoaded());
  }

private:
  static void modify(DlgBase* tool, const QTemporaryDir& dir)
  {
    const QString path =
        tool->title() == "Composer" ? segmentInserted(tool, dir) : markersApplied(tool, dir);
    QVERIFY(!path.isEmpty());
  }
};

ZINTARA_TEST_MAIN(TestToolWindows)
#include "tst_toolwindows.moc"
