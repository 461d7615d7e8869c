#include "core/vhfileio.h"
#include "core/waveformsource.h"
#include "core/wvsamples.h"
#include "tests/core/tracecapture.h"
#include "tests/core/wvfixtures.h"
#include "tests/support/testmain.h"

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

using namespace WvFixtures;

namespace {

QByteArray block(const QByteArray& words)
{
  return "{WAVEFORM-" + QByteArray::number(words.size() + 1) + ": #" + words + "}";
}

// A waveform file of the given family with the given tags before its block.
QByteArray wvFile(const QByteArray& tags, const QByteArray& words,
                  const QByteArray& type = "KVR-WV")
{
  return "{TYPE: " + type + ",0}{CLOCK:1000000}" + tags + block(words);
}

QByteArray zeroWords(int samples)
{
  return QByteArray(4 * samples, 0);
}

// One read of a file built from bytes, with its stores and log.
struct Read
{
  QTemporaryDir dir;
  WaveformSource source;
  const WvReadContext& ctx = source.facts();
  TraceCapture log;
  bool ok = false;

  explicit Read(const QByteArray& file, bool keepTags = false, double gain = 0.0)
  {
    const QString path = dir.filePath("in.wv");
    writeAll(path, file);
    VhFileIO io;
    ok = io.openWaveform(&source, path, keepTags, gain) && io.measureLevels(&source, 2);
  }

  QByteArray markerBytes() const
  {
    QByteArray out(int(source.sampleCount()), 0);
    source.readMarkers(0, source.sampleCount(), reinterpret_cast<quint8*>(out.data()));
    return out;
  }

  QList<float> floats() const
  {
    QList<float> out(int(2 * source.sampleCount()));
    source.readPairs(0, source.sampleCount(), out.data());
    return out;
  }
};

// Writes what a read delivered back to a file, as the processing tools do.
QByteArray rewrite(Read& read, const QString& path)
{
  WaveformParams p;
  p.iType = VhFileIO::typeWordForFormat(&read.ctx.iFormat);
  p.dClock = p.dMarkerClock = read.ctx.dClock;
  p.lSamples = read.ctx.lSamples;
  p.dRmsOffset = read.ctx.dTagRmsOffs;
  p.dPeakOffset = read.ctx.dTagPeakOffs;
  p.bLevelOffsetsGiven = true;
  VhFileIO io;
  if (!io.createWaveform(&p, path, &read.source, &read.source, read.source.keptTags()))
    return QByteArray();
  return readAll(path);
}

// A marker list entry in one of several forms the reader takes.
QByteArray markerEntry(int form, qint64 position, bool on)
{
  const QByteArray q = QByteArray::number(position), state = on ? "1" : "0";
  switch (form) {
  case 1:
    return " " + q + " : " + state;
  case 2:
    return q + ":" + state + ":9";
  case 3:
    return QByteArray(9 - q.size(), '0') + q + ":0" + state;
  case 4:
    return QByteArray(10 - q.size(), '0') + q + ":" + state;
  case 5:
    return "\n" + q + ":" + state;
  default:
    return q + ":" + state;
  }
}

} // namespace

