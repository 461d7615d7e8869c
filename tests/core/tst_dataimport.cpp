/*
 * Exercises the importer in VhFileIO from written bytes to stored samples. Each test fills an
 * Import fixture's ImportSettings, writes the input into the fixture's temporary directory and
 * calls importData. It then checks the samples in IqStream, the WaveformParams the import fills
 * and the messages it traces. written() sends the imported samples through createWaveform and
 * reads the 16-bit words back, so a code can be compared with the word it ends up as. Data-driven
 * tests pair a _data slot that builds rows with a slot that fetches them; a few tests call
 * inspectDataHead, getValueFromLine and reverseBytes directly.
 */
#include "core/binaryblocks.h"
#include "core/vhfileio.h"
#include "tests/core/iqstream.h"
#include "tests/core/tracecapture.h"
#include "tests/import/writtenwords.h"
#include "tests/support/filefixture.h"
#include "tests/support/testmain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>

namespace {

// Fixture for one import: its own temporary directory, the settings and params passed to
// importData, the store the samples go to, and the outcome of the last import. run() or go() may
// be called several times on one instance; each call replaces ok, decimalCommas, log and failures,
// while settings, params and the files on disk stay as the previous call left them.
struct Import
{
  // Each fixture has its own directory, so rows never see each other's i.dat or q.dat;
  // QTemporaryDir removes it when the fixture is destroyed.
  QTemporaryDir dir;
  // Passed by pointer to importData; tests set its fields between construction and run(). The
  // dataformat values are 0, 1 and 2 for the rows named integer, rational or float, and
  // hexadecimal; precision 0 to 3 index the widths 8, 14, 16 and 32 bits in
  // otherWidthsKeepTheirPlace, and 4 is used for doubles.
  ImportSettings settings;
  // Filled by the import (lSamples, level offsets, clock and tag texts); textTagsAndComments
  // presets fields here to see which ones a file overrides.
  WaveformParams params;
  // The importer stores into out.store; samples() and pairBytes() read that store back for
  // comparison.
  IqStream out;
  // The return value of the last importData; tests expect it false exactly when errors were
  // traced.
  bool ok = false;
  // Copied from the VhFileIO after each import, because that object lives only inside go().
  bool decimalCommas = false;
  // The text of every traced line of the last import, in order, errors included.
  QStringList log;
  // Only the lines traced at TraceError level; errors() returns these, so expected error lists
  // leave out plain log lines.
  QStringList failures;
  // Handed to setThreads before every import; binaryAcrossBlocks raises it to 4 to store blocks on
  // several threads.
  int threads = 1;

  Import()
  {
    settings.infile1 = file("i.dat");
    settings.scaling = 0;
  }

  // A path inside the fixture's directory; the file need not exist yet.
  QString file(const QString& name) const { return dir.filePath(name); }

  // A fixture that could not be written fails the test instead of feeding it a short file.
  [[nodiscard]] bool write(const QString& name, const QByteArray& data) const
  {
    // Delegates to writeFile; callers wrap this in QVERIFY so a failed write stops the test.
    return writeFile(file(name), data);
  }

  QVector<Iq> run(const QByteArray& data, int limit = 0)
  {
    // qFail records the failure; the empty result then makes the caller's size or value checks
    // fail too rather than reading an old file.
    if (!write("i.dat", data)) {
      QTest::qFail("The input file cannot be written.", __FILE__, __LINE__);
      return {};
    }
    return go(limit);
  }

  // Imports the files as they are on disk, without writing any; tests use it for files made
  // otherwise (sparse files, a file that fails to read) and to re-import after changing only the Q
  // file or the settings.
  QVector<Iq> go(int limit = 0)
  {
    // Created before the importer so that capture.lines() holds every message the import traces;
    // it is a local, so nothing from an earlier go() is seen.
    TraceCapture capture;
    // A new VhFileIO each time, so its decimal-comma state and thread count come from this import
    // alone.
    VhFileIO io;
    io.setThreads(threads);
    // The limit reaches importData unchanged; in the tests a nonzero limit caps the number of
    // samples read and 0 reads all.
    ok = io.importData(&settings, &params, &out.store, limit);
    decimalCommas = io.decimalCommas();
    // Cleared before filling so that a second run on the same fixture does not keep the first
    // run's messages.
    log.clear();
    failures.clear();
    // Each TraceLine pairs the message text (first) with its level (second).
    for (const TraceLine& line : capture.lines()) {
      log << line.first;
      if (line.second == TraceError)
        failures << line.first;
    }
    // Read from the store even after a failed import; filesThatNameTheirFormat relies on this to
    // see that no sample was stored.
    return out.samples();
  }

  // The 16-bit words of a waveform file written from the imported samples.
  QVector<qint16> written()
  {
    // Works on a copy, so the clocks set for writing leave im.params as the import filled it.
    WaveformParams p = params;
    p.dClock = p.dMarkerClock = 1e6;
    const QString path = file("out.wv");
    VhFileIO io;
    // An empty vector on failure makes the callers' size comparisons fail instead of indexing into
    // missing words.
    return io.createWaveform(&p, path, &out.store, nullptr) ? writtenWords(path)
                                                            : QVector<qint16>();
  }

  // The failure messages.
  QStringList errors() const { return failures; }
};

QByteArray hex(const char* text)
{
  return QByteArray::fromHex(text);
}

// The value the writer writes as the 16-bit word w.
double word(double w)
{
  // The half-word offset means word 0 is -0.5/32767, about -1.526e-5, not 0; word(32767) is
  // 32766.5/32767, just under 1.0.
  return (w - 0.5) / 32767;
}

// The value of the code that the 16-bit word w holds, full scale 32767.
double code16(double w)
{
  // Unlike word() there is no half-word offset: code16(32767) is exactly 1.0 and code16(-32768)
  // lies just below -1.0, since a 32-bit code has already been divided by 65536 to its place on
  // the 16-bit scale.
  return w / 32767;
}

// The text reader's first block ends this far into the file.
const int TextBlock = 1 << 20;

// Comment lines of exactly `bytes` bytes (at least two), and their count.
QByteArray commentLines(int bytes, int* lines)
{
  // Lines stay far below the 262144-character line limit that badTextFiles checks.
  const int longest = 1000;
  QByteArray text;
  *lines = 0;
  // Worked through: 10 bytes give one line "#" + 8 'c' + "\n"; 1002 bytes give a 1000-byte line
  // and a 2-byte "#\n"; 1001 bytes give a single 1001-byte line, because a 1000-byte line would
  // leave 1 byte over.
  while (text.size() < bytes) {
    const int left = bytes - text.size();
    // A line of one byte could only be a bare line feed: the last stays longer.
    const int size = left > longest + 1 ? longest : left;
    // The leading '#' makes each line a comment the importer skips, so the head adds to the line
    // count but not to the samples.
    text += "#" + QByteArray(size - 2, 'c') + "\n";
    ++*lines;
  }
  return text;
}

// A sample of a binary file whose I and Q tell its place.
double sampleValue(qint64 k, int part)
{
  // The result lies in [-0.5, 0.4995], so no pair is longer than about 0.707 and none is clipped.
  // Example: k = 0, part = 1 gives 3001 % 1999 = 1002 and 1002/1999 - 0.5, about 0.00125.
  return double((k * 7 + part * 3001) % 1999) / 1999.0 - 0.5;
}

// Within half scale, so that no scaling comes in.
qint16 sampleCode(qint64 k, int part)
{
  // For k ≥ 0 the result lies in [-16383, 16383]. Example: k = 0, part = 1 gives 13001 - 16383 =
  // -3382.
  return qint16((k * 7 + part * 13001) % 32767 - 16383);
}

} // namespace

// QTest runs every private slot as a test; a slot named x_data supplies the rows that x fetches
// with QFETCH or compares with QTEST.
class TestDataImport : public QObject
{
  Q_OBJECT

private slots:
  void binaryFormats_data()
  {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("dataformat");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("signedness");
    QTest::addColumn<int>("endianness");
    QTest::addColumn<double>("i");
    QTest::addColumn<double>("q");

    // Integers are codes, given the value of the 16-bit word that holds
    // their bits at its top; unsigned ones are offset binary.
    QTest::newRow("8 unsigned") << hex("8040") << 0 << 0 << 0 << 0 << word(0) << word(-16384);
    // -128 is the word -32768, which no word holds: clipped to -32767.
    QTest::newRow("8 signed") << hex("8010") << 0 << 0 << 1 << 0 << word(-32767) << word(4096);
    // A single byte has no byte order, so the endianness setting must not change 8-bit values.
    QTest::newRow("8 signed big-endian is the same")
        << hex("8010") << 0 << 0 << 1 << 1 << word(-32767) << word(4096);
    QTest::newRow("14 unsigned, top bits ignored") << hex("0020"
                                                          "00E0")
                                                   << 0 << 1 << 0 << 0 << word(0) << word(0);
    QTest::newRow("16 unsigned") << hex("0080"
                                        "0000")
                                 << 0 << 2 << 0 << 0 << word(0) << word(-32767);
    QTest::newRow("16 signed") << hex("0080"
                                      "ff7f")
                               << 0 << 2 << 1 << 0 << word(-32767) << word(32767);
    QTest::newRow("16 signed big-endian") << hex("0080"
                                                 "fffe")
                                          << 0 << 2 << 1 << 1 << word(128) << word(-2);
    QTest::newRow("32 unsigned") << hex("00000080"
                                        "ffffffff")
                                 << 0 << 3 << 0 << 0 << word(0) << word(32767);
    QTest::newRow("32 signed") << hex("00000080"
                                      "00000040")
                               << 0 << 3 << 1 << 0 << word(-32767) << word(16384);
    // A 32-bit code takes the place code/65536 on the 16-bit scale, so an expected word can be a
    // fraction of a word.
    QTest::newRow("32 signed big-endian") << hex("40000000"
                                                 "ffffffff")
                                          << 0 << 3 << 1 << 1 << word(16384) << word(-1.0 / 65536);
    // dataformat 1 with precision 3 reads 32-bit floats and precision 4 doubles; float values are
    // expected as they are, with no word() offset.
    QTest::newRow("float") << hex("0000003f"
                                  "000080be")
                           << 1 << 3 << 1 << 0 << 0.5 << -0.25;
    // Given with signedness 0 where the little-endian row gives 1, yet expecting the same values.
    QTest::newRow("float big-endian") << hex("3f000000"
                                             "be800000")
                                      << 1 << 3 << 0 << 1 << 0.5 << -0.25;
    // numpy's complex128 tofile(): interleaved doubles in the machine's order.
    QTest::newRow("double") << hex("9a9999999999b93f"
                                   "000000000000d0bf")
                            << 1 << 4 << 1 << 0 << 0.1 << -0.25;
    QTest::newRow("double big-endian") << hex("3fb999999999999a"
                                              "bfd0000000000000")
                                       << 1 << 4 << 1 << 1 << 0.1 << -0.25;
  }

  // The file holds the row's pair twice and the test checks the second, so the pair is also read
  // at an offset past the first value.
  void binaryFormats()
  {
    QFETCH(QByteArray, bytes);
    Import im;
    QFETCH(int, dataformat);
    QFETCH(int, precision);
    QFETCH(int, signedness);
    QFETCH(int, endianness);
    QFETCH(double, i);
    QFETCH(double, q);
    im.settings.dataformat = dataformat;
    im.settings.precision = precision;
    im.settings.signedness = signedness;
    im.settings.endianness = endianness;
    // The store holds floats, so the comparisons below are made at float precision.
    const QVector<Iq> y = im.run(bytes + bytes);
    QVERIFY2(im.ok, qPrintable(im.log.join('\n')));
    QCOMPARE(y.size(), 2);
    QCOMPARE(float(y[1].real()), float(i));
    QCOMPARE(float(y[1].imag()), float(q));
    QCOMPARE(im.params.lSamples, 2);
    // The import is expected to mark the level offsets as given, even with scaling 0.
    QVERIFY(im.params.bLevelOffsetsGiven);
  }

  // A 16-bit code imported without scaling is written as the same word,
  // every one of them (-32768, which no word holds, as -32767): binary in
  // either byte order, from one file or an I and a Q file, unsigned codes
  // as offset binary, and the same codes as text.
  void sixteenBitCodesKeepTheirWords_data()
  {
    // Text rows leave endianness at 0, since a number written in text has no byte order.
    QTest::addColumn<bool>("binary");
    QTest::addColumn<int>("endianness");
    QTest::addColumn<bool>("twoFiles");
    QTest::addColumn<int>("signedness");
    QTest::newRow("binary, little-endian") << true << 0 << false << 1;
    QTest::newRow("binary, big-endian") << true << 1 << false << 1;
    QTest::newRow("binary I and Q files, little-endian") << true << 0 << true << 1;
    QTest::newRow("binary I and Q files, big-endian") << true << 1 << true << 1;
    QTest::newRow("binary, unsigned") << true << 1 << false << 0;
    QTest::newRow("text") << false << 0 << false << 1;
    QTest::newRow("text I and Q files") << false << 0 << true << 1;
    QTest::newRow("text, unsigned") << false << 0 << false << 0;
  }

