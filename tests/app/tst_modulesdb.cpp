/*
 * Checks ModulesDb, the registry of fifteen tool dialogs. The checks cover the menus it builds
 * into a menu bar, each tool's descriptor, which entries and context offers a selected path
 * enables, the tips on greyed entries, the context actions, the trace lines from invoking a tool,
 * and the settings round trip. Each test builds its own ModulesDb. Tests that look at menu entries
 * call buildMenus first, because select and trigger act on the actions placed in the bar. The
 * helpers below read the bar back as plain text lists so whole menus can be compared at once.
 */
#include "app/modulesdb.h"
#include "base/tracer.h"
#include "frame/dlgbase.h"
#include "tests/support/testmain.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPoint>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Lists the bar's top-level entries in order, taking a submenu's title or, for a plain action, its
// text.
QStringList menuTitles(QMenuBar* bar)
{
  QStringList titles;
  for (QAction* a : bar->actions())
    titles << (a->menu() ? a->menu()->title() : a->text());
  return titles;
}

// Returns the first submenu with this exact title, or nullptr; callers here use the result
// directly.
QMenu* menuNamed(QMenuBar* bar, const QString& title)
{
  for (QAction* a : bar->actions())
    if (a->menu() && a->menu()->title() == title)
      return a->menu();
  return nullptr;
}

// Texts of a menu's actions in order, so a whole menu can be compared with one list.
QStringList entries(QMenu* menu)
{
  QStringList texts;
  for (QAction* a : menu->actions())
    texts << a->text();
  return texts;
}

// A DlgBase that overrides nothing, used to see what the base reports by default.
class PlainTool : public DlgBase
{
};

} // namespace

class TestModulesDb : public QObject
{
  Q_OBJECT
private slots:
  // An existing File menu is reused rather than duplicated, and gets Create. New menus follow it
  // in the order tools first name them. Analyze comes first because tool 0 lives there. Entries
  // keep tool order, which is why Wrap Around, the last tool, ends Analyze.
  void menusInPartOrder()
  {
    ModulesDb db;
    QMenuBar bar;
    bar.addMenu("File");
    db.buildMenus(&bar);
    // Added after buildMenus, so it must land at the end of the title list.
    bar.addMenu("Instrument");
    QCOMPARE(menuTitles(&bar), QStringList({"File", "Analyze", "Import", "Edit", "Instrument"}));
    QCOMPARE(entries(menuNamed(&bar, "File")), QStringList({"Create"}));
    QCOMPARE(entries(menuNamed(&bar, "Analyze")),
             QStringList({"File Info", "View Content", "Wrap Around"}));
    QCOMPARE(entries(menuNamed(&bar, "Import")),
             QStringList({"From Data", "From MATLAB", "From RIQ", "From WAV", "From Analyzer"}));
    QCOMPARE(entries(menuNamed(&bar, "Edit")),
             QStringList({"Resample", "Filter", "Level", "Markers", "To Polar", "Composer"}));
  }

  // Every tool's descriptor: its name, its menu place, and that it is
  // offered for local files (and folders where it creates a file there) of
  // its one upper-case type or of every type.
  void descriptors_data()
  {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("menuPath");
    QTest::addColumn<bool>("folders");
    QTest::addColumn<QString>("type");
    // An empty type marks a tool that takes every type; descriptors checks it against several
    // types instead of one.
    const QString any;
    const struct
    {
      const char* title;
      const char* menuPath;
      bool folders;
      QString type;
    } tools[] = {
        {"Waveform Info", "/Analyze/File Info", false, "WV"},
        {"View", "/Analyze/View Content", false, "WV"},
        {"Create Signal", "/File/Create", true, any},
        {"Import Data", "/Import/From Data", false, any},
        {"Import MATLAB", "/Import/From MATLAB", false, "MAT"},
        {"Import RIQ", "/Import/From RIQ", false, "RIQ"},
        {"Import WAV", "/Import/From WAV", false, "WAV"},
        {"Import From Analyzer", "/Import/From Analyzer", true, any},
        {"Resample", "/Edit/Resample", false, "WV"},
        {"Filter", "/Edit/Filter", false, "WV"},
        {"Level", "/Edit/Level", false, "WV"},
        {"Edit Markers", "/Edit/Markers", false, "WV"},
        {"To Polar", "/Edit/To Polar", false, "WV"},
        {"Composer", "/Edit/Composer", true, "CMS"},
        {"Analyze Wraparound", "/Analyze/Wrap Around", false, "WV"},
    };
    // The index column is the tool's position in modules(), so these rows must stay in ModulesDb's
    // order.
    int index = 0;
    for (const auto& t : tools) {
      QTest::newRow(t.title) << index << t.title << t.menuPath << t.folders << t.type;
      ++index;
    }
  }