class TestWvReader : public QObject
{
  Q_OBJECT

private slots:
  void readsWhatTheWriterWrote()
  {
    QTemporaryDir dir;
    WaveformParams p;
    p.dClock = p.dMarkerClock = 2.5e6;
    p.lSamples = 5;
    p.sComment = QString::fromLatin1("caf\xe9 ~1");
    p.sCopyright = "two";
    p.listI = {1.0f, -1.0f, 0.5f, 0.0f, 0.25f};
    p.listQ = {0.0f, 0.5f, -0.5f, 1.0f, -0.25f};
    p.listMarkers = {1, 3, 2, 0, 8};
    VhFileIO writer;
    QVERIFY(writer.createWaveform(&p, dir.filePath("w.wv"), nullptr, nullptr, nullptr));
    Read r(readAll(dir.filePath("w.wv")));
    QVERIFY(r.ok);
    QCOMPARE(r.log.texts(TraceWarning), QStringList());
    QCOMPARE(r.ctx.lSamples, 5);
    QCOMPARE(r.ctx.lControlLength, 5);
    QCOMPARE(r.ctx.iFormat, WaveformFormat::Kvr);
    QCOMPARE(r.ctx.dClock, 2.5e6);
    QCOMPARE(r.ctx.sComment, QString::fromLatin1("caf\xe9 ~1"));
    QCOMPARE(r.ctx.sCopyright, QString("two"));
    QVERIFY(qAbs(r.ctx.dTagRmsOffs - p.dRmsOffset) < 1e-6);
    QVERIFY(qAbs(r.ctx.dRmsOffs - p.dRmsOffset) < 1e-3);
    QVERIFY(qAbs(r.ctx.dPeakOffs - p.dPeakOffset) < 1e-3);
    QCOMPARE(r.markerBytes(), QByteArray("\1\3\2\0\x8", 5));
    const QList<float> values = r.floats();
    QCOMPARE(values.size(), 10);
    QCOMPARE(values.at(4), 0.5f);
    QCOMPARE(values.at(0), WvSamples::decodeKvr(32767));
    QCOMPARE(values.at(2), WvSamples::decodeKvr(-32766));
  }

  void markerPatternsSurviveRoundTrips()
  {
    // Long runs and single-sample pulses on all four markers, from memory
    // and then again from the marker store that reading gave.
    const int samples = 1000;
    WaveformParams p;
    p.dClock = p.dMarkerClock = 1e6;
    p.lSamples = samples;
    p.bLevelOffsetsGiven = true;
    QByteArray expected(samples, 0);
    for (int k = 0; k < samples; ++k) {
      const quint8 m = quint8((k >= 100 && k < 700 ? 1 : 0) | (k % 97 == 5 ? 2 : 0) |
                              (k >= 17 ? 4 : 0) | (k == samples - 1 ? 8 : 0));
      p.listMarkers << m;
      p.listI << 0.0f;
      p.listQ << 0.0f;
      expected[k] = char(m);
    }
    QTemporaryDir dir;
    VhFileIO writer;
    QVERIFY(writer.createWaveform(&p, dir.filePath("m.wv"), nullptr, nullptr, nullptr));
    QVERIFY(readAll(dir.filePath("m.wv")).contains("{MARKER LIST 1: 0:0;100:1;700:0}"));
    Read first(readAll(dir.filePath("m.wv")));
    QVERIFY(first.ok);
    QCOMPARE(first.markerBytes(), expected);
    Read second(rewrite(first, dir.filePath("again.wv")));
    QVERIFY(second.ok);
    QCOMPARE(second.markerBytes(), expected);
  }

  // Every word, -32768 too, and a marker clock other than the clock, come
  // back from a copy as the file holds them.
  void everyValueSurvivesFileRoundTrips()
  {
    QByteArray words;
    for (int x = -32768; x <= 32767; ++x)
      words += word(qint16(x)) + word(qint16(-x));
    const QByteArray source = wvFile("{LEVEL OFFS:1.5,0.5}{FOO: bar}{CLOCK MARKER: 7}", words);
    QTemporaryDir dir;
    Read first(source, true);
    QVERIFY(first.ok);
    const QByteArray once = rewrite(first, dir.filePath("once.wv"));
    QVERIFY(once.endsWith(block(words)));
    Read second(once, true);
    QVERIFY(second.ok);
    const QByteArray twice = rewrite(second, dir.filePath("twice.wv"));
    // Kept tags neither grow nor pile up: both passes give the same header.
    const int date = int(once.indexOf("{CLOCK:"));
    QCOMPARE(twice.mid(date), once.mid(date));
    QCOMPARE(once.count("CLOCK MARKER"), 1);
    QVERIFY(once.contains("{CLOCK:1000000.000000}{CLOCK MARKER:7}{LEVEL OFFS:"));
    QVERIFY(once.contains("{SAMPLES:65536}{FOO: bar}{CONTROL LENGTH: 65536}"));
  }

