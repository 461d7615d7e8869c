// The instrument list: its settings group, and the dialog's scans, manual
// entry, refresh, delete and row edits against simulated instruments.

#include "app/mainwindow.h"
#include "base/settingsstore.h"
#include "frame/qtcustomhorline.h"
#include "frame/qtcustomlabel.h"
#include "frame/qtprogressdialog.h"
#include "instrument/transferblock.h"
#include "instrument/visadevice.h"
#include "panes/dlginstrconfig.h"
#include "panes/panejob.h"
#include "tests/app/mainwindowtesting.h"
#include "tests/core/tracecapture.h"
#include "tests/support/formlookup.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/siminstrumentprocess.h"
#include "tests/support/testmain.h"

#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace {

// Identities given to the two simulators at start: the serials after the slash show up as "100123"
// and "200456" in the expected row titles, and the models show up in the "already added" texts.
const char* const kFirstIdn = "Varnholt,KVR9,1234.5678K02/100123,2.10";
const char* const kSecondIdn = "Varnholt,TLD8,1234.5678K02/200456,3.01";

// A resource that refuses at once: a loopback port on which nothing listens.
QString deadResource(int n)
{
  static const quint16 port = SimInstrumentProcess::closedPort();
  return QString("TCPIP::127.0.0.%1::%2::SOCKET").arg(n + 1).arg(port);
}

InstrRecord record(const QString& model, const QString& serial, bool en, const QString& instr)
{
  InstrRecord r;
  r.en = en;
  r.model = model;
  r.serial = serial;
  r.instr = instr;
  r.intf = instr.section("::", 0, 0);
  r.comment = "Manually Added";
  r.folder = "/var/user/" + serial + "/";
  return r;
}

void writeRecords(QSettings& s, const QList<InstrRecord>& records)
{
  // Each field is keyed by its index inside the InstrConfig group, with en stored as 1 or 0; no
  // empty instr key is written after the last record, so callers that need the list to end there
  // write it themselves.
  s.beginGroup("InstrConfig");
  for (int i = 0; i < records.size(); ++i) {
    const QString n = QString::number(i);
    s.setValue("en" + n, records[i].en ? 1 : 0);
    s.setValue("instr" + n, records[i].instr);
    s.setValue("model" + n, records[i].model);
    s.setValue("serial" + n, records[i].serial);
    s.setValue("intf" + n, records[i].intf);
    s.setValue("folder" + n, records[i].folder);
    s.setValue("comment" + n, records[i].comment);
  }
  s.endGroup();
}

bool sameIcon(const QTreeWidgetItem* row, const char* path)
{
  // QIcon has no equality, so both icons are rendered at 16 pixels and their images are compared.
  return row->icon(0).pixmap(16).toImage() == QIcon(path).pixmap(16).toImage();
}

QStringList labels(const QTreeWidgetItem* row)
{
  // Collects column 0 of each detail child row, i.e. the labels such as "VISA resource" under a
  // device row.
  QStringList out;
  for (int c = 0; c < row->childCount(); ++c)
    out << row->child(c)->text(0);
  return out;
}

// Answers as the script does, and looks at the dialog while each box is up.
class WatchingPrompts : public ScriptedPrompts
{
public:
  // Called before the scripted answer is returned, so the test sees the dialog's state while the
  // message box is still up.
  std::function<void()> whileShown;

  QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                      const QString& text, QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton defaultButton) override
  {
    if (whileShown)
      whileShown();
    return ScriptedPrompts::message(icon, parent, title, text, buttons, defaultButton);
  }
};

} // namespace

class TestDlgInstrConfig : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;
  // Each freshFile() call returns a new name, s0.ini, s1.ini and so on, in the temporary
  // directory, so no test reads keys left by another.
  int m_file = 0;
  SimInstrumentProcess m_first;
  SimInstrumentProcess m_second;

  QString freshFile() { return m_dir.path() + QString("/s%1.ini").arg(m_file++); }

  static QTreeWidget* tree(DlgInstrConfig& dlg)
  {
    // Looked up by object name; the tests dereference the result, so a renamed widget makes them
    // crash instead of failing cleanly.
    return dlg.findChild<QTreeWidget*>("tw_instruments");
  }
  static QLineEdit* manualEntry(DlgInstrConfig& dlg)
  {
    return dlg.findChild<QLineEdit*>("le_manualrsc");
  }

  // A list of the given records, as loading them from the settings builds it.
  void load(DlgInstrConfig& dlg, const QList<InstrRecord>& records)
  {
    // A fresh file each time, so only the given records exist in the group when loadSettings reads
    // it.
    QSettings s(freshFile(), QSettings::IniFormat);
    writeRecords(s, records);
    dlg.loadSettings(s);
  }

  // The commands the instrument received since the last call.
  static QString takeHistory(SimInstrumentProcess& sim)
  {
    // Returns the simulator's command history and then clears it, so each call gives only what
    // came after the previous one; tests call it once before an action to drop setup traffic such
    // as the identification queries sent while opening.
    const QString all = QString::fromLatin1(sim.query(":SIM:HIST?"));
    sim.command(":SIM:HIST:CLEAR");
    return all;
  }

