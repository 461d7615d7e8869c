/*
 * Checks MersenneTwister::fill against std::mt19937 seeded alike, drawing in blocks of varied
 * sizes so that blocks start and end at many points of the 624-word state and across its
 * regenerations. A second test passes 1 as fill's third argument and expects each value shifted
 * right by one bit.
 */
#include "core/mersennetwister.h"
#include "tests/support/testmain.h"

#include <random>
#include <vector>

class TestMersenneTwister : public QObject
{
  Q_OBJECT
private slots:
  // Same seed, same sequence as the standard engine, however the draws are
  // split into blocks: across state regenerations and the vector steps' tails.
  void matchesStandardEngine_data()
  {
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QList<int>>("blocks");
    QTest::newRow("one at a time") << quint32(5489) << QList<int>(1500, 1);
    // 623, 625 and 1249 sit just around multiples of 624, so regenerations fall inside blocks and
    // at their edges.
    QTest::newRow("odd blocks") << quint32(0) << QList<int>{3, 7, 623, 1, 625, 1249, 2, 5000};
    QTest::newRow("state-sized") << quint32(20261209) << QList<int>{624, 624, 624, 624};
    QTest::newRow("large block") << quint32(0xffffffffU) << QList<int>{16384, 16384};
  }
  void matchesStandardEngine()
  {
    QFETCH(quint32, seed);
    QFETCH(QList<int>, blocks);
    std::mt19937 reference(seed);
    MersenneTwister engine(seed);
    // Counts values over all blocks, so a failure names its place in the whole sequence.
    int drawn = 0;
    for (int count : blocks) {
      std::vector<quint32> values(count);
      engine.fill(values.data(), count);
      for (int k = 0; k < count; ++k, ++drawn) {
        const quint32 expected = quint32(reference());
        if (values[k] != expected)
          QFAIL(qPrintable(
              QString("value %1: %2, expected %3").arg(drawn).arg(values[k]).arg(expected)));
      }
    }
  }

  void dropsLowBits()
  {
    std::mt19937 reference(99);
    MersenneTwister engine(99);
    std::vector<quint32> values(1000);
    engine.fill(values.data(), 1000, 1);
    for (int k = 0; k < 1000; ++k)
      QCOMPARE(values[k], quint32(reference() >> 1));
  }
};

ZINTARA_TEST_MAIN(TestMersenneTwister)
#include "tst_mersennetwister.moc"