  void descriptors()
  {
    QFETCH(int, index);
    QFETCH(QString, title);
    QFETCH(QString, menuPath);
    QFETCH(bool, folders);
    QFETCH(QString, type);
    ModulesDb db;
    // The count is checked on every row so that a dropped or added tool fails here rather than
    // shifting every index.
    QCOMPARE(db.modules().size(), 15);
    const DlgBase* tool = db.modules()[index];
    QCOMPARE(tool->title(), title);
    QCOMPARE(tool->menuPath(), menuPath);
    QVERIFY(tool->isAvailable(true));
    QVERIFY(!tool->isAvailable(false));
    QVERIFY(tool->acceptsSelection(true));
    // acceptsSelection(true) holds for every tool; the false case matches the folders column.
    QCOMPARE(tool->acceptsSelection(false), folders);
    // An any-type tool must accept a known type, an unknown one and the empty string; nothing else
    // is checked for it.
    if (type.isEmpty()) {
      for (const char* other : {"WV", "xyz", ""})
        QVERIFY(tool->acceptsType(other));
      return;
    }
    QVERIFY(tool->acceptsType(type));
    // Type matching is case-sensitive, yet the selection rows enable WV tools for both a.wv and
    // a.b.c.WV.
    QVERIFY(!tool->acceptsType(type.toLower()));
    // A different type: WV tools are tried with WAV, every other tool with WV.
    QVERIFY(!tool->acceptsType(type == "WV" ? "WAV" : "WV"));
  }

  // Further calls, including one with a null bar, must add nothing: Edit keeps its six entries.
  void buildMenusWorksOnce()
  {
    ModulesDb db;
    QMenuBar bar;
    db.buildMenus(&bar);
    db.buildMenus(&bar);
    db.buildMenus(nullptr);
    QCOMPARE(entries(menuNamed(&bar, "Edit")).size(), 6);
  }

  void selection_data()
  {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("local");
    QTest::addColumn<QStringList>("enabled");
    // For a .wv file: every WV tool plus every any-type tool, in tool order; Composer is absent
    // since it takes only CMS.
    const QStringList wv = {
        "Waveform Info",     "View",   "Create Signal", "Import Data",  "Import From Analyzer",
        "Resample",          "Filter", "Level",         "Edit Markers", "To Polar",
        "Analyze Wraparound"};
    // Only the three tools whose folders column is true are offered for a folder.
    QTest::newRow("folder") << "/data/" << true
                            << QStringList({"Create Signal", "Import From Analyzer", "Composer"});
    QTest::newRow("wv") << "/data/a.wv" << true << wv;
    // Only the part after the last dot counts, and case does not, so this gives the same list as
    // a.wv.
    QTest::newRow("wv with dots") << "/data/a.b.c.WV" << true << wv;
    QTest::newRow("cms") << "/data/x.cms" << true
                         << QStringList({"Create Signal", "Import Data", "Import From Analyzer",
                                         "Composer"});
    QTest::newRow("mat") << "/data/x.mat" << true
                         << QStringList({"Create Signal", "Import Data", "Import MATLAB",
                                         "Import From Analyzer"});
    // A name with no suffix matches no typed tool, leaving the three any-type ones.
    QTest::newRow("no dot") << "/data/README" << true
                            << QStringList(
                                   {"Create Signal", "Import Data", "Import From Analyzer"});
    // Outside a local pane nothing is offered, file or folder.
    QTest::newRow("remote file") << "/var/user/a.wv" << false << QStringList();
    QTest::newRow("remote folder") << "/var/user/" << false << QStringList();
  }

  void selection()
  {
    QFETCH(QString, path);
    QFETCH(bool, local);
    QFETCH(QStringList, enabled);
    ModulesDb db;
    QMenuBar bar;
    db.buildMenus(&bar);
    db.select(path, local);
    QStringList got;
    for (DlgBase* module : db.modules()) {
      // Matches a plain action by the last segment of the tool's menu path: section('/', 2, 2) of
      // "/Analyze/File Info" is "File Info". Submenu actions are skipped.
      for (QAction* a : bar.findChildren<QAction*>()) {
        if (a->menu() || a->text() != module->menuPath().section('/', 2, 2))
          continue;
        // Collected in module order, so the result can be compared with the expected list as
        // written.
        if (a->isEnabled())
          got << module->title();
      }
    }
    QCOMPARE(got, enabled);
    // The context menu asks the same questions.
    QStringList offered;
    // offers is static and needs no built menus; the same path and flag must give the same list as
    // the enabled entries.
    for (DlgBase* module : db.modules())
      if (ModulesDb::offers(module, path, local))
        offered << module->title();
    QCOMPARE(offered, enabled);
  }

