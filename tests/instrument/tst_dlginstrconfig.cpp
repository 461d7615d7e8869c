/*
 * Tests how the instrument configuration dialog saves its instrument list to an INI-format
 * QSettings file and reads it back. The file-scope helpers build records and write them as
 * numbered keys under the "InstrConfig" group. Each test then loads or saves through the dialog
 * and checks the list, the defaults and the keys left in the file. Loading stops at the first
 * empty "instr" key, so each hand-written file adds that blank entry itself.
 */
#include "dlginstrconfig.h"
#include "testmain.h"

#include <QSignalSpy>

namespace {

// The resource string comes from the lowercased model and the folder from the serial: ("SMW200A",
// "102030") gives "TCPIP::smw200a::INSTR" and "/var/user/102030/".
InstrRecord record(const QString& model, const QString& serial, bool en)
{
  InstrRecord r;
  r.en = en;
  r.model = model;
  r.serial = serial;
  r.instr = "TCPIP::" + model.toLower() + "::INSTR";
  r.intf = "TCPIP";
  r.comment = "Manually Added";
  r.folder = "/var/user/" + serial + "/";
  return r;
}

// Writes keys "en0", "instr0", … for each index, storing the enabled flag as 1 or 0; it writes no
// closing blank "instr" key.
void writeRecords(QSettings& s, const QList<InstrRecord>& records)
{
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

} // namespace

class TestDlgInstrConfig : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;
  int m_file = 0;

  // Numbers the files s0.ini, s1.ini and so on, so that no test reads keys another test left
  // behind.
  QString freshFile() { return m_dir.path() + QString("/s%1.ini").arg(m_file++); }

private slots:
  void roundTripKeepsEveryField()
  {
    QSettings s(freshFile(), QSettings::IniFormat);
    writeRecords(s, {record("SMW200A", "102030", true), record("SMBV100B", "104050", false)});
    // The blank "instr2" key ends the list, so loading yields two records.
    s.setValue("InstrConfig/instr2", "");
    DlgInstrConfig first;
    QSignalSpy updated(&first, &DlgInstrConfig::updateInstruments);
    first.loadSettings(s);
    QCOMPARE(updated.count(), 1);
    // Loading must close the "InstrConfig" group it opened, or later keys would land inside it.
    QCOMPARE(s.group(), QString());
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
    DlgInstrConfig second;
    second.loadSettings(out);
    QCOMPARE(second.instrumentList().size(), 2);
    QCOMPARE(second.instrumentList()[0].instr, QString("TCPIP::smw200a::INSTR"));
    QCOMPARE(second.instrumentList()[0].serial, QString("102030"));
  }

  void emptyListWritesOnlyTheTerminator()
  {
    QSettings s(freshFile(), QSettings::IniFormat);
    DlgInstrConfig dlg;
    dlg.saveSettings(s);
    s.beginGroup("InstrConfig");
    // An empty list still writes a blank "instr0" key as the terminator, next to the dialog's
    // geometry keys.
    QCOMPARE(s.childKeys(), (QStringList{"instr0", "manualrsc", "pos", "size"}));
    QCOMPARE(s.value("instr0").toString(), QString());
  }

  void shorterListLeavesStaleKeysUnread()
  {
    QSettings s(freshFile(), QSettings::IniFormat);
    QList<InstrRecord> five;
    for (int i = 0; i < 5; ++i)
      five << record(QString("M%1").arg(i), QString("10000%1").arg(i), true);
    writeRecords(s, five);
    QSettings two(freshFile(), QSettings::IniFormat);
    writeRecords(two, five.mid(0, 2));
    two.setValue("InstrConfig/instr2", "");
    DlgInstrConfig dlg;
    dlg.loadSettings(two);
    dlg.saveSettings(s);
    // Saving two records blanks "instr2" but leaves "model3" and "instr4" from the earlier five;
    // reading again stops at the blank key and yields two records.
    QCOMPARE(s.value("InstrConfig/instr2").toString(), QString());
    QCOMPARE(s.value("InstrConfig/model3").toString(), QString("M3"));
    QCOMPARE(s.value("InstrConfig/instr4").toString(), QString("TCPIP::m4::INSTR"));
    DlgInstrConfig again;
    again.loadSettings(s);
    QCOMPARE(again.instrumentList().size(), 2);
  }

  void missingEnabledKeyReadsAsDisabled()
  {
    QSettings s(freshFile(), QSettings::IniFormat);
    writeRecords(s, {record("SMW200A", "102030", true)});
    // Without an "en0" key, the instrument loads as disabled.
    s.remove("InstrConfig/en0");
    DlgInstrConfig dlg;
    dlg.loadSettings(s);
    QCOMPARE(dlg.instrumentList().size(), 1);
    QVERIFY(!dlg.instrumentList()[0].en);
  }

  void missingGroupGivesDefaults()
  {
    QSettings s(freshFile(), QSettings::IniFormat);
    DlgInstrConfig dlg;
    dlg.loadSettings(s);
    QCOMPARE(dlg.pos(), QPoint(200, 200));
    QCOMPARE(dlg.size(), QSize(520, 580));
    QVERIFY(dlg.instrumentList().isEmpty());
    QCOMPARE(dlg.deviceFolder(nullptr), QString());
  }
};

ZINTARA_TEST_MAIN(TestDlgInstrConfig)
#include "tst_dlginstrconfig.moc"
