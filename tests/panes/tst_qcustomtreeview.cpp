/*
 * Tests the file pane's tree view on local folders: its static path helpers and name check, the
 * paths it reports and signals, the name filter, the context menu for each kind of entry, drag and
 * drop between two views, and column widths kept in QSettings and fitted to long names.
 * initTestCase must run first: it lays the shared fixture of one folder and four files that most
 * tests wait for through loaded(). Menu choices come from ScriptedPrompts, which records each menu
 * shown and answers with a scripted entry. Width tests use their own temporary folders so the
 * fixture keeps its five entries.
 */
#include "app/modulesdb.h"
#include "base/tracer.h"
#include "frame/dlgbase.h"
#include "instrument/visadevice.h"
#include "panes/qcustomtreeview.h"
#include "panes/remotedirmodel.h"
#include "tests/support/generousbound.h"
#include "tests/support/modelrows.h"
#include "tests/support/testmain.h"

#include <QAction>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTranslator>

#include <numeric>

namespace {

// Marks every text of one context, so a test sees which texts pass
// through the translation function.
class MarkingTranslator : public QTranslator
{
public:
  // Keeps the pointer, not a copy, so the context string must outlive the translator; the test
  // passes a literal.
  explicit MarkingTranslator(const char* context)
      : m_context(context)
  {
  }
  // Reports content although no catalogue is loaded.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override
  {
    // Marks only texts of the watched context, e.g. "Rename" in QCustomTreeView becomes
    // "[Rename]"; any other context gets a null QString, which leaves the text to later
    // translators or to its source.
    return qstrcmp(context, m_context) == 0 ? "[" + QString::fromUtf8(source) + "]" : QString();
  }

private:
  const char* m_context;
};

} // namespace

class TestQCustomTreeView : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;
  // Fixture folder path with a trailing slash, so entry names are appended directly.
  QString m_root;

  // Creates an empty file in the fixture folder; an open that fails fails the running test.
  void touch(const QString& name)
  {
    QFile f(m_root + name);
    QVERIFY(f.open(QIODevice::WriteOnly));
  }

  // A view on the fixture folder, with its entries loaded.
  QFileSystemModel* localModel(QObject* parent)
  {
    // Lists files and folders without the dot entries; setRootPath starts the model loading the
    // folder in the background, and the model belongs to the given parent.
    QFileSystemModel* model = new QFileSystemModel(parent);
    model->setFilter(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot);
    model->setRootPath(m_root);
    return model;
  }

  QModelIndex loaded(QFileSystemModel* model, const QString& name)
  {
    const QModelIndex folder = model->index(m_root);
    // QTRY_COMPARE returns from its function on failure, so it runs inside a lambda to leave this
    // helper free to return an index; it waits for all five fixture entries, up to GenerousMs.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(folder), 5, GenerousMs); }();
    return model->index(m_root + name);
  }

  QStringList visibleFiles(QFileSystemModel* model)
  {
    // Sorted because rows arrive in loading order; the sort is by code point, so uppercase comes
    // first: "B.Wv", "README", "a.wv", "notes.txt", "sub".
    QStringList names = rowNames(*model, model->index(m_root));
    names.sort();
    return names;
  }

  QStringList visibleEntries(QMenu* menu)
  {
    // Hidden actions and separators are left out, so the expected lists name only the entries
    // shown for that item.
    QStringList texts;
    for (QAction* a : menu->actions())
      if (a->isVisible() && !a->isSeparator())
        texts << a->text();
    return texts;
  }