  // A greyed entry names what must be selected for it; an offered one
  // shows no tip beyond its text.
  void greyedEntriesSayWhatTheyNeed_data()
  {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("offeredFor");
    QTest::newRow("MATLAB") << "Import"
                            << "From MATLAB"
                            << "Select a .mat file in a local pane."
                            << "/data/x.mat";
    QTest::newRow("RIQ") << "Import"
                         << "From RIQ"
                         << "Select a .riq file in a local pane."
                         << "/data/x.riq";
    QTest::newRow("WAV") << "Import"
                         << "From WAV"
                         << "Select a .wav file in a local pane."
                         << "/data/x.wav";
    QTest::newRow("Data") << "Import"
                          << "From Data"
                          << "Select a file in a local pane."
                          << "/data/x.bin";
    QTest::newRow("Composer") << "Edit"
                              << "Composer"
                              << "Select a folder or a .cms file in a local pane."
                              << "/data/";
  }

  void greyedEntriesSayWhatTheyNeed()
  {
    QFETCH(QString, menu);
    QFETCH(QString, entry);
    QFETCH(QString, hint);
    QFETCH(QString, offeredFor);
    ModulesDb db;
    QMenuBar bar;
    db.buildMenus(&bar);
    QMenu* m = menuNamed(&bar, menu);
    // The menu must show tooltips, or the hint on a disabled entry would never appear.
    QVERIFY(m->toolTipsVisible());
    QAction* action = nullptr;
    for (QAction* a : m->actions())
      if (a->text() == entry)
        action = a;
    QVERIFY(action);
    // The status tip carries the hint even before any selection.
    QCOMPARE(action->statusTip(), hint);
    // A non-local selection offers nothing, so each entry checked here is greyed.
    db.select("/data/a.wv", false);
    QVERIFY(!action->isEnabled());
    // While greyed, the tooltip carries the hint.
    QCOMPARE(action->toolTip(), hint);
    db.select(offeredFor, true);
    QVERIFY(action->isEnabled());
    // Once offered, the tooltip falls back to the entry text.
    QCOMPARE(action->toolTip(), entry);
  }

  void contextActionsOnePerTool()
  {
    ModulesDb db;
    QObject parent;
    // One action per tool in module order, each owned by the given parent; index 7 is Import From
    // Analyzer.
    const QList<ModuleAction> actions = db.createActions(&parent);
    QCOMPARE(actions.size(), 15);
    QCOMPARE(actions.first().action->text(), QString("Waveform Info"));
    QCOMPARE(actions.last().action->text(), QString("Analyze Wraparound"));
    QCOMPARE(actions[7].action->parent(), &parent);
  }

  void plainToolIsNeverOffered()
  {
    PlainTool tool;
    // The base has no menu path, and for it offers refuses a local folder, a local file and a
    // remote file alike.
    QVERIFY(tool.menuPath().isEmpty());
    QVERIFY(!ModulesDb::offers(&tool, "/a/", true));
    QVERIFY(!ModulesDb::offers(&tool, "/a/b.wv", true));
    QVERIFY(!ModulesDb::offers(&tool, "/a/b.wv", false));
  }

