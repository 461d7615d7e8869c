/*
 * Tests WaveformSource on temporary files that hold every 16-bit word once. Each test writes its
 * file through file(), opens it with VhFileIO::openWaveform, and reads back raw words, decoded
 * pairs, markers or power. The results are compared with WvSamples encoding and IqPower sums, with
 * the sample range the file holds, and with what one reader gets while eight threads read at once.
 */
#include "core/iqpower.h"
#include "core/vhfileio.h"
#include "core/waveformsource.h"
#include "core/wvsamples.h"
#include "tests/core/tracecapture.h"
#include "tests/core/wvfixtures.h"
#include "tests/support/testmain.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <memory>
#include <vector>

using namespace WvFixtures;

namespace {

// A file of the family holding every 16-bit word once in I and, reversed, in Q.
QByteArray everyWord(const QByteArray& type)
{
  QByteArray words;
  for (int k = 0; k < 65536; ++k)
    words += word(qint16(k)) + word(qint16(65535 - k));
  return "{TYPE: " + type + ",0}{CLOCK:1000000}{MARKER LIST 3: 0:1;40000:0}{WAVEFORM-" +
         QByteArray::number(words.size() + 1) + ": #" + words + "}";
}

} // namespace

class TestWaveformSource : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;

  QString file(const QString& name, const QByteArray& bytes)
  {
    const QString path = m_dir.filePath(name);
    // Returns an empty path when writeAll fails. m_dir lives as long as the test object, and each
    // test rewrites "every.wv".
    return writeAll(path, bytes) ? path : QString();
  }

private slots:
  // The writer takes a written family's decoded value back to its own word,
  // for every word but -32768, which it makes -32767: a copy takes the
  // words as the file holds them.
  void wordsOfTheWrittenFamiliesAreExact_data()
  {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("written");
    QTest::newRow("KVR-WV") << QByteArray("KVR-WV") << true;
    QTest::newRow("TLD-WV") << QByteArray("TLD-WV") << true;
    QTest::newRow("PXN-WV") << QByteArray("PXN-WV") << true;
    QTest::newRow("WV") << QByteArray("WV") << false;
    QTest::newRow("LX640-WV") << QByteArray("LX640-WV") << false;
  }

  void wordsOfTheWrittenFamiliesAreExact()
  {
    QFETCH(QByteArray, type);
    QFETCH(bool, written);
    WaveformSource source;
    VhFileIO io;
    QVERIFY(io.openWaveform(&source, file("every.wv", everyWord(type))));
    QCOMPARE(source.sampleCount(), qint64(65536));
    QCOMPARE(source.hasWrittenWords(), written);
    std::vector<qint16> words(2 * 65536);
    std::vector<float> pairs(2 * 65536);
    QVERIFY(source.readWords(0, 65536, words.data()));
    QVERIFY(source.readPairs(0, 65536, pairs.data()));
    std::vector<qint16> encoded(pairs.size());
    WvSamples::encodeBlock(pairs.data(), int(pairs.size()), encoded.data());
    for (int k = 0; k < 65536; ++k)
      QCOMPARE(words[size_t(2 * k)], qint16(k));
    // For the written families, the writer gives back the file's words exactly, except that -32768
    // is raised to -32767. The vectors therefore match for those families and differ for WV and
    // LX640-WV.
    std::vector<qint16> lowestWritten = words;
    for (qint16& w : lowestWritten)
      w = std::max<qint16>(w, -32767);
    QCOMPARE(encoded == lowestWritten, written);
  }

  void powerIsThatOfTheValues_data()
  {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<double>("gainDb");
    QTest::newRow("KVR-WV") << QByteArray("KVR-WV") << 0.0;
    QTest::newRow("KVR-WV louder") << QByteArray("KVR-WV") << 3.7;
    QTest::newRow("WV") << QByteArray("WV") << 0.0;
  }

  // The power of a range, read in several pieces, has the bits of IqPower
  // over the values readPairs gives: the level is the same on any path.
  void powerIsThatOfTheValues()
  {
    QFETCH(QByteArray, type);
    QFETCH(double, gainDb);
    WaveformSource source;
    VhFileIO io;
    QVERIFY(io.openWaveform(&source, file("every.wv", everyWord(type)), false, gainDb));
    std::vector<float> pairs(2 * 65536);
    // The three ranges are the whole file, an inner span from sample 5 that stops 7 samples short
    // of the end, and the last 6 samples. Sum and peak are compared with ==, not within a
    // tolerance.
    for (const auto& [first, count] :
         {std::pair<qint64, qint64>{0, 65536}, {5, 65536 - 12}, {65530, 6}}) {
      QVERIFY(source.readPairs(first, count, pairs.data()));
      IqPower want, got;
      want.add(pairs.data(), pairs.data() + 1, int(count), 2);
      QVERIFY(source.addPower(first, count, &got));
      QVERIFY2(got.sum == want.sum && got.peak == want.peak, qPrintable(QString::number(first)));
    }
    IqPower power;
    // 65535 + 2 ends one past the 65536 samples, and a negative start lies outside them, so both
    // calls fail.
    QVERIFY(!source.addPower(65535, 2, &power));
    QVERIFY(!source.addPower(-1, 1, &power));
  }

  void readsOnlyWhatTheFileHolds()
  {
    WaveformSource source;
    VhFileIO io;
    QVERIFY(io.openWaveform(&source, file("every.wv", everyWord("KVR-WV"))));
    std::vector<float> pairs(4);
    quint8 markers[2];
    // 65534 + 2 ends exactly at the sample count; starting one sample later overruns it.
    QVERIFY(source.readPairs(65534, 2, pairs.data()));
    QVERIFY(!source.readPairs(65535, 2, pairs.data()));
    QVERIFY(!source.readPairs(-1, 1, pairs.data()));
    QVERIFY(source.readMarkers(39999, 2, markers));
    // Sample 39999 is still inside marker list 3, which reads as the value 4; at 40000 that list
    // is off.
    QCOMPARE(markers[0], quint8(4));
    QCOMPARE(markers[1], quint8(0));
    QVERIFY(!source.readMarkers(65536, 1, markers));
    source.close();
    QVERIFY(!source.readPairs(0, 1, pairs.data()));
  }

  // Threads reading anywhere at once get what one reader gets.
  void threadsReadAtOnce()
  {
    WaveformSource source;
    VhFileIO io;
    QVERIFY(io.openWaveform(&source, file("every.wv", everyWord("KVR-WV"))));
    std::vector<float> whole(2 * 65536);
    QVERIFY(source.readPairs(0, 65536, whole.data()));
    const int threads = 8;
    std::vector<std::vector<float>> parts(threads);
    std::vector<std::unique_ptr<QThread>> workers;
    // Eight slices of 8192 samples cover all 65536. Each thread resizes and writes only its own
    // element of parts, and the outer vector is never resized while the threads run.
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back(QThread::create([&source, &parts, t] {
        parts[size_t(t)].resize(2 * 8192);
        for (int round = 0; round < 50; ++round)
          source.readPairs(t * 8192, 8192, parts[size_t(t)].data());
      }));
      workers.back()->start();
    }
    for (auto& w : workers)
      QVERIFY(w->wait(30000));
    for (int t = 0; t < threads; ++t)
      QVERIFY(std::equal(parts[size_t(t)].begin(), parts[size_t(t)].end(),
                         whole.begin() + 2 * t * 8192));
  }
};

ZINTARA_TEST_MAIN(TestWaveformSource)
#include "tst_waveformsource.moc"