  void sixteenBitCodesKeepTheirWords()
  {
    QFETCH(bool, binary);
    QFETCH(int, endianness);
    QFETCH(bool, twoFiles);
    QFETCH(int, signedness);
    // Every code as I, and as Q in the reverse order.
    QVector<int> codes, qCodes;
    // codes runs from -32768 to 32767 in order; qCodes is its reverse, so pair 0 is (-32768,
    // 32767) and the last pair is (32767, -32768).
    for (int c = -32768; c <= 32767; ++c)
      codes << c;
    const int n = int(codes.size());
    for (int k = 0; k < n; ++k)
      qCodes << codes[n - 1 - k];
    // Unsigned rows store offset binary: code + 32768, so -32768 is stored as 0 and 0 as 32768.
    auto stored = [&](int code) { return signedness == 1 ? code : code + 32768; };
    // Text writes the stored number in decimal; binary writes it as two bytes in the row's order.
    auto value = [&](int code) {
      if (!binary)
        return QByteArray::number(stored(code));
      char raw[2];
      if (endianness == 1)
        qToBigEndian(quint16(stored(code)), raw);
      else
        qToLittleEndian(quint16(stored(code)), raw);
      return QByteArray(raw, 2);
    };
    const QByteArray pairSeparator = binary ? "" : ",", lineEnd = binary ? "" : "\n";
    QByteArray one, iFile, qFile;
    for (int k = 0; k < n; ++k) {
      one += value(codes[k]) + pairSeparator + value(qCodes[k]) + lineEnd;
      iFile += value(codes[k]) + lineEnd;
      qFile += value(qCodes[k]) + lineEnd;
    }
    Import im;
    im.settings.binary = binary;
    im.settings.dataformat = 0;
    im.settings.precision = 2;
    im.settings.signedness = signedness;
    im.settings.endianness = endianness;
    im.settings.enfile2 = twoFiles;
    // q.dat is written in every row but read only when enfile2 is set.
    im.settings.infile2 = im.file("q.dat");
    QVERIFY(im.write("q.dat", qFile));
    im.run(twoFiles ? iFile : one);
    QVERIFY2(im.ok, qPrintable(im.log.join('\n')));
    QCOMPARE(im.params.lSamples, n);
    const QVector<qint16> words = im.written();
    QCOMPARE(words.size(), 2 * n);
    int wrong = 0;
    for (int k = 0; k < n; ++k) {
      // -32768 is expected as -32767, the lowest word; every other code must keep its value
      // exactly.
      wrong += words[2 * k] != qMax(codes[k], -32767);
      wrong += words[2 * k + 1] != qMax(qCodes[k], -32767);
    }
    QCOMPARE(wrong, 0);
    // The lowest code is at full scale: not told clipped, but told the word it takes.
    QVERIFY2(!im.log.join('\n').contains("clipped"), qPrintable(im.log.join('\n')));
    // Named as the file writes it: 0 of offset binary.
    const QString lowest = signedness == 1 ? "-32768 of 16 bits" : "0 of 16 bits, unsigned";
    QVERIFY(im.log.contains(
        QString("2 samples at the lowest code (%1) take the lowest word, -32767.").arg(lowest)));
  }

  // The codes that lie one word beyond full scale (the lowest of a two's
  // complement, the highest and lowest 65536 of 32 bits) take the word
  // beside them, told with the codes and the width the file has: 32-bit
  // codes at the top were told as "at the lowest code (-32768 of 16 bits)".
  // A float beyond full scale is clipped, as the log says.
  void codesBeyondTheWordsAreToldAsTheyAre_data()
  {
    // Each row is one text file, its format settings and the one "samples" message the log must
    // contain.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("signedness");
    QTest::addColumn<QString>("told");
    QTest::newRow("16 bits, lowest")
        << QByteArray("-32768 0\n") << 0 << 2 << 1
        << "1 samples at the lowest code (-32768 of 16 bits) take the lowest word, -32767.";
    QTest::newRow("8 bits, lowest") << QByteArray("-128 0\n") << 0 << 0 << 1
                                    << "1 samples at the lowest code (-128 of 8 bits) take the "
                                       "lowest word, -32767.";
    QTest::newRow("16 bits unsigned, lowest")
        << QByteArray("0 32768\n") << 0 << 2 << 0
        << "1 samples at the lowest code (0 of 16 bits, unsigned) take the lowest word, -32767.";
    QTest::newRow("32 bits, highest")
        << QByteArray("2147483647 0\n0 2147450000\n2147483647 2147483647\n") << 0 << 3 << 1
        << "3 samples at the highest codes (2147418113 to 2147483647 of 32 bits) take the "
           "highest word, 32767.";
    QTest::newRow("32 bits, lowest")
        << QByteArray("-2147483648 0\n") << 0 << 3 << 1
        << "1 samples at the lowest codes (-2147483648 to -2147418113 of 32 bits) take the "
           "lowest word, -32767.";
    QTest::newRow("hexadecimal 32 bits, highest")
        << QByteArray("7FFFFFFF 0\n") << 2 << 3 << 1
        << "1 samples at the highest codes (2147418113 to 2147483647 of 32 bits) take the "
           "highest word, 32767.";
    // Rational with precision 4: a float has no lowest code, so only the clipping message is
    // expected.
    QTest::newRow("a float beyond full scale")
        << QByteArray("1.00001 0\n") << 1 << 4 << 1 << "1 samples clipped.";
  }

  // Fetches format, precision and signedness and runs the row's text as the only input file.
  void codesBeyondTheWordsAreToldAsTheyAre()
  {
    QFETCH(QByteArray, text);
    QFETCH(QString, told);
    Import im;
    im.settings.binary = false;
    QFETCH(int, format);
    QFETCH(int, precision);
    QFETCH(int, signedness);
    im.settings.dataformat = format;
    im.settings.precision = precision;
    im.settings.signedness = signedness;
    im.run(text);
    QVERIFY2(im.ok, qPrintable(im.log.join('\n')));
    // Only log lines mentioning "samples" are compared; the count below demands exactly one "take
    // the" line when the row expects one and none for the float row.
    const QStringList about = im.log.filter("samples");
    QVERIFY2(about.contains(told), qPrintable(about.join('\n')));
    QCOMPARE(about.filter("take the").size(), told.contains("take the") ? 1 : 0);
  }

  // A file whose first bytes name its format is refused with that name,
  // as binary and as text: its header was imported as samples. A file
  // that only begins alike is read.
  void filesThatNameTheirFormat_data()
  {
    // Each head starts with bytes that name a file format, followed by eight more bytes that would
    // otherwise be read as samples.
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("named"); // empty: read
    const QByteArray words = QByteArray::fromHex("00400000c0ff0060");
    QTest::newRow("np.save") << QByteArray("\x93NUMPY\x01\x00v\x00", 10) + "{'descr': '<i2'" + words
                             << "a NumPy array file (.npy)";
    QTest::newRow("WAV") << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + words << "a WAV file";
    QTest::newRow("RF64 WAV") << "RF64\xff\xff\xff\xffWAVEds64" + words << "a WAV file";
    QTest::newRow("MAT-file 7.3")
        << "MATLAB 7.3 MAT-file, Platform: GLNXA64, Created on: Mon Dec 14 2026 HDF5 schema" + words
        << "a MATLAB MAT-file";
    QTest::newRow("a waveform file")
        << "{TYPE: KVR-WV,0}{CLOCK:1e6}" + words << "a waveform file (.wv)";
    QTest::newRow("HDF5") << QByteArray("\x89HDF\r\n\x1A\n") + words << "an HDF5 file";
    QTest::newRow("npz") << QByteArray("PK\x03\x04\x14\x00\x00\x00") + words
                         << "a ZIP archive (numpy's .npz, a workbook)";
    // Rows with an empty name must not be refused as a named format: a signature prefix alone, or
    // a comment line that only mentions a format's name.
    QTest::newRow("RIFF without WAVE") << "RIFF" + words << QString();
    QTest::newRow("MATLAB in a comment") << QByteArray("% MATLAB export\n1 2\n") << QString();
  }

  // Every head is imported twice, as binary integer codes and as rational text, and must be named
  // the same way in both.
  void filesThatNameTheirFormat()
  {
    QFETCH(QByteArray, head);
    QFETCH(QString, named);
    for (bool binary : {true, false}) {
      Import im;
      im.settings.binary = binary;
      im.settings.dataformat = binary ? 0 : 1;
      // Padding to a multiple of 4 bytes keeps a trailing part of a value of 1, 2 or 4 bytes from
      // being what the import reports.
      im.run(head.size() % 4 ? head + QByteArray(4 - head.size() % 4, '\0') : head);
      // Unnamed heads may still fail for other reasons; only the "not raw sample data" refusal is
      // ruled out.
      if (named.isEmpty()) {
        QVERIFY(im.errors().filter("not raw sample data").isEmpty());
        continue;
      }
      QVERIFY(!im.ok);
      // value(0) yields an empty string when nothing was traced, so a missing error fails the
      // comparison rather than reading past the list.
      QCOMPARE(im.errors().value(0), QString("'%1' is %2, not raw sample data: its header would be "
                                             "read as samples.")
                                         .arg(im.file("i.dat"), named));
      // A refused file must leave the store empty.
      QCOMPARE(im.out.samples().size(), 0);
    }
  }

  // Scaled, integer codes take no offset of the words' own: quiet codes of
  // +-100 become exactly what the writer makes of +-1.0, and silence stays
  // silence instead of turning into a full-scale offset.
  void scaledCodesTakeNoOffset_data()
  {
    // codes holds pairs as flat I, Q values; expected is the 16-bit words written after import
    // with scaling 2.
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QVector<qint16>>("codes");
    QTest::addColumn<QVector<qint16>>("expected");
    // (100, 0) and (-100, 0) scale to +1.0 and -1.0; the writer's half-word offset seen in word()
    // is why their words are 32767 and -32766, not mirror values.
    const QVector<qint16> quiet{100, 0, -100, 0}, full{32767, 0, -32766, 0};
    QTest::newRow("binary") << true << quiet << full;
    QTest::newRow("text") << false << quiet << full;
    // With every value zero there is no peak to scale by, and the words must stay 0.
    QTest::newRow("silence") << true << QVector<qint16>(4, 0) << QVector<qint16>(4, 0);
  }

  // Imports the codes in the row's form with scaling 2 and compares the words written from the
  // result.
  void scaledCodesTakeNoOffset()
  {
    QFETCH(bool, binary);
    QFETCH(QVector<qint16>, codes);
    QFETCH(QVector<qint16>, expected);
    QByteArray data;
    // In binary each step takes the 4 bytes of codes[k] and codes[k + 1] from the vector's memory,
    // so the values are in the host's byte order.
    for (int k = 0; k < codes.size(); k += 2)
      data += binary ? QByteArray(reinterpret_cast<const char*>(&codes[k]), 4)
                     : QByteArray::number(codes[k]) + " " + QByteArray::number(codes[k + 1]) + "\n";
    Import im;
    im.settings.binary = binary;
    im.settings.scaling = 2;
    im.run(data);
    QVERIFY2(im.ok, qPrintable(im.log.join('\n')));
    QCOMPARE(im.written(), expected);
  }