private slots:
  void initTestCase()
  {
    // Set before either simulator starts; the first simulator answers with the options used by the
    // RF and baseband rows checked later, the second with a single option.
    qputenv("ZINTARA_VISA_LIBRARY", SimInstrumentProcess::visaLibrary().toLocal8Bit());
    QVERIFY(m_first.start({"--idn", kFirstIdn, "--opt", "KVR-FD,KVR-MA"}));
    QVERIFY(m_second.start({"--idn", kSecondIdn, "--opt", "TLD-MA"}));
  }

  // Drops queued answers and the record of asked prompts, so a test starts with none and counts
  // only its own prompts.
  void init() { ScriptedPrompts::current()->clear(); }

  // Several tests point VISA aliases at the simulators; unsetting the variable here keeps them
  // from reaching the next test.
  void cleanup() { qunsetenv("ZVISA_ALIASES"); }

  void roundTripKeepsEveryField()
  {
    QSettings s(freshFile(), QSettings::IniFormat);
    writeRecords(s, {record("SMW200A", "102030", true, deadResource(0)),
                     record("SMBV100B", "104050", false, deadResource(1))});
    // The empty instr2 ends the list after the two records; manualrsc lives in the same group.
    s.setValue("InstrConfig/instr2", "");
    s.setValue("InstrConfig/manualrsc", "lab-generator");
    DlgInstrConfig first;
    // The spy is attached before loading, so the one update that loadSettings emits is counted.
    QSignalSpy updated(&first, &DlgInstrConfig::updateInstruments);
    first.loadSettings(s);
    QCOMPARE(updated.count(), 1);
    // loadSettings must leave the QSettings object in the group it found, here the root, or a
    // caller's later keys would land inside InstrConfig.
    QCOMPARE(s.group(), QString());
    QCOMPARE(manualEntry(first)->text(), QString("lab-generator"));
    const QList<InstrRecord> list = first.instrumentList();
    QCOMPARE(list.size(), 2);
    QVERIFY(list[0].en);
    QVERIFY(!list[1].en);
    QCOMPARE(list[1].model, QString("SMBV100B"));
    QCOMPARE(list[1].folder, QString("/var/user/104050/"));
    QCOMPARE(list[1].comment, QString("Manually Added"));

    QSettings out(freshFile(), QSettings::IniFormat);
    first.saveSettings(out);
    QCOMPARE(out.group(), QString());
    out.beginGroup("InstrConfig");
    QCOMPARE(out.value("en0").toInt(), 1);
    QCOMPARE(out.value("en1").toInt(), 0);
    QCOMPARE(out.value("intf1").toString(), QString("TCPIP"));
    // Saving writes the empty terminator right after the last record, here at index 2.
    QCOMPARE(out.value("instr2").toString(), QString());
    out.endGroup();
    DlgInstrConfig second;
    second.loadSettings(out);
    QCOMPARE(second.instrumentList().size(), 2);
    QCOMPARE(second.instrumentList()[0].instr, deadResource(0));
    QCOMPARE(second.instrumentList()[0].serial, QString("102030"));
    QCOMPARE(manualEntry(second)->text(), QString("lab-generator"));
  }

  void emptyListWritesOnlyTheTerminator()
  {
    QSettings s(freshFile(), QSettings::IniFormat);
    DlgInstrConfig dlg;
    dlg.saveSettings(s);
    s.beginGroup("InstrConfig");
    // An empty list still writes instr0 as an empty terminator together with the entry text and
    // the geometry, and no record keys at all.
    QCOMPARE(s.childKeys(), (QStringList{"instr0", "manualrsc", "pos", "size"}));
    QCOMPARE(s.value("instr0").toString(), QString());
  }

  void shorterListLeavesStaleKeysUnread()
  {
    QList<InstrRecord> five;
    for (int i = 0; i < 5; ++i)
      five << record(QString("M%1").arg(i), QString("10000%1").arg(i), false, deadResource(i));
    QSettings s(freshFile(), QSettings::IniFormat);
    writeRecords(s, five);
    DlgInstrConfig dlg;
    // The dialog holds two of the five records written to the file; saving into that same file
    // below overwrites only what it writes.
    load(dlg, five.mid(0, 2));
    dlg.saveSettings(s);
    // Saving put the terminator at index 2 but left model2, model3 and instr4 from the five-record
    // write, and reloading stops at the terminator, so those stale keys are never read.
    QCOMPARE(s.value("InstrConfig/instr2").toString(), QString());
    QCOMPARE(s.value("InstrConfig/model2").toString(), QString("M2"));
    QCOMPARE(s.value("InstrConfig/model3").toString(), QString("M3"));
    QCOMPARE(s.value("InstrConfig/instr4").toString(), deadResource(4));
    DlgInstrConfig again;
    again.loadSettings(s);
    QCOMPARE(again.instrumentList().size(), 2);
  }

  void gapEndsTheList()
  {
    QSettings s(freshFile(), QSettings::IniFormat);
    writeRecords(s, {record("M0", "1", false, deadResource(0)),
                     record("M1", "2", false, deadResource(1)),
                     record("M2", "3", false, deadResource(2))});
    // With instr1 gone, loading stops at index 1: record 2 stays in the file but is never read.
    s.remove("InstrConfig/instr1");
    DlgInstrConfig dlg;
    dlg.loadSettings(s);
    QCOMPARE(dlg.instrumentList().size(), 1);
  }

  // A HiSLIP resource with its port, typed into the file by hand without
  // quotes: its record and the ones after it are read, and the program
  // writes the line back as it stands.
  void handEditedResourceWithCommaIsKept()
  {
    const QString path = freshFile();
    // The comma before the port is what a QSettings INI file would read as a list separator if the
    // value were not quoted.
    const QString hislip =
        QString("TCPIP::127.0.0.1::hislip0,%1::INSTR").arg(SimInstrumentProcess::closedPort());
    const QByteArray line = "instr0=" + hislip.toLatin1() + "\n";
    {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // Written as raw text, not through QSettings, so the resource reaches the file unquoted, as
      // a hand edit would leave it.
      file.write("[InstrConfig]\nen0=1\n" + line +
                 "model0=KVR9\nserial0=100123\nintf0=TCPIP\n"
                 "en1=0\ninstr1=" +
                 deadResource(1).toLatin1() + "\nmodel1=TLD8\nserial1=200456\nintf1=TCPIP\n");
    }
    {
      // Read and written through SettingsStore, whose commit must write the unquoted line back
      // byte for byte, which the check after the block looks for.
      const auto settings = SettingsStore::file(path);
      DlgInstrConfig dlg;
      dlg.loadSettings(*settings);
      QCOMPARE(dlg.instrumentList().size(), 2);
      QCOMPARE(dlg.instrumentList()[0].instr, hislip);
      QCOMPARE(dlg.instrumentList()[1].model, QString("TLD8"));
      dlg.saveSettings(*settings);
      QVERIFY(SettingsStore::commit(*settings));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("\n" + line));
  }

  // A missing key reads as disabled and any whole number but 0 as enabled;
  // a value that is no number is told, not guessed.
  void storedEnabledFlag_data()
  {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("en");
    QTest::addColumn<bool>("told");
    QTest::newRow("missing") << QVariant() << false << false;
    QTest::newRow("0") << QVariant(0) << false << false;
    QTest::newRow("1") << QVariant(1) << true << false;
    QTest::newRow("2") << QVariant(2) << true << false;
    QTest::newRow("text") << QVariant("true") << false << true;
  }

  void storedEnabledFlag()
  {
    QFETCH(QVariant, stored);
    QFETCH(bool, en);
    QFETCH(bool, told);
    QSettings s(freshFile(), QSettings::IniFormat);
    writeRecords(s, {record("SMW200A", "102030", false, deadResource(0))});
    // The "missing" row removes the key instead of storing an invalid QVariant, so loading meets
    // an absent key.
    if (stored.isValid())
      s.setValue("InstrConfig/en0", stored);
    else
      s.remove("InstrConfig/en0");
    TraceCapture log;
    DlgInstrConfig dlg;
    dlg.loadSettings(s);
    QCOMPARE(dlg.instrumentList().size(), 1);
    QCOMPARE(dlg.instrumentList()[0].en, en);
    // Only the non-numeric row produces a warning quoting the stored key and value; the number
    // rows and the missing key produce none.
    QCOMPARE(log.texts(TraceWarning).filter("InstrConfig/en0=true").size(), told ? 1 : 0);
  }

  void missingGroupGivesDefaults()
  {
    QSettings s(freshFile(), QSettings::IniFormat);
    DlgInstrConfig dlg;
    // The fresh dialog offers a non-empty default host; the text typed afterwards shows that
    // loading a file without the group puts back that default and does not keep what is in the
    // field.
    const QString host = manualEntry(dlg)->text();
    QVERIFY(!host.isEmpty());
    manualEntry(dlg)->setText("typed before loading");
    dlg.loadSettings(s);
    QCOMPARE(dlg.pos(), QPoint(200, 200));
    QCOMPARE(dlg.size(), QSize(520, 580));
    QCOMPARE(manualEntry(dlg)->text(), host);
    QVERIFY(dlg.instrumentList().isEmpty());
    QCOMPARE(dlg.deviceFolder(nullptr), QString());
  }

  // Loading keeps every stored record, also one that names the same
  // instrument as an earlier one (it has its own resource, folder and
  // comment) and those not contacted or not answering (even with an
  // incomplete identity), and completes an answering one from its
  // identification.
  void loadingRebuildsTheList()
  {
    // A record with no model, serial or interface that points at the answering first simulator:
    // loading completes it from the identification but keeps its stored folder.
    InstrRecord blank = record("", "", true, m_first.resource());
    blank.intf.clear();
    blank.folder = "D:/kept/";
    DlgInstrConfig dlg;
    // Records 0 and 1 name the same model and serial over different resources, and record 2 has no
    // model; every one is kept in order, and record 1 keeps its own folder, derived from serial
    // "1".
    load(dlg, {record("M0", "1", false, deadResource(0)), record("M0", "1", true, deadResource(1)),
               record("", "2", false, deadResource(2)), record("M3", "3", true, deadResource(3)),
               blank});
    const QList<InstrRecord> list = dlg.instrumentList();
    QCOMPARE(list.size(), 5);
    for (int i = 0; i < 4; ++i)
      QCOMPARE(list[i].instr, deadResource(i));
    QCOMPARE(list[1].folder, QString("/var/user/1/"));
    QCOMPARE(list[4].model, QString("KVR9"));
    QCOMPARE(list[4].serial, QString("100123"));
    QCOMPARE(list[4].intf, QString("TCPIP"));
    QCOMPARE(list[4].folder, QString("D:/kept/"));
    QCOMPARE(list[4].instr, m_first.resource());
    QTreeWidget* t = tree(dlg);
    QCOMPARE(t->topLevelItemCount(), 5);
    // Only the last row answers, so it alone shows the online icon; a dead row has one detail row
    // instead of the full set.
    QVERIFY(sameIcon(t->topLevelItem(4), ":/icons16/device_online.png"));
    QVERIFY(sameIcon(t->topLevelItem(3), ":/icons16/device_offline.png"));
    QCOMPARE(t->topLevelItem(3)->childCount(), 1);
  }

  // Another instrument now answers at a stored entry's resource: the entry
  // stays as it was stored (its instrument, folder and comment), shown
  // offline with the reason, and a pane does not go back to it at start.
  void entryOfAnotherInstrumentKept()
  {
    // The entry claims the second simulator's model and serial but points at the first simulator's
    // resource, so the identification disagrees with the entry.
    InstrRecord mine = record("TLD8", "200456", true, m_first.resource());
    mine.folder = "D:/mine/";
    QSettings s(freshFile(), QSettings::IniFormat);
    writeRecords(s, {mine});
    TraceCapture log;
    DlgInstrConfig dlg;
    dlg.loadSettings(s);
    QCOMPARE(dlg.instrumentList().size(), 1);
    const InstrRecord kept = dlg.instrumentList()[0];
    QCOMPARE(
        (QStringList{kept.model, kept.serial, kept.intf, kept.instr, kept.folder, kept.comment}),
        (QStringList{mine.model, mine.serial, mine.intf, mine.instr, mine.folder, mine.comment}));
    QVERIFY(sameIcon(tree(dlg)->topLevelItem(0), ":/icons16/device_offline.png"));
    // Marked as not answering, which is what keeps a pane from reopening this entry at start.
    QVERIFY(dlg.didNotAnswer(m_first.resource()));
    QCOMPARE(log.texts(TraceWarning),
             QStringList{"The resource '" + m_first.resource() +
                         "' answers as 'KVR9, 100123', not as its entry 'TLD8, 200456': the "
                         "entry is kept as it is."});
  }

  // An instrument switched off while the program starts stays in the list,
  // marked offline, and is written back as it was stored.
  void offlineInstrumentKeptAcrossRestart()
  {
    // Both resources refuse at once; the second record also has no serial, so its stored folder is
    // the bare "/var/user//".
    InstrRecord off = record("KVR9", "123456", true, deadResource(4));
    off.folder = "D:/waves/";
    InstrRecord noSerial = record("TLD8", "", true, deadResource(5));
    QSettings s(freshFile(), QSettings::IniFormat);
    writeRecords(s, {off, noSerial});
    // Two passes stand for two program starts on the same file, each loading what the previous one
    // saved.
    for (int start = 0; start < 2; ++start) {
      DlgInstrConfig dlg;
      dlg.loadSettings(s);
      QCOMPARE(tree(dlg)->topLevelItemCount(), 2);
      QVERIFY(sameIcon(tree(dlg)->topLevelItem(0), ":/icons16/device_offline.png"));
      QVERIFY(sameIcon(tree(dlg)->topLevelItem(1), ":/icons16/device_offline.png"));
      // The group is removed before saving so the checks below see only what saveSettings wrote,
      // not what writeRecords left.
      s.remove("InstrConfig");
      dlg.saveSettings(s);
    }
    s.beginGroup("InstrConfig");
    const QList<InstrRecord> stored{off, noSerial};
    for (int i = 0; i < stored.size(); ++i) {
      const QString n = QString::number(i);
      QCOMPARE(s.value("en" + n).toInt(), 1);
      QCOMPARE(s.value("instr" + n).toString(), stored[i].instr);
      QCOMPARE(s.value("model" + n).toString(), stored[i].model);
      QCOMPARE(s.value("serial" + n).toString(), stored[i].serial);
      QCOMPARE(s.value("intf" + n).toString(), stored[i].intf);
      QCOMPARE(s.value("folder" + n).toString(), stored[i].folder);
      QCOMPARE(s.value("comment" + n).toString(), stored[i].comment);
    }
    // The terminator sits right after the two records.
    QCOMPARE(s.value("instr2").toString(), QString());
    s.endGroup();
  }

  void scanFindsEachInstrumentOnce_data()
  {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("aliases");
    QTest::addColumn<QStringList>("resources");
    QTest::addColumn<QString>("comment");
    // The aliases map GPIB names onto the simulators; the name at address 9 points at a dead
    // resource, so only two instruments are found, and each is listed under its GPIB name, not the
    // simulator's socket resource.
    QTest::newRow("gpib") << "pb_scangpib"
                          << "GPIB0::28::INSTR=" + m_first.resource() +
                                 ";GPIB0::9::INSTR=" + deadResource(0) +
                                 ";GPIB1::3::INSTR=" + m_second.resource()
                          << QStringList{"GPIB0::28::INSTR", "GPIB1::3::INSTR"} << "GPIB Scan";
    // Both USB names map onto the running simulators, so the scan finds both and lists them under
    // their USB names.
    QTest::newRow("usb") << "pb_scanusb"
                         << "USB0::0x1D5A::0x0001::100123::INSTR=" + m_first.resource() +
                                ";USB0::0x1D5A::0x0002::200456::INSTR=" + m_second.resource()
                         << QStringList{"USB0::0x1D5A::0x0001::100123::INSTR",
                                        "USB0::0x1D5A::0x0002::200456::INSTR"}
                         << "USB Scan";
  }

  void scanFindsEachInstrumentOnce()
  {
    QFETCH(QString, button);
    QFETCH(QString, aliases);
    QFETCH(QStringList, resources);
    QFETCH(QString, comment);
    qputenv("ZVISA_ALIASES", aliases.toLatin1());
    DlgInstrConfig dlg;
    QSignalSpy updated(&dlg, &DlgInstrConfig::updateInstruments);
    click(dlg, button.toLatin1());
    // One update for the whole scan, not one per instrument found.
    QCOMPARE(updated.count(), 1);
    const QList<InstrRecord> list = dlg.instrumentList();
    QCOMPARE(list.size(), 2);
    const QString intf = resources[0].section("::", 0, 0);
    for (int i = 0; i < 2; ++i) {
      QVERIFY(list[i].en);
      QCOMPARE(list[i].instr, resources[i]);
      QCOMPARE(list[i].intf, resources[i].section("::", 0, 0));
      QCOMPARE(list[i].comment, comment);
      QVERIFY(list[i].folder.isEmpty());
    }
    QTreeWidget* t = tree(dlg);
    QCOMPARE(t->topLevelItemCount(), 2);
    // Row 1 is the second simulator's instrument: its option grants only the baseband rows,
    // whereas row 0's first RF row sits at child index 3.
    const QTreeWidgetItem* row = t->topLevelItem(1);
    QCOMPARE(row->text(0), QString("TLD8, 200456"));
    QCOMPARE(row->text(1), list[1].intf);
    QCOMPARE(row->text(2), comment);
    QCOMPARE(row->checkState(0), Qt::Checked);
    // The row is checkable and selectable but not editable; its comment changes only through the
    // double-click prompt.
    QCOMPARE(row->flags(), Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    QVERIFY(sameIcon(row, ":/icons16/device_online.png"));
    QCOMPARE(labels(row), (QStringList{"VISA resource", "Firmware", "User data", "BB1 size",
                                       "BB1 max. clock", "BB1 bandwidth"}));
    QCOMPARE(row->child(0)->text(1), resources[1]);
    QCOMPARE(t->topLevelItem(0)->child(3)->text(1), QString("100.0 kHz - 6.0 GHz"));

    TraceCapture log;
    // A second scan finds the same two instruments, adds neither and logs one "already added" line
    // for each, yet still emits an update.
    click(dlg, button.toLatin1());
    QCOMPARE(updated.count(), 2);
    QCOMPARE(dlg.instrumentList().size(), 2);
    QCOMPARE(t->topLevelItemCount(), 2);
    const QStringList texts = log.texts();
    QCOMPARE(texts.count("The instrument 'KVR9' was already added."), 1);
    QCOMPARE(texts.count("The instrument 'TLD8' was already added."), 1);
  }

  void failedScanAddsNothing()
  {
    // Only a USB name is aliased, so a GPIB scan finds nothing: no update and an empty list.
    qputenv("ZVISA_ALIASES",
            ("USB0::0x1D5A::0x0001::100123::INSTR=" + m_first.resource()).toLatin1());
    DlgInstrConfig dlg;
    QSignalSpy updated(&dlg, &DlgInstrConfig::updateInstruments);
    click(dlg, "pb_scangpib");
    QCOMPARE(updated.count(), 0);
    QVERIFY(dlg.instrumentList().isEmpty());
  }

  void manualAdd_data()
  {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<bool>("added");
    // A bare host becomes "TCPIP::host::INSTR"; blanks are not trimmed, so " no-such-host.invalid
    // " ends up inside the resource and fails to open.
    QTest::newRow("full resource") << m_first.resource() << m_first.resource() << true;
    QTest::newRow("bare host") << "127.0.0.1"
                               << "TCPIP::127.0.0.1::INSTR" << true;
    QTest::newRow("alias resource") << "GPIB0::28::INSTR"
                                    << "GPIB0::28::INSTR" << true;
    QTest::newRow("blanks kept") << " no-such-host.invalid "
                                 << "TCPIP:: no-such-host.invalid ::INSTR" << false;
    QTest::newRow("nothing listens") << deadResource(0) << deadResource(0) << false;
  }

  void manualAdd()
  {
    QFETCH(QString, text);
    QFETCH(QString, resource);
    QFETCH(bool, added);
    // A bare host is a LAN instrument, reached over VXI-11.
    qputenv("ZVISA_PORTMAPPER_PORT", QByteArray::number(m_first.portMapperPort()));
    // Makes "GPIB0::28::INSTR" open the first simulator, so the alias row is added under the GPIB
    // name.
    qputenv("ZVISA_ALIASES", ("GPIB0::28::INSTR=" + m_first.resource()).toLatin1());
    DlgInstrConfig dlg;
    manualEntry(dlg)->setText(text);
    QSignalSpy updated(&dlg, &DlgInstrConfig::updateInstruments);
    TraceCapture log;
    click(dlg, "pb_addmanual");
    const QList<TraceLine> lines = log.lines();
    QVERIFY(!lines.isEmpty());
    // The first trace line always names the resource actually tried, e.g. the expanded TCPIP form
    // for a bare host.
    QCOMPARE(lines.first().first, "Trying to open device '" + resource + "'...");
    // The entry field keeps the user's text whether the add succeeds or not.
    QCOMPARE(manualEntry(dlg)->text(), text);
    if (!added) {
      QCOMPARE(lines.last().first, "The device '" + resource + "' was not added.");
      QCOMPARE(lines.last().second, 4);
      QCOMPARE(updated.count(), 0);
      QVERIFY(dlg.instrumentList().isEmpty());
      // Told over the dialog too, with the reason the session gave.
      const QList<ScriptedPrompts::Asked> asked = ScriptedPrompts::current()->asked;
      QCOMPARE(asked.size(), 1);
      QCOMPARE(asked[0].title, QString("Instrument Configuration"));
      QVERIFY(asked[0].text.endsWith("The device '" + resource + "' was not added."));
      QVERIFY(asked[0].text.count('\n') >= 1);
      return;
    }
    QCOMPARE(updated.count(), 1);
    QCOMPARE(dlg.instrumentList().size(), 1);
    const InstrRecord r = dlg.instrumentList().first();
    QVERIFY(r.en);
    QCOMPARE(r.instr, resource);
    QCOMPARE(r.intf, resource.section("::", 0, 0));
    QCOMPARE(r.model, QString("KVR9"));
    QCOMPARE(r.serial, QString("100123"));
    QCOMPARE(r.comment, QString("Manually Added"));
    QCOMPARE(tree(dlg)->topLevelItem(0)->child(0)->text(1), resource);

    // The same instrument over the same interface again: refused, but announced.
    QVERIFY(ScriptedPrompts::current()->asked.isEmpty());
    // The repeated add over the same resource emits an update though the list stays at one entry,
    // and tells the user with a single message, not a question.
    click(dlg, "pb_addmanual");
    QCOMPARE(updated.count(), 2);
    QCOMPARE(dlg.instrumentList().size(), 1);
    QVERIFY(log.texts().contains("The instrument 'KVR9' was already added."));
    QCOMPARE(ScriptedPrompts::current()->titles(), QStringList{"Instrument Configuration"});
    QCOMPARE(ScriptedPrompts::current()->asked[0].text,
             QString("The instrument 'KVR9' was already added."));
  }

  // The instrument typed in over another link of its interface: its entry
  // takes the new resource when the user agrees.
  void addingAListedInstrumentOffersItsNewResource_data()
  {
    QTest::addColumn<int>("answer");
    QTest::newRow("take it") << int(QMessageBox::Yes);
    QTest::newRow("keep the old one") << int(QMessageBox::No);
  }

  void addingAListedInstrumentOffersItsNewResource()
  {
    QFETCH(int, answer);
    qputenv("ZVISA_PORTMAPPER_PORT", QByteArray::number(m_first.portMapperPort()));
    const QString vxi11 = m_first.resource(SimInstrumentProcess::Vxi11);
    const QString hislip = m_first.resource(SimInstrumentProcess::Hislip);
    DlgInstrConfig dlg;
    // The first add over VXI-11 asks nothing; the HiSLIP add that follows reaches the same
    // instrument and is the only one that asks.
    manualEntry(dlg)->setText(vxi11);
    click(dlg, "pb_addmanual");
    QCOMPARE(dlg.instrumentList().size(), 1);
    manualEntry(dlg)->setText(hislip);
    ScriptedPrompts::current()->answer(answer);
    click(dlg, "pb_addmanual");
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 1);
    QCOMPARE(ScriptedPrompts::current()->asked[0].text,
             "The instrument 'KVR9' was already added.\nIts entry opens '" + vxi11 +
                 "'.\nDo you want it to open '" + hislip + "' from now on?");
    // "Yes" switches the entry to the HiSLIP resource, "No" leaves it on VXI-11, and the detail
    // row shows whichever resource remains.
    const QString now = answer == QMessageBox::Yes ? hislip : vxi11;
    QCOMPARE(dlg.instrumentList().size(), 1);
    QCOMPARE(dlg.instrumentList()[0].instr, now);
    QCOMPARE(tree(dlg)->topLevelItem(0)->child(0)->text(0), QString("VISA resource"));
    QCOMPARE(tree(dlg)->topLevelItem(0)->child(0)->text(1), now);
  }

  // A scan that finds an instrument listed over another link offers that
  // link, as the manual add does, and adds no second entry.
  void scanOffersTheLinkOfAListedInstrument_data()
  {
    // Reuses the answer column and its Yes and No rows.
    addingAListedInstrumentOffersItsNewResource_data();
  }

  void scanOffersTheLinkOfAListedInstrument()
  {
    QFETCH(int, answer);
    const QString usb = "USB0::0x1D5A::0x0001::100123::INSTR";
    // The USB name aliases the first simulator's socket resource, which is added first by its own
    // name, so the scan finds the same instrument under a second name.
    qputenv("ZVISA_ALIASES", (usb + "=" + m_first.resource()).toLatin1());
    DlgInstrConfig dlg;
    manualEntry(dlg)->setText(m_first.resource());
    click(dlg, "pb_addmanual");
    QCOMPARE(dlg.instrumentList().size(), 1);
    // Cleared after the first add, so asked below holds only the scan's question.
    ScriptedPrompts::current()->clear();
    ScriptedPrompts::current()->answer(answer);
    click(dlg, "pb_scanusb");
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 1);
    QCOMPARE(ScriptedPrompts::current()->asked[0].text,
             "The instrument 'KVR9' was already added.\nIts entry opens '" + m_first.resource() +
                 "'.\nDo you want it to open '" + usb + "' from now on?");
    const bool taken = answer == QMessageBox::Yes;
    QCOMPARE(dlg.instrumentList().size(), 1);
    QCOMPARE(dlg.instrumentList()[0].instr, taken ? usb : m_first.resource());
    // The interface follows the resource that remains, "USB0" or "TCPIP", and so does the row's
    // second column.
    QCOMPARE(dlg.instrumentList()[0].intf, QString(taken ? "USB0" : "TCPIP"));
    QCOMPARE(tree(dlg)->topLevelItemCount(), 1);
    QCOMPARE(tree(dlg)->topLevelItem(0)->text(1), dlg.instrumentList()[0].intf);
  }

  // Every way in finds an instrument listed over another link by its model
  // and serial number: it stays one entry, whose link the user may switch.
  void oneEntryPerInstrumentOnEveryWayIn_data()
  {
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("wayIn"); // typed into the Device field, or a scan's button
    QTest::addColumn<QString>("found");
    QTest::addColumn<int>("answer");
    // found is the resource the dialog offers, which differs from wayIn where it is derived: a
    // bare host is offered as the VXI-11 resource, Scan USB as the USB resource, and Scan GPIB as
    // the alias.
    const QString socket = m_first.resource();
    const QString vxi11 = m_first.resource(SimInstrumentProcess::Vxi11);
    const QString hislip = m_first.resource(SimInstrumentProcess::Hislip);
    const QString usb = m_first.resource(SimInstrumentProcess::UsbTmc);
    const QString alias = "GPIB0::28::INSTR";
    const int yes = QMessageBox::Yes;
    const int no = QMessageBox::No;
    QTest::newRow("socket, VXI-11 typed") << socket << vxi11 << vxi11 << yes;
    QTest::newRow("VXI-11, HiSLIP typed") << vxi11 << hislip << hislip << no;
    QTest::newRow("socket, USB typed") << socket << usb << usb << yes;
    QTest::newRow("USB, socket typed") << usb << socket << socket << yes;
    QTest::newRow("HiSLIP, alias typed") << hislip << alias << alias << yes;
    QTest::newRow("alias, bare host typed") << alias << "127.0.0.1" << vxi11 << yes;
    QTest::newRow("USB, HiSLIP typed, kept") << usb << hislip << hislip << no;
    QTest::newRow("socket, Scan USB") << socket << "pb_scanusb" << usb << yes;
    QTest::newRow("USB, Scan GPIB") << usb << "pb_scangpib" << alias << yes;
    QTest::newRow("HiSLIP, Scan USB, kept") << hislip << "pb_scanusb" << usb << no;
  }

  void oneEntryPerInstrumentOnEveryWayIn()
  {
    QFETCH(QString, listed);
    QFETCH(QString, wayIn);
    QFETCH(QString, found);
    QFETCH(int, answer);
    m_first.pointLibraryHere();
    qputenv("ZVISA_ALIASES", ("GPIB0::28::INSTR=" + m_first.resource()).toLatin1());
    DlgInstrConfig dlg;
    manualEntry(dlg)->setText(listed);
    click(dlg, "pb_addmanual");
    QCOMPARE(dlg.instrumentList().size(), 1);
    // The first add asks nothing, so the single prompt counted below comes from the second way in.
    QVERIFY(ScriptedPrompts::current()->asked.isEmpty());
    ScriptedPrompts::current()->answer(answer);
    QSignalSpy updated(&dlg, &DlgInstrConfig::updateInstruments);
    if (wayIn.startsWith("pb_")) {
      click(dlg, wayIn.toLatin1());
    } else {
      manualEntry(dlg)->setText(wayIn);
      click(dlg, "pb_addmanual");
    }
    // The second way in emits exactly one update, whichever answer is given.
    QCOMPARE(updated.count(), 1);
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 1);
    QCOMPARE(ScriptedPrompts::current()->asked[0].text,
             "The instrument 'KVR9' was already added.\nIts entry opens '" + listed +
                 "'.\nDo you want it to open '" + found + "' from now on?");
    const QString now = answer == QMessageBox::Yes ? found : listed;
    QCOMPARE(dlg.instrumentList().size(), 1);
    QCOMPARE(dlg.instrumentList()[0].instr, now);
    QCOMPARE(dlg.instrumentList()[0].intf, now.section("::", 0, 0));
    QCOMPARE(tree(dlg)->topLevelItemCount(), 1);
    QCOMPARE(tree(dlg)->topLevelItem(0)->text(1), now.section("::", 0, 0));
    QCOMPARE(tree(dlg)->topLevelItem(0)->child(0)->text(1), now);
  }

  // The road that listed one instrument twice: typed in over USB while it
  // was listed over LAN, then found by Scan USB. It stays one entry, over
  // the link the user chose last, and the settings hold that one record.
  void typedAndScannedInstrumentStaysOneEntry()
  {
    m_first.pointLibraryHere();
    const QString usb = m_first.resource(SimInstrumentProcess::UsbTmc);
    DlgInstrConfig dlg;
    manualEntry(dlg)->setText(m_first.resource());
    click(dlg, "pb_addmanual");
    // First the instrument is typed in over USB while listed over LAN, and "No" keeps LAN; then
    // Scan USB finds it again and offers USB a second time, and "Yes" takes it.
    manualEntry(dlg)->setText(usb);
    ScriptedPrompts::current()->answer(int(QMessageBox::No));
    click(dlg, "pb_addmanual");
    QCOMPARE(dlg.instrumentList().size(), 1);
    ScriptedPrompts::current()->answer(int(QMessageBox::Yes));
    click(dlg, "pb_scanusb");
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 2);
    QCOMPARE(dlg.instrumentList().size(), 1);
    QCOMPARE(dlg.instrumentList()[0].instr, usb);
    QCOMPARE(tree(dlg)->topLevelItemCount(), 1);
    QCOMPARE(tree(dlg)->topLevelItem(0)->text(0), QString("KVR9, 100123"));
    QCOMPARE(tree(dlg)->topLevelItem(0)->text(1), QString("USB0"));

    QSettings s(freshFile(), QSettings::IniFormat);
    dlg.saveSettings(s);
    s.beginGroup("InstrConfig");
    // Only index-0 record keys plus the instr1 terminator: the list was saved as one record.
    QCOMPARE(s.childKeys(), (QStringList{"comment0", "en0", "folder0", "instr0", "instr1", "intf0",
                                         "manualrsc", "model0", "pos", "serial0", "size"}));
    QCOMPARE(s.value("instr0").toString(), usb);
    QCOMPARE(s.value("instr1").toString(), QString());
  }

  // A list stored with one instrument over two links: a way in that reaches
  // one of them finds that entry, asks nothing and makes no two alike.
  void storedLinksOfOneInstrumentStayApart()
  {
    m_first.pointLibraryHere();
    const QString usb = m_first.resource(SimInstrumentProcess::UsbTmc);
    DlgInstrConfig dlg;
    // Two stored entries for one instrument, one per link: a way in that reaches an entry's own
    // resource matches that entry, so nothing is offered.
    load(dlg,
         {record("KVR9", "100123", true, m_first.resource()), record("KVR9", "100123", true, usb)});
    QCOMPARE(dlg.instrumentList().size(), 2);
    // The scan finds the USB link that an entry already opens, so it asks nothing.
    click(dlg, "pb_scanusb");
    QVERIFY(ScriptedPrompts::current()->asked.isEmpty());
    manualEntry(dlg)->setText(usb);
    // The manual add of the same USB resource only reports that the instrument was already added
    // and offers no link switch.
    click(dlg, "pb_addmanual");
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 1);
    QCOMPARE(ScriptedPrompts::current()->asked[0].text,
             QString("The instrument 'KVR9' was already added."));
    const QList<InstrRecord> list = dlg.instrumentList();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].instr, m_first.resource());
    QCOMPARE(list[1].instr, usb);
    QCOMPARE(tree(dlg)->topLevelItem(0)->text(1), QString("TCPIP"));
    QCOMPARE(tree(dlg)->topLevelItem(1)->text(1), QString("USB0"));
  }

  // While a file pane's instrument is at work (a block holds its session),
  // or a pane's job on local files lets events run (a folder's delete), no
  // command of the dialog changes the list: each is refused with the
  // reason, over the dialog (which shows the list as it stays), and contacts
  // no instrument. Once the work has ended, the command is taken again.
  void listStaysWhileAPaneIsBusy_data()
  {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("localJob");
    // The names are the buttons' object names; "check box" unchecks the first row instead. During
    // a local pane job only three commands are tried.
    for (const char* command : {"pb_refresh", "pb_scanusb", "pb_scangpib", "pb_addmanual",
                                "pb_rmdev", "pb_clear", "check box"})
      QTest::newRow(command) << command << false;
    for (const char* command : {"pb_refresh", "pb_addmanual", "pb_clear"})
      QTest::addRow("%s, a local pane job", command) << command << true;
  }

  void listStaysWhileAPaneIsBusy()
  {
    QFETCH(QString, command);
    QFETCH(bool, localJob);
    // The refusal text depends on the work: a local job gives the pane job's own text, a held
    // instrument block gives the dialog's text.
    const QString refusal = localJob ? PaneJob::busyText()
                                     : "The instrument list cannot be changed while a file pane's "
                                       "instrument is busy: try again when its work has ended.";
    m_first.pointLibraryHere();
    // GPIB is aliased to the second simulator so that a scan or add that was not refused would
    // show up in that simulator's history.
    qputenv("ZVISA_ALIASES", ("GPIB0::28::INSTR=" + m_second.resource()).toLatin1());
    DlgInstrConfig dlg;
    load(dlg, {record("KVR9", "100123", true, m_first.resource())});
    VisaDevice idle;
    VisaDevice pane;
    QVERIFY(pane.open(m_first.resource()));
    // One session is never opened, the other is open on the listed instrument; the open one is
    // what the block below holds.
    dlg.setPaneSessions({&idle, &pane});
    // The entry names the second simulator and row 0 is selected, so the add and the delete would
    // have something to act on if they were not refused.
    manualEntry(dlg)->setText(m_second.resource());
    QTreeWidget* t = tree(dlg);
    t->setCurrentItem(t->topLevelItem(0));
    const auto run = [&] {
      if (command == "check box")
        t->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
      else
        click(dlg, command.toLatin1());
    };
    takeHistory(m_first);
    takeHistory(m_second);
    QSignalSpy updated(&dlg, &DlgInstrConfig::updateInstruments);
    TraceCapture log;
    ScriptedPrompts* const script = ScriptedPrompts::current();
    WatchingPrompts watching;
    ScriptedPrompts::install(&watching);
    // The watching prompts stand in until the end of the test; the scope guard puts the old script
    // back even if a check returns early.
    const auto restore = qScopeGuard([script] { ScriptedPrompts::install(script); });
    QList<Qt::CheckState> shownWhileTold;
    // The check state is recorded while the refusal box is up, so a Checked entry shows the
    // unchecked box was restored before the user was told.
    watching.whileShown = [&] { shownWhileTold << t->topLevelItem(0)->checkState(0); };
    if (localJob) {
      // The running job and the block last only until the end of their branch, so the second run()
      // below happens after the work has ended.
      const PaneJob::Running job;
      run();
    } else {
      TransferBlock block(pane);
      QVERIFY(block.isHeld());
      run();
    }
    QCOMPARE(updated.count(), 0);
    QCOMPARE(dlg.instrumentList().size(), 1);
    QVERIFY(dlg.instrumentList()[0].en);
    QCOMPARE(t->topLevelItemCount(), 1);
    QCOMPARE(t->topLevelItem(0)->checkState(0), Qt::Checked);
    // Empty histories show that the refused command sent nothing to either simulator.
    QCOMPARE(takeHistory(m_first), QString());
    QCOMPARE(takeHistory(m_second), QString());
    QCOMPARE(ScriptedPrompts::current()->titles(), QStringList{"Instrument Configuration"});
    QCOMPARE(ScriptedPrompts::current()->asked[0].text, refusal);
    QCOMPARE(shownWhileTold, QList<Qt::CheckState>{Qt::Checked});
    QVERIFY(log.texts().contains(refusal));

    ScriptedPrompts::current()->clear();
    QVERIFY(pane.close());
    run();
    for (const ScriptedPrompts::Asked& asked : ScriptedPrompts::current()->asked)
      QVERIFY(asked.text != refusal);
    // Once the work has ended no refusal appears, and the command either updates the list or asks
    // its own question, such as a delete confirmation or a failed add.
    QVERIFY(updated.count() > 0 || !ScriptedPrompts::current()->asked.isEmpty());
  }

  // A refresh waits for an instrument that holds its reply, while events
  // run. Whatever the user does meanwhile to the list or the program is
  // refused with the reason, over the window it was done in, and contacts
  // no instrument: the list in the settings file is never shorter than the
  // one the user last confirmed, the program's window stays, and the
  // refresh ends with every entry. A Delete confirmed in another program
  // window on the same settings file meanwhile is the user's: it stays, and
  // so does a default folder set in a pane meanwhile. The instrument moves on
  // only at the test's word, given once the command was tried: the rows count events, not
  // milliseconds.
  void listKeptWhileARefreshWaits_data()
  {
    QTest::addColumn<QString>("command");
    // Each row tries one of these while the refresh waits for the held identification reply.
    for (const char* command :
         {"pb_clear", "pb_rmdev", "pb_addmanual", "pb_refresh", "check box", "comment",
          "window close", "File > Exit", "another window's Delete", "a pane's default folder"})
      QTest::newRow(command) << command;
  }

  void listKeptWhileARefreshWaits()
  {
    QFETCH(QString, command);
    m_first.pointLibraryHere();
    const QStringList listed{m_first.resource(), m_second.resource()};
    {
      // The program's settings hold two records and a terminator; committing them before the
      // window is created lets it read them at start.
      const auto settings = SettingsStore::program();
      settings->clear();
      writeRecords(*settings, {record("KVR9", "100123", true, listed[0]),
                               record("TLD8", "200456", false, listed[1])});
      settings->setValue("InstrConfig/instr2", QString());
      QVERIFY(SettingsStore::commit(*settings));
    }
    MainWindow* w = new MainWindow(nullptr, {"zintara"});
    w->show();
    // A second program window on the same settings file, whose Delete is
    // the user's and stays.
    const bool otherWindow = command == "another window's Delete";
    // The second window exists only for the row that deletes from it.
    MainWindow* other = otherWindow ? new MainWindow(nullptr, {"zintara"}) : nullptr;
    DlgInstrConfig& dlg = *w->instrumentConfig();
    dlg.show();
    // A pane's session, closed, identified as the first entry's instrument.
    VisaDevice pane;
    // Opened and closed again, so the session keeps the first entry's identification for
    // setDeviceFolder below.
    QVERIFY(pane.open(listed[0]) && pane.close());
    QTreeWidget* t = tree(dlg);
    // Row 1 is selected and the entry names the second simulator, so a delete or an add that went
    // through would change the stored list.
    t->setCurrentItem(t->topLevelItem(1));
    manualEntry(dlg)->setText(listed[1]);
    const auto tryCommand = [&] {
      if (command == "a pane's default folder") {
        dlg.setDeviceFolder(&pane, "D:/set/");
      } else if (otherWindow) {
        QTreeWidget* theirs = tree(*other->instrumentConfig());
        theirs->setCurrentItem(theirs->topLevelItem(1));
        click(*other->instrumentConfig(), "pb_rmdev");
      } else if (command == "window close")
        w->close();
      else if (command == "File > Exit")
        w->actionExit->trigger();
      else if (command != "check box" && command != "comment")
        click(dlg, command.toLatin1());
      else if (QTreeWidgetItem* row = t->topLevelItem(0)) // the row the user sees, if any
        command == "comment" ? emit t->itemDoubleClicked(row, 2)
                             : row->setCheckState(0, Qt::Unchecked);
    };
    ScriptedPrompts::current()->clear();
    // The queued "Yes" confirms the other window's delete; every other row refuses before it is
    // read.
    ScriptedPrompts::current()->answer(int(QMessageBox::Yes));
    // The first simulator now answers step by step and holds its reply to the next identification
    // query until :SIM:STEP; a non-zero :SIM:STEP? means it is holding.
    QVERIFY(m_first.command(":SIM:PACE 1"));
    QVERIFY(m_first.command(":SIM:TRIGGER '*IDN?',0,'HOLD'"));
    takeHistory(m_first);
    takeHistory(m_second);
    QStringList storedWhileHeld;
    bool tried = false;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
      // The timer runs on each pass of the event loop that the refresh runs; tried makes it act
      // once, only after the reply is held, and it records the stored list before releasing the
      // instrument.
      if (tried || m_first.query(":SIM:STEP?").toInt() == 0)
        return;
      tried = true;
      tryCommand();
      storedWhileHeld = storedResources();
      m_first.command(":SIM:STEP");
    });
    ticker.start(0);
    QSignalSpy updated(&dlg, &DlgInstrConfig::updateInstruments);
    // The click returns only when the refresh has ended, after the ticker has released the reply.
    click(dlg, "pb_refresh");
    ticker.stop();
    // Pacing and trigger are cleared so that later tests get immediate answers.
    QVERIFY(m_first.command(":SIM:TRIGGER:CLEAR") && m_first.command(":SIM:PACE 0"));

    QVERIFY(tried);
    // Only the other window's confirmed delete shortens the stored list, to the first resource;
    // every refused command leaves both.
    const QStringList confirmed = otherWindow ? listed.mid(0, 1) : listed;
    QCOMPARE(storedWhileHeld, confirmed);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(storedResources(), confirmed);
    QCOMPARE(dlg.instrumentList().size(), 2);
    QVERIFY(dlg.instrumentList()[0].en);
    QVERIFY(sameIcon(t->topLevelItem(0), ":/icons16/device_online.png"));
    QVERIFY(w->isVisible());
    // One identification query comes from the refresh; the second window's own start-up contact
    // adds one more.
    QCOMPARE(takeHistory(m_first).count("*IDN?"), otherWindow ? 2 : 1);
    QCOMPARE(takeHistory(m_second), QString());
    // A folder set during the wait is applied to the first entry and saved without asking
    // anything.
    if (command == "a pane's default folder") {
      QCOMPARE(dlg.instrumentList()[0].folder, QString("D:/set/"));
      QCOMPARE(SettingsStore::program()->value("InstrConfig/folder0").toString(),
               QString("D:/set/"));
      QCOMPARE(ScriptedPrompts::current()->titles(), QStringList());
      closeWindow(w);
      return;
    }
    if (otherWindow) {
      QCOMPARE(ScriptedPrompts::current()->titles(), QStringList{"Delete Device"});
      closeWindow(other);
      closeWindow(w);
      QCOMPARE(storedResources(), confirmed);
      return;
    }
    const bool window = command == "window close" || command == "File > Exit";
    // Close and Exit get the extra sentence, and their box has the main window's title rather than
    // the dialog's.
    const QString told = DlgInstrConfig::contactingText() +
                         (window ? "\nThe window stays open until then." : QString());
    QCOMPARE(ScriptedPrompts::current()->titles(),
             QStringList{window ? "Varnholt Zintara" : "Instrument Configuration"});
    QCOMPARE(ScriptedPrompts::current()->asked[0].text, told);
    closeWindow(w);
  }

  // The program's window is on screen before its stored instruments are
  // contacted: an instrument that holds its reply keeps the user waiting in
  // a window that runs its events and refuses its close with the reason,
  // not in none. The pane put back meanwhile writes no settings: the stored
  // pane source stays. The instrument moves on only at the test's word.
  void windowShowsBeforeItsInstrumentsAnswer()
  {
    m_first.pointLibraryHere();
    {
      const auto settings = SettingsStore::program();
      settings->clear();
      // One listed instrument, and pane 1 stored as showing it, so both the start-up contact and
      // the pane's open reach the held simulator.
      writeRecords(*settings, {record("KVR9", "100123", true, m_first.resource())});
      settings->setValue("InstrConfig/instr1", QString());
      settings->setValue("pane1.source", m_first.resource());
      QVERIFY(SettingsStore::commit(*settings));
    }
    QVERIFY(m_first.command(":SIM:PACE 1"));
    QVERIFY(m_first.command(":SIM:TRIGGER '*IDN?',0,'HOLD'"));
    takeHistory(m_first);
    ScriptedPrompts::current()->clear();
    MainWindow* w = nullptr;
    bool held = false;
    bool shownWhileHeld = false;
    bool keptWhileHeld = false;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
      if (held || m_first.query(":SIM:STEP?").toInt() == 0)
        return;
      held = true;
      // While the reply is held, the window must already be visible, and a close attempt must
      // leave it visible.
      shownWhileHeld = w && w->isVisible();
      if (w)
        w->close();
      keptWhileHeld = w && w->isVisible();
      m_first.command(":SIM:STEP");
    });
    ticker.start(0);
    w = new MainWindow(nullptr, {"zintara"});
    // Read right after the constructor: the constructor must not contact the instrument, which
    // happens only once the window is shown.
    const bool contactedBeforeShown = held;
    w->show();
    ticker.stop();
    QVERIFY(m_first.command(":SIM:TRIGGER:CLEAR") && m_first.command(":SIM:PACE 0"));

    QVERIFY(!contactedBeforeShown);
    QVERIFY(held);
    QVERIFY(shownWhileHeld);
    QVERIFY(keptWhileHeld);
    QCOMPARE(ScriptedPrompts::current()->titles(), QStringList{"Varnholt Zintara"});
    // Two identification queries reached the simulator during start-up.
    QCOMPARE(takeHistory(m_first).count("*IDN?"), 2);
    QVERIFY(sameIcon(tree(*w->instrumentConfig())->topLevelItem(0), ":/icons16/device_online.png"));
    // Index 1 is the instrument, so pane 1 returned to the stored source; the stored pane source
    // itself was not rewritten.
    QCOMPARE(w->cb_dev_1->currentIndex(), 1);
    QCOMPARE(SettingsStore::program()->value("pane1.source").toString(), m_first.resource());
    closeWindow(w);
  }

  // A slow stored instrument keeps the user only until Cancel, at start-up
  // and at a Refresh alike: the local pane is there at once, the entries not
  // yet answered stay as they were stored, marked as not contacted, the next
  // one is not contacted at all, and a pane that showed the instrument waits
  // on the local disk. So does the pane whose instrument answered the
  // contact but holds the pane's own open. The Cancel is given while the
  // instrument holds its reply, at the test's word; it never answers, so
  // only the Cancel ends the wait.
  void cancelledContactKeepsTheEntries_data()
  {
    QTest::addColumn<QString>("stage");
    for (const char* stage : {"start-up contact", "Refresh button", "pane's open at start-up"})
      QTest::newRow(stage) << stage;
  }

  void cancelledContactKeepsTheEntries()
  {
    QFETCH(QString, stage);
    // Start-up stages create the window inside the wait, the Refresh stage beforehand; only the
    // pane-open stage lets the contact itself answer.
    const bool atStartUp = stage != "Refresh button";
    const bool paneOpen = stage == "pane's open at start-up";
    m_first.pointLibraryHere();
    const QList<InstrRecord> stored{record("KVR9", "100123", true, m_first.resource()),
                                    record("TLD8", "200456", true, m_second.resource())};
    {
      const auto settings = SettingsStore::program();
      settings->clear();
      writeRecords(*settings, stored);
      settings->setValue("InstrConfig/instr2", QString());
      // At a Refresh, a pane that holds the instrument would keep it from
      // being contacted at all.
      if (atStartUp)
        settings->setValue("pane2.source", m_first.resource());
      QVERIFY(SettingsStore::commit(*settings));
    }
    MainWindow* w = nullptr;
    // At a Refresh the window is shown before any hold is set, so its start-up contact answers
    // normally.
    if (!atStartUp) {
      w = new MainWindow(nullptr, {"zintara"});
      w->show();
      w->instrumentConfig()->show();
    }
    const QString hold = ":SIM:TRIGGER '*IDN?',0,'HOLD'";
    QVERIFY(m_first.command(":SIM:PACE 1"));
    // In the pane-open stage the hold is armed only once the contact has emitted its update, so
    // the pane's open is what waits.
    if (!paneOpen)
      QVERIFY(m_first.command(hold));
    takeHistory(m_first);
    takeHistory(m_second);
    ScriptedPrompts::current()->clear();
    bool cancelled = false;
    bool localShownWhileHeld = false;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
      // The Cancel button is clicked only when a progress dialog is visible and the simulator
      // holds a reply; cancelled keeps it to one click.
      QtProgressDialog* progress = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* shown = qobject_cast<QtProgressDialog*>(top); shown && shown->isVisible())
          progress = shown;
      if (cancelled || !progress || m_first.query(":SIM:STEP?").toInt() == 0)
        return;
      cancelled = true;
      // At start-up the pane must already show a local file model while the instrument holds its
      // reply.
      localShownWhileHeld = w && qobject_cast<QFileSystemModel*>(w->tv_dev_1->model());
      QTest::mouseClick(progress->findChild<QPushButton*>("pb_cancel"), Qt::LeftButton);
    });
    ticker.start(0);
    if (atStartUp) {
      w = new MainWindow(nullptr, {"zintara"});
      // The instrument holds the pane's open once the contact has ended.
      if (paneOpen)
        connect(w->instrumentConfig(), &DlgInstrConfig::updateInstruments, this,
                [&] { m_first.command(hold); });
      w->show();
    } else {
      click(*w->instrumentConfig(), "pb_refresh");
    }
    ticker.stop();
    // Still holding after the wait ended proves that the Cancel, not an answer, ended it.
    const bool stillHeld = m_first.query(":SIM:STEP?").toInt() > 0;
    QVERIFY(m_first.command(":SIM:TRIGGER:CLEAR") && m_first.command(":SIM:PACE 0"));

    QVERIFY(cancelled);
    QVERIFY(stillHeld);
    if (atStartUp)
      QVERIFY(localShownWhileHeld);
    DlgInstrConfig& dlg = *w->instrumentConfig();
    // The second simulator is contacted only when the contact ran to its end, i.e. in the
    // pane-open stage; otherwise the Cancel stops before the second entry.
    QCOMPARE(takeHistory(m_second).isEmpty(), !paneOpen);
    const QList<InstrRecord> kept = dlg.instrumentList();
    QCOMPARE(kept.size(), stored.size());
    QTreeWidget* t = tree(dlg);
    for (int i = 0; i < stored.size(); ++i) {
      QCOMPARE(kept[i].instr, stored[i].instr);
      QCOMPARE(kept[i].model, stored[i].model);
      QCOMPARE(kept[i].serial, stored[i].serial);
      QCOMPARE(kept[i].folder, stored[i].folder);
      QCOMPARE(kept[i].comment, stored[i].comment);
      // Entries are marked as not contacted only when the contact itself was cancelled, and never
      // as not answering.
      QCOMPARE(dlg.wasNotContacted(stored[i].instr), !paneOpen);
      QVERIFY(!dlg.didNotAnswer(stored[i].instr));
      QCOMPARE(labels(t->topLevelItem(i)).contains(DlgInstrConfig::notContactedText()), !paneOpen);
    }
    if (atStartUp) {
      // Pane 2 waits on the local disk with its device closed, while its stored source still names
      // the instrument.
      QCOMPARE(w->cb_dev_2->currentIndex(), 0);
      QVERIFY(!w->device(2)->isOpen());
      QCOMPARE(SettingsStore::program()->value("pane2.source").toString(), m_first.resource());
    }
    QCOMPARE(ScriptedPrompts::current()->titles(), QStringList());
    closeWindow(w);
    QCOMPARE(storedResources(), (QStringList{stored[0].instr, stored[1].instr}));
  }

  // The captions and the separator take the style sheet's looks of their kind.
  void captionsAndSeparatorAreStyled()
  {
    DlgInstrConfig dlg;
    // The captions and the separator must be the custom label and line classes, which the style
    // sheet addresses by kind.
    for (const char* caption : {"label_17", "label_18"})
      QVERIFY(qobject_cast<QtCustomLabel*>(child<QLabel>(dlg, caption)));
    QVERIFY(qobject_cast<QtCustomHorLine*>(child<QFrame>(dlg, "frame")));
  }

  // The resource column shows a long resource whole, before it is expanded.
  void resourceColumnFitsItsText()
  {
    DlgInstrConfig dlg;
    const QString longest = "TCPIP::127.0.0.1::hislip0,48801::INSTR";
    load(dlg, {record("M0", "1", false, longest)});
    QTreeWidget* t = tree(dlg);
    // The column is wider than the advance of the longest resource text in the dialog's font.
    QVERIFY(t->columnWidth(1) > t->fontMetrics().horizontalAdvance(longest));
  }

  void emptyManualEntryDoesNothing()
  {
    DlgInstrConfig dlg;
    manualEntry(dlg)->clear();
    QSignalSpy updated(&dlg, &DlgInstrConfig::updateInstruments);
    TraceCapture log;
    // With an empty field the add returns before any trace line or update.
    click(dlg, "pb_addmanual");
    QVERIFY(log.texts().isEmpty());
    QCOMPARE(updated.count(), 0);
  }

  // A list stored with one instrument over two interfaces keeps both
  // entries; both share its default folder.
  void folderOfEveryEntryOfAnInstrument()
  {
    DlgInstrConfig dlg;
    load(dlg, {record("KVR9", "100123", false, "GPIB0::28::INSTR"),
               record("KVR9", "100123", false, m_first.resource()),
               record("TLD8", "200456", false, m_second.resource())});
    // Each stored record keeps the folder derived from its serial, and a null session changes none
    // of them.
    for (const InstrRecord& r : dlg.instrumentList())
      QCOMPARE(r.folder, "/var/user/" + r.serial + "/");
    dlg.setDeviceFolder(nullptr, "D:/other/");
    for (const InstrRecord& r : dlg.instrumentList())
      QCOMPARE(r.folder, "/var/user/" + r.serial + "/");
    QCOMPARE(dlg.instrumentList().size(), 3);
    VisaDevice pane;
    // A session that was never opened has no folder; once it is open on the first simulator, its
    // identification matches both entries with that model and serial, including the GPIB one.
    QCOMPARE(dlg.deviceFolder(&pane), QString());
    QVERIFY(pane.open(m_first.resource()));
    QCOMPARE(dlg.deviceFolder(&pane), QString("/var/user/100123/"));
    // The folder is set on every entry of that instrument, rows 0 and 1, and not on the other
    // instrument's row 2.
    dlg.setDeviceFolder(&pane, "D:/waves/");
    const QList<InstrRecord> list = dlg.instrumentList();
    QCOMPARE(list[0].folder, QString("D:/waves/"));
    QCOMPARE(list[1].folder, QString("D:/waves/"));
    QCOMPARE(list[2].folder, QString("/var/user/200456/"));
    QCOMPARE(dlg.deviceFolder(&pane), QString("D:/waves/"));
    QSettings s(freshFile(), QSettings::IniFormat);
    dlg.saveSettings(s);
    QCOMPARE(s.value("InstrConfig/folder1").toString(), QString("D:/waves/"));
  }

  void refreshShowsBusyWithoutContact()
  {
    DlgInstrConfig dlg;
    load(dlg, {record("KVR9", "100123", true, m_first.resource()),
               record("TLD8", "200456", false, m_second.resource())});
    QTreeWidget* t = tree(dlg);
    // The first entry answers at load and shows seven detail rows: resource, firmware, user data,
    // one RF row and three baseband rows.
    QCOMPARE(t->topLevelItem(0)->childCount(), 7);

    VisaDevice pane;
    // The open pane session holds the first instrument, so the refresh sends it nothing and marks
    // it busy with only its resource row.
    QVERIFY(pane.open(m_first.resource()));
    takeHistory(m_first);
    takeHistory(m_second);
    QSignalSpy updated(&dlg, &DlgInstrConfig::updateInstruments);
    click(dlg, "pb_refresh");
    QCOMPARE(updated.count(), 1);
    QCOMPARE(takeHistory(m_first), QString());
    QCOMPARE(takeHistory(m_second), QString());
    QCOMPARE(dlg.instrumentList().size(), 2);
    const QTreeWidgetItem* busy = t->topLevelItem(0);
    QCOMPARE(busy->text(0), QString("KVR9, 100123"));
    QCOMPARE(busy->checkState(0), Qt::Checked);
    QVERIFY(sameIcon(busy, ":/icons16/device_busy.png"));
    QVERIFY(!sameIcon(busy, ":/icons16/device_online.png"));
    QCOMPARE(labels(busy), QStringList{"VISA resource"});
    const QTreeWidgetItem* disabled = t->topLevelItem(1);
    QCOMPARE(disabled->checkState(0), Qt::Unchecked);
    QVERIFY(sameIcon(disabled, ":/icons16/device_offline.png"));
    QCOMPARE(disabled->child(0)->text(1), m_second.resource());

    // With the pane closed, the next refresh contacts the instrument again and restores the online
    // icon and all seven rows.
    QVERIFY(pane.close());
    click(dlg, "pb_refresh");
    QVERIFY(sameIcon(t->topLevelItem(0), ":/icons16/device_online.png"));
    QCOMPARE(t->topLevelItem(0)->childCount(), 7);
  }

  void checkingARowSwitchesItsRecord()
  {
    DlgInstrConfig dlg;
    load(dlg,
         {record("M0", "1", false, deadResource(0)), record("M1", "2", false, deadResource(1))});
    QSignalSpy updated(&dlg, &DlgInstrConfig::updateInstruments);
    QTreeWidgetItem* row = tree(dlg)->topLevelItem(1);
    // Only a change of the check emits an update: checking again and editing the comment column
    // add none, and unchecking adds the second.
    row->setCheckState(0, Qt::Checked);
    QCOMPARE(updated.count(), 1);
    QVERIFY(dlg.instrumentList()[1].en);
    QVERIFY(!dlg.instrumentList()[0].en);
    row->setCheckState(0, Qt::Checked);
    row->setText(2, "edited");
    QCOMPARE(updated.count(), 1);
    row->setCheckState(0, Qt::Unchecked);
    QCOMPARE(updated.count(), 2);
    QVERIFY(!dlg.instrumentList()[1].en);
  }

  // Another instrument now answers at a listed resource: each row still
  // acts on its own record.
  void rowsSharingAResourceKeepTheirRecords()
  {
    DlgInstrConfig dlg;
    // Rows 0 and 1 share one resource; the check and the delete must act on the row's own record,
    // so M0 stays and M1 goes.
    load(dlg, {record("M0", "1", false, deadResource(0)), record("M1", "2", false, deadResource(0)),
               record("M2", "3", false, deadResource(1))});
    QTreeWidget* t = tree(dlg);
    QCOMPARE(t->topLevelItemCount(), 3);
    t->topLevelItem(1)->setCheckState(0, Qt::Checked);
    QVERIFY(!dlg.instrumentList()[0].en);
    QVERIFY(dlg.instrumentList()[1].en);
    t->setCurrentItem(t->topLevelItem(1));
    ScriptedPrompts::current()->answer(int(QMessageBox::Yes));
    click(dlg, "pb_rmdev");
    QCOMPARE(dlg.instrumentList().size(), 2);
    QCOMPARE(dlg.instrumentList()[0].model, QString("M0"));
    QCOMPARE(dlg.instrumentList()[1].model, QString("M2"));
  }

  void doubleClickEditsTheComment()
  {
    DlgInstrConfig dlg;
    load(dlg, {record("M0", "1", false, deadResource(0))});
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    QTreeWidget* t = tree(dlg);
    QSignalSpy updated(&dlg, &DlgInstrConfig::updateInstruments);
    QSignalSpy edited(&dlg, &DlgInstrConfig::commentEdited);
    QTreeWidgetItem* row = t->topLevelItem(0);
    // A double click on a detail row asks nothing; on a device row any column opens the comment
    // prompt.
    emit t->itemDoubleClicked(row->child(0), 1);
    QVERIFY(prompts->asked.isEmpty());

    emit t->itemDoubleClicked(row, 1);
    QCOMPARE(prompts->asked.size(), 1);
    QCOMPARE(prompts->asked[0].kind, QString("text"));
    QCOMPARE(prompts->asked[0].title, QString("Enter Comment"));
    QCOMPARE(prompts->asked[0].text, QString("Enter optional comment"));
    // No answer was queued, so the prompt counts as cancelled and the comment stays as stored.
    QCOMPARE(dlg.instrumentList()[0].comment, QString("Manually Added"));

    prompts->answer(QString("bench 3"));
    emit t->itemDoubleClicked(row, 0);
    QCOMPARE(row->text(2), QString("bench 3"));
    QCOMPARE(dlg.instrumentList()[0].comment, QString("bench 3"));
    prompts->answer(QString(""));
    emit t->itemDoubleClicked(row, 2);
    QCOMPARE(row->text(2), QString());
    QCOMPARE(dlg.instrumentList()[0].comment, QString());
    QCOMPARE(updated.count(), 0);
    // Each edit is told, so that the settings keep it; the cancel is not.
    QCOMPARE(edited.count(), 2);
  }

  void deleteRemovesTheSelectedDevice()
  {
    DlgInstrConfig dlg;
    load(dlg, {record("M0", "1", false, deadResource(0)), record("M1", "2", false, deadResource(1)),
               record("M2", "3", false, deadResource(2))});
    QTreeWidget* t = tree(dlg);
    QSignalSpy updated(&dlg, &DlgInstrConfig::updateInstruments);
    // With nothing selected the delete neither asks nor changes anything.
    click(dlg, "pb_rmdev");
    QCOMPARE(updated.count(), 0);
    QCOMPARE(dlg.instrumentList().size(), 3);

    // Asked first; "No" keeps the device.
    t->setCurrentItem(t->topLevelItem(1)->child(0));
    // A detail row is selected; the delete acts on its device row, M1.
    ScriptedPrompts::current()->answer(int(QMessageBox::No));
    click(dlg, "pb_rmdev");
    QCOMPARE(ScriptedPrompts::current()->titles(), QStringList{"Delete Device"});
    QVERIFY(ScriptedPrompts::current()->asked[0].text.startsWith(
        "Do you really want to delete the device\nM1, 2 ?"));
    QCOMPARE(updated.count(), 0);
    QCOMPARE(dlg.instrumentList().size(), 3);

    ScriptedPrompts::current()->answer(int(QMessageBox::Yes));
    click(dlg, "pb_rmdev");
    // The confirmed delete raises the update count from 0 to 2 and leaves M2 at index 1.
    QCOMPARE(updated.count(), 2);
    QCOMPARE(dlg.instrumentList().size(), 2);
    QCOMPARE(dlg.instrumentList()[1].model, QString("M2"));
    QCOMPARE(t->topLevelItemCount(), 2);
    QCOMPARE(t->topLevelItem(1)->text(0), QString("M2, 3"));
  }

  // Asked first, as a single device is; "No" keeps the list.
  void deleteAllSavesAnEmptyList()
  {
    DlgInstrConfig dlg;
    load(dlg,
         {record("M0", "1", false, deadResource(0)), record("M1", "2", false, deadResource(1))});
    QSignalSpy updated(&dlg, &DlgInstrConfig::updateInstruments);
    ScriptedPrompts::current()->answer(int(QMessageBox::No));
    click(dlg, "pb_clear");
    QCOMPARE(ScriptedPrompts::current()->titles(), QStringList{"Delete All Devices"});
    QCOMPARE(ScriptedPrompts::current()->asked[0].text,
             QString("Do you really want to delete all devices of the list?\n"
                     "A file pane that shows one of them changes to Local."));
    QCOMPARE(updated.count(), 0);
    QCOMPARE(dlg.instrumentList().size(), 2);
    QCOMPARE(tree(dlg)->topLevelItemCount(), 2);

    ScriptedPrompts::current()->answer(int(QMessageBox::Yes));
    click(dlg, "pb_clear");
    // The second prompt is the confirmation of the "Yes" run; the emptied list saves and reloads
    // as empty.
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 2);
    QCOMPARE(updated.count(), 1);
    QVERIFY(dlg.instrumentList().isEmpty());
    QCOMPARE(tree(dlg)->topLevelItemCount(), 0);
    QSettings s(freshFile(), QSettings::IniFormat);
    dlg.saveSettings(s);
    DlgInstrConfig again;
    again.loadSettings(s);
    QVERIFY(again.instrumentList().isEmpty());
  }
};

ZINTARA_TEST_MAIN(TestDlgInstrConfig)
#include "tst_dlginstrconfig.moc"
