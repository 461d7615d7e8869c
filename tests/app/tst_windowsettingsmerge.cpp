#include "app/windowsettingsmerge.h"
#include "tests/support/testmain.h"

namespace {

using Map = QSettings::SettingsMap;

// A list written as the instrument dialog writes it, each record given as
// "resource" or "resource:comment", with one key outside the list.
Map listed(const QStringList& records, const QString& other = "o")
{
  Map map;
  for (int k = 0; k < records.size(); ++k) {
    const QString n = QString::number(k);
    map.insert("InstrConfig/instr" + n, records[k].section(':', 0, 0));
    map.insert("InstrConfig/comment" + n, records[k].section(':', 1));
    map.insert("InstrConfig/en" + n, 1);
  }
  map.insert("InstrConfig/instr" + QString::number(records.size()), QString());
  map.insert("pos", other);
  return map;
}

QStringList recordsIn(const Map& map)
{
  QStringList records;
  for (int k = 0;; ++k) {
    const QString n = QString::number(k);
    const QString resource = map.value("InstrConfig/instr" + n).toString();
    if (resource.isEmpty())
      return records;
    const QString comment = map.value("InstrConfig/comment" + n).toString();
    records << (comment.isEmpty() ? resource : resource + ':' + comment);
  }
}

} // namespace

// A window's write takes its own changes of the instrument list into the
// list another window may have changed meanwhile, record by record.
class TestWindowSettingsMerge : public QObject
{
  Q_OBJECT

private slots:
  void listsMergeRecordByRecord_data()
  {
    QTest::addColumn<QStringList>("base");
    QTest::addColumn<QStringList>("mine");
    QTest::addColumn<QStringList>("theirs");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("unchanged here") << QStringList{"a", "b"} << QStringList{"a", "b"}
                                    << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c"};
    QTest::newRow("changed only here") << QStringList{"a", "b"} << QStringList{"b", "a"}
                                       << QStringList{"a", "b"} << QStringList{"b", "a"};
    QTest::newRow("deleted here, added there")
        << QStringList{"a", "b"} << QStringList{"a"} << QStringList{"a", "b", "c"}
        << QStringList{"a", "c"};
    QTest::newRow("added here, deleted there")
        << QStringList{"a", "b"} << QStringList{"a", "b", "d"} << QStringList{"a"}
        << QStringList{"a", "d"};
    QTest::newRow("comment here, added there")
        << QStringList{"a", "b"} << QStringList{"a", "b:lab"} << QStringList{"a", "b", "c"}
        << QStringList{"a", "b:lab", "c"};
    QTest::newRow("comment there, deleted here") << QStringList{"a", "b"} << QStringList{"b"}
                                                 << QStringList{"a:bench", "b"} << QStringList{"b"};
    QTest::newRow("one resource twice") << QStringList{"a", "a"} << QStringList{"a", "a", "a"}
                                        << QStringList{"a"} << QStringList{"a", "a"};
  }

  void listsMergeRecordByRecord()
  {
    QFETCH(QStringList, base);
    QFETCH(QStringList, mine);
    QFETCH(QStringList, theirs);
    QFETCH(QStringList, expected);
    Map file = listed(theirs, "theirs");
    WindowSettingsMerge::apply(listed(base), listed(mine), &file);
    QCOMPARE(recordsIn(file), expected);
    // The key outside the list, unchanged here, keeps the file's value.
    QCOMPARE(file.value("pos").toString(), QString("theirs"));
  }

  // Keys that look like the list's but lie outside it (past its end, a
  // number too large or written with a leading zero) are no records.
  void keysOutsideTheListStay()
  {
    Map file = listed({"a"});
    file.insert("InstrConfig/instr99999999999", "x");
    file.insert("InstrConfig/instr01", "y");
    Map mine = listed({"a", "b"});
    WindowSettingsMerge::apply(listed({"a"}), mine, &file);
    QCOMPARE(recordsIn(file), (QStringList{"a", "b"}));
    QCOMPARE(file.value("InstrConfig/instr99999999999").toString(), QString("x"));
    QCOMPARE(file.value("InstrConfig/instr01").toString(), QString("y"));
  }
};

ZINTARA_TEST_MAIN(TestWindowSettingsMerge)
#include "tst_windowsettingsmerge.moc"