  // A marker clock equal to the clock is stated by the writer alone.
  void markerClockOfTheClockIsStatedOnce()
  {
    QTemporaryDir dir;
    Read first(wvFile("{CLOCK MARKER: 1e6}", zeroWords(2)), true);
    QVERIFY(first.ok);
    QCOMPARE(first.source.keptTags(), QByteArray());
    const QByteArray once = rewrite(first, dir.filePath("once.wv"));
    QCOMPARE(once.count("CLOCK MARKER"), 1);
    QVERIFY(once.contains("{CLOCK MARKER:1000000.000000}"));
  }

  void missingClockIsTold()
  {
    Read r("{TYPE: KVR-WV,0}" + block(zeroWords(2)));
    QVERIFY(r.ok);
    QCOMPARE(r.ctx.dClock, 0.0);
    QVERIFY(r.log.texts(TraceWarning)
                .contains("No CLOCK tag found: the clock is not known and taken as 0 Hz."));
  }

  void decodesEveryFamily_data()
  {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("tags");
    QTest::addColumn<int>("rawI");
    QTest::addColumn<int>("rawQ");
    QTest::addColumn<float>("i");
    QTest::addColumn<float>("q");
    QTest::addColumn<int>("format");
    QTest::newRow("KVR") << QByteArray("KVR-WV") << QByteArray() << 0x7FFF << 0x8000
                         << float(32766.5 / 32767.0) << float(-32768.5 / 32767.0) << 2;
    QTest::newRow("TLD") << QByteArray("TLD-WV") << QByteArray() << 1 << 0 << float(0.5 / 32767.0)
                         << float(-0.5 / 32767.0) << 3;
    QTest::newRow("PXN lower case")
        << QByteArray("pxn-wv") << QByteArray() << 16384 << 0 << 0.5f << float(-0.5 / 32767.0) << 5;
    QTest::newRow("LX640") << QByteArray("LX640-WV") << QByteArray() << 0x7FFF << 0x8001 << 1.0f
                           << -1.0f << 4;
    QTest::newRow("WV 16 bit") << QByteArray("WV") << QByteArray() << 0x8000 << 0xFFFF << 0.0f
                               << 1.0f << 1;
    QTest::newRow("WV-ADD 16 bit") << QByteArray("WV-ADD") << QByteArray("{RESOLUTION: 16}")
                                   << 0x0001 << 0x8000 << -1.0f << 0.0f << 1;
    QTest::newRow("WV 14 bit") << QByteArray("WV") << QByteArray("{RESOLUTION: 14}") << 0x8003
                               << 0xFFFC << float(-0.5 / 32000.0) << float(32763.5 / 32000.0) << 1;
  }