  // Codes of the other integer widths keep their place on the 16-bit
  // words: an 8-bit code is 256 words, a 14-bit one 4, a 32-bit one a
  // 65536th of a word, placed by the writer's rule. Zero stays zero, a code
  // and its mirror stay each other's negation, and text gives the words of
  // binary.
  void otherWidthsKeepTheirPlace_data()
  {
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("signedness");
    QTest::addColumn<QVector<qint64>>("codes");
    QVector<qint64> s8, u8, u14;
    for (int c = -128; c < 128; ++c)
      s8 << c;
    for (int u = 0; u < 256; ++u)
      u8 << u;
    for (int u = 0; u < 16384; ++u)
      u14 << u;
    QTest::newRow("8 signed") << 0 << 1 << s8;
    QTest::newRow("8 unsigned") << 0 << 0 << u8;
    QTest::newRow("14 unsigned") << 1 << 0 << u14;
    // The 32-bit codes include ±65535 (just under one word), ±65536 (exactly one word), ±98304
    // (1.5 words) and the extremes, which lie beyond ±32767 words.
    QTest::newRow("32 signed") << 3 << 1
                               << QVector<qint64>{
                                      0,          1,          -1,          65535,        -65535,
                                      65536,      -65536,     98304,       -98304,       123456789,
                                      -123456789, 2147483647, -2147483647, -2147483648LL};
    // Offset binary around 2^31: 2147483648 is zero, and ±65536 from it are plus and minus one
    // word.
    QTest::newRow("32 unsigned") << 3 << 0
                                 << QVector<qint64>{2147483648LL,
                                                    2147483649LL,
                                                    2147483647LL,
                                                    2147483648LL + 65536,
                                                    2147483648LL - 65536,
                                                    4294967295LL,
                                                    1,
                                                    0};
  }

  // Writes the row's codes once as binary and once as text, checks each binary word against its
  // computed place, and expects text to give the very same words.
  void otherWidthsKeepTheirPlace()
  {
    QFETCH(int, precision);
    QFETCH(int, signedness);
    QFETCH(QVector<qint64>, codes);
    // Indexed by precision: 0 is 8 bits, 1 is 14, 2 is 16, 3 is 32.
    const int bits[] = {8, 14, 16, 32};
    const int width = bits[precision];
    // Bytes per binary value: 1 for 8 bits, 4 for 32 bits, 2 for 14 and 16 bits.
    const int bytes = precision == 0 ? 1 : precision == 3 ? 4 : 2;
    QVector<qint16> binaryWords;
    // Binary runs first so that binaryWords is filled before the text run compares with it.
    for (bool binary : {true, false}) {
      QByteArray data;
      for (qint64 c : codes) {
        for (int twice = 0; twice < 2; ++twice) {
          if (binary) {
            char raw[4];
            // The code is laid out as 4 little-endian bytes and only the first `bytes` of them are
            // appended, giving the low byte first for every width.
            qToLittleEndian(quint32(c), raw);
            data.append(raw, bytes);
          } else {
            // Text writes the code twice on one line: "c c" and a line feed.
            data += QByteArray::number(c) + (twice ? "\n" : " ");
          }
        }
      }
      Import im;
      im.settings.binary = binary;
      im.settings.dataformat = 0;
      im.settings.precision = precision;
      im.settings.signedness = signedness;
      im.run(data);
      QVERIFY2(im.ok, qPrintable(im.log.join('\n')));
      const QVector<qint16> words = im.written();
      QCOMPARE(words.size(), 2 * codes.size());
      if (!binary) {
        QCOMPARE(words, binaryWords);
        continue;
      }
      binaryWords = words;
      QMap<double, int> wordAt;
      for (int k = 0; k < codes.size(); ++k) {
        // Offset binary is centred at 2^(width-1): 128 for 8 bits, 8192 for 14, 2^31 for 32.
        const double zero = signedness == 1 ? 0.0 : std::ldexp(1.0, width - 1);
        // The place on the 16-bit scale is (code - zero)·2^(16 - width). Examples: 8-bit signed 1
        // gives 256; 14-bit unsigned 8193 gives (8193 - 8192)·4 = 4; 32-bit 98304 gives 1.5.
        const double place = std::ldexp(double(codes[k]) - zero, 16 - width);
        const int w = words[2 * k];
        QCOMPARE(words[2 * k + 1], qint16(w));
        // Places at or beyond ±32767 take the end word; 8-bit signed -128 has place -32768 and
        // must become -32767.
        if (place >= 32767 || place <= -32767)
          QCOMPARE(w, place > 0 ? 32767 : -32767);
        else if (place == std::floor(place))
          QCOMPARE(double(w), place);
        else
          QVERIFY2(std::fabs(w - place) < 1, qPrintable(QString::number(codes[k])));
        // Remembered by place so the loop below can compare each place with its mirror.
        wordAt[place] = w;
      }
      // For every place p whose -p was also written, the words must negate each other; place 0 is
      // its own mirror, so its word must be 0.
      for (auto at = wordAt.cbegin(); at != wordAt.cend(); ++at)
        if (std::fabs(at.key()) < 32767 && wordAt.contains(-at.key()))
          QCOMPARE(wordAt[-at.key()], -at.value());
    }
  }

  void binaryRefusals_data()
  {
    // Binary imports of these format settings must be refused with exactly the listed errors.
    QTest::addColumn<int>("dataformat");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("signedness");
    QTest::addColumn<QStringList>("message");
    const QStringList unsupported{"Unsupported file format."};
    // Hexadecimal is a text format only; dataformat 2 in binary is refused.
    QTest::newRow("hexadecimal") << 2 << 2 << 1 << unsupported;
    QTest::newRow("14 signed") << 0 << 1 << 1
                               << QStringList{"Unsupported file format.",
                                              "    Binary 14-bit codes are read unsigned only."};
    QTest::newRow("rational 16") << 1 << 2 << 1 << unsupported;
    QTest::newRow("integer 64") << 0 << 4 << 1 << unsupported;
    // precision 5 lies beyond the doubles of precision 4 and draws its own message.
    QTest::newRow("beyond double") << 1 << 5 << 1 << QStringList{"Binary precision not supported."};
  }

  // Eight zero bytes are a file any accepted format could read, so the refusal can only come from
  // the settings.
  void binaryRefusals()
  {
    QFETCH(int, dataformat);
    QFETCH(int, precision);
    QFETCH(int, signedness);
    QFETCH(QStringList, message);
    Import im;
    im.settings.dataformat = dataformat;
    im.settings.precision = precision;
    im.settings.signedness = signedness;
    im.run(hex("0000000000000000"));
    QVERIFY(!im.ok);
    QCOMPARE(im.errors(), message);
  }

  // Four independent cases, each with a fresh fixture: an odd value count, a value too large for
  // the float format, an empty file, and missing input files.
  void badBinaryFiles()
  {
    {
      Import im;
      im.run(hex("000100020003"));
      QVERIFY(!im.ok);
      QCOMPARE(im.errors(), QStringList({"Number of I and Q values disagree.",
                                         "    (I values: 2, Q values: 1)"}));
    }
    {
      Import im;
      im.settings.dataformat = 1;
      im.settings.precision = 3;
      im.run(hex("0000003f0000fa44"));
      QVERIFY(!im.ok);
      QCOMPARE(im.errors(),
               QStringList({"Numbers appear to be too large. Check conversion settings!",
                            "    (Sample #0: I=0.500, Q=2000.000)"}));
    }
    {
      Import im;
      im.run(QByteArray());
      QVERIFY(!im.ok);
      QCOMPARE(im.errors(), QStringList({"No samples found in the input file."}));
      // With no samples the RMS offset must still not become NaN.
      QVERIFY(!std::isnan(im.params.dRmsOffset));
    }
    {
      Import im;
      im.go();
      QCOMPARE(im.errors(), QStringList({"Input file does not exist."}));
      QVERIFY(im.write("i.dat", "x"));
      im.settings.enfile2 = true;
      im.settings.infile2 = im.file("q.dat");
      im.go();
      QCOMPARE(im.errors(), QStringList({"2nd input file does not exist."}));
    }
  }

  void secondBinaryFileHoldsQ()
  {
    Import im;
    im.settings.enfile2 = true;
    im.settings.infile2 = im.file("q.dat");
    QVERIFY(im.write("q.dat", hex("0040"
                                  "00c0")));
    const QVector<Iq> y = im.run(hex("0020"
                                     "00e0"));
    QVERIFY(im.ok);
    QCOMPARE(y.size(), 2);
    // Expected values are given as words through word(), as the values come from 16-bit codes.
    QCOMPARE(float(y[0].real()), float(word(8192)));
    QCOMPARE(float(y[0].imag()), float(word(16384)));
    QCOMPARE(float(y[1].imag()), float(word(-16384)));
  }

  // An I file and a Q file of unequal counts are refused with both counts,
  // never cut to the shorter. A preview reads no further than its limit: a
  // count that reached it may be larger.
  void unequalPairsAreRefused_data()
  {
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QByteArray>("iData");
    QTest::addColumn<QByteArray>("qData");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("counts");
    // One value per line and file: "0.25" in text, a 2-byte code in binary.
    const QByteArray value = "0.25\n";
    const QByteArray word = hex("0010");
    QTest::newRow("text, Q shorter")
        << false << value.repeated(3) << value.repeated(2) << 0 << "(I values: 3, Q values: 2)";
    QTest::newRow("text, Q longer")
        << false << value.repeated(2) << value.repeated(3) << 0 << "(I values: 2, Q values: 3)";
    // Over the import's blocks of 8192 samples, and with comments between.
    QTest::newRow("text, Q shorter by a block")
        << false << value.repeated(2 * 8192 + 5) << "# Q\n" + value.repeated(8192 + 3) << 0
        << "(I values: 16389, Q values: 8195)";
    // 8192 + 7 = 8199 Q values; the closing "% end" comment is not counted either.
    QTest::newRow("text, Q longer by a block")
        << false << value.repeated(3) << value.repeated(8192 + 7) + "% end\n"
        << 0 << "(I values: 3, Q values: 8199)";
    QTest::newRow("text, no I values")
        << false << QByteArray("# nothing\n") << value << 0 << "(I values: 0, Q values: 1)";
    QTest::newRow("binary, Q shorter")
        << true << word.repeated(2) << word << 0 << "(I values: 2, Q values: 1)";
    QTest::newRow("binary, Q longer")
        << true << word.repeated(2) << word.repeated(3) << 0 << "(I values: 2, Q values: 3)";
    // Beyond the reader's block of 64 KiB on either side.
    QTest::newRow("binary, Q much longer")
        << true << word << word.repeated(100000) << 0 << "(I values: 1, Q values: 100000)";
    QTest::newRow("binary, I much longer")
        << true << word.repeated(100000) << word << 0 << "(I values: 100000, Q values: 1)";
    // With limit 10 a text count that reached 10 is given as "10 or more"; the binary preview row
    // expects the exact count of 30.
    QTest::newRow("text preview, Q shorter") << false << value.repeated(30) << value.repeated(5)
                                             << 10 << "(I values: 10 or more, Q values: 5)";
    QTest::newRow("text preview, Q longer") << false << value.repeated(5) << value.repeated(30)
                                            << 10 << "(I values: 5, Q values: 10 or more)";
    QTest::newRow("binary preview, Q longer")
        << true << word.repeated(5) << word.repeated(30) << 10 << "(I values: 5, Q values: 30)";
  }

  // Text rows use the rational format and binary rows the integer format; the import must fail
  // with both counts.
  void unequalPairsAreRefused()
  {
    QFETCH(bool, binary);
    QFETCH(QByteArray, iData);
    QFETCH(QByteArray, qData);
    QFETCH(int, limit);
    QFETCH(QString, counts);
    Import im;
    im.settings.binary = binary;
    im.settings.dataformat = binary ? 0 : 1;
    im.settings.enfile2 = true;
    im.settings.infile2 = im.file("q.dat");
    QVERIFY(im.write("q.dat", qData));
    im.run(iData, limit);
    QVERIFY(!im.ok);
    QCOMPARE(im.errors(), QStringList({"Number of I and Q values disagree.", "    " + counts}));
  }

  // A nonzero limit caps the samples stored and lSamples alike: 10240 here although the file holds
  // more.
  void sampleLimit()
  {
    Import im;
    const QVector<Iq> y = im.run(QByteArray(4 * 20000, '\x01'), 10240);
    QVERIFY(im.ok);
    QCOMPARE(y.size(), 10240);
    QCOMPARE(im.params.lSamples, 10240);
    Import text;
    text.settings.binary = false;
    text.settings.dataformat = 1;
    // 30 text lines with limit 10 give 10 samples.
    QCOMPARE(text.run(QByteArray("0.1 0.2\n").repeated(30), 10).size(), 10);
    QCOMPARE(text.params.lSamples, 10);
    // Both files of a pair stop at the limit: every sample has its Q.
    text.settings.enfile2 = true;
    text.settings.infile2 = text.file("q.txt");
    QVERIFY(text.write("q.txt", QByteArray("0.5\n").repeated(30)));
    // float(0.1) because the store holds floats; 0.5 is exact as a float.
    QCOMPARE(text.run(QByteArray("0.1\n").repeated(30), 10), QVector<Iq>(10, Iq(float(0.1), 0.5)));
    QVERIFY(text.ok);
  }

