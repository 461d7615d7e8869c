/*
 * Tests how imported I/Q sample pairs are scaled and measured. Each test writes interleaved float
 * pairs into an in-memory SampleStore through fill. It then runs ImportScaling::scaleData or
 * ImportJob::levelStep on the store, reads the pairs back through contents and compares them with
 * the source multiplied by the expected factor from times. Data rows pass the mode as an integer,
 * and the row names call 0, 1 and 2 no scaling, scale down and auto. The shared Tracer collects
 * the errors and warnings these calls log, and init empties it before each test.
 */
#include "base/tracer.h"
#include "core/importjob.h"
#include "core/samplestore.h"
#include "tests/import/tst_importwizardtesting.h"
#include "tests/support/testmain.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <vector>

namespace {

typedef std::vector<float> Pairs;

// A store holding the given I/Q pairs.
void fill(SampleStore& stream, const Pairs& pairs)
{
  // QVERIFY returns only from this helper on failure, so the caller keeps running on whatever the
  // store holds, though the failure is still recorded.
  QVERIFY(stream.open());
  QVERIFY(stream.appendPairs(pairs.data(), qint64(pairs.size() / 2)));
}

// Reads the first values / 2 pairs back; a failed read yields an empty vector, so a later size or
// value comparison fails.
Pairs contents(const SampleStore& stream, size_t values)
{
  Pairs pairs(values);
  if (!stream.readPairs(0, qint64(values / 2), pairs.data()))
    pairs.clear();
  return pairs;
}

Pairs times(const Pairs& pairs, float factor)
{
  Pairs out = pairs;
  for (float& v : out)
    v *= factor;
  return out;
}

// Peak magnitude 0.5 at the second sample (0.3, 0.4).
const Pairs halfPeak = {0.25f, -0.125f, 0.3f, 0.4f, -0.1f, 0.0f, 0.0f, 0.2f};
// Peak magnitude 1.25 at the first sample (0.75, -1.0).
const Pairs overPeak = {0.75f, -1.0f, 0.5f, 0.25f, -0.25f, 0.125f};
// Magnitude exactly 1 at (0.6, 0.8), since 0.36 + 0.64 = 1, so neither auto nor scale down changes
// it.
const Pairs unitPeak = {0.6f, 0.8f, 0.25f, -0.5f};

} // namespace

class TestImportScaling : public QObject
{
  Q_OBJECT

private slots:
  // Discards trace lines left by earlier tests; QTest runs init before each test function.
  void init() { m_tracer.takeLines(); }

  // Factors follow the peak magnitude. Auto maps a nonzero peak to 1, so 0.5 gives 2 and 1.25
  // gives 0.8. Scale down only shrinks, so 0.5 keeps factor 1. All-zero input has no peak and
  // succeeds unchanged.
  void scaleData_data()
  {
    QTest::addColumn<Pairs>("source");
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("factor");
    QTest::newRow("auto doubles a half peak") << halfPeak << 2 << 2.0f;
    QTest::newRow("scale down leaves a half peak") << halfPeak << 1 << 1.0f;
    QTest::newRow("scale down shrinks an over peak") << overPeak << 1 << 0.8f;
    QTest::newRow("auto shrinks an over peak") << overPeak << 2 << 0.8f;
    // scaleData does not clip, so with mode 0 the 1.25 peak remains in the stream.
    QTest::newRow("no scaling leaves an over peak") << overPeak << 0 << 1.0f;
    QTest::newRow("auto leaves a unit peak") << unitPeak << 2 << 1.0f;
    QTest::newRow("scale down leaves a unit peak") << unitPeak << 1 << 1.0f;
    QTest::newRow("all zero, auto") << Pairs(6, 0.0f) << 2 << 1.0f;
    QTest::newRow("all zero, scale down") << Pairs(6, 0.0f) << 1 << 1.0f;
  }

  void scaleData()
  {
    QFETCH(Pairs, source);
    QFETCH(int, mode);
    QFETCH(float, factor);
    SampleStore stream(SampleStore::Content::Floats, false);
    fill(stream, source);
    QVERIFY(ImportScaling::scaleData(quint32(source.size() / 2), mode, stream));
    const Pairs got = contents(stream, source.size());
    const Pairs want = times(source, factor);
    QCOMPARE(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k)
      QVERIFY2(std::fabs(got[k] - want[k]) < 1e-6f, qPrintable(QString::number(k)));
    QVERIFY(loggedErrors(m_tracer).isEmpty());
  }

