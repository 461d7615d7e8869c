/*
 * Exercises the waveform writer end to end: each slot fills a WaveformParams, calls
 * VhFileIO::createWaveform into a shared temporary directory, and then checks the bytes on disk,
 * the messages caught by TraceCapture, or what readWv and readInformation get back. The samples
 * come either from the I/Q lists in the params or from a FixtureStore or SlowReader stream, and
 * the markers come either from listMarkers or from a marker store. Besides the file writer, the
 * slots check the WvSamples conversions directly: that single and block encoding agree, that words
 * survive repeated decode and encode, and that the preview value equals the decoded word. The
 * helpers in the anonymous namespace build inputs and take tagged files apart, so that whole files
 * can be compared byte for byte.
 */
#include "core/vhfileio.h"
#include "core/wvinfo.h"
#include "core/wvsamples.h"
#include "tests/core/tracecapture.h"
#include "tests/core/wvfixtures.h"
#include "tests/core/wvreadback.h"
#include "tests/support/testmain.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <limits>
#include <vector>

using namespace WvFixtures;

namespace {

// Every sample lies on a circle of radius 0.5, so RMS and peak are equal, and both level offsets
// come out as -20·log10(0.5) = 6.0206 dB, with a difference of zero.
WaveformParams constantMagnitude()
{
  WaveformParams p;
  p.dClock = 1e6;
  p.dMarkerClock = 1e6;
  p.lSamples = 4;
  // The writer then measures the levels itself from the lists, instead of taking dRmsOffset and
  // dPeakOffset as given.
  p.bLevelOffsetsGiven = false;
  p.listI = {0.5f, 0.0f, -0.5f, 0.0f};
  p.listQ = {0.0f, 0.5f, 0.0f, -0.5f};
  return p;
}

// The file with its DATE tag's time stamp replaced, so it compares exactly.
QByteArray withoutDate(QByteArray bytes)
{
  // Only the DATE value varies between runs; masking it lets whole files compare with QCOMPARE.
  const QRegularExpression date("\\{DATE:\\d{4}-\\d\\d-\\d\\d;\\d\\d:\\d\\d:\\d\\d\\}");
  QString latin = QString::fromLatin1(bytes);
  latin.replace(date, "{DATE:*}");
  return latin.toLatin1();
}

// Marker bytes of a given length, with bit n-1 of sample k given by markerOn(n, k).
template <class On> QByteArray markerBytes(int samples, On markerOn)
{
  // Starts with all bits clear, so any marker bit that markerOn never reports stays 0.
  QByteArray bytes(samples, 0);
  for (int k = 0; k < samples; ++k)
    for (int n = 1; n <= 4; ++n)
      if (markerOn(n, k))
        bytes[k] = char(bytes[k] | (1 << (n - 1)));
  return bytes;
}

// The entries of "{MARKER LIST n: ...}" in a file, as (position, state).
QList<QPair<qint64, int>> markerEntries(const QByteArray& file, int n)
{
  const QByteArray open = "{MARKER LIST " + QByteArray::number(n) + ": ";
  // The list text starts right after the tag's opening and runs to the next '}', which is the
  // tag's own closing brace.
  const qsizetype from = file.indexOf(open) + open.size();
  const QByteArray content = file.mid(from, file.indexOf('}', from) - from);
  QList<QPair<qint64, int>> entries;
  for (const QByteArray& entry : content.split(';')) {
    const QList<QByteArray> parts = entry.split(':');
    // Each entry has the form "position:state"; QList::value gives an empty part for a missing
    // field, which converts to 0.
    entries.append({parts.value(0).toLongLong(), parts.value(1).toInt()});
  }
  return entries;
}

} // namespace

// Each slot builds its own VhFileIO, so no writer state such as cancellation or thread count
// carries over from one slot to the next.
class TestWvWriter : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;

  // All slots write into one temporary directory that lives as long as the test object, so slots
  // that check whether a file exists remove it first.
  QString path(const QString& name) { return m_dir.filePath(name); }

