#include "core/iqpower.h"
#include "tests/support/testmain.h"

#include <cmath>
#include <vector>

// Samples laid out as the callers hold them: interleaved pairs, I and Q in
// two arrays, and a stride no fast path takes.
class TestIqPower : public QObject
{
  Q_OBJECT

  struct Layouts
  {
    std::vector<float> pairs, i, q, wide;
    explicit Layouts(int n)
    {
      unsigned r = 12345;
      auto next = [&r] {
        r = r * 1103515245u + 12345u;
        return float((r >> 8) & 0xffff) / 65536.0f - 0.5f;
      };
      for (int k = 0; k < n; ++k) {
        const float a = next(), b = next();
        pairs.insert(pairs.end(), {a, b});
        i.push_back(a);
        q.push_back(b);
        wide.insert(wide.end(), {a, b, 7.0f});
      }
    }
  };

private slots:
  // Every layout gives the same bits, over counts that fill no lane group,
  // and the sum is the power sum within a double's rounding.
  void layoutsGiveTheSameBits_data()
  {
    QTest::addColumn<int>("count");
    for (int n : {1, 7, 8, 9, 1000, 8192 + 5})
      QTest::newRow(qPrintable(QString::number(n))) << n;
  }

  void layoutsGiveTheSameBits()
  {
    QFETCH(int, count);
    const Layouts x(count);
    IqPower pairs, apart, wide;
    pairs.add(x.pairs.data(), x.pairs.data() + 1, count, 2);
    apart.add(x.i.data(), x.q.data(), count, 1);
    wide.add(x.wide.data(), x.wide.data() + 1, count, 3);
    QCOMPARE(pairs.sum, wide.sum);
    QCOMPARE(apart.sum, wide.sum);
    QCOMPARE(pairs.peak, wide.peak);
    QCOMPARE(apart.peak, wide.peak);
    double exact = 0.0;
    float largest = 0.0f;
    for (int k = 0; k < count; ++k) {
      const float p = x.i[k] * x.i[k] + x.q[k] * x.q[k];
      exact += p;
      largest = std::max(largest, p);
    }
    QVERIFY(std::fabs(pairs.sum - exact) <= 1e-10 * exact);
    QCOMPARE(pairs.peak, largest);
  }

  // Blocks add onto what the earlier ones left: the peak is the largest of
  // all, the sum their sum.
  void blocksAccumulate()
  {
    const float loud[] = {0.5f, 0.5f, 0.0f, 0.0f};
    const float quiet[] = {0.25f, 0.0f};
    IqPower power;
    power.add(loud, loud + 1, 2, 2);
    power.add(quiet, quiet + 1, 1, 2);
    QCOMPARE(power.peak, 0.5f);
    QCOMPARE(power.sum, 0.5 + 0.0625);
  }
};

ZINTARA_TEST_MAIN(TestIqPower)
#include "tst_iqpower.moc"