  // An invoked tool is logged at debug level and shown once it initialises.
  void invokingLogsAtDebugAndShows()
  {
    // The mask is raised only around the trigger and set back to 0x0F before any check, so a
    // failing check cannot leave it raised.
    setTraceMask(0x1F);
    Tracer tracer;
    ModulesDb db;
    QMenuBar bar;
    db.buildMenus(&bar);
    // Drops lines from building the menus, so the first captured line comes from the trigger.
    tracer.takeLines();
    // The first File entry is Create, which belongs to Create Signal, tool index 2.
    QAction* create = menuNamed(&bar, "File")->actions().first();
    create->trigger();
    const QList<TraceLine> lines = tracer.takeLines();
    setTraceMask(0x0F);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines[0].second, unsigned(TraceDebug));
    QVERIFY(lines[0].first.endsWith("Invoking Create Signal."));
    for (const TraceLine& line : lines)
      QVERIFY(!line.first.endsWith("Cannot initialize module."));
    // Index 2 is Create Signal, which must be shown after a successful start.
    QVERIFY(db.modules()[2]->isVisible());
  }

  // A tool that refuses its file with a reason is not followed by a
  // second, vaguer line.
  void refusalWithReasonIsNotRepeated()
  {
    QTemporaryDir dir;
    // A .wv name with content that is not a waveform, so File Info is enabled but the tool refuses
    // the file.
    const QString path = dir.filePath("broken.wv");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("not a waveform") > 0);
    file.close();
    Tracer tracer;
    ModulesDb db;
    QMenuBar bar;
    db.buildMenus(&bar);
    db.select(path, true);
    tracer.takeLines();
    QAction* info = menuNamed(&bar, "Analyze")->actions().first();
    QCOMPARE(info->text(), QString("File Info"));
    info->trigger();
    QStringList errors;
    // TraceError is tested as a bit, so a line flagged with it among other bits still counts.
    for (const TraceLine& line : tracer.takeLines())
      if (line.second & TraceError)
        errors << line.first;
    QVERIFY(!errors.isEmpty());
    // On failure the message lists every error line seen.
    QVERIFY2(errors.filter("Cannot initialize module.").isEmpty(), qPrintable(errors.join('\n')));
    // Waveform Info, index 0, must stay hidden after refusing.
    QVERIFY(!db.modules()[0]->isVisible());
  }

  // A settings file written before reads back as it was: every tool's record
  // keeps its group's keys and the raw values the form holds, odd ones too.
  void storedSettingsComeBack_data()
  {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("written");
    // Each row stores one raw value under a group key and gives the value expected after writing
    // back; most rows expect it unchanged.
    QTest::newRow("resample by count") << "Resample/clkmode" << QVariant(0) << QVariant(0);
    // The type chooser's rows are not the engine's codes.
    QTest::newRow("filter root cosine row") << "Filter/filtertype" << QVariant(2) << QVariant(2);
    QTest::newRow("filter cosine row") << "Filter/filtertype" << QVariant(1) << QVariant(1);
    // A row beyond the list reads as the default row, which the form shows.
    QTest::newRow("filter row beyond the list")
        << "Filter/filtertype" << QVariant(7) << QVariant(0);
    QTest::newRow("filter window") << "Filter/windowtype" << QVariant(5) << QVariant(5);
    QTest::newRow("wrap-around range") << "WrapAround/range" << QVariant(33) << QVariant(33);
    QTest::newRow("polar source") << "Polar/infile" << QVariant("/x/p.wv") << QVariant("/x/p.wv");
    // A partial check, which the run would take as none, reads as the form's own.
    QTest::newRow("create partial check") << "WvCreate/mc.rndp" << QVariant(1) << QVariant(2);
    // A stored 6 sets two bits, 4 and 2; only 4 comes back.
    QTest::newRow("import last scaling bit wins")
        << "WvImport/scaling" << QVariant(6) << QVariant(4);
    QTest::newRow("import binary") << "WvImport/binary" << QVariant(1) << QVariant(1);
    QTest::newRow("matlab output clock") << "Mat2Wv/clock" << QVariant(2.5e6) << QVariant(2.5e6);
    QTest::newRow("analyzer trigger slope") << "SpaImport/trgslope" << QVariant(1) << QVariant(1);
    QTest::newRow("view place") << "View/pos" << QVariant(QPoint(30, 40))
                                << QVariant(QPoint(30, 40));
    QTest::newRow("composer file")
        << "Composer/settingsfile" << QVariant("/x/c.cms") << QVariant("/x/c.cms");
  }

  void storedSettingsComeBack()
  {
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, written);
    QTemporaryDir dir;
    const QString before = dir.filePath("before.ini");
    const QString after = dir.filePath("after.ini");
    {
      QSettings file(before, QSettings::IniFormat);
      // Create Signal restores only versioned settings.
      file.setValue("WvCreate/ver", 1.0);
      file.setValue(key, stored);
    }
    ModulesDb db;
    QSettings in(before, QSettings::IniFormat);
    db.readSettings(in);
    {
      QSettings out(after, QSettings::IniFormat);
      db.writeSettings(out);
    }
    const QVariant back = QSettings(after, QSettings::IniFormat).value(key);
    // A point is compared as a point. Other values are compared as strings, so a number written by
    // a tool matches the text read back from the INI file.
    if (written.typeId() == QMetaType::QPoint)
      QCOMPARE(back.toPoint(), written.toPoint());
    else
      QCOMPARE(back.toString(), written.toString());
  }
};

// Supplies the test entry point for this class.
ZINTARA_TEST_MAIN(TestModulesDb)
#include "tst_modulesdb.moc"