private slots:
  void initTestCase()
  {
    qRegisterMetaType<VisaDevice*>();
    // Five entries: a folder, a dotless README and a waveform in mixed case, which the filter and
    // menu tests depend on.
    m_root = m_dir.path() + "/";
    QDir(m_root).mkdir("sub");
    touch("a.wv");
    touch("notes.txt");
    touch("README");
    touch("B.Wv");
  }

  void pathFunctions_data()
  {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("lastFolder");
    QTest::addColumn<QString>("lastName");
    // A folder path is its own folder, and its last component is the parent folder plus the name
    // without the slash.
    QTest::newRow("instrument folder") << "/var/user/wv/"
                                       << "/var/user/wv/"
                                       << "/var/user/"
                                       << "wv";
    QTest::newRow("drive file") << "D:/a.wv"
                                << "D:/"
                                << "D:/"
                                << "a.wv";
    // A drive root has no parent folder, and its name is the drive without the slash.
    QTest::newRow("drive root") << "D:/"
                                << "D:/"
                                << ""
                                << "D:";
    // A name with no slash has no folder at all.
    QTest::newRow("bare name") << "a.wv"
                               << ""
                               << ""
                               << "a.wv";
  }

  void pathFunctions()
  {
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, lastFolder);
    QFETCH(QString, lastName);
    QCOMPARE(QCustomTreeView::folderOf(path), folder);
    QString f, n;
    QCustomTreeView::lastPathComponent(path, f, n);
    QCOMPARE(f, lastFolder);
    QCOMPARE(n, lastName);
  }

  void invalidCharacters()
  {
    // Each of these characters, appended to an otherwise valid name, must make it invalid.
    for (QChar c : QString("*#+/\\&'\"?%"))
      QVERIFY2(QCustomTreeView::hasInvalidCharacters(QString("ab") + c), qPrintable(QString(c)));
    // Spaces, underscores, parentheses and dots are accepted.
    QVERIFY(!QCustomTreeView::hasInvalidCharacters("wave_1 (copy).wv"));
  }

  void localPathsEndFoldersWithSlash()
  {
    QCustomTreeView view;
    QFileSystemModel* model = localModel(&view);
    view.setModel(model);
    QString path;
    // Waiting for the rows comes first, so the index of a.wv below is valid; folders are reported
    // with a trailing slash, files without one.
    view.pathOf(loaded(model, "sub"), path);
    QCOMPARE(path, m_root + "sub/");
    view.pathOf(model->index(m_root + "a.wv"), path);
    QCOMPARE(path, m_root + "a.wv");
    // A view given no device reports none.
    QCOMPARE(view.device(), nullptr);
  }

  void nameFilter_data()
  {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");
    // The folder "sub" is listed under every filter, so the patterns apply to files only.
    QTest::newRow("empty shows every file")
        << "" << QStringList{"B.Wv", "README", "a.wv", "notes.txt", "sub"};
    // Patterns are split at ';' and matched without regard to case: "*.wv" keeps "B.Wv".
    QTest::newRow("two patterns") << "*.wv;*.txt"
                                  << QStringList{"B.Wv", "a.wv", "notes.txt", "sub"};
    // "*.*" needs a dot, so README is hidden.
    QTest::newRow("dot pattern hides dotless")
        << "*.*" << QStringList{"B.Wv", "a.wv", "notes.txt", "sub"};
  }

  void nameFilter()
  {
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);
    QCustomTreeView view;
    QFileSystemModel* model = localModel(&view);
    view.setModel(model);
    loaded(model, "a.wv");
    view.filterChanged(filter);
    // Polled, since the model's rows change after the filter is set.
    QTRY_COMPARE_WITH_TIMEOUT(visibleFiles(model), shown, GenerousMs);
  }

  void currentRowIsSelected()
  {
    QCustomTreeView view;
    QFileSystemModel* model = localModel(&view);
    view.setModel(model);
    QSignalSpy spy(&view, &QCustomTreeView::itemSelected);
    // Making a row current emits itemSelected once, with the folder's path ending in a slash.
    view.setCurrentIndex(loaded(model, "sub"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), m_root + "sub/");
  }

  void contextMenuEntries_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries");
    // A folder's menu alone offers the default folder and Composer.
    QTest::newRow("folder")
        << "sub"
        << QStringList{"Set As Default Folder", "Create Folder",        "Rename",  "Delete",
                       "Create Signal",         "Import From Analyzer", "Composer"};
    QTest::newRow("text file") << "notes.txt"
                               << QStringList{"Create Folder", "Rename",
                                              "Delete",        "Create Signal",
                                              "Import Data",   "Import From Analyzer"};
    // The waveform tools follow the extension regardless of case, and only waveforms get them.
    QTest::newRow("mixed-case waveform")
        << "B.Wv" << QStringList{"Create Folder", "Rename",
                                 "Delete",        "Waveform Info",
                                 "View",          "Create Signal",
                                 "Import Data",   "Import From Analyzer",
                                 "Resample",      "Filter",
                                 "Level",         "Edit Markers",
                                 "To Polar",      "Analyze Wraparound"};
  }

  void contextMenuEntries()
  {
    QFETCH(QString, name);
    QFETCH(QStringList, entries);
    ModulesDb modules;
    QCustomTreeView view;
    view.setModuleActions(modules.createActions(&view));
    // Set twice on purpose: the expected lists name each tool once, so a second call must replace
    // the actions, not add to them.
    view.setModuleActions(modules.createActions(&view));
    QFileSystemModel* model = localModel(&view);
    view.setModel(model);
    // Cleared so prompts from earlier tests are not counted; opening the menu must record exactly
    // one prompt, of kind "menu".
    ScriptedPrompts::current()->clear();
    view.openContextMenu(loaded(model, name), QPoint());
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 1);
    QCOMPARE(ScriptedPrompts::current()->asked[0].kind, QString("menu"));
    QCOMPARE(visibleEntries(view.contextMenu()), entries);
  }

  // The pane's own entries are translatable, each one.
  void contextMenuEntriesAreTranslatable()
  {
    MarkingTranslator marking("QCustomTreeView");
    // Installed only while the view is built, so its menu texts are translated at construction.
    QVERIFY(QCoreApplication::installTranslator(&marking));
    QCustomTreeView view;
    QCoreApplication::removeTranslator(&marking);
    QStringList plain;
    for (QAction* a : view.contextMenu()->actions())
      if (!a->isSeparator() && !a->text().startsWith('['))
        plain << a->text();
    // At least five actions, so an empty menu cannot pass as fully translated.
    QVERIFY(view.contextMenu()->actions().size() >= 5);
    QCOMPARE(plain, QStringList());
  }

  void defaultFolderFromContextMenu()
  {
    QCustomTreeView view;
    QFileSystemModel* model = localModel(&view);
    view.setModel(model);
    QSignalSpy local(&view, &QCustomTreeView::localDefaultFolderSet);
    QSignalSpy remote(&view, &QCustomTreeView::remoteDefaultFolderSet);
    // The scripted answer picks this entry from the menu the view opens.
    ScriptedPrompts::current()->answer("Set As Default Folder");
    view.openContextMenu(loaded(model, "sub"), QPoint());
    QCOMPARE(local.count(), 1);
    QCOMPARE(local.at(0).at(0).toString(), m_root + "sub/");
    // A local view emits only the local signal.
    QCOMPARE(remote.count(), 0);
  }

  void toolFromContextMenuGetsThePath()
  {
    // A tool that takes a folder and accepts the call.
    class FolderTool : public DlgBase
    {
    public:
      QString got;
      // Offers itself for files and folders; init records the path and accepts the call.
      FolderTool() { describe({"Folder Tool", QString(), ToolDescriptor::FilesAndFolders}); }
      bool init(const QString& path) override
      {
        got = path;
        return true;
      }
    } tool;
    QCustomTreeView view;
    QAction* action = new QAction(tool.title(), &view);
    view.setModuleActions({ModuleAction{action, &tool}});
    QFileSystemModel* model = localModel(&view);
    view.setModel(model);
    ScriptedPrompts::current()->answer("Folder Tool");
    view.openContextMenu(loaded(model, "sub"), QPoint());
    QCOMPARE(tool.got, m_root + "sub/");
    // An accepted init shows the tool, so it is hidden again before it goes out of scope.
    QVERIFY(tool.isVisible());
    tool.hide();
  }

  void rightClickOnEmptySpaceShowsNothing()
  {
    QCustomTreeView view;
    view.setModel(localModel(&view));
    ScriptedPrompts::current()->clear();
    // An invalid index, as from a click below the rows, opens no menu.
    view.openContextMenu(QModelIndex(), QPoint());
    QVERIFY(ScriptedPrompts::current()->asked.isEmpty());
  }

  void dragsAcceptedOnlyFromTheOtherPane()
  {
    QCustomTreeView left, right;
    QMimeData path, empty, html;
    path.setText("/x/a.wv");
    html.setHtml("<b>x</b>");
    // Accepted only from another view and only with plain text: not from itself, not from no view,
    // and not with empty or HTML-only data.
    QVERIFY(right.acceptsDrag(&left, &path));
    QVERIFY(!right.acceptsDrag(&right, &path));
    QVERIFY(!right.acceptsDrag(nullptr, &path));
    QVERIFY(!right.acceptsDrag(&left, &empty));
    QVERIFY(!right.acceptsDrag(&left, &html));
  }

  void dropOnAFileTargetsItsFolder()
  {
    QCustomTreeView left, right;
    QFileSystemModel* model = localModel(&right);
    right.setModel(model);
    const QModelIndex file = loaded(model, "notes.txt");
    const CopyRequest request = right.dropRequest(&left, "/var/user/x.wv", file);
    QCOMPARE(request.sourcePath, QString("/var/user/x.wv"));
    // Dropping onto a file targets the folder that holds it; neither view has a device, so both
    // ends are local.
    QCOMPARE(request.targetFolder, m_root);
    QCOMPARE(request.sourceDevice, nullptr);
    QCOMPARE(request.targetDevice, nullptr);
    QVERIFY(right.handleDrop(&left, "/var/user/x.wv", file, QPoint()));
    // The refusals mirror acceptsDrag: own view, no target row, or empty path.
    QVERIFY(!right.handleDrop(&right, "/var/user/y.wv", file, QPoint()));
    QVERIFY(!right.handleDrop(&left, "/var/user/y.wv", QModelIndex(), QPoint()));
    QVERIFY(!right.handleDrop(&left, QString(), file, QPoint()));
  }

  // The settings files stay out of the fixture folder, whose entries the
  // other functions count.
  void columnWidths()
  {
    QTemporaryDir own;
    QSettings settings(own.filePath("widths.ini"), QSettings::IniFormat);
    // Keys read "tree<n>.<local|remote>.section<i>", with n the number given to
    // restoreHeaderState.
    settings.setValue("tree1.local.section0", 300);
    QCustomTreeView view;
    view.setModel(localModel(&view));
    Tracer log;
    // Drops earlier trace lines, so the single stored width is the only thing told.
    log.takeLines();
    view.restoreHeaderState(settings, 1);
    // A single stored width is no layout: the defaults stay, and the Size
    // and Type columns show their texts whole; the width left aside is told.
    const QList<TraceLine> told = log.takeLines();
    QCOMPARE(told.size(), 1);
    QVERIFY(told[0].first.contains("The stored setting tree1.local.section0 is the only"));
    const QList<int> widths = view.localColumnWidths();
    QCOMPARE(widths.size(), 4);
    // Columns 0 and 3 keep their defaults of 220 and 100.
    QCOMPARE(widths[0], 220);
    QCOMPARE(widths[3], 100);
    // The Size column fits both a short and a very long size text, and the Type column fits
    // "Waveform File".
    for (const QString& size :
         {RemoteDirModel::sizeText(4058), RemoteDirModel::sizeText(1023999999)})
      QVERIFY2(widths[1] > view.fontMetrics().horizontalAdvance(size), qPrintable(size));
    QVERIFY(widths[2] > view.fontMetrics().horizontalAdvance("Waveform File"));

    view.header()->resizeSection(0, 333);
    view.saveHeaderState(settings, 1);
    QCOMPARE(settings.value("tree1.local.section0").toInt(), 333);
    QCOMPARE(settings.value("tree1.local.section3").toInt(), 100);
    // Saving writes the remote keys as well; the remote Size width equals the local one.
    QCOMPARE(settings.value("tree1.remote.section1").toInt(), widths[1]);

    QCustomTreeView second;
    second.setModel(localModel(&second));
    second.restoreHeaderState(settings, 1);
    // Once the whole layout is stored, a new view takes the saved width of 333.
    QCOMPARE(second.header()->sectionSize(0), 333);
  }

  void nameColumnFitsItsNames_data()
  {
    QTest::addColumn<bool>("room");
    QTest::newRow("room for the names") << true;
    QTest::newRow("pane too narrow for them") << false;
  }

  // Names of one series deep in the tree are shown whole, the Name column
  // widened to them past its default width: no two are cut alike. Where
  // the pane has no room for them, the column widens only as far as every
  // other column stays in view.
  void nameColumnFitsItsNames()
  {
    QFETCH(bool, room);
    QTemporaryDir own;
    const QString folder = own.filePath("series/of/rescaled/waveforms/here");
    QVERIFY(QDir().mkpath(folder));
    const QStringList names{"tab_rescale_series_2026_a.wv", "tab_rescale_series_2026_b.wv"};
    for (const QString& name : names)
      QVERIFY(QFile(folder + "/" + name).open(QIODevice::WriteOnly));
    QCustomTreeView view;
    auto* model = new QFileSystemModel(&view);
    model->setRootPath(folder);
    view.setModel(model);
    // The room grows with the depth of the temporary folder; a narrow pane
    // has a little more than the columns' first widths.
    const QList<int> first = view.localColumnWidths();
    // Sum of the first widths plus frames and 20 pixels: with widths 220, 120, 120, 100 and a
    // frame of 1, narrow is 582.
    const int narrow = std::accumulate(first.begin(), first.end(), 2 * view.frameWidth() + 20);
    // One indentation step per '/' in the path, so the room grows with the folder's depth: ten
    // slashes at 20 pixels add 200.
    view.resize(room ? 640 + view.indentation() * int(folder.count('/')) : narrow, 400);
    view.show();
    // Taken once the view is shown, so the widening is measured from the shown default.
    const int before = view.header()->sectionSize(0);
    view.updateAndExpandTree(folder);
    const auto shownWhole = [&] {
      for (const QString& name : names) {
        const QModelIndex index = model->index(folder + "/" + name);
        // A name counts as whole only when its row exists and its cell is at least as wide as its
        // size hint.
        if (!index.isValid() ||
            view.visualRect(index).width() < view.sizeHintForIndex(index).width())
          return false;
      }
      return true;
    };
    if (room) {
      QTRY_VERIFY_WITH_TIMEOUT(shownWhole(), GenerousMs);
      QVERIFY(view.header()->sectionSize(0) > before);
    } else {
      QTRY_VERIFY_WITH_TIMEOUT(model->index(folder + "/" + names[1]).isValid(), GenerousMs);
      // The fit that the listed rows asked for.
      QCoreApplication::processEvents();
      QVERIFY(!shownWhole());
    }
    QHeaderView* header = view.header();
    // The last column in visual order must end inside the viewport, in both cases.
    const int last = header->logicalIndex(header->count() - 1);
    QVERIFY2(header->sectionViewportPosition(last) + header->sectionSize(last) <=
                 view.viewport()->width(),
             qPrintable(QString("%1 of %2").arg(header->length()).arg(view.viewport()->width())));
  }

  // A stored width the header cannot show is told and gives the section's
  // width of now; the others are taken as they stand.
  void storedWidthOutsideItsRange_data()
  {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a width") << QVariant(444) << true;
    QTest::newRow("no number") << QVariant("wide") << false;
    QTest::newRow("zero hides the column") << QVariant(0) << false;
    QTest::newRow("negative") << QVariant(-5) << false;
    // 1 << 24 is 16777216 pixels, beyond what the header can show.
    QTest::newRow("beyond the header") << QVariant(1 << 24) << false;
  }

  void storedWidthOutsideItsRange()
  {
    QFETCH(QVariant, stored);
    QFETCH(bool, taken);
    QTemporaryDir own;
    QSettings settings(own.filePath("range.ini"), QSettings::IniFormat);
    settings.setValue("tree2.local.section0", stored);
    // A valid neighbour, to show that one refused key does not discard the others.
    settings.setValue("tree2.local.section1", 111);
    QCustomTreeView view;
    view.setModel(localModel(&view));
    const int before = view.header()->sectionSize(0);
    Tracer log;
    log.takeLines();
    view.restoreHeaderState(settings, 2);
    // A refused width leaves the section as it was before the restore.
    QCOMPARE(view.header()->sectionSize(0), taken ? stored.toInt() : before);
    QCOMPARE(view.header()->sectionSize(1), 111);
    const QList<TraceLine> lines = log.takeLines();
    QCOMPARE(lines.size(), taken ? 0 : 1);
    if (!taken)
      QVERIFY(lines[0].first.contains("tree2.local.section0=" + stored.toString()));
  }
};

ZINTARA_TEST_MAIN(TestQCustomTreeView)
#include "tst_qcustomtreeview.moc"
