#include "core/wvdecoder.h"
#include "core/wvsamples.h"
#include "tests/support/testmain.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Every 16-bit word once, little-endian as a file holds them.
std::vector<uchar> allWords()
{
  std::vector<uchar> bytes(2 * 65536);
  for (int raw = 0; raw < 65536; ++raw)
    qToLittleEndian<quint16>(quint16(raw), bytes.data() + 2 * raw);
  return bytes;
}

// The single decode of a family, the reference every block path must meet.
float reference(WaveformFormat format, bool resolution16, quint16 raw)
{
  switch (format) {
  case WaveformFormat::Lx640:
    return WvSamples::decodeLx640(qint16(raw));
  case WaveformFormat::Torv:
    return resolution16 ? WvSamples::decodeWv16(raw) : WvSamples::decodeWv14(raw);
  default:
    return WvSamples::decodeKvr(qint16(raw));
  }
}

// Index of the first value whose bits differ from the reference, or -1.
int firstMismatch(WaveformFormat format, bool resolution16, float gain, int first,
                  const std::vector<float>& values, int count)
{
  for (int k = 0; k < count; ++k) {
    const float want = reference(format, resolution16, quint16(first + k)) * gain;
    if (std::memcmp(&want, &values[size_t(k)], sizeof want) != 0)
      return first + k;
  }
  return -1;
}

// Lane sums and maxima with the same bits.
bool sameLanes(const IqPower::LaneSums& a, const IqPower::LaneSums& b)
{
  return std::memcmp(a.s, b.s, sizeof a.s) == 0 && std::memcmp(a.m, b.m, sizeof a.m) == 0;
}

} // namespace

class TestWvDecoder : public QObject
{
  Q_OBJECT

private slots:
  void blockPathsMatchSingleDecode_data()
  {
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("resolution16");
    QTest::addColumn<float>("gain");
    const float loud = float(std::pow(10.0, 3.7 / 20.0));
    QTest::newRow("KVR-WV") << int(WaveformFormat::Kvr) << true << 1.0f;
    QTest::newRow("KVR-WV with gain") << int(WaveformFormat::Kvr) << true << loud;
    QTest::newRow("TLD-WV") << int(WaveformFormat::Tld) << true << 1.0f;
    QTest::newRow("PXN-WV with gain") << int(WaveformFormat::Pxn) << true << 0.5f;
    QTest::newRow("LX640-WV") << int(WaveformFormat::Lx640) << true << 1.0f;
    QTest::newRow("LX640-WV with gain") << int(WaveformFormat::Lx640) << true << loud;
    QTest::newRow("WV 16 bit") << int(WaveformFormat::Torv) << true << 1.0f;
    QTest::newRow("WV 16 bit with gain") << int(WaveformFormat::Torv) << true << loud;
    QTest::newRow("WV 14 bit") << int(WaveformFormat::Torv) << false << 1.0f;
    QTest::newRow("WV 14 bit with gain") << int(WaveformFormat::Torv) << false << loud;
  }

  // Each path over all 65536 words, bit for bit; the dispatching decode also
  // from an odd start with a count that leaves a tail for every path.
  void blockPathsMatchSingleDecode()
  {
    QFETCH(int, format);
    QFETCH(bool, resolution16);
    QFETCH(float, gain);
    const WaveformFormat family = WaveformFormat(format);
    WvDecoder decoder;
    QVERIFY(WvDecoder::forFormat(family, resolution16, &decoder));
    const std::vector<uchar> words = allWords();
    std::vector<float> values(65536);

    decoder.decodeScalar(words.data(), 65536, gain, values.data());
    QCOMPARE(firstMismatch(family, resolution16, gain, 0, values, 65536), -1);

    std::fill(values.begin(), values.end(), -9.0f);
    const int sse2 = decoder.decodeSse2(words.data(), 65536, gain, values.data());
#ifdef __SSE2__
    QCOMPARE(sse2, 65536);
#endif
    QCOMPARE(firstMismatch(family, resolution16, gain, 0, values, sse2), -1);

    std::fill(values.begin(), values.end(), -9.0f);
    const int avx2 = decoder.decodeAvx2(words.data(), 65536, gain, values.data());
    if (avx2 == 0)
      qInfo("No AVX2 and FMA on this processor: its path is not checked.");
    QCOMPARE(firstMismatch(family, resolution16, gain, 0, values, avx2), -1);

    const int first = 3, count = 65536 - 3 - 10;
    std::fill(values.begin(), values.end(), -9.0f);
    decoder.decode(words.data() + 2 * first, count, gain, values.data());
    QCOMPARE(firstMismatch(family, resolution16, gain, first, values, count), -1);
    QCOMPARE(values[size_t(count)], -9.0f);
  }