private slots:
  void writesExactBytes()
  {
    WaveformParams p = constantMagnitude();
    p.sComment = "test signal";
    p.sCopyright = "Varnholt";
    // The marker bytes 1,1,4,5 give marker 1 (bit 0) the states 1,1,0,1, so its list is
    // 0:1;2:0;3:1, and marker 3 (bit 2) the states 0,0,1,1, so its list is 0:0;2:1; markers 2 and
    // 4 stay 0.
    p.listMarkers = {0x01, 0x01, 0x04, 0x05};
    VhFileIO io;
    QVERIFY(io.createWaveform(&p, path("exact.wv"), nullptr, nullptr, nullptr));
    const QByteArray expected =
        "{TYPE: KVR-WV,0}{COMMENT:test signal}{COPYRIGHT:Varnholt}{DATE:*}"
        "{CLOCK:1000000.000000}{CLOCK MARKER:1000000.000000}{LEVEL OFFS:6.020600,6.020600}"
        "{SAMPLES:4}{CONTROL LENGTH:4}{MARKER LIST 1: 0:1;2:0;3:1}{MARKER LIST 2: 0:0}"
        "{MARKER LIST 3: 0:0;2:1}{MARKER LIST 4: 0:0}{WAVEFORM-17: #" +
        word(16384) + word(0) + word(0) + word(16384) + word(-16383) + word(0) + word(0) +
        word(-16383) + "}";
    QCOMPARE(withoutDate(readAll(path("exact.wv"))), expected);
    // Constant magnitude means RMS equals peak, so the measured offsets must agree to all six
    // decimals.
    QCOMPARE(QString::number(p.dRmsOffset - p.dPeakOffset, 'f', 6), QString("0.000000"));
  }

  void typeWordSelectsFamily_data()
  {
    QTest::addColumn<WaveformFormat>("typeWord");
    QTest::addColumn<QByteArray>("head");
    QTest::newRow("unknown") << WaveformFormat::Unknown << QByteArray("{TYPE: KVR-WV,0}{DATE:");
    QTest::newRow("KVR") << WaveformFormat::Kvr << QByteArray("{TYPE: KVR-WV,0}{DATE:");
    QTest::newRow("TLD") << WaveformFormat::Tld << QByteArray("{TYPE: TLD-WV,0}{DATE:");
    QTest::newRow("PXN") << WaveformFormat::Pxn << QByteArray("{TYPE: PXN-WV,0}{DATE:");
    // Formats the writer does not write itself (Unknown, Torv, Lx640) come out with the KVR-WV
    // type word, as typeWordForFormat below also checks.
    QTest::newRow("TORV") << WaveformFormat::Torv << QByteArray("{TYPE: KVR-WV,0}{DATE:");
    QTest::newRow("LX640") << WaveformFormat::Lx640 << QByteArray("{TYPE: KVR-WV,0}{DATE:");
  }

  void typeWordSelectsFamily()
  {
    QFETCH(WaveformFormat, typeWord);
    QFETCH(QByteArray, head);
    WaveformParams p = constantMagnitude();
    p.iType = typeWord;
    VhFileIO io;
    QVERIFY(io.createWaveform(&p, path("type.wv"), nullptr, nullptr, nullptr));
    const QByteArray bytes = readAll(path("type.wv"));
    QVERIFY(bytes.startsWith(head));
    // No markers are given here, so neither marker tag may appear.
    QVERIFY(!bytes.contains("CONTROL LENGTH"));
    QVERIFY(!bytes.contains("MARKER LIST"));
  }

  void sampleConversionEdges_data()
  {
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("stored");
    // The table fixes the scale as it stands: +1.0 maps to 32767 but -1.0 to -32766, values beyond
    // ±1 clip to ±32767, and NaN is written as +32767.
    QTest::newRow("+1.0") << 1.0f << 32767;
    QTest::newRow("-1.0") << -1.0f << -32766;
    QTest::newRow("0.5") << 0.5f << 16384;
    QTest::newRow("1.5") << 1.5f << 32767;
    QTest::newRow("-1.5") << -1.5f << -32767;
    QTest::newRow("0") << 0.0f << 0;
    // A tiny negative value must round to 0, not to -1.
    QTest::newRow("-0.2/32767") << float(-0.2 / 32767.0) << 0;
    QTest::newRow("nan") << std::nanf("") << 32767;
  }

  void sampleConversionEdges()
  {
    QFETCH(float, value);
    QFETCH(int, stored);
    QCOMPARE(int(WvSamples::encode(value)), stored);
  }

  void blockConversionMatchesSingleValues()
  {
    // Edges, out-of-range values, NaN and a dense sweep, in block lengths
    // that leave a tail for the scalar path.
    QList<float> values = {1.0f,
                           -1.0f,
                           0.5f,
                           1.5f,
                           -1.5f,
                           0.0f,
                           -0.0f,
                           float(-0.2 / 32767.0),
                           std::nanf(""),
                           -std::nanf(""),
                           1e30f,
                           -1e30f,
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
    // The sweep k in ±40000 goes past ±32767, so clipped values are included; the -0.5 and +0.49
    // steps test both sides of each rounding point.
    for (int k = -40000; k <= 40000; ++k)
      values << float(k / 32767.0) << float((k - 0.5) / 32767.0) << float((k + 0.49) / 32767.0);
    std::vector<qint16> words(size_t(values.size()));
    // Encoding three values fewer than the list holds gives a length that is not a multiple of a
    // typical block, so the tail path is used too; the last three words are left unwritten and are
    // never compared.
    WvSamples::encodeBlock(values.constData(), int(values.size()) - 3, words.data());
    for (int k = 0; k < values.size() - 3; ++k) {
      if (words[size_t(k)] != WvSamples::encode(values.at(k)))
        QFAIL(qPrintable(QString("value %1 (%2)").arg(values.at(k), 0, 'g', 9).arg(k)));
    }
    // The count of clipped values takes the same values as encode() clips.
    qint64 beyond = 0;
    for (int k = 0; k < values.size() - 3; ++k)
      beyond += WvSamples::clipped(values.at(k)) != values.at(k) || std::isnan(values.at(k));
    QCOMPARE(WvSamples::beyondFullScale(values.constData(), int(values.size()) - 3), beyond);
  }

  void everyStoredValueSurvivesRewrites()
  {
    // Each 16-bit value read back as the reader does, then written again.
    for (int x = -32767; x <= 32767; ++x) {
      float v = WvSamples::decodeKvr(qint16(x));
      for (int pass = 0; pass < 3; ++pass) {
        const qint16 again = WvSamples::encode(v);
        if (again != x)
          QFAIL(qPrintable(QString("%1 became %2").arg(x).arg(again)));
        // Repeating the round trip three times would show any drift that builds up over successive
        // rewrites.
        v = WvSamples::decodeKvr(again);
      }
    }
  }

  // The value a preview shows for a sample is the one the writer's word
  // for it reads back as: for every one of the 65,536 words, for the
  // values between neighbouring words, and beyond full scale.
  void previewsShowTheWrittenWords()
  {
    QList<float> values;
    for (int x = -32768; x <= 32767; ++x) {
      const double here = (x - 0.5) / 32767.0;
      const double next = (x + 0.5) / 32767.0;
      // For each word x the three values are the lower rounding point (x-0.5)/32767, the word's
      // own value x/32767, and a point just below it; this gives 3 × 65536 samples before the five
      // extras.
      values << float(here) << float((here + next) / 2) << float(here + (next - here) * 0.499);
    }
    values << 0.5f << -1.0f << 1.5f << -2.0f << std::nanf("");
    WaveformParams p;
    p.dClock = p.dMarkerClock = 1e6;
    p.lSamples = values.size();
    p.listI = values;
    p.listQ = QList<float>(values.size(), 0.0f);
    VhFileIO io;
    // No kept-tags argument is passed here, and no markers are given, so the data block follows
    // the header directly.
    QVERIFY(io.createWaveform(&p, path("everyword.wv"), nullptr, nullptr));
    const QByteArray file = readAll(path("everyword.wv"));
    const char* block = file.constData() + file.indexOf(": #") + 3;
    for (int k = 0; k < values.size(); ++k) {
      const qint16 word = qFromLittleEndian<qint16>(block + 4 * k);
      if (WvSamples::asWritten(values.at(k)) != WvSamples::decodeKvr(word))
        QFAIL(qPrintable(QString("value %1 shows %2, the file holds word %3")
                             .arg(values.at(k), 0, 'g', 9)
                             .arg(WvSamples::asWritten(values.at(k)), 0, 'g', 9)
                             .arg(word)));
    }
    // The cases the previews' own rules had one step off.
    QCOMPARE(WvSamples::encode(0.5f), qint16(16384));
    // 0.5 encodes to 16384, so the preview must show the decoded 16384, not 0.5 itself.
    QCOMPARE(WvSamples::asWritten(0.5f), WvSamples::decodeKvr(16384));
    QCOMPARE(WvSamples::asWritten(-1.0f), WvSamples::decodeKvr(-32766));
  }

  void refusesBadRequests_data()
  {
    QTest::addColumn<int>("samples");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("listLength");
    QTest::addColumn<QString>("message");
    QTest::newRow("zero") << 0 << "a.wv" << 4 << "Number of points cannot be zero.";
    // A negative count gets the same message as zero.
    QTest::newRow("negative") << -5 << "a.wv" << 4 << "Number of points cannot be zero.";
    QTest::newRow("no name") << 4 << "" << 4 << "Waveform file name is empty.";
    QTest::newRow("no data") << 4 << "a.wv" << 0
                             << "Waveform data must come either from memory or from a data stream.";
    QTest::newRow("short lists") << 4 << "a.wv" << 3
                                 << "Waveform data holds fewer values than the number of points.";
  }

  void refusesBadRequests()
  {
    QFETCH(int, samples);
    QFETCH(QString, name);
    QFETCH(int, listLength);
    QFETCH(QString, message);
    WaveformParams p = constantMagnitude();
    p.lSamples = samples;
    // mid(0, 0) leaves both lists empty, and no stream is passed, so the writer has no data source
    // at all.
    p.listI = p.listI.mid(0, listLength);
    p.listQ = p.listQ.mid(0, listLength);
    // An empty name is passed as a null QString, not as a path inside the directory.
    const QString file = name.isEmpty() ? QString() : path(name);
    TraceCapture log;
    VhFileIO io;
    QVERIFY(!io.createWaveform(&p, file, nullptr, nullptr, nullptr));
    QVERIFY(log.texts().contains(message));
    // A refused request must leave no file behind.
    QVERIFY(file.isEmpty() || !QFile::exists(file));
  }

  // The writer writes only a clock the readers take back, as its six
  // decimals state it; any other is refused before a byte or a progress
  // step, with the value and the limits.
  void clockIsOneTheReadersTake_data()
  {
    QTest::addColumn<double>("clock");
    QTest::addColumn<QString>("shown");
    QTest::newRow("600 MHz") << 600e6 << QString();
    // The six-decimal form of this value is 600000000.000000, which is at the limit, so it is
    // accepted.
    QTest::newRow("a hair above 600 MHz, written as 600 MHz") << 600000000.0000004 << QString();
    QTest::newRow("0.001001 Hz") << 0.001001 << QString();
    QTest::newRow("0.5 Hz") << 0.5 << QString();
    QTest::newRow("700 MHz") << 7e8 << "700000000 Hz";
    QTest::newRow("600000000.000001 Hz") << 600000000.000001 << "600000000.000001 Hz";
    QTest::newRow("0.001 Hz") << 0.001 << "0.001 Hz";
    // The check uses the six-decimal form: 0.0010004 prints as 0.001000, which is not above 0.001,
    // so it is refused even though the value itself is above the limit.
    QTest::newRow("0.0010004 Hz, written as 0.001000") << 0.0010004 << "0.0010004 Hz";
    QTest::newRow("0.0005 Hz") << 0.0005 << "0.0005 Hz";
    QTest::newRow("0 Hz") << 0.0 << "0 Hz";
    QTest::newRow("-5 Hz") << -5.0 << "-5 Hz";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "inf Hz";
    QTest::newRow("no number") << std::numeric_limits<double>::quiet_NaN() << "nan Hz";
  }

  void clockIsOneTheReadersTake()
  {
    QFETCH(double, clock);
    QFETCH(QString, shown);
    WaveformParams p = constantMagnitude();
    p.dClock = p.dMarkerClock = clock;
    const QString file = path("clock.wv");
    // Removing leftovers from earlier rows makes the later existence check meaningful.
    QFile::remove(file);
    TraceCapture log;
    VhFileIO io;
    // A refused clock must fail before any progress signal is emitted, so the spy must stay at
    // zero.
    QSignalSpy progress(&io, &VhFileIO::ProgressUpdate);
    const bool written = io.createWaveform(&p, file, nullptr, nullptr, nullptr);
    if (shown.isEmpty()) {
      QVERIFY(written);
      const std::unique_ptr<WvReadBack> back = readWv(file);
      QVERIFY(back->ok);
      // What is read back equals the clock after %f formatting, because the file states it with
      // six decimals.
      QCOMPARE(back->ctx.dClock, QString::asprintf("%f", clock).toDouble());
      return;
    }
    QVERIFY(!written);
    QVERIFY(!QFile::exists(file));
    QCOMPARE(progress.count(), 0);
    QVERIFY2(log.texts(TraceError)
                 .contains("*** The clock rate " + shown +
                           " lies outside what a waveform file can state: above 0.001 Hz and "
                           "at most 600 MHz."),
             qPrintable(log.texts().join('|')));
  }

  // Given offsets that are no level of any waveform (another program's
  // tag copied: NaN, Inf, 1e300) are refused before a byte or a progress
  // step, with both values; every level a waveform can have is written.
  void levelOffsetsAreOnesTheReadersTake_data()
  {
    QTest::addColumn<double>("rms");
    QTest::addColumn<double>("peak");
    QTest::addColumn<QString>("shown"); // empty: written
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("silent, 240 dB") << 240.0 << 240.0 << QString();
    QTest::newRow("above full scale") << -3.0 << -6.0 << QString();
    // ±1000 dB is the largest magnitude accepted; -1000.5 in the last row is refused.
    QTest::newRow("at the limit") << 1000.0 << -1000.0 << QString();
    QTest::newRow("no number") << std::numeric_limits<double>::quiet_NaN() << 3.0
                               << "nan dB (RMS) and 3 dB (peak)";
    QTest::newRow("infinite") << 3.0 << inf << "3 dB (RMS) and inf dB (peak)";
    QTest::newRow("minus infinite") << -inf << 0.0 << "-inf dB (RMS) and 0 dB (peak)";
    // The message shows the values in general form, as 1e+300.
    QTest::newRow("1e300") << 1e300 << 1.0 << "1e+300 dB (RMS) and 1 dB (peak)";
    QTest::newRow("beyond the limit") << 6.0 << -1000.5 << "6 dB (RMS) and -1000.5 dB (peak)";
  }

  void levelOffsetsAreOnesTheReadersTake()
  {
    QFETCH(double, rms);
    QFETCH(double, peak);
    QFETCH(QString, shown);
    WaveformParams p = constantMagnitude();
    p.bLevelOffsetsGiven = true;
    p.dRmsOffset = rms;
    p.dPeakOffset = peak;
    const QString file = path("levels.wv");
    QFile::remove(file);
    TraceCapture log;
    VhFileIO io;
    QSignalSpy progress(&io, &VhFileIO::ProgressUpdate);
    const bool written = io.createWaveform(&p, file, nullptr, nullptr, nullptr);
    if (shown.isEmpty()) {
      QVERIFY(written);
      QVERIFY(
          readAll(file).contains(QString::asprintf("{LEVEL OFFS:%f,%f}", rms, peak).toLatin1()));
      return;
    }
    QVERIFY(!written);
    QVERIFY(!QFile::exists(file));
    QCOMPARE(progress.count(), 0);
    QVERIFY2(log.texts(TraceError)
                 .contains("*** The LEVEL OFFS tag states " + shown +
                           ", which no waveform's level can be: a waveform file states finite "
                           "offsets of at most 1000 dB."),
             qPrintable(log.texts().join('|')));
  }

  void keepsGivenOffsets()
  {
    WaveformParams p = constantMagnitude();
    p.bLevelOffsetsGiven = true;
    p.dRmsOffset = 3.25;
    p.dPeakOffset = 1.5;
    TraceCapture log;
    VhFileIO io;
    QVERIFY(io.createWaveform(&p, path("keep.wv"), nullptr, nullptr, nullptr));
    // With bLevelOffsetsGiven set, the caller's offsets are written instead of the measured 6.0206
    // dB.
    QVERIFY(readAll(path("keep.wv")).contains("{LEVEL OFFS:3.250000,1.500000}"));
    const QStringList lines = log.texts();
    // The levels the kept offsets stand for, not 0.00 as if the file were silent.
    QVERIFY2(lines.contains("RMS       : 0.6879 (RMS-Offset:  3.25 dBfs)"),
             qPrintable(lines.join('|')));
    QVERIFY(lines.contains("PEAK      : 0.8414 (PK-Offset:  1.50 dBfs)"));
    QVERIFY(lines.contains("Pk/Av     : 1.75 dB"));
  }

  // A quiet signal's levels keep their digits: 0.003 of full scale is not 0.00.
  void quietLevelsKeepTheirDigits()
  {
    WaveformParams p = constantMagnitude();
    p.listI = {0.003f, 0.0f, -0.003f, 0.0f};
    p.listQ = {0.0f, 0.003f, 0.0f, -0.003f};
    TraceCapture log;
    VhFileIO io;
    QVERIFY(io.createWaveform(&p, path("quiet.wv"), nullptr, nullptr, nullptr));
    const QStringList lines = log.texts();
    // 0.003 of full scale gives -20·log10(0.003) = 50.46 dB, and the level itself is shown with
    // its significant digits.
    QVERIFY2(lines.contains("RMS       : 0.003 (RMS-Offset: 50.46 dBfs)"),
             qPrintable(lines.join('|')));
    QVERIFY(lines.contains("PEAK      : 0.003 (PK-Offset: 50.46 dBfs)"));
  }

  void silentWaveformGetsHundredDecibels()
  {
    WaveformParams p = constantMagnitude();
    p.listI = {0, 0, 0, 0};
    p.listQ = {0, 0, 0, 0};
    VhFileIO io;
    QVERIFY(io.createWaveform(&p, path("silent.wv"), nullptr, nullptr, nullptr));
    // All-zero samples have no finite dB level; the writer states 100 dB for both offsets.
    QVERIFY(readAll(path("silent.wv")).contains("{LEVEL OFFS:100.000000,100.000000}"));
  }

  void writesFromStreamsWithKeptTags()
  {
    FixtureStore data, markers;
    data.writeIq({1.0f, -1.0f, 0.5f}, {0.0f, 0.25f, -0.5f});
    // The marker bytes 2,2,0 set only marker 2 on the first two samples, which gives its list
    // 0:1;2:0.
    markers.writeMarkers(QByteArray("\2\2\0", 3));
    // A kept marker clock takes the place of the writer's own.
    const QByteArray kept = "{FOO: bar}{CLOCK MARKER: 5.0}";
    WaveformParams p = constantMagnitude();
    p.lSamples = 3;
    p.listI.clear();
    p.listQ.clear();
    // Offsets are not marked as given, yet 7 and 2 are still written, because stream samples are
    // not measured.
    p.bLevelOffsetsGiven = false;
    p.dRmsOffset = 7.0;
    p.dPeakOffset = 2.0;
    VhFileIO io;
    QVERIFY(io.createWaveform(&p, path("streams.wv"), &data.store, &markers.store, kept));
    const QByteArray bytes = readAll(path("streams.wv"));
    // Stream samples are never measured: the caller's offsets stand.
    QVERIFY(bytes.contains("{CLOCK:1000000.000000}{CLOCK MARKER:5.0}{LEVEL OFFS:7.000000,2.000000}"
                           "{SAMPLES:3}{FOO: bar}{CONTROL LENGTH: 3}{MARKER LIST 1: 0:0}"
                           "{MARKER LIST 2: 0:1;2:0}"));
    // The marker clock must appear only once, the kept one.
    QCOMPARE(bytes.count("CLOCK MARKER"), 1);
    // Stream samples encode as the lists do: 1.0 → 32767, -1.0 → -32766, 0.25 → 8192, 0.5 → 16384,
    // -0.5 → -16383; 3 samples give WAVEFORM-13.
    QVERIFY(bytes.endsWith("{WAVEFORM-13: #" + word(32767) + word(0) + word(-32766) + word(8192) +
                           word(16384) + word(-16383) + "}"));
  }

  void markersGivenTwiceWriteNoMarkerTags()
  {
    FixtureStore markers;
    markers.writeMarkers("\1\1\1\1");
    WaveformParams p = constantMagnitude();
    p.listMarkers = {1, 1, 1, 1};
    VhFileIO io;
    // Markers that come from both the list and a stream still make a successful write, but one
    // without marker tags.
    QVERIFY(io.createWaveform(&p, path("twice.wv"), nullptr, &markers.store));
    QVERIFY(!readAll(path("twice.wv")).contains("MARKER LIST"));
  }

  void bracesAndLongTextsAreMadeReadable()
  {
    WaveformParams p = constantMagnitude();
    p.sComment = "a {b} c";
    p.sCopyright = QString(1100, 'x');
    TraceCapture log;
    VhFileIO io;
    QVERIFY(io.createWaveform(&p, path("texts.wv"), nullptr, nullptr, nullptr));
    const QByteArray bytes = readAll(path("texts.wv"));
    QVERIFY(bytes.contains("{COMMENT:a b c}{COPYRIGHT:" + QByteArray(1024, 'x') + "}{DATE:"));
    QCOMPARE(log.texts(TraceWarning).size(), 2);
  }

  // A list holds the state of sample 0 and then an entry exactly where the
  // marker changes, however often that is, and reads back as written.
  void markerListsHoldOnlyTransitions_data()
  {
    QTest::addColumn<QByteArray>("markers");
    QTest::addColumn<bool>("fromStream");
    // Five samples past one SampleBlock make the file cross a block boundary.
    const int beyondBlock = VhFileIO::SampleBlock + 5;
    // Toggling every sample gives more list text than the writer holds at once.
    const QByteArray toggling =
        markerBytes(300000, [](int n, int k) { return n == 1 && k % 2 == 0; });
    const QByteArray runs =
        markerBytes(1000, [](int n, int k) { return n == 2 && (k / 3) % 2 == 1; });
    const QByteArray constant = markerBytes(100, [](int, int) { return true; });
    const QByteArray lastOnly =
        markerBytes(beyondBlock, [&](int n, int k) { return n == 3 && k == beyondBlock - 1; });
    const QByteArray atBlock =
        markerBytes(beyondBlock, [](int n, int k) { return n == 4 && k >= VhFileIO::SampleBlock; });
    // Whole blocks of one byte each, a different one from block to block,
    // around a block whose bytes vary.
    const QByteArray blockValues = markerBytes(4 * VhFileIO::SampleBlock + 100, [](int n, int k) {
      const int values[] = {0x05, 0x0A, -1, 0x0F, 0x00};
      const int value = values[k / VhFileIO::SampleBlock];
      return value < 0 ? n == 2 && k % 7 == 0 : ((value >> (n - 1)) & 1) != 0;
    });
    for (bool stream : {false, true}) {
      const char* source = stream ? " from a stream" : " from a list";
      QTest::addRow("toggling every sample%s", source) << toggling << stream;
      QTest::addRow("runs of three%s", source) << runs << stream;
      QTest::addRow("never changing%s", source) << constant << stream;
      QTest::addRow("last sample only%s", source) << lastOnly << stream;
      QTest::addRow("change at a block's start%s", source) << atBlock << stream;
      QTest::addRow("blocks of one value each%s", source) << blockValues << stream;
    }
  }

  void markerListsHoldOnlyTransitions()
  {
    QFETCH(QByteArray, markers);
    QFETCH(bool, fromStream);
    const int samples = int(markers.size());
    FixtureStore data, markerStore;
    // The samples are all zero and only the markers matter; offsets are marked as given because
    // stream samples are not measured.
    data.writeIq(QList<float>(samples, 0.0f), QList<float>(samples, 0.0f));
    WaveformParams p = constantMagnitude();
    p.listI.clear();
    p.listQ.clear();
    p.lSamples = samples;
    p.bLevelOffsetsGiven = true;
    if (fromStream)
      markerStore.writeMarkers(markers);
    else
      p.listMarkers = QList<quint8>(markers.begin(), markers.end());
    VhFileIO io;
    const QString file = path("transitions.wv");
    QVERIFY(io.createWaveform(&p, file, &data.store, fromStream ? &markerStore.store : nullptr));

    const QByteArray bytes = readAll(file);
    for (int n = 1; n <= 4; ++n) {
      const int bit = 1 << (n - 1);
      auto state = [&](qint64 k) { return (markers.at(k) & bit) ? 1 : 0; };
      int changes = 0;
      for (int k = 1; k < samples; ++k)
        changes += state(k) != state(k - 1);
      const QList<QPair<qint64, int>> entries = markerEntries(bytes, n);
      // Exactly one entry for sample 0 plus one per change: no repeated states and no missed
      // transitions.
      QCOMPARE(entries.size(), 1 + changes);
      QCOMPARE(entries.first(), qMakePair(qint64(0), state(0)));
      for (int e = 1; e < entries.size(); ++e) {
        const qint64 at = entries.at(e).first;
        // Positions must rise strictly and stay below the sample count, and each one must be a
        // real change from the sample before.
        QVERIFY(at > entries.at(e - 1).first && at < samples);
        QCOMPARE(entries.at(e).second, state(at));
        QVERIFY(state(at) != state(at - 1));
      }
    }
    const auto back = readWv(file);
    QVERIFY(back->ok);
    // Reading the lists back must rebuild every marker byte exactly.
    QVERIFY(back->markers == markers);
  }

  // What the readers would cut is changed by the writer, which says so, and
  // what it writes reads back as it stands.
  void headerTextsReadBackAsWritten_data()
  {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("warnings");
    QTest::newRow("line feed") << "first line\nsecond line"
                               << "first line second line" << 1;
    QTest::newRow("CR LF") << "first\r\nsecond"
                           << "first second" << 1;
    QTest::newRow("lone CR and a tab") << "a\rb\tc"
                                       << "a b c" << 1;
    // A leading line feed brings two warnings: one for the line break and one for the leading
    // blank it turns into.
    QTest::newRow("leading line break") << "\nabc"
                                        << "abc" << 2;
    QTest::newRow("leading blanks") << "  abc"
                                    << "abc" << 1;
    // Characters outside Latin-1 become '?', since the header is written as Latin-1.
    QTest::newRow("outside Latin-1") << QString::fromUtf8("\u03a9 5") << "? 5" << 1;
    QTest::newRow("Latin-1 and tilde kept")
        << QString::fromUtf8("Gr\u00fc\u00dfe ~") << QString::fromUtf8("Gr\u00fc\u00dfe ~") << 0;
    QTest::newRow("trailing blank kept") << "abc def "
                                         << "abc def " << 0;
  }

  void headerTextsReadBackAsWritten()
  {
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QFETCH(int, warnings);
    WaveformParams p = constantMagnitude();
    p.sComment = text;
    p.sCopyright = text;
    TraceCapture log;
    VhFileIO io;
    const QString file = path("text.wv");
    QVERIFY(io.createWaveform(&p, file, nullptr, nullptr, nullptr));
    QCOMPARE(log.texts(TraceWarning).size(), 2 * warnings);
    const QByteArray latin = stored.toLatin1();
    QVERIFY(readAll(file).startsWith("{TYPE: KVR-WV,0}{COMMENT:" + latin + "}{COPYRIGHT:" + latin +
                                     "}{DATE:"));
    const auto back = readWv(file);
    QVERIFY(back->ok);
    QCOMPARE(back->ctx.sComment, stored);
    QCOMPARE(back->ctx.sCopyright, stored);
    WvInfo info;
    // readInformation has to see the same stored text as the full reader.
    QVERIFY(VhFileIO::readInformation(file, &info));
    QCOMPARE(info.sComment, stored);
    QCOMPARE(info.sCopyright, stored);
  }

  void failureLeavesExistingFileUntouched()
  {
    const QString target = path("existing.wv");
    QVERIFY(writeAll(target, "old contents"));
    // The slow reader gives 32 blocks plus 1000 samples, enough progress steps for the cancel to
    // land in the middle of the write.
    const SlowReader data(VhFileIO::SampleBlock * 32 + 1000);
    WaveformParams p = constantMagnitude();
    p.listI.clear();
    p.listQ.clear();
    p.lSamples = data.sampleCount();
    VhFileIO io;
    connect(&io, &VhFileIO::ProgressUpdate, &io, [&io](int percent) {
      // Cancelling once progress passes 50% stops the write while the data is still being written.
      if (percent > 50)
        io.cancel();
    });
    TraceCapture log;
    QVERIFY(!io.createWaveform(&p, target, &data, nullptr));
    QVERIFY(log.texts().contains("Action aborted by user."));
    QCOMPARE(readAll(target), QByteArray("old contents"));
    // Only the original file may remain: no partial or temporary file named after the target is
    // left behind.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).filter("existing"),
             QStringList{"existing.wv"});

    // A stream that ends early fails the same way.
    FixtureStore shortData;
    shortData.writeIq({0.1f}, {0.1f});
    // The stream holds one sample but two are asked for, so reading runs out before the end.
    p.lSamples = 2;
    QVERIFY(!io.createWaveform(&p, target, &shortData.store, nullptr));
    QVERIFY(log.texts().contains("Error reading waveform data from temporary file."));
    QCOMPARE(readAll(target), QByteArray("old contents"));
  }

  // The words are made on every thread while earlier blocks are written:
  // the file is the one of a single thread, silent stretches included.
  void threadsWriteTheSameFile()
  {
    const int samples = 3 * VhFileIO::SampleBlock + 17;
    FixtureStore data;
    QList<float> i, q;
    for (int k = 0; k < samples; ++k) {
      // The second block is all zeros, so a silent stretch falls between blocks with signal.
      const bool silent = k >= VhFileIO::SampleBlock && k < 2 * VhFileIO::SampleBlock;
      i << (silent ? 0.0f : float(std::sin(k * 0.01)));
      q << (silent ? 0.0f : float(std::cos(k * 0.013)));
    }
    data.writeIq(i, q);
    WaveformParams p = constantMagnitude();
    p.listI.clear();
    p.listQ.clear();
    p.lSamples = samples;
    p.bLevelOffsetsGiven = true;
    QByteArray files[2];
    const int threads[2] = {1, 8};
    for (int r = 0; r < 2; ++r) {
      VhFileIO io;
      io.setThreads(threads[r]);
      QVERIFY(io.createWaveform(&p, path("threads.wv"), &data.store, nullptr));
      // Comparing from "{CLOCK:" on skips the DATE tag, which can differ between the two runs.
      files[r] = readAll(path("threads.wv")).mid(readAll(path("threads.wv")).indexOf("{CLOCK:"));
    }
    // The size check makes sure the compared part holds the whole data block, at 4 bytes per
    // sample.
    QVERIFY(files[0].size() > 4 * samples);
    QVERIFY(files[0] == files[1]);
  }

  void unwritableTargetFails()
  {
    WaveformParams p = constantMagnitude();
    TraceCapture log;
    VhFileIO io;
    // The directory does not exist, so opening the output file fails.
    QVERIFY(!io.createWaveform(&p, path("missing/dir/a.wv"), nullptr, nullptr, nullptr));
    QVERIFY(log.texts().contains("Error opening output file."));
  }

  // A written family stays; a family the writer does not write becomes
  // KVR-WV, and the user is told.
  void typeWordForFormat_data()
  {
    QTest::addColumn<WaveformFormat>("source");
    QTest::addColumn<WaveformFormat>("written");
    QTest::addColumn<QString>("warning");
    QTest::newRow("none") << WaveformFormat::Unknown << WaveformFormat::Kvr << "";
    QTest::newRow("KVR-WV") << WaveformFormat::Kvr << WaveformFormat::Kvr << "";
    QTest::newRow("TLD-WV") << WaveformFormat::Tld << WaveformFormat::Tld << "";
    QTest::newRow("PXN-WV") << WaveformFormat::Pxn << WaveformFormat::Pxn << "";
    QTest::newRow("WV") << WaveformFormat::Torv << WaveformFormat::Kvr
                        << "The source is a WV file, which is not written here: the result is "
                           "written as KVR-WV.";
    QTest::newRow("LX640-WV") << WaveformFormat::Lx640 << WaveformFormat::Kvr
                              << "The source is a LX640-WV file, which is not written here: the "
                                 "result is written as KVR-WV.";
  }

  void typeWordForFormat()
  {
    QFETCH(WaveformFormat, source);
    QFETCH(WaveformFormat, written);
    QFETCH(QString, warning);
    TraceCapture log;
    // typeWordForFormat is a static call; a known family is kept unchanged and warns nothing.
    QCOMPARE(VhFileIO::typeWordForFormat(&source), written);
    QCOMPARE(log.texts(TraceWarning), warning.isEmpty() ? QStringList() : QStringList{warning});
    // A null format gives KVR-WV.
    QCOMPARE(VhFileIO::typeWordForFormat(nullptr), WaveformFormat::Kvr);
  }

  // Values beyond full scale are written at full scale: the user is told
  // how many, and levels the writer measures are those of the file.
  void clippedValuesAreToldAndMeasuredAsWritten_data()
  {
    QTest::addColumn<bool>("fromStore");
    QTest::addColumn<QList<float>>("i");
    QTest::addColumn<QList<float>>("q");
    QTest::addColumn<int>("clipped");
    QTest::newRow("lists within") << false << QList<float>{1.0f, -1.0f} << QList<float>{0, 0} << 0;
    // 1.5, -2.0 and NaN are clipped and 0.0 is not, so three values are reported.
    QTest::newRow("lists beyond") << false << QList<float>{1.5f, -2.0f}
                                  << QList<float>{0.0f, std::nanf("")} << 3;
    QTest::newRow("store beyond") << true << QList<float>{1.25f, 0.5f} << QList<float>{0, -1.5f}
                                  << 2;
  }

  void clippedValuesAreToldAndMeasuredAsWritten()
  {
    QFETCH(bool, fromStore);
    QFETCH(QList<float>, i);
    QFETCH(QList<float>, q);
    QFETCH(int, clipped);
    WaveformParams p = constantMagnitude();
    p.lSamples = i.size();
    FixtureStore data;
    if (fromStore) {
      data.writeIq(i, q);
      p.listI.clear();
      p.listQ.clear();
      // Stream samples are not measured, so the offsets are marked as given.
      p.bLevelOffsetsGiven = true;
    } else {
      p.listI = i;
      p.listQ = q;
    }
    TraceCapture log;
    VhFileIO io;
    QVERIFY(io.createWaveform(&p, path("clipped.wv"), fromStore ? &data.store : nullptr, nullptr));
    const QString told =
        QString("%1 sample values beyond full scale, or not a number, are written at full scale.")
            .arg(clipped);
    // The warning must appear exactly when something was clipped; with zero clipped values there
    // is no message.
    QCOMPARE(log.texts(TraceWarning).contains(told), clipped > 0);
    const auto back = readWv(path("clipped.wv"));
    QVERIFY(back->ok);
    if (!fromStore) // the peak the tag states is the one the file holds
      QVERIFY(std::fabs(back->ctx.dTagPeakOffs - back->ctx.dPeakOffs) < 1e-3);
  }
};

ZINTARA_TEST_MAIN(TestWvWriter)
#include "tst_wvwriter.moc"