  // A file of 2^31 pairs, sparse on the disk, is refused before one sample
  // is written; a preview of its first samples still reads them.
  void sampleCountLimit_data()
  {
    QTest::addColumn<int>("precision");
    QTest::addColumn<qint64>("valueBytes");
    QTest::addColumn<bool>("twoFiles");
    QTest::newRow("16 bit pairs") << 2 << qint64(2) << false;
    QTest::newRow("8 bit pairs") << 0 << qint64(1) << false;
    QTest::newRow("8 bit I and Q files") << 0 << qint64(1) << true;
  }

  // Builds files of 2^31 pairs by resizing, without writing data, and expects the full import
  // refused with nothing stored while a preview of 100 samples succeeds.
  void sampleCountLimit()
  {
    QFETCH(int, precision);
    QFETCH(qint64, valueBytes);
    QFETCH(bool, twoFiles);
    // 2^31 = 2147483648 pairs, one more than the 2147483647 the message names.
    const qint64 pairs = qint64(1) << 31;
    Import im;
    im.settings.precision = precision;
    im.settings.enfile2 = twoFiles;
    im.settings.infile2 = im.file("q.dat");
    // q.dat is made in every row but read only when twoFiles is set; each QFile closes when its
    // iteration ends.
    for (const QString& name : {QString("i.dat"), QString("q.dat")}) {
      QFile f(im.file(name));
      QVERIFY(f.open(QIODevice::WriteOnly));
      // One file of pairs holds 2·2^31 values: 8 GiB at 2 bytes, 4 GiB at 1 byte; each file of a
      // pair holds 2 GiB at 1 byte.
      QVERIFY(f.resize(pairs * valueBytes * (twoFiles ? 1 : 2)));
    }
    im.go();
    QVERIFY(!im.ok);
    QCOMPARE(im.errors(), QStringList({"The number of samples exceeds 2147483647."}));
    QCOMPARE(im.out.store.sampleCount(), 0);
    // The same files with a limit of 100 must read the first 100 samples.
    QCOMPARE(im.go(100).size(), 100);
    QVERIFY(im.ok);
  }

  // Many lines, over several of the import's blocks, in one file and in two:
  // every pair is the float of its text.
  void textAcrossBlocks()
  {
    // 3·8192 + 5 = 24581 lines, so the import crosses three of its 8192-sample blocks and a part.
    const int n = 3 * 8192 + 5;
    QByteArray both, iOnly, qOnly;
    QVector<float> expected;
    for (int k = 0; k < n; ++k) {
      const double i = (k % 1000) / 1024.0 - 0.4;
      const double q = 0.3 - (k % 777) / 2048.0;
      // 17 significant digits write each double so that the text reads back as the same double;
      // the expected value is that double as a float.
      const QByteArray is = QByteArray::number(i, 'g', 17), qs = QByteArray::number(q, 'g', 17);
      // The single file uses a tab and CR LF, the two files bare line feeds, so both line ends and
      // both layouts are covered.
      both += is + "\t" + qs + "\r\n";
      iOnly += is + "\n";
      qOnly += qs + "\n";
      expected << float(i) << float(q);
    }
    auto bytes = [](const QVector<float>& floats) {
      return QByteArray(reinterpret_cast<const char*>(floats.constData()), int(4 * floats.size()));
    };
    Import one;
    one.settings.binary = false;
    one.settings.dataformat = 1;
    one.run(both);
    QVERIFY2(one.ok, qPrintable(one.log.join('\n')));
    QCOMPARE(one.params.lSamples, n);
    QVERIFY(one.out.pairBytes() == bytes(expected));
    Import two;
    two.settings.binary = false;
    two.settings.dataformat = 1;
    two.settings.enfile2 = true;
    two.settings.infile2 = two.file("q.txt");
    QVERIFY(two.write("q.txt", qOnly));
    two.run(iOnly);
    QVERIFY2(two.ok, qPrintable(two.log.join('\n')));
    QCOMPARE(two.params.lSamples, n);
    QVERIFY(two.out.pairBytes() == bytes(expected));
  }

  // Where the plain reader's lines meet the ends of its blocks, its line
  // ends, its marks and the lines it leaves to the general reader.
  void textWhereThePlainReaderHandsOver_data()
  {
    // Each row is a text file, the samples it must give, and the errors it must trace; an empty
    // error list means success.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVector<Iq>>("expected");
    QTest::addColumn<QStringList>("errors");
    // Every accepted row must give these two samples.
    const QVector<Iq> pair{Iq(0.125, -0.375), Iq(0.5, 0.25)};
    int lines = 0;
    // The head leaves 4 bytes before the 1048576-byte boundary, so the first data line, 13 bytes
    // long, starts inside the first block and ends in the second.
    QByteArray head = commentLines(TextBlock - 4, &lines);
    QTest::newRow("a line across the block's end") << head + "0.125 -0.375\n0.5 0.25\n"
                                                   << pair << QStringList();
    // The second line has no line end and the file ends there.
    head = commentLines(TextBlock - 7, &lines);
    QTest::newRow("a last line across the block's end, without a line end")
        << head + "0.125 -0.375\r\n0.5 0.25" << pair << QStringList();
    // The carriage return ends the block, its line feed begins the next:
    // one line end, so the refused line keeps its number.
    head = commentLines(TextBlock - 14, &lines);
    QTest::newRow("CR LF parted by the block's end")
        << head + "0.125 -0.375\r\n0.5 0.25\nx y\n"
        << QVector<Iq>()
        << QStringList{QString("Line %1:").arg(lines + 3),
                       "Error importing IQ ASCII floating point data.", "    The line reads 'x y'.",
                       "    A line starting with '#' is skipped: mark a header line so."};
    // The three mark bytes take the place of 3 head bytes, so the data line again starts 4 bytes
    // before the boundary.
    head = commentLines(TextBlock - 3 - 4, &lines);
    QTest::newRow("a byte-order mark and a line across the block's end")
        << "\xEF\xBB\xBF" + head + "0.125 -0.375\n0.5 0.25\n"
        << pair << QStringList();
    // Comments after blanks, an empty line, "//", a tag, a bare carriage return as a line end and
    // a trailing comma must all leave the same two samples.
    QTest::newRow("comments and tags among plain lines")
        << QByteArray("0.125 -0.375\n# 1 2\n!COMMENT=1 2\n  % 1 2\n\n// 1 2\r\n"
                      "!COPYRIGHT=3 4\r0.5,0.25,\r\n")
        << pair << QStringList();
    // A blank beyond ASCII parts the columns for the general reader only.
    QTest::newRow("a line the general reader reads") << QByteArray("0.125 -0.375\n0.5\xA0"
                                                                   "0.25\n")
                                                     << pair << QStringList();
    // 1e-400 is below the smallest double; the line is refused and the whole import fails, without
    // the '#' hint the "x y" line gets.
    QTest::newRow("a number the general reader refuses")
        << QByteArray("0.125 -0.375\n0 1e-400\n") << QVector<Iq>()
        << QStringList{"Line 2:", "Error importing IQ ASCII floating point data.",
                       "    The line reads '0 1e-400'."};
  }