  // A preview passes only its own samples: the rest stay as imported.
  void scaleDataTouchesOnlyTheGivenSamples()
  {
    SampleStore stream(SampleStore::Content::Floats, false);
    fill(stream, halfPeak);
    // Only the pairs (0.25, -0.125) and (0.3, 0.4) count here, with peak 0.5, so auto doubles
    // them: got[3] is 0.4 × 2 = 0.8, while the third and fourth pairs keep their values.
    QVERIFY(ImportScaling::scaleData(2, 2, stream));
    const Pairs got = contents(stream, halfPeak.size());
    QCOMPARE(got[3], 0.8f);
    QCOMPARE(got[4], halfPeak[4]);
    QCOMPARE(got[7], halfPeak[7]);
  }

  // Zero samples succeed only when nothing is scaled; modes 1 and 2 need a peak and fail. 50 pairs
  // exceed the four stored, and 0x80000001 exceeds the largest signed 32-bit count.
  void scaleDataFailures_data()
  {
    QTest::addColumn<int>("mode");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<bool>("result");
    QTest::newRow("no samples, no scaling") << 0 << 0u << true;
    QTest::newRow("no samples, scale down") << 1 << 0u << false;
    QTest::newRow("no samples, auto") << 2 << 0u << false;
    QTest::newRow("beyond the stream") << 2 << 50u << false;
    QTest::newRow("beyond an int count") << 2 << 0x80000001u << false;
  }

  void scaleDataFailures()
  {
    QFETCH(int, mode);
    QFETCH(quint32, length);
    QFETCH(bool, result);
    SampleStore stream(SampleStore::Content::Floats, false);
    fill(stream, halfPeak);
    QCOMPARE(ImportScaling::scaleData(length, mode, stream), result);
    const QStringList logged = loggedErrors(m_tracer);
    if (result) {
      QVERIFY(logged.isEmpty());
      QCOMPARE(contents(stream, halfPeak.size()), halfPeak);
    } else {
      // A failure logs at least two errors, and the last is always the generic peak and RMS
      // message.
      QVERIFY(logged.size() >= 2);
      QCOMPARE(logged.last(), QString("Cannot calculate peak and RMS value."));
    }
  }

  // An infinite sample would turn the whole preview into zeros and NaN.
  void scaleDataLeavesAnInfinitePeak()
  {
    Pairs source = halfPeak;
    source[0] = std::numeric_limits<float>::infinity();
    SampleStore stream(SampleStore::Content::Floats, false);
    fill(stream, source);
    // Auto returns true here, yet every value stays as imported, the finite ones included.
    QVERIFY(ImportScaling::scaleData(4, 2, stream));
    QCOMPARE(contents(stream, source.size()), source);
  }

  // peakOffset is the dB distance from the peak magnitude to full scale, 20·log10(1/peak).
  // Unscaled overPeak gives 20·log10(0.8) ≈ -1.94, unscaled halfPeak gives 20·log10(2) ≈ 6.02, and
  // scaling to full scale gives 0.
  void levelStep_data()
  {
    QTest::addColumn<Pairs>("source");
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("peakOffset");
    QTest::addColumn<float>("factor");
    QTest::newRow("no scaling over full scale")
        << overPeak << 0 << 20 * std::log10(1 / 1.25) << 1.0f;
    QTest::newRow("scale down over full scale") << overPeak << 1 << 0.0 << 0.8f;
    QTest::newRow("scale down below full scale") << halfPeak << 1 << 20 * std::log10(2.0) << 1.0f;
    QTest::newRow("auto below full scale") << halfPeak << 2 << 0.0 << 2.0f;
  }

  void levelStep()
  {
    QFETCH(Pairs, source);
    QFETCH(int, mode);
    QFETCH(double, peakOffset);
    QFETCH(float, factor);
    SampleStore stream(SampleStore::Content::Floats, false);
    fill(stream, source);
    ImportScaling::Levels levels;
    const quint32 samples = quint32(source.size() / 2);
    QVERIFY(ImportJob().levelStep(samples, mode, stream, 0.0, &levels));
    QVERIFY(std::fabs(levels.peakOffset - peakOffset) < 1e-5);

    // The offsets describe the samples as they now stand in the stream.
    const Pairs got = contents(stream, source.size());
    // Recomputes both offsets from the stored values. The power of each pair is I² + Q²; the peak
    // offset uses the largest power and the RMS offset the mean power.
    double sum = 0.0, largest = 0.0;
    for (quint32 k = 0; k < samples; ++k) {
      const double p = double(got[2 * k]) * got[2 * k] + double(got[2 * k + 1]) * got[2 * k + 1];
      sum += p;
      largest = std::max(largest, p);
      QVERIFY(std::fabs(got[2 * k] - source[2 * k] * factor) < 1e-6f);
    }
    QVERIFY(std::fabs(levels.peakOffset - 20 * std::log10(1 / std::sqrt(largest))) < 1e-5);
    QVERIFY(std::fabs(levels.rmsOffset - 20 * std::log10(1 / std::sqrt(sum / samples))) < 1e-5);
  }