  void powersMatchDecodedValues_data()
  {
    blockPathsMatchSingleDecode_data();
  }

  // The fused power sum over every word as I (each beside another word as
  // Q) gives the lanes that decoding and summing the values gives, bit for
  // bit: in one call, in parts that carry the lanes on, and on each vector
  // path alone.
  void powersMatchDecodedValues()
  {
    QFETCH(int, format);
    QFETCH(bool, resolution16);
    QFETCH(float, gain);
    WvDecoder decoder;
    QVERIFY(WvDecoder::forFormat(WaveformFormat(format), resolution16, &decoder));
    const int samples = 65536 - 3;
    std::vector<uchar> words(4 * 65536);
    for (int k = 0; k < 65536; ++k) {
      qToLittleEndian<quint16>(quint16(k), words.data() + 4 * k);
      qToLittleEndian<quint16>(quint16(quint32(k) * 40503u), words.data() + 4 * k + 2);
    }
    std::vector<float> pairs(2 * 65536);
    decoder.decodeScalar(words.data(), 2 * samples, gain, pairs.data());
    IqPower::LaneSums want(0.25f);
    IqPower::addTo(&want, pairs.data(), pairs.data() + 1, samples, 2);

    IqPower::LaneSums whole(0.25f);
    decoder.addPowers(words.data(), samples, gain, &whole);
    QVERIFY(sameLanes(whole, want));

    const int first = 8 * 1001;
    IqPower::LaneSums parts(0.25f);
    decoder.addPowers(words.data(), first, gain, &parts);
    decoder.addPowers(words.data() + 4 * first, samples - first, gain, &parts);
    QVERIFY(sameLanes(parts, want));

    using Path = int (WvDecoder::*)(const uchar*, int, float, IqPower::LaneSums*) const;
    for (const Path path : {&WvDecoder::addPowersAvx2, &WvDecoder::addPowersAvx512}) {
      IqPower::LaneSums vector(0.25f);
      const int done = (decoder.*path)(words.data(), samples, gain, &vector);
      if (done == 0)
        qInfo("A vector path the processor lacks is not checked.");
      QCOMPARE(done % IqPower::Lanes, 0);
      IqPower::LaneSums fewer(0.25f);
      IqPower::addTo(&fewer, pairs.data(), pairs.data() + 1, done, 2);
      QVERIFY(sameLanes(vector, fewer));
    }
  }

  void unknownFamilyHasNoDecoder()
  {
    WvDecoder decoder;
    QVERIFY(!WvDecoder::forFormat(WaveformFormat::Unknown, true, &decoder));
  }

  // The vector paths decode whole groups only and leave the rest untouched.
  void vectorPathsLeaveTheTail()
  {
    WvDecoder decoder;
    QVERIFY(WvDecoder::forFormat(WaveformFormat::Kvr, true, &decoder));
    const std::vector<uchar> words = allWords();
    std::vector<float> values(16, -9.0f);
    const int sse2 = decoder.decodeSse2(words.data(), 7, 1.0f, values.data());
    QVERIFY(sse2 == 0 || sse2 == 4);
    QCOMPARE(values[size_t(sse2)], -9.0f);
    const int avx2 = decoder.decodeAvx2(words.data(), 15, 1.0f, values.data());
    QVERIFY(avx2 == 0 || avx2 == 8);
    QCOMPARE(values[size_t(avx2)], -9.0f);
  }
};

ZINTARA_TEST_MAIN(TestWvDecoder)
#include "tst_wvdecoder.moc"