  // The import fails exactly when errors are expected; samples are compared only after a success.
  void textWhereThePlainReaderHandsOver()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(QVector<Iq>, expected);
    QFETCH(QStringList, errors);
    Import im;
    im.settings.binary = false;
    im.settings.dataformat = 1;
    const QVector<Iq> y = im.run(bytes);
    QCOMPARE(im.errors(), errors);
    QCOMPARE(im.ok, errors.isEmpty());
    if (im.ok)
      QCOMPARE(y, expected);
  }

  // A file whose fields ";" or tabs part, and whose numbers have a decimal
  // comma (a spreadsheet's of a decimal-comma locale), is read as its
  // numbers: it was read as I = 0, Q = 5. A line of more numbers than the
  // columns read is refused with its number and text, not cut to them.
  void decimalCommasAndExtraNumbers_data()
  {
    // qData empty means a single file; otherwise it is the Q file of a pair.
    QTest::addColumn<QByteArray>("iData");
    QTest::addColumn<QByteArray>("qData"); // a second file, holding Q
    QTest::addColumn<int>("dataformat");
    QTest::addColumn<QVector<Iq>>("expected");
    QTest::addColumn<bool>("decimalCommas");
    QTest::addColumn<QStringList>("errors");
    const QByteArray none;
    const QStringList fine;
    const QVector<Iq> half{Iq(0.5, 0.25)};
    // The three error lines traced for a line that cannot be read as numbers.
    auto unreadable = [](int line, const char* text) {
      return QStringList{QString("Line %1:").arg(line),
                         "Error importing IQ ASCII floating point data.",
                         QString("    The line reads '%1'.").arg(text)};
    };
    auto beyondIq = [](int line, int numbers, const char* text) {
      return QStringList{QString("Line %1 holds %2 numbers, more than its I and Q: '%3'.")
                             .arg(line)
                             .arg(numbers)
                             .arg(text)};
    };
    // ";" parts the fields, so "0,5" is read as 0.5 and the file is marked as using decimal
    // commas.
    QTest::newRow("semicolons") << QByteArray("0,5;0,25\r\n-0,125;1,0\r\n") << none << 1
                                << QVector<Iq>{Iq(0.5, 0.25), Iq(-0.125, 1.0)} << true << fine;
    QTest::newRow("tabs") << QByteArray("0,5\t0,25\n") << none << 1 << half << true << fine;
    QTest::newRow("six digits, as a spreadsheet saves them")
        << QByteArray("0,500000;0,250000\n") << none << 1 << half << true << fine;
    // The first line holds only integers; the decimal commas of the second still mark the file.
    QTest::newRow("integers first, then decimal commas")
        << QByteArray("1;0\n0,5;0,25\n") << none << 1 << QVector<Iq>{Iq(1, 0), Iq(0.5, 0.25)}
        << true << fine;
    QTest::newRow("an exponent and minus zero")
        << QByteArray("1,5E-03;-0\n") << none << 1 << QVector<Iq>{Iq(float(1.5e-3), -0.0)} << true
        << fine;
    // An integer format refuses "1,5": the message names it "1.5", with a decimal point.
    QTest::newRow("decimal commas as codes of an integer format")
        << QByteArray("1,5;2\n") << none << 0 << QVector<Iq>() << true
        << (QStringList{"'1.5' is not an integer. Choose the data format \"Rational\"."} +
            unreadable(1, "1,5;2"));
    // Commas that part numbers stay separators.
    QTest::newRow("semicolons and decimal points")
        << QByteArray("0.5;0.25\n") << none << 1 << half << false << fine;
    // With decimal points, commas are separators and decimalCommas stays false.
    QTest::newRow("commas") << QByteArray("0.5,0.25\n") << none << 1 << half << false << fine;
    QTest::newRow("a MATLAB row") << QByteArray("0.5,0.25;\n0.5, 0.25;\n") << none << 1
                                  << half + half << false << fine;
    QTest::newRow("a tag with commas before the numbers")
        << QByteArray("!COMMENT=a, b; c\n0,5;0,25\n") << none << 1 << half << true << fine;
    QTest::newRow("a number without its Q in a decimal-comma file")
        << QByteArray("0,5;0,25\n1,5\n") << none << 1 << QVector<Iq>() << true
        << QStringList{"Column cannot be found in file."} + unreadable(2, "1,5");
    // A point before a decimal comma is not read as a thousands separator; the line is refused.
    QTest::newRow("thousands in a decimal-comma file")
        << QByteArray("1.234,5;2\n") << none << 1 << QVector<Iq>() << true
        << unreadable(1, "1.234,5;2");
    // Blanks part the columns here, so each comma is a separator too and "0,5 0,25" counts as four
    // numbers.
    QTest::newRow("decimal commas parted by blanks")
        << QByteArray("0,5 0,25\n") << none << 1 << QVector<Iq>() << false
        << beyondIq(1, 4, "0,5 0,25");
    QTest::newRow("three columns") << QByteArray("0.1 0.2\n0.1 0.2 0.3\n") << none << 1
                                   << QVector<Iq>() << false << beyondIq(2, 3, "0.1 0.2 0.3");
    QTest::newRow("three columns of decimal commas")
        << QByteArray("0,1;0,2;0,3\n") << none << 1 << QVector<Iq>() << true
        << beyondIq(1, 3, "0,1;0,2;0,3");
    QTest::newRow("a time of day before the values")
        << QByteArray("12:30:00 0.5 0.25\n") << none << 1 << QVector<Iq>() << false
        << beyondIq(1, 5, "12:30:00 0.5 0.25");
    // The word is passed over but the number after it is counted: three numbers.
    QTest::newRow("a number after a word")
        << QByteArray("0.5 0.25 V 3\n") << none << 1 << QVector<Iq>() << false
        << beyondIq(1, 3, "0.5 0.25 V 3");
    QTest::newRow("three hexadecimal codes")
        << QByteArray("0x10 0x20 FF\n") << none << 2 << QVector<Iq>() << false
        << beyondIq(1, 3, "0x10 0x20 FF");
    QTest::newRow("a note after the numbers") << QByteArray("0.5 0.25 # 1.5 V\n0.5 0.25 V\n")
                                              << none << 1 << half + half << false << fine;
    // One value a line: "0,25" can only be a number with a decimal comma.
    QTest::newRow("a decimal comma in the Q file")
        << QByteArray("0.5\n") << QByteArray("0,25\n") << 1 << half << true << fine;
    QTest::newRow("decimal commas in both files")
        << QByteArray("0,5\r\n") << QByteArray("0,25\r\n") << 1 << half << true << fine;
    QTest::newRow("two numbers in the Q file")
        << QByteArray("0.5\n") << QByteArray("0.25 0.5\n") << 1 << QVector<Iq>() << false
        << QStringList{"Line 1 holds 2 numbers, more than the one value of its file: '0.25 0.5'."};
  }

  // Sets precision 4 for the rational rows and 2 otherwise, imports, and checks errors, success
  // and the decimal-comma flag.
  void decimalCommasAndExtraNumbers()
  {
    QFETCH(QByteArray, iData);
    QFETCH(QByteArray, qData);
    QFETCH(int, dataformat);
    QFETCH(QVector<Iq>, expected);
    QFETCH(QStringList, errors);
    Import im;
    im.settings.binary = false;
    im.settings.dataformat = dataformat;
    im.settings.precision = dataformat == 1 ? 4 : 2;
    im.settings.enfile2 = !qData.isEmpty();
    im.settings.infile2 = im.file("q.txt");
    // q.txt is written in every row; it stays empty and unused when qData is empty.
    QVERIFY(im.write("q.txt", qData));
    const QVector<Iq> y = im.run(iData);
    QCOMPARE(im.errors(), errors);
    QCOMPARE(im.ok, errors.isEmpty());
    // QTEST compares with the row's "decimalCommas" column.
    QTEST(im.decimalCommas, "decimalCommas");
    if (im.ok)
      QCOMPARE(y, expected);
  }

  // A binary file of many blocks, stored by one thread or by several:
  // every sample in its place, a limit inside a block, and the refusals
  // that name a place far into the file.
  void binaryAcrossBlocks_data()
  {
    // 2 reads 16-bit codes, 4 reads doubles.
    QTest::addColumn<int>("precision"); // 2: 16-bit codes, 4: doubles
    QTest::addColumn<bool>("two");
    QTest::addColumn<int>("pairs");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QByteArray>("tail"); // after the I file's values
    QTest::addColumn<int>("bad");         // a sample whose Q is not finite, or -1
    QTest::addColumn<QStringList>("errors");
    // The rows are sized in multiples of BinaryBlocks::Pairs plus a few pairs, so the last block
    // is only partly full.
    const int blocks = int(BinaryBlocks::Pairs);
    // More than two batches of blocks for four threads, and a part.
    const int many = 20 * blocks + 5;
    const QStringList none;
    // One thread, three blocks and a part.
    QTest::newRow("codes, one thread")
        << 2 << false << 3 * blocks + 5 << 1 << 0 << QByteArray() << -1 << none;
    QTest::newRow("codes, four threads")
        << 2 << false << many << 4 << 0 << QByteArray() << -1 << none;
    QTest::newRow("codes in two files")
        << 2 << true << many << 4 << 0 << QByteArray() << -1 << none;
    QTest::newRow("doubles in two files")
        << 4 << true << many << 4 << 0 << QByteArray() << -1 << none;
    // The limit falls 7 pairs into the tenth block.
    QTest::newRow("a limit inside a block")
        << 4 << false << many << 4 << 9 * blocks + 7 << QByteArray() << -1 << none;
    // One extra byte cannot make a 2-byte value.
    QTest::newRow("a byte of no whole value")
        << 2 << false << many << 4 << 0 << QByteArray("x") << -1
        << QStringList{"The last 1 bytes of '%1' make no whole value of 2 bytes. Check "
                       "conversion settings!"};
    QTest::newRow("an I without its Q")
        << 2 << false << many << 4 << 0 << QByteArray("xy") << -1
        << QStringList{"Number of I and Q values disagree.",
                       QString("    (I values: %1, Q values: %2)").arg(many + 1).arg(many)};
    // The bad sample's Q is NaN; its 0-based number must be named although it lies 17 blocks in.
    QTest::newRow("a value that is not finite, far in")
        << 4 << true << many << 4 << 0 << QByteArray() << 17 * blocks + 3
        << QStringList{QString("Sample #%1 is not a finite number.").arg(17 * blocks + 3)};
  }

  // Builds the files from sampleValue or sampleCode, imports them, and checks every stored float
  // and both level offsets against values computed here.
  void binaryAcrossBlocks()
  {
    QFETCH(int, precision);
    QFETCH(bool, two);
    QFETCH(int, pairs);
    QFETCH(int, threads);
    QFETCH(int, limit);
    QFETCH(QByteArray, tail);
    QFETCH(int, bad);
    QFETCH(QStringList, errors);
    Import im;
    im.threads = threads;
    // Doubles are read with the rational format, codes with the integer format.
    im.settings.dataformat = precision == 4 ? 1 : 0;
    im.settings.precision = precision;
    im.settings.enfile2 = two;
    im.settings.infile2 = im.file("q.dat");
    // Bytes per value: 8 for doubles, 2 for codes.
    const int size = precision == 4 ? 8 : 2;
    QByteArray files[2];
    QVector<float> expected;
    double sum = 0.0;
    double peak = 0.0;
    for (int k = 0; k < pairs; ++k) {
      double value[2]; // as stored, before the store's rounding
      for (int part = 0; part < 2; ++part) {
        char bytes[8];
        if (precision == 4) {
          // Only the Q of pair `bad` is NaN; every other value comes from sampleValue.
          const double v = k == bad && part == 1 ? std::nan("") : sampleValue(k, part);
          qToLittleEndian(v, bytes);
          value[part] = v;
        } else {
          qToLittleEndian(sampleCode(k, part), bytes);
          // This is word(sampleCode(k, part)): the value the importer is expected to store for
          // that code.
          value[part] = sampleCode(k, part) / 32767.0 - 0.5 / 32767.0;
        }
        files[two ? part : 0].append(bytes, size);
      }
      // Only pairs before the limit count toward the expected samples and levels; limit 0 counts
      // them all.
      if (limit == 0 || k < limit) {
        expected << float(value[0]) << float(value[1]);
        sum += value[0] * value[0] + value[1] * value[1];
        peak = std::max(peak, std::hypot(value[0], value[1]));
      }
    }
    if (two)
      QVERIFY(im.write("q.dat", files[1]));
    im.run(files[0] + tail, limit);
    if (!errors.isEmpty() && errors[0].contains("%1"))
      errors[0] = errors[0].arg(im.settings.infile1);
    QCOMPARE(im.errors(), errors);
    QCOMPARE(im.ok, errors.isEmpty());
    // Failing rows stop after their errors; their expected values, NaN included, are never
    // compared.
    if (!im.ok)
      return;
    QCOMPARE(im.params.lSamples, expected.size() / 2);
    QVERIFY(im.out.pairBytes() ==
            QByteArray(reinterpret_cast<const char*>(expected.constData()), 4 * expected.size()));
    // The levels are those of every sample, each added once.
    QCOMPARE(im.params.dRmsOffset, -10 * std::log10(sum / im.params.lSamples));
    QCOMPARE(im.params.dPeakOffset, -20 * std::log10(peak));
  }

  // A file that fails to read is not taken for a shorter one: the import
  // fails and says why (the kernel's memory file fails every read at its start).
  void readErrorFailsTheImport()
  {
    // A file that exists but refuses reads, so the error comes from reading and not from opening
    // or a missing file.
    const QString unreadable = "/proc/self/mem";
    if (!QFile::exists(unreadable))
      QSKIP("No file here fails to read.");
    // Binary and text must each fail with exactly one error naming the file.
    for (bool binary : {true, false}) {
      Import im;
      im.settings.infile1 = unreadable;
      im.settings.binary = binary;
      im.settings.dataformat = 1;
      im.settings.precision = 3;
      im.go();
      QVERIFY(!im.ok);
      QCOMPARE(im.errors().size(), 1);
      QVERIFY2(im.errors()[0].startsWith("Cannot read '/proc/self/mem': "),
               qPrintable(im.errors()[0]));
    }
  }

  // Two samples of (0.5, 0.5), each of length √0.5 ≈ 0.7071, so the peak offset is
  // 20·log10(1/0.7071) ≈ 3.0103 dB; with every sample alike the RMS offset equals it.
  void textLevels()
  {
    Import im;
    im.settings.binary = false;
    im.settings.dataformat = 1;
    const QVector<Iq> y = im.run("0.5 0.5\n0.5 0.5\n");
    QVERIFY(im.ok);
    QCOMPARE(y, QVector<Iq>(2, Iq(0.5, 0.5)));
    QVERIFY(std::fabs(im.params.dPeakOffset - 20 * std::log10(1 / std::sqrt(0.5))) < 1e-9);
    QCOMPARE(im.params.dRmsOffset, im.params.dPeakOffset);
    // Scaling 0 must leave no scaling message, and the count of data points must be the last line
    // traced.
    QVERIFY(!im.log.join('\n').contains("Scaling"));
    QCOMPARE(im.log.last(), "Imported data points : 2");
  }

  // Scaling 2 divides by the peak length: (1, 2) has length √5 ≈ 2.23607 and becomes (1, 2)/√5.
  // With the second sample zero, the mean power is 0.5, the RMS 0.707107 and the RMS offset
  // -10·log10(0.5) ≈ 3.0103 dB, while the peak offset becomes 0.
  void fullAutoScaling()
  {
    Import im;
    im.settings.binary = false;
    im.settings.dataformat = 1;
    im.settings.scaling = 2;
    // A comma parts the first line and a semicolon the second.
    const QVector<Iq> y = im.run("1,2\n0;0\n");
    QVERIFY(im.ok);
    QVERIFY(std::abs(y[0] - Iq(1, 2) / std::sqrt(5.0)) < 1e-7);
    QVERIFY(im.log.contains("Peak vector is 2.23607 Scaling to 1.0..."));
    QVERIFY(im.log.contains("New Peak value is 1"));
    QVERIFY(im.log.contains("New RMS value is 0.707107"));
    QVERIFY(std::fabs(im.params.dPeakOffset) < 1e-9);
    QVERIFY(std::fabs(im.params.dRmsOffset - 3.0103) < 1e-4);
  }

  // With scaling 2 and a zero peak, the samples stay zero and both offsets stay finite.
  void allZeroStaysZero()
  {
    Import zero;
    zero.settings.binary = false;
    zero.settings.dataformat = 1;
    zero.settings.scaling = 2;
    QCOMPARE(zero.run("0 0\n0 0\n"), QVector<Iq>(2, 0.0));
    QVERIFY(zero.ok);
    QVERIFY(std::isfinite(zero.params.dRmsOffset) && std::isfinite(zero.params.dPeakOffset));
  }

  // Each component is clipped to 1.0 on its own: (2, 0.5) has length √4.25 ≈ 2.06155 before and
  // becomes (1, 0.5), of length √1.25 ≈ 1.11803, still longer than 1.
  void clipping()
  {
    Import im;
    im.settings.binary = false;
    im.settings.dataformat = 1;
    const QVector<Iq> y = im.run("2 0.5\n0.1 0.1\n");
    QVERIFY(im.ok);
    QCOMPARE(y[0], Iq(1.0, 0.5));
    QVERIFY(im.log.contains("1 samples clipped."));
    QVERIFY(im.log.contains("1 samples exceed max. vector length of 1.0."));
    // Clipped, not scaled: the log says which.
    QVERIFY2(im.log.contains("Peak vector is 2.06155 Clipping at 1.0..."),
             qPrintable(im.log.join('\n')));
    // The offsets describe the clipped samples, (1, 0.5) being longer than 1.
    QVERIFY(im.log.contains("New Peak value is 1.11803"));
    QVERIFY(std::fabs(im.params.dPeakOffset - 20 * std::log10(1 / std::sqrt(1.25))) < 1e-9);
    // Mean power after clipping is (1.25 + 0.02)/2 = 0.635, from (1, 0.5) and (0.1, 0.1).
    QVERIFY(std::fabs(im.params.dRmsOffset - 20 * std::log10(1 / std::sqrt((1.25 + 0.02) / 2))) <
            1e-6);
  }

  // Seven lines in all (three comments, two tags, a blank line and a data line without line end),
  // matching "Processed lines : 7".
  void textTagsAndComments()
  {
    Import im;
    im.settings.binary = false;
    im.settings.dataformat = 1;
    // Preset so the test can see that the CLOCKRATE tag replaces the clock while sCopyright, which
    // no tag sets, keeps its value.
    im.params.dClock = 5e6;
    im.params.sCopyright = "kept";
    const QVector<Iq> y =
        im.run("# note\r\n% note\r\n// note\r\n!CLOCKRATE=1e6\r\n!comment=abc\r\n\r\n0.25 -0.25");
    QVERIFY(im.ok);
    QCOMPARE(y, QVector<Iq>({Iq(0.25, -0.25)}));
    QCOMPARE(im.params.dClock, 1e6);
    // A tag's text as the file writes it.
    QCOMPARE(im.params.sComment, "abc");
    QCOMPARE(im.params.sCopyright, "kept");
    QVERIFY(im.log.contains("Processed lines      : 7"));
    im.run("0 0\n!CLOCKRATE=100\n");
    QVERIFY(!im.ok);
    QCOMPARE(im.errors().value(0), "Line 2: Number for CLOCKRATE is out of range. Aborting.");
  }

  // A tag is found by its name, not by a word of another tag's text, and
  // its text reaches the output whole: all that follows the first "=".
  void tagTextsAreKeptWhole()
  {
    Import im;
    im.settings.binary = false;
    im.settings.dataformat = 1;
    im.run("!COPYRIGHT=(c) Lab, no comment\n!Comment=gain=3 dB, run=7\n0.25 -0.25\n");
    QVERIFY(im.ok);
    QCOMPARE(im.params.sCopyright, "(c) Lab, no comment");
    QCOMPARE(im.params.sComment, "gain=3 dB, run=7");
  }

  // Bytes at the end of a binary file that make no whole value were read
  // with the wrong precision or cut off: the import fails and says so,
  // where they were dropped.
  void bytesOfNoWholeValueAreRefused_data()
  {
    QTest::addColumn<QByteArray>("iData");
    QTest::addColumn<QByteArray>("qData");
    QTest::addColumn<QString>("file");
    // Five bytes of 2-byte values leave 1 byte over in the only file.
    QTest::newRow("one file") << hex("0100020003") << QByteArray() << "i.dat";
    QTest::newRow("the I file") << hex("010002") << hex("0300") << "i.dat";
    QTest::newRow("the Q file") << hex("0100") << hex("030004") << "q.dat";
  }

  // With the default settings the leftover byte must fail the import with the path of the file
  // where it lies.
  void bytesOfNoWholeValueAreRefused()
  {
    QFETCH(QByteArray, iData);
    QFETCH(QByteArray, qData);
    QFETCH(QString, file);
    Import im;
    im.settings.enfile2 = !qData.isEmpty();
    im.settings.infile2 = im.file("q.dat");
    // q.dat is written even when empty and unused, so the same code serves every row.
    QVERIFY(im.write("q.dat", qData));
    im.run(iData);
    QVERIFY(!im.ok);
    QCOMPARE(im.errors(), QStringList{QString("The last 1 bytes of '%1' make no whole value of 2 "
                                              "bytes. Check conversion settings!")
                                          .arg(im.file(file))});
  }

  // Runs several files on one fixture; each run replaces the log, so every check sees only its own
  // import.
  void badTextFiles()
  {
    Import im;
    im.settings.binary = false;
    im.settings.dataformat = 1;
    // A line is read whole far beyond 1,024 characters; beyond its real
    // limit it is refused, named, and never sent to "Binary".
    im.run("0 0\n" + QByteArray(262145, '1') + "\n");
    QCOMPARE(im.errors(), QStringList({"Line 2 exceeds 262144 characters. Aborting.",
                                       "    A line holds one sample, its I and Q: write a row of "
                                       "samples (a row vector) as a column."}));
    // A line past 1024 characters, but within the limit, still gives both samples.
    QCOMPARE(im.run("0 0\n0.5 " + QByteArray(1020, '0') + "\n").size(), 2);
    QVERIFY(im.ok);
    // A tag of 262000 characters stays under the 262144 limit and is stored whole.
    QCOMPARE(im.run("!COMMENT=" + QByteArray(262000, 'c') + "\n0 0\n0.5 0.25\n").size(), 2);
    QVERIFY(im.ok);
    QCOMPARE(im.params.sComment.size(), 262000);
    // The same in UTF-16: a long line of ASCII is read as plain bytes too.
    QByteArray wide = "\xFF\xFE";
    // Each byte is followed by a zero byte, which with the leading FF FE makes little-endian
    // UTF-16 of the same text.
    for (char c : "!COMMENT=" + QByteArray(3000, 'c') + "\n0.5" + QByteArray(3000, ' ') + "0.25\n")
      wide += c + QByteArray(1, '\0');
    QCOMPARE(im.run(wide).size(), 1);
    QVERIFY(im.ok);
    QCOMPARE(im.params.sComment.size(), 3000);
    // 300 comma-separated numbers on one line are refused with the row-vector hint.
    im.run(QByteArray("0.5,").repeated(300) + "\n");
    const QString row = im.errors().join('\n');
    QVERIFY2(row.contains("Line 1 holds 300 numbers, more than its I and Q") &&
                 row.contains("(a row vector) as a column."),
             qPrintable(row));
    // A line with only one number has no Q column.
    im.run("0.5\n");
    QCOMPARE(im.errors(), QStringList({"Column cannot be found in file.",
                                       "Line 1:", "Error importing IQ ASCII floating point data.",
                                       "    The line reads '0.5'."}));
    im.run("0.1 zero\n");
    QVERIFY(!im.ok);
    QCOMPARE(im.errors(), QStringList({"Line 1:", "Error importing IQ ASCII floating point data.",
                                       "    The line reads '0.1 zero'."}));
    im.settings.dataformat = 0;
    // The conversion error echoes the line upper-cased, the following lines as written.
    im.run("12 x1\n");
    QCOMPARE(im.errors(), QStringList({"Conversion error in line '12 X1'",
                                       "Line 1:", "Error importing IQ ASCII floating point data.",
                                       "    The line reads '12 x1'."}));
  }

  // An integer format reads integers only: a value with a fraction or an
  // exponent fails the import with its text and line, in the I file and in
  // the Q file, instead of being read as a wrong integer (0.5 as 0).
  void integerFormatRefusesFractions_data()
  {
    QTest::addColumn<QByteArray>("iData");
    QTest::addColumn<QByteArray>("qData");
    QTest::addColumn<int>("precision");
    QTest::addColumn<QStringList>("messages");
    // The first line echoes the refused value upper-cased ("1E3"); the line text is given as
    // written.
    auto refused = [](const char* value, int line, const char* text) {
      return QStringList{
          QString("'%1' is not an integer. Choose the data format \"Rational\".").arg(value),
          QString("Line %1:").arg(line), "Error importing IQ ASCII floating point data.",
          QString("    The line reads '%1'.").arg(text)};
    };
    QTest::newRow("fraction") << QByteArray("0.5;-0.25\n") << QByteArray() << 2
                              << refused("0.5", 1, "0.5;-0.25");
    QTest::newRow("fraction of Q") << QByteArray("100 200\n300 -0.25\n") << QByteArray() << 2
                                   << refused("-0.25", 2, "300 -0.25");
    QTest::newRow("exponent") << QByteArray("# head\n1e3 2\n") << QByteArray() << 3
                              << refused("1E3", 2, "1e3 2");
    QTest::newRow("zero fraction")
        << QByteArray("7 -2.0\n") << QByteArray() << 0 << refused("-2.0", 1, "7 -2.0");
    // A trailing point also makes a value not an integer.
    QTest::newRow("trailing point")
        << QByteArray("7,100.\n") << QByteArray() << 1 << refused("100.", 1, "7,100.");
    QTest::newRow("fraction in the Q file")
        << QByteArray("100\n200\n") << QByteArray("1\n0.5\n") << 2 << refused("0.5", 2, "0.5");
  }

  // Uses the integer format with signedness 0 and expects the listed messages.
  void integerFormatRefusesFractions()
  {
    QFETCH(QByteArray, iData);
    QFETCH(QByteArray, qData);
    QFETCH(int, precision);
    QFETCH(QStringList, messages);
    Import im;
    im.settings.binary = false;
    im.settings.dataformat = 0;
    im.settings.precision = precision;
    im.settings.signedness = 0;
    im.settings.enfile2 = !qData.isEmpty();
    im.settings.infile2 = im.file("q.txt");
    QVERIFY(im.write("q.txt", qData));
    im.run(iData);
    QVERIFY(!im.ok);
    QCOMPARE(im.errors(), messages);
  }

  // What the head of a file shows the import dialog: text whenever the
  // importer skips, reads as a tag or takes numbers from each of its lines;
  // fractions when its numbers have a fraction or an exponent.
  void dataHead_data()
  {
    // Each row gives the head bytes and the three flags inspectDataHead must report for them.
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("text");
    QTest::addColumn<bool>("fractions");
    QTest::addColumn<bool>("decimalComma");
    const QByteArray lines = "0.5 -0.25\n0.5 -0.25\n";
    QTest::newRow("numbers") << lines << true << true << false;
    QTest::newRow("hash comment") << "# I/Q data.\n" + lines << true << true << false;
    QTest::newRow("percent comment")
        << "% exported (v7.3) @ 10:15\n" + lines << true << true << false;
    QTest::newRow("slash comment") << "/ I;Q\n" + lines << true << true << false;
    QTest::newRow("double slash comment") << "// I/Q = {re, im}\n" + lines << true << true << false;
    QTest::newRow("indented comment") << "\t  # note\r\n" + lines << true << true << false;
    QTest::newRow("Latin-1 comment") << "# 25 \xb0"
                                        "C, 3 \xb5"
                                        "s\n" +
                                            lines
                                     << true << true << false;
    QTest::newRow("clock tag") << "!CLOCKRATE=1e6\n" + lines << true << true << false;
    QTest::newRow("comment tag") << "!COMMENT=Lab #3 (I/Q)\n" + lines << true << true << false;
    QTest::newRow("copyright tag") << "!COPYRIGHT=(c) 2024 Lab\n" + lines << true << true << false;
    QTest::newRow("lower-case tag") << "!comment=run_7\n" + lines << true << true << false;
    QTest::newRow("other tag") << "!UNIT=V*V\n" + lines << true << true << false;
    QTest::newRow("blank lines") << "\r\n\r\n   \n" + lines << true << true << false;
    QTest::newRow("integers") << QByteArray("100 -200\n+3,4\n") << true << false << false;
    QTest::newRow("integers after tags")
        << QByteArray("!CLOCKRATE=1.5e6\n# 0.5 V\n100;-200\n") << true << false << false;
    QTest::newRow("exponents") << QByteArray("1e3:2\n") << true << true << false;
    QTest::newRow("hexadecimal") << QByteArray("0x7FFF 0x0001\n7fff 0001\n") << true << false
                                 << false;
    QTest::newRow("empty") << QByteArray() << true << false << false;
    // Rows of binary bytes must report all three flags false.
    QTest::newRow("binary") << QByteArray("\x01\x02\xff\x00", 4) << false << false << false;
    QTest::newRow("binary after a hash")
        << QByteArray("#\x00\x01\x02\x03", 5) << false << false << false;
    QTest::newRow("binary after a tag")
        << QByteArray("!CLOCKRATE=1e6\n0.5\x00\x7f", 20) << false << false << false;
    // The importer passes over a note after the numbers.
    QTest::newRow("comment after the numbers")
        << QByteArray("0.5 -0.25 # I/Q (V)\n1 2\n") << true << true << false;
    QTest::newRow("fraction after the numbers")
        << QByteArray("100 -200 # 1.5 V\n") << true << false << false;
    // What other programs write above and around the numbers: printable
    // lines are text, whatever they say; the reader takes or refuses them.
    QTest::newRow("numpy's complex text")
        << QByteArray(" (5.000000000000000000e-01-2.500000000000000000e-01j)\n") << true << true
        << false;
    QTest::newRow("pandas' complex column")
        << QByteArray("x\n(0.5-0.25j)\n(-0.125+0.75j)\n") << true << true << false;
    QTest::newRow("a scope's unit header")
        << QByteArray("Time (s),I (V),Q (V)\n-1.0e-06,0.5,-0.25\n") << true << true << false;
    QTest::newRow("a unit header in brackets, decimal commas")
        << QByteArray("I [V];Q [V]\n0,5;-0,25\n") << true << true << true;
    QTest::newRow("pandas' header and index")
        << QByteArray(",i_data,q_data\n0,0.5,-0.25\n1,-0.125,0.75\n") << true << true << false;
    QTest::newRow("percent header") << QByteArray("I%,Q%\n50,-25\n") << true << false << false;
    QTest::newRow("quoted numbers")
        << QByteArray("\"i_data\",\"q_data\"\n\"0.5\",\"-0.25\"\n") << true << true << false;
    QTest::newRow("quoted decimal commas")
        << QByteArray("\"0,5\";\"-0,25\"\n") << true << true << true;
    QTest::newRow("a UTF-8 unit header without a mark")
        << QByteArray("Zeit (\xC2\xB5s);I;Q\n1;0,5;0,25\n") << true << true << true;
    QTest::newRow("UTF-16 without a mark") << QByteArray("0\0.\0"
                                                         "5\0 \0-\0"
                                                         "0\0.\0"
                                                         "2\0"
                                                         "5\0\n\0",
                                                         20)
                                           << true << true << false;
    // 8-bit offset binary of a weak signal: printable Latin-1 bytes around
    // 0x80, among them controls of no text.
    QTest::newRow("8-bit offset binary")
        << QByteArray("\x7f\x81\x83\x7c\x80\x9a\x66\x7e\x91\x85\x6f\x88\x7f\x80") << false << false
        << false;
    QTest::newRow("control byte after the numbers")
        << QByteArray("0.5 -0.25 \x01\n") << false << false << false;
    // Decimal commas as the importer reads them: fractions, so the dialog
    // proposes "Rational" rather than "Integer".
    QTest::newRow("decimal commas") << QByteArray("0,5;0,25\n") << true << true << true;
    QTest::newRow("decimal commas, no digit after the comma")
        << QByteArray("1,0\t-2,0\n") << true << true << true;
    QTest::newRow("integers, then decimal commas")
        << QByteArray("1;0\r\n0,5;0,25\r\n") << true << true << true;
    QTest::newRow("a MATLAB row") << QByteArray("0.5,0.25;\n") << true << true << false;
    QTest::newRow("a tag with commas")
        << QByteArray("!COMMENT=a, 1,5; c\n100;200\n") << true << false << false;
    // Windows code pages give 0x80-0x9F printable characters: en dash,
    // curly quotes, euro sign.
    QTest::newRow("a header in a Windows code page")
        << QByteArray("\x93I \x96 Kanal\x94;\x93Q \x96 Kanal\x94 [\x80]\r\n0,5;-0,25\r\n") << true
        << true << true;
    // Near mid-scale, but no line of text: mostly bytes beyond ASCII.
    QTest::newRow("8-bit offset binary near mid-scale")
        << QByteArray("\x80\x9a\x86\x7e\x91\x85\x8f\x88\x83\x80\x95\x8c\x81\x9e\x7a\x90")
               .repeated(8)
        << false << false << false;
    QTest::newRow("a DOS end-of-file byte") << lines + "\x1A" << true << true << false;
    QTest::newRow("MATLAB's complex") << QByteArray("0.5+0.25i\n-1-2i\n") << true << true << false;
    QTest::newRow("Octave's complex")
        << QByteArray(" (1,2)\n (-0.5,0.25)\n") << true << true << false;
    QTest::newRow("Fortran exponents") << QByteArray("1.0D-01 -2.5D+00\n") << true << true << false;
    QTest::newRow("percent values") << QByteArray("50%;-25%\n") << true << true << false;
    QTest::newRow("a row vector") << QByteArray("0.5,-0.25,").repeated(200) << true << true
                                  << false;
  }

  // inspectDataHead is static and reads only the bytes given, so no file or fixture is involved.
  void dataHead()
  {
    QFETCH(QByteArray, head);
    const VhFileIO::DataHead shown = VhFileIO::inspectDataHead(head);
    QTEST(shown.text, "text");
    QTEST(shown.fractions, "fractions");
    QTEST(shown.decimalComma, "decimalComma");
  }

  // A text that begins with a byte-order mark is text: the UTF-8 mark of a
  // spreadsheet's "CSV UTF-8" with every separator, and UTF-16 in either
  // byte order, whose characters are read as two bytes each. Their head
  // shows as text without the mark, and the import reads every line.
  void textWithAByteOrderMark_data()
  {
    // Each row gives the file's bytes, the text its head must start with, and the number of
    // samples the import must give.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("samples");
    const QByteArray utf8 = "\xEF\xBB\xBF";
    // Five rows, one per separator, each of 99 lines with a UTF-8 mark.
    for (const char* separator : {",", ";", ":", "\t", " "}) {
      const QByteArray line = QByteArray("0.5") + separator + "-0.25\r\n";
      QTest::newRow(qPrintable(QString("UTF-8, '%1'").arg(separator)))
          << utf8 + line.repeated(99) << QString::fromLatin1(line) << 99;
    }
    QTest::newRow("UTF-8 comment") << utf8 + "# 25 \xC2\xB0"
                                             "C\n0.5 -0.25\n"
                                   << QString::fromUtf8("# 25 \xC2\xB0"
                                                        "C\n")
                                   << 1;
    // The first line, "# I/Q µV\r\n", is exactly 10 characters, which is what text.left(10)
    // expects to see shown.
    const QString text = "# I/Q \u00B5V\r\n" + QString("0.5,-0.25\r\n").repeated(98);
    QByteArray le = "\xFF\xFE", be = "\xFE\xFF";
    // Little-endian puts the low byte of each character first, big-endian the high byte.
    for (QChar c : text) {
      le += char(c.unicode() & 0xFF);
      le += char(c.unicode() >> 8);
      be += char(c.unicode() >> 8);
      be += char(c.unicode() & 0xFF);
    }
    QTest::newRow("UTF-16 little-endian") << le << text.left(10) << 98;
    QTest::newRow("UTF-16 big-endian") << be << text.left(10) << 98;
  }

  // The head is inspected from the first 1024 bytes only; its content must start after the mark.
  void textWithAByteOrderMark()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(int, samples);
    const VhFileIO::DataHead head = VhFileIO::inspectDataHead(bytes.left(1024));
    QVERIFY(head.text);
    QVERIFY(head.fractions);
    QVERIFY2(head.content.startsWith(shown), qPrintable(head.content.left(20)));
    Import im;
    im.settings.binary = false;
    im.settings.dataformat = 1;
    const QVector<Iq> y = im.run(bytes);
    QVERIFY2(im.ok, qPrintable(im.log.join('\n')));
    QCOMPARE(y, QVector<Iq>(samples, Iq(0.5, -0.25)));
  }

  // A UTF-16 text whose last character is cut in half fails with a
  // message instead of dropping the byte.
  void utf16CutInsideACharacter()
  {
    Import im;
    im.settings.binary = false;
    im.settings.dataformat = 1;
    // 2 mark bytes, 8 bytes for the four characters "0 1\n", and one lone byte: 11 in all.
    im.run(QByteArray("\xFF\xFE"
                      "0\0 \0"
                      "1\0\n\0"
                      "1",
                      11));
    QVERIFY(!im.ok);
    QCOMPARE(im.errors(), QStringList{"The file ends inside a UTF-16 character."});
  }

  // A value without a level fails the import and names its line or sample,
  // instead of spoiling the scaling of the rest.
  void nonFiniteValues_data()
  {
    // Each row gives the format, the bytes and the messages every scaling mode must trace.
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("messages");
    auto line2 = [](const char* text) {
      return QStringList{"Line 2:", "Error importing IQ ASCII floating point data.",
                         QString("    The line reads '%1'.").arg(text)};
    };
    // The refused text is echoed upper-cased in the first message.
    QTest::newRow("text inf") << false << QByteArray("0.5 0.5\n0.1 inf\n0.2 0.2\n")
                              << (QStringList{"'INF' is not a finite number."} + line2("0.1 inf"));
    QTest::newRow("text nan") << false << QByteArray("0.5 0.5\nnan 0.1\n")
                              << (QStringList{"'NAN' is not a finite number."} + line2("nan 0.1"));
    QTest::newRow("complex text nan")
        << false << QByteArray("(0.5+0.5j)\n(nan+nanj)\n")
        << (QStringList{"'NAN' is not a finite number."} + line2("(nan+nanj)"));
    QTest::newRow("text -inf") << false << QByteArray("0.5 0.5\n-inf 0.1\n")
                               << (QStringList{"'-INF' is not a finite number."} +
                                   line2("-inf 0.1"));
    // Binary floats name the 0-based sample number, here the second sample.
    QTest::newRow("float32 nan") << true
                                 << hex("0000003f0000003f"
                                        "0000c07f0000003f")
                                 << QStringList{"Sample #1 is not a finite number."};
    QTest::newRow("float32 inf") << true
                                 << hex("0000003f0000003f"
                                        "0000003f0000807f")
                                 << QStringList{"Sample #1 is not a finite number."};
  }

  // Scaling 0, 1 and 2 must all refuse the same way.
  void nonFiniteValues()
  {
    QFETCH(bool, binary);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, messages);
    for (int scaling : {0, 1, 2}) {
      Import im;
      im.settings.binary = binary;
      im.settings.dataformat = 1;
      im.settings.precision = 3;
      im.settings.scaling = scaling;
      im.run(bytes);
      QVERIFY(!im.ok);
      QCOMPARE(im.errors(), messages);
    }
  }

  // The text files other programs write, as their bytes are: what is
  // readable is read (quotes, complex text, a header line, UTF-16 without
  // a mark, a UTF-8 tag), the rest refused with its own reason.
  void textOtherProgramsWrite_data()
  {
    // Each row gives the bytes, the samples expected on success, the errors, and the text sComment
    // must hold.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVector<Iq>>("expected");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QString>("comment");
    const QVector<Iq> two{Iq(0.5, -0.25), Iq(-0.125, 0.75)};
    const QStringList fine;
    auto beyondIq = [](int line, int numbers, const char* text) {
      return QStringList{QString("Line %1 holds %2 numbers, more than its I and Q: '%3'.")
                             .arg(line)
                             .arg(numbers)
                             .arg(text)};
    };
    QTest::newRow("numpy savetxt, complex")
        << QByteArray(" (5.000000000000000000e-01-2.500000000000000000e-01j)\n"
                      " (-1.250000000000000000e-01+7.500000000000000000e-01j)\n")
        << two << fine << QString();
    QTest::newRow("numpy savetxt, complex, %.4f")
        << QByteArray(" (0.5000-0.2500j)\n (-0.1250+0.7500j)\n") << two << fine << QString();
    QTest::newRow("pandas, complex column")
        << QByteArray("x\n(0.5-0.25j)\n(-0.125+0.75j)\n") << two << fine << QString();
    QTest::newRow("python, imaginary only and minus zero")
        << QByteArray("2e-1j\n(-0+1j)\n") << QVector<Iq>{Iq(0, float(0.2)), Iq(-0.0, 1)} << fine
        << QString();
    QTest::newRow("numpy savetxt, two complex columns")
        << QByteArray(" (5.0e-01-2.5e-01j)  (5.0e-01-2.5e-01j)\n") << QVector<Iq>()
        << beyondIq(1, 4, "(5.0e-01-2.5e-01j)  (5.0e-01-2.5e-01j)") << QString();
    QTest::newRow("pandas, header")
        << QByteArray("i_data,q_data\n0.5,-0.25\n-0.125,0.75\n") << two << fine << QString();
    QTest::newRow("pandas, quoting all")
        << QByteArray("\"i_data\",\"q_data\"\n\"0.5\",\"-0.25\"\n\"-0.125\",\"0.75\"\n") << two
        << fine << QString();
    QTest::newRow("pandas, index column")
        << QByteArray(",i_data,q_data\n0,0.5,-0.25\n1,-0.125,0.75\n") << QVector<Iq>()
        << beyondIq(2, 3, "0,0.5,-0.25") << QString();
    QTest::newRow("pandas, quoting non-numeric, index column")
        << QByteArray("\"\",\"i_data\",\"q_data\"\n0,0.5,-0.25\n") << QVector<Iq>()
        << beyondIq(2, 3, "0,0.5,-0.25") << QString();
    QTest::newRow("pandas, ';' and decimal commas")
        << QByteArray("i_data;q_data\n0,5;-0,25\n-0,125;0,75\n") << two << fine << QString();
    QTest::newRow("a spreadsheet's quoted decimal commas")
        << QByteArray("\"0,5\";\"-0,25\"\r\n\"-0,125\";\"0,75\"\r\n") << two << fine << QString();
    QTest::newRow("a scope's CSV with units")
        << QByteArray("Time (s),I (V),Q (V)\n-1.0e-06,0.5,-0.25\n") << QVector<Iq>()
        << beyondIq(2, 3, "-1.0e-06,0.5,-0.25") << QString();
    // Two header lines before the numbers are both passed over.
    QTest::newRow("two header lines")
        << QByteArray("I [V];Q [V]\nI%;Q%\n0.5;-0.25\n-0.125;0.75\n") << two << fine << QString();
    // Words after the numbers are refused with the '#' hint.
    QTest::newRow("a line of words after the numbers")
        << QByteArray("0.5 -0.25\nI Q\n") << QVector<Iq>()
        << QStringList{"Line 2:", "Error importing IQ ASCII floating point data.",
                       "    The line reads 'I Q'.",
                       "    A line starting with '#' is skipped: mark a header line so."}
        << QString();
    // 1e39 lies beyond the largest float, about 3.4e38.
    QTest::newRow("a value beyond float")
        << QByteArray("0.5 -0.25\n1e39 0\n") << QVector<Iq>()
        << QStringList{"Line 2: a value lies beyond what a sample can hold: I=1e+39, Q=0."}
        << QString();
    QByteArray unmarked;
    // Each byte followed by a zero byte is UTF-16 little-endian without a mark.
    for (char c : QByteArray("0.5 -0.25\r\n-0.125 0.75\r\n"))
      unmarked += QByteArray(1, c) + '\0';
    QTest::newRow("UTF-16 without a mark, little-endian") << unmarked << two << fine << QString();
    QTest::newRow("UTF-16 without a mark, big-endian")
        << ('\0' + unmarked.chopped(1)) << two << fine << QString();
    QTest::newRow("a UTF-8 comment tag without a mark")
        << QByteArray("!COMMENT=25 \xC2\xB0"
                      "C, 3 \xC2\xB5s\n0.5 -0.25\n-0.125 0.75\n")
        << two << fine
        << QString::fromUtf8("25 \xC2\xB0"
                             "C, 3 \xC2\xB5s");
    QTest::newRow("a Latin-1 comment tag") << QByteArray("!COMMENT=25 \xB0"
                                                         "C\n0.5 -0.25\n-0.125 0.75\n")
                                           << two << fine
                                           << QString::fromLatin1("25 \xB0"
                                                                  "C");
  }

  // On success the samples and sComment must match; otherwise only the errors are compared.
  void textOtherProgramsWrite()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(QVector<Iq>, expected);
    QFETCH(QStringList, errors);
    QFETCH(QString, comment);
    Import im;
    im.settings.binary = false;
    im.settings.dataformat = 1;
    const QVector<Iq> y = im.run(bytes);
    QCOMPARE(im.errors(), errors);
    QCOMPARE(im.ok, errors.isEmpty());
    if (im.ok) {
      QCOMPARE(y, expected);
      QCOMPARE(im.params.sComment, comment);
    }
  }

  // A CLOCKRATE as users write it: with a unit, with the decimal comma of
  // the file's numbers; what reads either way, or as no clock, is refused
  // for what it is.
  void clockRateTags_data()
  {
    // Each row gives the file's bytes, the clock expected on success, and the errors.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("clock");
    QTest::addColumn<QStringList>("errors");
    // The sample line uses decimal commas, so the file is read with them.
    const QByteArray data = "0,5;0,25\n";
    QTest::newRow("exponent") << "!CLOCKRATE=1e6\n" + data << 1e6 << QStringList();
    QTest::newRow("decimal comma and exponent")
        << "!CLOCKRATE=1,5e6\n" + data << 1.5e6 << QStringList();
    // The tag comes after the numbers, yet its comma is read as decimal: 1000.5.
    QTest::newRow("decimal comma after the numbers") << data + "!CLOCKRATE=1000,500\n"
                                                     << 1000.5 << QStringList();
    QTest::newRow("MHz") << "!CLOCKRATE=10 MHz\n" + data << 10e6 << QStringList();
    QTest::newRow("kHz, no blank") << "!CLOCKRATE=250kHz\n" + data << 250e3 << QStringList();
    QTest::newRow("Hz") << "!CLOCKRATE=48000 Hz\n" + data << 48e3 << QStringList();
    // "2,500" reads as 2.5 with a decimal comma and as 2500 with a thousands separator, so it is
    // refused.
    QTest::newRow("a comma that reads both ways")
        << "!CLOCKRATE=2,500\n" + data << 0.0
        << QStringList{"Line 1: CLOCKRATE '2,500' reads with a decimal comma or a thousands "
                       "separator alike: write it without either. Aborting."};
    QTest::newRow("out of range")
        << "!CLOCKRATE=100\n" + data << 0.0
        << QStringList{"Line 1: Number for CLOCKRATE is out of range. Aborting.",
                       "    CLOCKRATE '100' reads 100 Hz; it must lie from 400 Hz to 600 MHz."};
    // 5 mHz is 0.005 Hz, below the 400 Hz the message gives as the lower bound.
    QTest::newRow("millihertz")
        << "!CLOCKRATE=5 mHz\n" + data << 0.0
        << QStringList{"Line 1: Number for CLOCKRATE is out of range. Aborting.",
                       "    CLOCKRATE '5 mHz' reads 0.005 Hz; it must lie from 400 Hz to 600 MHz."};
    QTest::newRow("no number") << "!CLOCKRATE=fast\n" + data << 0.0
                               << QStringList{
                                      "Line 1: CLOCKRATE 'fast' is no number of Hz. Aborting."};
  }

  // The clock is compared only after a success.
  void clockRateTags()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(double, clock);
    QFETCH(QStringList, errors);
    Import im;
    im.settings.binary = false;
    im.settings.dataformat = 1;
    im.run(bytes);
    QCOMPARE(im.errors(), errors);
    QCOMPARE(im.ok, errors.isEmpty());
    if (im.ok)
      QCOMPARE(im.params.dClock, clock);
  }

  // Formats that text never holds are refused as such, not as a line.
  void textFormatsThatNeverRead_data()
  {
    // Text imports of these format settings must be refused before any line is read.
    QTest::addColumn<int>("dataformat");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("signedness");
    QTest::newRow("signed 14-bit integers") << 0 << 1 << 1;
    QTest::newRow("8-bit hexadecimal") << 2 << 0 << 1;
    QTest::newRow("14-bit hexadecimal") << 2 << 1 << 0;
  }

  void textFormatsThatNeverRead()
  {
    QFETCH(int, dataformat);
    QFETCH(int, precision);
    QFETCH(int, signedness);
    Import im;
    im.settings.binary = false;
    im.settings.dataformat = dataformat;
    im.settings.precision = precision;
    im.settings.signedness = signedness;
    im.run("10 20\n");
    QVERIFY(!im.ok);
    // Only the first error is checked.
    QCOMPARE(im.errors().value(0), "Unsupported file format.");
  }

  // Two text files of one value per line make two samples; the peak offset comes from (0.2, -0.5),
  // whose length equals that of (0.2, 0.5).
  void twoTextFiles()
  {
    Import im;
    im.settings.binary = false;
    im.settings.dataformat = 1;
    im.settings.enfile2 = true;
    im.settings.infile2 = im.file("q.txt");
    QVERIFY(im.write("q.txt", "0.5\n-0.5\n"));
    const QVector<Iq> y = im.run("0.1\n0.2\n");
    QVERIFY2(im.ok, qPrintable(im.log.join('\n')));
    QCOMPARE(y, QVector<Iq>({Iq(float(0.1), 0.5), Iq(float(0.2), -0.5)}));
    QVERIFY(std::fabs(im.params.dPeakOffset - 20 * std::log10(1 / std::abs(Iq(0.2, 0.5)))) < 1e-6);
    // Only q.txt is rewritten, now with three values; go() imports it again with the unchanged
    // i.dat.
    QVERIFY(im.write("q.txt", "0.5\n-0.5\n0.7\n"));
    im.go();
    QVERIFY(!im.ok);
    QCOMPARE(im.errors(),
             QStringList({"Number of I and Q values disagree.", "    (I values: 2, Q values: 3)"}));
  }

  void valueFromLine_data()
  {
    // Each row gives a line, a 1-based column, the format settings and the value expected.
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("dataformat");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("signedness");
    QTest::addColumn<double>("expected");
    QTest::newRow("hex 16 signed max") << "0x7FFF" << 1 << 2 << 2 << 1 << code16(32767);
    QTest::newRow("hex 16 signed -1") << "FFFF" << 1 << 2 << 2 << 1 << code16(-1);
    QTest::newRow("hex 16 unsigned") << "1 ; 8000" << 2 << 2 << 2 << 0 << code16(0);
    // 32-bit codes are divided by 65536: -2^31/65536 = -32768.
    QTest::newRow("hex 32 signed min") << "80000000" << 1 << 2 << 3 << 1 << code16(-32768);
    // Unsigned 32-bit: (4294967295 - 2^31)/65536, just under 32768.
    QTest::newRow("hex 32 unsigned max")
        << "0xffffffff" << 1 << 2 << 3 << 0 << code16((4294967295.0 - 2147483648.0) / 65536);
    // Column 1 is 127; an 8-bit code takes 256 words, so 127·256 = 32512.
    QTest::newRow("integer 8 signed") << "127,-128" << 1 << 0 << 0 << 1 << code16(127 * 256);
    // Column 2, unsigned 16 bits: 65535 - 32768 = 32767.
    QTest::newRow("integer 16 unsigned") << "5:65535" << 2 << 0 << 2 << 0 << code16(32767);
    QTest::newRow("integer 32 signed") << "\t-7\t" << 1 << 0 << 3 << 1 << code16(-7.0 / 65536);
    QTest::newRow("integer with a plus") << "1 +7" << 2 << 0 << 2 << 1 << code16(7);
    QTest::newRow("rational") << "1e-3 2.5" << 2 << 1 << 4 << 1 << 2.5;
  }

  // getValueFromLine is called with the line, the column, the output, and dataformat, precision
  // and signedness in that order.
  void valueFromLine()
  {
    QFETCH(QString, line);
    QFETCH(int, column);
    QFETCH(int, dataformat);
    QFETCH(int, precision);
    QFETCH(int, signedness);
    QFETCH(double, expected);
    double v = 0;
    QVERIFY(VhFileIO::getValueFromLine(line, column, &v, dataformat, precision, signedness));
    QCOMPARE(v, expected);
  }

  // Seven calls must fail, but only five messages are traced: the 8-bit hexadecimal and 14-bit
  // integer calls fail without one.
  void valueFromLineRefusals()
  {
    double v;
    TraceCapture capture;
    // Column 0 is refused as an invalid argument, column 3 of a two-number line as a missing
    // column.
    QVERIFY(!VhFileIO::getValueFromLine("1 2", 0, &v, 1, 3, 1));
    QVERIFY(!VhFileIO::getValueFromLine("1 2", 3, &v, 1, 3, 1));
    QVERIFY(!VhFileIO::getValueFromLine("0xG1", 1, &v, 2, 2, 1));
    // Nine hexadecimal digits do not fit 32 bits.
    QVERIFY(!VhFileIO::getValueFromLine("100000000", 1, &v, 2, 3, 1));
    // Beyond 16 bits: refused, where its low 16 bits were taken.
    QVERIFY(!VhFileIO::getValueFromLine("12345", 1, &v, 2, 2, 1));
    QVERIFY(!VhFileIO::getValueFromLine("12", 1, &v, 2, 0, 1));
    QVERIFY(!VhFileIO::getValueFromLine("12", 1, &v, 0, 1, 1));
    QCOMPARE(capture.texts(),
             QStringList({"getValueFromLine() : Invalid input argument.",
                          "Column cannot be found in file.", "Invalid HEX data 'G1'.",
                          "Invalid HEX data '100000000'.", "Invalid HEX data '12345'."}));
  }

  // reverseBytes works in place; reversing a single byte leaves it as it was.
  void reverse()
  {
    char b[4] = {1, 2, 3, 4};
    VhFileIO::reverseBytes(b, 4);
    QCOMPARE(QByteArray(b, 4), hex("04030201"));
    VhFileIO::reverseBytes(b, 1);
    QCOMPARE(int(b[0]), 4);
  }
};

// The moc include below supplies the meta-object code that Q_OBJECT needs for a class declared in
// a .cpp file.
ZINTARA_TEST_MAIN(TestDataImport)
#include "tst_dataimport.moc"