  // Without scaling the writer would clip values beyond full scale: the
  // step clips them itself, so the offsets describe what the file holds.
  void levelStepClipsWithoutScaling()
  {
    // Clipping works per component: 2.0 and -3.0 become ±1. The pair (0.75, -1.0) has magnitude
    // 1.25 but stays, so levels.clipped counts 2 and the clipped peak is still 1.25.
    const Pairs beyond = {2.0f, 0.5f, -3.0f, -0.25f, 0.5f, 0.5f, 0.75f, -1.0f};
    const Pairs clipped = {1.0f, 0.5f, -1.0f, -0.25f, 0.5f, 0.5f, 0.75f, -1.0f};
    SampleStore stream(SampleStore::Content::Floats, false);
    fill(stream, beyond);
    ImportScaling::Levels levels;
    QVERIFY(ImportJob().levelStep(4, 0, stream, 0.0, &levels));
    QCOMPARE(contents(stream, beyond.size()), clipped);
    QCOMPARE(levels.clipped, 2);
    // Powers 1.25, 1.0625, 0.5 and 1.5625 give a peak offset of 20·log10(1/1.25) and a mean power
    // of 4.375 / 4 = 1.09375.
    double sum = 0.0, largest = 0.0;
    for (size_t k = 0; k < clipped.size(); k += 2) {
      const double p = double(clipped[k]) * clipped[k] + double(clipped[k + 1]) * clipped[k + 1];
      sum += p;
      largest = std::max(largest, p);
    }
    QVERIFY(std::fabs(levels.peakOffset - 20 * std::log10(1 / std::sqrt(largest))) < 1e-9);
    QVERIFY(std::fabs(levels.rmsOffset - 20 * std::log10(1 / std::sqrt(sum / 4))) < 1e-9);
    QStringList warnings;
    for (const TraceLine& line : m_tracer.takeLines())
      if (line.second == TraceWarning)
        warnings << line.first.section("  ", 1);
    QCOMPARE(warnings, QStringList{"2 samples exceed full scale and are clipped."});
  }

  void levelStepFailures_data()
  {
    QTest::addColumn<Pairs>("source");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("message");
    const QString invalid = "Invalid peak and RMS values.";
    // All-zero input fails in every mode, as do NaN and infinite samples, unlike scaleData, which
    // accepts an infinite peak.
    for (int mode = 0; mode < 3; ++mode)
      QTest::addRow("all zero, mode %d", mode) << Pairs(8, 0.0f) << mode << invalid;
    Pairs nan = halfPeak;
    nan[2] = std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("a NaN sample") << nan << 0 << invalid;
    Pairs inf = halfPeak;
    inf[1] = -std::numeric_limits<float>::infinity();
    QTest::newRow("an infinite sample, no scaling") << inf << 0 << invalid;
    QTest::newRow("an infinite sample, auto") << inf << 2 << invalid;
    QTest::newRow("beyond the stream") << halfPeak << 5 << "Cannot calculate peak and RMS value.";
  }

  void levelStepFailures()
  {
    QFETCH(Pairs, source);
    QFETCH(int, mode);
    QFETCH(QString, message);
    SampleStore stream(SampleStore::Content::Floats, false);
    fill(stream, source);
    ImportScaling::Levels levels;
    // A count beyond the stream stands for a mode past the three.
    const quint32 count = quint32(source.size() / 2) + (mode > 2 ? 1 : 0);
    QVERIFY(!ImportJob().levelStep(count, mode % 3, stream, 0.0, &levels));
    QCOMPARE(loggedErrors(m_tracer).last(), message);
  }

private:
  // Collects the trace lines from the calls under test; the tests read it through loggedErrors and
  // takeLines.
  Tracer m_tracer;
};

ZINTARA_TEST_MAIN(TestImportScaling)
#include "tst_importscaling.moc"
