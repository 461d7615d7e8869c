/*
 * Checks LevelText::decibels against a table of values and the text each must give: two decimals,
 * with any value that rounds to zero, from above or below, printed as plain 0.00.
 */
#include "core/leveltext.h"

#include "tests/support/testmain.h"

// Level figures read as the signal statistics print them, whatever residue
// a measurement leaves.
class TestLevelText : public QObject
{
  Q_OBJECT
private slots:
  void decibels_data()
  {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("crest of a tone") << 3.0103 << "3.01";
    QTest::newRow("half scale") << 6.0206 << "6.02";
    QTest::newRow("residue of a constant") << 2.0253e-07 << "0.00";
    QTest::newRow("peak residue") << 1.51807e-05 << "0.00";
    QTest::newRow("crest residue") << 0.000141121 << "0.00";
    // Below zero but rounding to it, so the text carries no minus sign.
    QTest::newRow("negative residue") << -3e-9 << "0.00";
    QTest::newRow("exact zero") << 0.0 << "0.00";
    QTest::newRow("negative level") << -1.25 << "-1.25";
    // Large values keep their two decimals too.
    QTest::newRow("silence") << 100.0 << "100.00";
  }
  void decibels()
  {
    QFETCH(double, value);
    QTEST(LevelText::decibels(value), "text");
  }
};

ZINTARA_TEST_MAIN(TestLevelText)
#include "tst_leveltext.moc"