  void decodesEveryFamily()
  {
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, tags);
    QFETCH(int, rawI);
    QFETCH(int, rawQ);
    QFETCH(float, i);
    QFETCH(float, q);
    QFETCH(int, format);
    Read r(wvFile(tags, word(qint16(rawI)) + word(qint16(rawQ)), type));
    QVERIFY(r.ok);
    QCOMPARE(int(r.ctx.iFormat), format);
    QCOMPARE(r.floats(), QList<float>({i, q}));
  }

  void fourteenBitWordsCarryMarkers()
  {
    // I's low bits are markers 1 and 2, Q's markers 3 and 4.
    Read r(wvFile("{RESOLUTION:14}",
                  word(qint16(0x8001)) + word(qint16(0x8002)) + word(0) + word(0), "WV"));
    QVERIFY(r.ok);
    QCOMPARE(r.markerBytes(), QByteArray("\x09\x00", 2));
  }

  void gainScalesSamplesNotTagOffsets()
  {
    const QByteArray file =
        wvFile("{LEVEL OFFS:6.0,6.0}", word(8192) + word(0) + word(0) + word(8192));
    Read plain(file), louder(file, false, 6.0206);
    QVERIFY(plain.ok && louder.ok);
    const QList<float> a = plain.floats(), b = louder.floats();
    for (int k = 0; k < a.size(); ++k)
      QVERIFY(qAbs(b.at(k) - 2 * a.at(k)) < 1e-6);
    QVERIFY(qAbs(plain.ctx.dRmsOffs - louder.ctx.dRmsOffs - 6.0206) < 1e-3);
    QCOMPARE(louder.ctx.dTagRmsOffs, 6.0);
  }

  void expandsMarkerLists_data()
  {
    QTest::addColumn<QByteArray>("tags");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QByteArray>("markers");
    QTest::newRow("one list") << QByteArray("{MARKER LIST 1: 0:1;3:0}") << 6
                              << QByteArray("\1\1\1\0\0\0", 6);
    QTest::newRow("stays on past its list")
        << QByteArray("{MARKER LIST 1: 0:0;4:1}{MARKER LIST 2: 0:0;2:1}") << 7
        << QByteArray("\0\0\2\2\3\3\3", 7);
    QTest::newRow("switched on at the end of the lists before")
        << QByteArray("{MARKER LIST 1: 0:0;1:1;2:0}{MARKER LIST 2: 0:0;2:1}") << 5
        << QByteArray("\0\1\2\2\2", 5);
    QTest::newRow("repeated entry")
        << QByteArray("{MARKER LIST 3:0:1;2:0;2:0}") << 4 << QByteArray("\4\4\0\0", 4);
    // A control length past the samples keeps no bytes beyond them.
    QTest::newRow("control length") << QByteArray("{CONTROL LENGTH:6}{MARKER LIST 4: 0:1}") << 4
                                    << QByteArray("\x8\x8\x8\x8", 4);
    QTest::newRow("state 2 is off")
        << QByteArray("{MARKER LIST 1: 0:1;1:2;}") << 3 << QByteArray("\1\0\0", 3);
    QTest::newRow("blanks around numbers, a third field")
        << QByteArray("{MARKER LIST 2: 0 : 1;2 :0:7;3:  1 }") << 5 << QByteArray("\2\2\0\2\2", 5);
  }

  void expandsMarkerLists()
  {
    QFETCH(QByteArray, tags);
    QFETCH(int, samples);
    QFETCH(QByteArray, markers);
    Read r(wvFile(tags, zeroWords(samples)));
    QVERIFY2(r.ok, qPrintable(r.log.texts(TraceError).join('\n')));
    QCOMPARE(r.markerBytes(), markers);
  }

  // Long lists cross the reader's blocks and batches: entries in the
  // writer's form among others (blanks, a third field, nine and ten digits
  // with leading zeros, a two-digit state, a control character, repeated
  // entries) read as their numbers say, each marker holding the state of its
  // last entry.
  void readsLongListsInEveryForm()
  {
    const int samples = 90000;
    QByteArray tags;
    std::vector<quint8> want(samples, 0);
    unsigned r = 7;
    for (const int marker : {2, 1}) {
      const quint8 bit = quint8(1 << (marker - 1));
      tags += "{MARKER LIST " + QByteArray::number(marker) + ": ";
      bool on = false;
      qint64 q = 0;
      for (qint64 k = 0; k < samples; ++k) {
        if (k == q && q < samples - 3) {
          r = r * 1103515245u + 12345u;
          on = !on || (r >> 20) % 5 == 0;
          const int form = (r >> 8) % 16 < 10 ? 0 : 1 + (r >> 12) % 5;
          tags += (q > 0 ? ";" : "") + markerEntry(form, q, on);
          if ((r >> 4) % 23 == 0)
            tags += ";" + markerEntry(0, q, on);
          q += 1 + (r >> 16) % 3;
        }
        if (on)
          want[size_t(k)] |= bit;
      }
      tags += "}";
    }
    const QByteArray file = wvFile(tags, zeroWords(samples));
    Read read(file);
    QVERIFY2(read.ok, qPrintable(read.log.texts(TraceError).join('\n')));
    const QByteArray got = read.markerBytes();
    for (int k = 0; k < samples; ++k)
      QVERIFY2(quint8(got[k]) == want[size_t(k)], qPrintable(QString("sample %1").arg(k)));
    // Cut anywhere in the lists, the file is refused with a reason.
    for (int cut = 100; cut < tags.size(); cut += 4099) {
      Read cutRead(file.left(cut));
      QVERIFY2(!cutRead.ok && !cutRead.log.texts(TraceError).isEmpty(),
               qPrintable(QString::number(cut)));
    }
  }

  // What the opener alone reads, marker lists and CONTROL LENGTH: the
  // header's other refusals are told in tst_wvheaderscan, for both readers.
  void refusesBadMarkerData_data()
  {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    const QByteArray four = zeroWords(4);
    // A long value is quoted as a short printable excerpt.
    QTest::newRow("level offs quoted short")
        << wvFile("{LEVEL OFFS:" + QByteArray(500, '7') + "\x05}", four)
        << "LEVEL OFFS tag is invalid ('" + QString(40, '7') + "...').";
    QTest::newRow("control length text")
        << wvFile("{CONTROL LENGTH:x}", four) << "CONTROL LENGTH tag is invalid ('x').";
    QTest::newRow("control length negative")
        << wvFile("{CONTROL LENGTH:-1}", four) << "CONTROL LENGTH tag is invalid ('-1').";
    QTest::newRow("control length absurd") << wvFile("{CONTROL LENGTH:2000000000}", four)
                                           << "CONTROL LENGTH tag is invalid ('2000000000').";
    QTest::newRow("marker 5") << wvFile("{MARKER LIST 5: 0:1}", four)
                              << "Invalid MARKER LIST tag. Index range is 1-4.";
    QTest::newRow("backwards") << wvFile("{MARKER LIST 1: 5:1;3:0}", zeroWords(8))
                               << "Marker positions seem to go backwards.";
    QTest::newRow("two states") << wvFile("{MARKER LIST 1: 5:1;5:0}", zeroWords(8))
                                << " Same Marker position used with two states.";
    // Long lists report the entry that breaks them as short ones do.
    QByteArray evens;
    for (int k = 0; k < 3000; ++k)
      evens += QByteArray::number(2 * k) + (k % 2 ? ":0;" : ":1;");
    QTest::newRow("backwards late") << wvFile("{MARKER LIST 1: " + evens + "5:1}", zeroWords(8000))
                                    << " old pos. = 5999, new pos. = 5";
    QTest::newRow("two states late")
        << wvFile("{MARKER LIST 1: " + evens + "5998:1}", zeroWords(8000)) << " pos. = 5998";
    QTest::newRow("too large late")
        << wvFile("{MARKER LIST 1: " + evens + "99999999:1}", zeroWords(8000))
        << " Marker position value is too large.";
    QTest::newRow("negative late") << wvFile("{MARKER LIST 1: " + evens + "-7:1}", zeroWords(8000))
                                   << "Negative marker position: -7";
    QTest::newRow("not transitions") << wvFile("{MARKER LIST 1: 1;0;1}", four)
                                     << "Unsupported MARKER LIST format. Use transition format.";
    QTest::newRow("marker text") << wvFile("{MARKER LIST 1: a:1}", four)
                                 << "Invalid MARKER LIST tag data.";
    QTest::newRow("marker state missing")
        << wvFile("{MARKER LIST 1: 0:}", four) << "Invalid MARKER LIST tag data.";
    QTest::newRow("blank inside a position")
        << wvFile("{MARKER LIST 1: 1 2:1}", four) << "Invalid MARKER LIST tag data.";
    QTest::newRow("marker beyond file") << wvFile("{MARKER LIST 1: 0:1;100000000:0}", four)
                                        << " Marker position value is too large.";
  }

  void refusesBadMarkerData()
  {
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    Read r(file);
    QVERIFY(!r.ok);
    const QStringList errors = r.log.texts(TraceError);
    QVERIFY2(errors.contains(message), qPrintable(errors.join('\n')));
  }

  // A file's bytes reach no log line as they stand, at any level: names
  // the reader takes for tags are quoted as short printable excerpts too.
  void logsNoRawBytesOfTheFile()
  {
    const QByteArray oddName = "{\xe9\xba" + QByteArray(30, '\xf3') + ":1}";
    Read r("{TYPE: KVR-WV,0}" + oddName + "{CLOCK:1000}");
    QVERIFY(!r.ok);
    for (const QString& line : r.log.texts()) {
      // The file's own path is the user's, as long as the temporary folder.
      QVERIFY2(QString(line).remove(r.dir.filePath("in.wv")).size() < 120, qPrintable(line));
      for (const QChar c : line)
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7f, qPrintable(line));
    }
  }

  void reusedContextKeepsNothingOfTheLastFile()
  {
    Read r(wvFile("{COMMENT:first}{SYSTEM:s}{LEVEL OFFS:3,1}{CONTROL LENGTH:4}",
                  word(100) + word(100) + zeroWords(3)));
    QVERIFY(r.ok);
    writeAll(r.ctx.sFileName, wvFile("", zeroWords(1), "LX640-WV"));
    VhFileIO io;
    QVERIFY(io.openWaveform(&r.source, r.ctx.sFileName) && io.measureLevels(&r.source, 1));
    QCOMPARE(r.ctx.sComment, QString());
    QCOMPARE(r.ctx.sSystem, QString());
    QCOMPARE(r.ctx.dTagRmsOffs, 0.0);
    QCOMPARE(r.ctx.lControlLength, 1);
    // All-zero samples: both measured offsets are 20 log10(1e7).
    QCOMPARE(r.ctx.dRmsOffs, 140.0);
    QCOMPARE(r.ctx.dPeakOffs, 140.0);
  }

  // The levels of a file of several blocks are the same bits on any number
  // of threads, and the RMS is that of the words' values.
  void levelsAreTheSameOnAnyThreads()
  {
    const int n = 5 * VhFileIO::SampleBlock + 123;
    QByteArray words;
    double sum = 0.0;
    unsigned r = 99;
    for (int k = 0; k < 2 * n; ++k) {
      r = r * 1103515245u + 12345u;
      const qint16 v = qint16(r >> 16);
      words += word(v);
      const float x = float((v - 0.5) / 32767.0);
      sum += double(x) * x;
    }
    Read r1(wvFile("", words));
    QVERIFY(r1.ok);
    const double rms = r1.ctx.dRmsOffs;
    const double peak = r1.ctx.dPeakOffs;
    // The reader keeps silence finite by 1e-7 below full scale.
    QVERIFY(std::fabs(rms - 20.0 * std::log10(1.0 / (std::sqrt(sum / n) + 1e-7))) < 1e-6);
    for (int threads : {1, 3, 8}) {
      VhFileIO io;
      QVERIFY(io.measureLevels(&r1.source, threads));
      QCOMPARE(r1.ctx.dRmsOffs, rms);
      QCOMPARE(r1.ctx.dPeakOffs, peak);
    }
  }

  void refusesMissingFiles()
  {
    TraceCapture log;
    VhFileIO io;
    WaveformSource source;
    QVERIFY(!io.openWaveform(&source, "/nonexistent/file.wv"));
    QVERIFY(!io.openWaveform(&source, QDir::tempPath()));
    // A folder is no file: told as such.
    QCOMPARE(log.texts(TraceError),
             (QStringList{"Cannot open waveform input file.",
                          "Cannot read " + QDir::tempPath() + ": it is a folder."}));
    QVERIFY(!source.isOpen());
  }

  void keepsUnknownTagsOnlyWhenAsked()
  {
    // SYSTEM and SI COMPENSATED are read, but the writer states nothing
    // of its own for them: a copy keeps them.
    const QByteArray file =
        wvFile("{SYSTEM: sys}{SI COMPENSATED: ON}{FOO:  bar baz}{CRESTFACTOR: 3}", zeroWords(2));
    Read kept(file, true), dropped(file, false);
    QVERIFY(kept.ok && dropped.ok);
    QCOMPARE(kept.source.keptTags(), QByteArray("{SYSTEM: sys}{SI COMPENSATED: ON}{FOO: bar baz}"));
    QCOMPARE(dropped.source.keptTags(), QByteArray());
    QCOMPARE(kept.ctx.sSystem, QString("sys"));
  }

  void blockCountWinsOverSamplesTag()
  {
    Read r(wvFile("{SAMPLES:10}", zeroWords(3)));
    QVERIFY(r.ok);
    QCOMPARE(r.ctx.lSamples, 3);
    QCOMPARE(r.log.texts(TraceWarning).size(), 3); // two for the count, one for CONTROL LENGTH
    Read head("{TYPE: KVR-WV,0}{CLOCK:1000}{WAVEFORM-12: 77,#" + zeroWords(2) + "}");
    QVERIFY(head.ok);
    QCOMPARE(head.ctx.lWaveformHead, 77);
    QCOMPARE(head.ctx.lSamples, 2);
  }

  void survivesEveryTruncation()
  {
    const QByteArray file = wvFile("{COMMENT:c}{SAMPLES:3}{LEVEL OFFS:1,2}{CONTROL LENGTH:3}"
                                   "{MARKER LIST 1: 0:1;2:0}{FOO: x}",
                                   zeroWords(3));
    QVERIFY(Read(file, true).ok);
    for (int cut = 0; cut < file.size() - 1; ++cut) {
      Read r(file.left(cut), true);
      QVERIFY2(!r.ok, qPrintable(QString("cut at %1").arg(cut)));
      QVERIFY(!r.log.texts(TraceError).isEmpty());
    }
  }

  // A file the writer wrote, cut short, says that it ends before its data;
  // cut at 2000 bytes it was refused with "CONTROL LENGTH tag is invalid
  // ('15000')", whose tag is right.
  void aFileCutShortSaysSo_data()
  {
    QTest::addColumn<bool>("markers");
    QTest::addColumn<QByteArray>("cutBefore"); // cut before these bytes; empty: at `bytes`
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("in the marker lists")
        << true << QByteArray() << 2000
        << "The file ends before its data: its header states 15000 samples, 60000 bytes, and the "
           "whole file holds 2000 bytes.";
    QTest::newRow("before the WAVEFORM tag")
        << false << QByteArray("{WAVEFORM") << 0
        << "The file ends before its data: no WAVEFORM tag follows its header.";
    QTest::newRow("in the samples")
        << false << QByteArray() << 30000
        << "WAVEFORM tag states 15000 samples, more than the file holds.";
  }

  void aFileCutShortSaysSo()
  {
    QFETCH(bool, markers);
    QFETCH(QByteArray, cutBefore);
    QFETCH(int, bytes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    WaveformParams p;
    p.dClock = p.dMarkerClock = 1e6;
    p.lSamples = 15000;
    p.listI = p.listQ = QList<float>(15000, 0.5f);
    if (markers)
      for (int k = 0; k < 15000; ++k)
        p.listMarkers << quint8(k % 3 == 0);
    VhFileIO writer;
    QVERIFY(writer.createWaveform(&p, dir.filePath("w.wv"), nullptr, nullptr, nullptr));
    const QByteArray file = readAll(dir.filePath("w.wv"));
    const int cut = cutBefore.isEmpty() ? bytes : int(file.indexOf(cutBefore));
    QVERIFY(cut > 0 && cut < file.size());
    Read r(file.left(cut));
    QVERIFY(!r.ok);
    QVERIFY2(r.log.texts(TraceError).contains(message),
             qPrintable(r.log.texts(TraceError).join('\n')));
  }

  void cancelStopsTheMeasurement()
  {
    // A Cancel pending when the measurement starts ends it at its first look.
    QTemporaryDir dir;
    const QString path = dir.filePath("big.wv");
    QVERIFY(writeAll(path, wvFile("", zeroWords(VhFileIO::SampleBlock * 40))));
    VhFileIO io;
    WaveformSource source;
    QVERIFY(io.openWaveform(&source, path));
    QMetaObject::invokeMethod(&io, "cancel", Qt::QueuedConnection);
    TraceCapture log;
    QVERIFY(!io.measureLevels(&source, 2));
    QVERIFY(log.texts().contains("Action aborted by user."));
  }
};

ZINTARA_TEST_MAIN(TestWvReader)
#include "tst_wvreader.moc"
