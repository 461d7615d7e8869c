/*
 * Builds a store of three sample blocks plus 1000 samples with two silent stretches and writes a
 * reference waveform from it once. It then hands a FaultSweep a run that writes the same store to
 * a target in its own folder, using three threads. Before each run, prepare may put a small old
 * file at the target. checkSuccess compares the target with the reference, both with their DATE
 * stamps masked, and failureMessage and successLine give the texts the sweep expects. The rows
 * cover floats into a new target, and floats and words over an old one.
 */
#include "core/samplestore.h"
#include "core/vhfileio.h"
#include "tests/core/wvfixtures.h"
#include "tests/support/faultsweep.h"
#include "tests/support/filefixture.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testmain.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <vector>

namespace {

// Three blocks of samples and a bit: the second block and the end are
// silent, so the writer leaves holes inside the sample block and before the
// closing brace.
const qint64 Samples = 3 * VhFileIO::SampleBlock + 1000;

// A sample is silent from SampleBlock up to just before 2 * SampleBlock, and again from 3 *
// SampleBlock on. So k = SampleBlock is silent, k = 2 * SampleBlock is not, and the last 1000
// samples are.
bool silent(qint64 k)
{
  return (k >= VhFileIO::SampleBlock && k < 2 * VhFileIO::SampleBlock) ||
         k >= 3 * VhFileIO::SampleBlock;
}

bool fill(SampleStore& store, SampleStore::Content content)
{
  std::vector<float> pairs(2 * size_t(Samples));
  std::vector<qint16> words(2 * size_t(Samples));
  std::vector<quint8> markers{std::vector<quint8>(size_t(Samples))};
  for (qint64 k = 0; k < Samples; ++k) {
    const bool on = !silent(k);
    pairs[size_t(2 * k)] = on ? float((k % 200) - 100) / 128.0f : 0.0f;
    pairs[size_t(2 * k + 1)] = on ? -0.25f : 0.0f;
    words[size_t(2 * k)] = qint16(on ? (k % 200) - 100 : 0);
    words[size_t(2 * k + 1)] = qint16(on ? -8192 : 0);
    // The marker value steps every 777 samples and cycles through 0 to 15, whether or not the
    // samples are silent.
    markers[size_t(k)] = quint8((k / 777) % 16);
  }
  // The store must be opened before anything is written; the content kind chooses between the
  // float writer and the word writer.
  if (!store.open() || !store.writeMarkers(0, Samples, markers.data()))
    return false;
  return content == SampleStore::Content::Floats ? store.writePairs(0, Samples, pairs.data())
                                                 : store.writeWords(0, Samples, words.data());
}

WaveformParams params()
{
  // createWaveform takes the parameters by non-const pointer, so each call gets a fresh copy from
  // here, with the sample count matching the store and the level offsets set as given.
  WaveformParams p;
  p.dClock = 1e6;
  p.dMarkerClock = 1e6;
  p.lSamples = Samples;
  p.bLevelOffsetsGiven = true;
  p.dRmsOffset = 3.0;
  p.dPeakOffset = 1.0;
  p.sComment = "faults";
  return p;
}

} // namespace

// The writer with each of its I/O calls failing in turn: it reports the
// failure and leaves the old target, or the file it reports is exact.
class TestWvWriterFaults : public QObject
{
  Q_OBJECT

private slots:
  void everyCallMayFail_data()
  {
    QTest::addColumn<int>("content");
    QTest::addColumn<bool>("oldTarget");
    QTest::newRow("floats, new target") << int(SampleStore::Content::Floats) << false;
    QTest::newRow("floats, rewriting") << int(SampleStore::Content::Floats) << true;
    QTest::newRow("words, rewriting") << int(SampleStore::Content::Words) << true;
  }

  void everyCallMayFail()
  {
    QFETCH(int, content);
    QFETCH(bool, oldTarget);
    QTemporaryDir dir;
    SampleStore store{SampleStore::Content(content)};
    QVERIFY(fill(store, SampleStore::Content(content)));
    const QString reference = dir.filePath("reference.wv");
    WaveformParams p = params();
    // The reference is written once, outside the sweep, from the same store the sweep runs use.
    QVERIFY(VhFileIO().createWaveform(&p, reference, &store, &store));
    const QByteArray expected = WvFixtures::dateMasked(readFile(reference));
    // Checks that the reference is whole up to its closing brace before it serves as the expected
    // bytes.
    QVERIFY(expected.endsWith('}'));

    const QString target = dir.filePath("out/target.wv");
    FaultSweep sweep;
    sweep.folder = dir.filePath("out");
    sweep.prepare = [&] {
      // Only the rewriting rows put a short old file at the target, so a failed run must leave
      // that file rather than a partial new one.
      if (oldTarget)
        QVERIFY(writeFile(target, "{TYPE: KVR-WV,0}{SAMPLES:1}{WAVEFORM-5: #\x01\x02\x03\x04}"));
    };
    sweep.run = [&] {
      WaveformParams q = params();
      VhFileIO writer;
      writer.setThreads(3);
      return writer.createWaveform(&q, target, &store, &store);
    };
    sweep.checkSuccess = [&] { QCOMPARE(WvFixtures::dateMasked(readFile(target)), expected); };
    // Accepts either a message naming the target file or the writer's general line.
    sweep.failureMessage =
        QRegularExpression("^(Cannot write .*target\\.wv: |Error writing output file\\.$)");
    sweep.successLine = "Waveform file generated.";
    QVERIFY(sweep.sweep() > 10);
  }
};

ZINTARA_TEST_MAIN(TestWvWriterFaults)
#include "tst_wvwriterfaults.moc"
