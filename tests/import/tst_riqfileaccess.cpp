/*
 * Builds RIQ recordings from UDP blocks and checks how RiqFileAccess groups them into packets,
 * rejects malformed or cut blocks and converts a packet's I/Q samples. Block::bytes() writes each
 * block: a common header that is always big-endian, then an optional header and samples in the
 * byte order its flags select. Each test opens the file and lists the packets with
 * readDirectory(), then reads one packet through convert(), which drives readPacket() into an
 * IqSink. packet() returns an entry with bValid false for indexes outside the list, such as 7 or
 * -1. Trace output is captured to compare the exact errors, warnings and info lines.
 */
#include "import/riqfileaccess.h"

#include "core/sourcestamp.h"
#include "tests/core/tracecapture.h"
#include "tests/import/fixturedir.h"
#include "tests/import/iqsink.h"
#include "tests/support/scriptedrewrite.h"
#include "tests/support/testmain.h"

#include <QtEndian>

namespace {

// One UDP block; every field can be spoilt by a test.
struct Block
{
  quint32 magic = 0x000EB200;
  quint16 version1 = 1;
  quint16 version2 = 0;
  quint16 tag = 901;
  // A sentinel no test sets by hand; with it, bytes() writes the number of I/Q pairs in iq.
  static const int Auto = 1 << 20;
  int traceLength = Auto; // Auto: the number of samples given
  quint8 optLen = 56;
  quint32 flags = 0x80000000u;
  quint16 bytesPerSample = 4;
  qint32 rate = 10000000;
  quint32 ifLow = 1000;
  quint32 bandwidth = 8000000;
  quint32 ifHigh = 2;
  qint64 stamp = 0;
  QVector<qint16> iq;

  // Lays out 28 bytes of common header, optLen bytes of optional header, then the samples. Flag
  // 0x20000000 makes the optional fields and the samples little-endian. The buffer is first sized
  // for the 56 bytes the fields need, then cut to optLen, so a shorter optLen drops the fields
  // past it and a longer one leaves zeros. Example: 3 samples with the defaults give 28 + 56 + 12
  // = 96 bytes.
  QByteArray bytes() const
  {
    const bool le = flags & 0x20000000u;
    QByteArray b(28 + qMax<int>(optLen, 56), 0);
    char* d = b.data();
    qToBigEndian(magic, d);
    qToBigEndian(version1, d + 4);
    qToBigEndian(version2, d + 6);
    qToBigEndian(tag, d + 16);
    qToBigEndian(qint16(traceLength == Auto ? iq.size() / 2 : traceLength), d + 20);
    d[23] = char(optLen);
    qToBigEndian(flags, d + 24);
    char* o = d + 28;
    put(le, bytesPerSample, o + 2);
    put(le, rate, o + 4);
    put(le, ifLow, o + 8);
    put(le, bandwidth, o + 12);
    // Read back as llOptCount.
    put(le, qint64(77), o + 32);
    // ifHigh counts units of 65536 Hz added to ifLow: 2 * 65536 + 1000 = 132072 Hz, the 0.132072
    // MHz in the trace.
    put(le, ifHigh, o + 40);
    put(le, stamp, o + 48);
    b.resize(28 + optLen);
    for (qint16 v : iq) {
      char s[2];
      put(le, v, s);
      b.append(s, 2);
    }
    return b;
  }

  template <typename T> static void put(bool le, T v, char* at)
  {
    if (le)
      qToLittleEndian(v, at);
    else
      qToBigEndian(v, at);
  }
};

// Sample k is (first + k, -(first + k)), so the last value of a read tells which sample it ended
// on.
Block block(int samples, int first = 0)
{
  Block b;
  for (int k = 0; k < samples; ++k)
    b.iq << qint16(first + k) << qint16(-(first + k));
  return b;
}

} // namespace

class TestRiqFileAccess : public QObject
{
  Q_OBJECT

  FixtureDir dir{".riq"};

  QString write(const QByteArray& bytes) { return dir.write(bytes); }

  // max caps the samples read; in these tests both -1 and 0 read the whole packet.
  static QVector<float> convert(RiqFileAccess& riq, int index, qint64 max, bool* ok)
  {
    IqSink sink;
    *ok = riq.readPacket(&sink.io, index, max);
    QVector<float> v;
    if (!sink.finish(&v))
      *ok = false;
    return v;
  }

private slots:
  void initTestCase() { setTraceMask(0x1F); }

  // a and a2 differ only in sample count and time stamp and follow each other, so they form one
  // packet of 3 + 5 = 8 samples. b to f each change one setting (IF, rate, bandwidth, byte order,
  // optional header length) and each starts a packet, as does the final copy of a after f. The 27
  // trailing bytes, one short of a common header, stay out of the listing.
  void groupsBlocksIntoPackets()
  {
    Block a = block(3);
    a.stamp = qint64(86400) * 1000 * 1000000; // one day, in ns
    Block a2 = block(5);
    a2.stamp = a.stamp + 1000;
    Block b = a;
    b.ifLow = 1001;
    Block c = a;
    c.rate = 20000000;
    Block d = a;
    d.bandwidth = 1;
    Block e = a;
    e.flags |= 0x20000000u;
    Block f = a;
    f.optLen = 64;
    const QByteArray file = a.bytes() + a2.bytes() + b.bytes() + c.bytes() + d.bytes() + e.bytes() +
                            f.bytes() + a.bytes() + QByteArray(27, 0); // cut common header
    RiqFileAccess riq;
    QVERIFY(riq.open(write(file)));
    TraceCapture log;
    QVERIFY(riq.readDirectory());
    const QStringList lines = log.texts();
    QVERIFY(lines.contains("  IF Frequency : 0.132072 MHz"));
    QVERIFY(lines.contains("Packet at position 200 (0x000000C8)"));
    const QList<int> blocks = {2, 1, 1, 1, 1, 1, 1};
    for (int k = 0; k < blocks.size(); ++k)
      QCOMPARE(riq.packet(k).iUdpBlocks, blocks[k]);
    QVERIFY(!riq.packet(7).bValid);
    QVERIFY(!riq.packet(-1).bValid);

    const RiqPacket& p = riq.packet(0);
    QVERIFY(p.bValid);
    QCOMPARE(p.llStartPos, 0);
    QCOMPARE(p.llSamples, 8);
    QCOMPARE(p.sTraceLength, qint16(3));
    QCOMPARE(p.iSampleRate, 10000000);
    QCOMPARE(p.dIfFrequency, 2.0 * 65536 + 1000);
    QCOMPARE(p.uiBandwidth, 8000000u);
    QCOMPARE(p.llOptCount, 77);
    // A stamp of one day in ns must read back as one day after the epoch, in local time.
    QCOMPARE(p.dtTimeStamp, QDateTime(QDate(1970, 1, 2), QTime(0, 0), Qt::LocalTime));
    // Packet 1 starts after a (84 + 3 * 4 = 96 bytes) and a2 (84 + 5 * 4 = 104), at 200.
    QCOMPARE(riq.packet(1).llStartPos, qint64(2 * 84 + 4 * 8));
    QVERIFY(riq.packet(4).bLittleEndian);
    QCOMPARE(riq.packet(5).cOptHeaderLen, qint8(64));
  }

  // After a whole 3-sample first block, the second block starts at 96 and has one field spoilt per
  // row. The optional-header length is refused at both 130 and 40.
  void refusesMalformedBlocks_data()
  {
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QString>("message");
    const QString at = " in data block starting at positon 96.";
    Block b = block(3);
    b.magic = 0x12345678;
    QTest::newRow("magic") << b.bytes() << "Found pattern 0x12345678 at position 96.";
    b = block(3);
    b.tag = 902;
    QTest::newRow("tag") << b.bytes() << "Found: 902     Expected: 901 (IF)";
    b = block(3);
    b.version1 = 0;
    QTest::newRow("versions") << b.bytes() << "Invalid version numbers" + at;
    b = block(3);
    b.flags = 0;
    QTest::newRow("no opt header") << b.bytes() << "No optional header" + at;
    b = block(3);
    b.traceLength = 0;
    QTest::newRow("no samples") << b.bytes() << "Invalid trace length set" + at;
    b.traceLength = -5;
    QTest::newRow("negative samples") << b.bytes() << "Invalid trace length set" + at;
    b = block(3);
    b.optLen = 130;
    QTest::newRow("opt len 130") << b.bytes() << "Invalid opt. data block length found" + at;
    b.optLen = 40;
    QTest::newRow("opt len 40") << b.bytes() << "Invalid opt. data block length found" + at;
    b = block(3);
    b.bytesPerSample = 2;
    QTest::newRow("bytes per sample") << b.bytes() << "Invalid number of bytes/sample set" + at;
    b = block(3);
    b.rate = 0;
    QTest::newRow("rate") << b.bytes() << "Invalid sample rate set" + at;
    b = block(3);
    b.bandwidth = 0;
    QTest::newRow("bandwidth") << b.bytes() << "Invalid IF bandwidth set" + at;
  }

  // A bad block anywhere fails the whole listing: the first, whole block is not kept as packet 0
  // either, and reads are refused afterwards.
  void refusesMalformedBlocks()
  {
    QFETCH(QByteArray, second);
    QFETCH(QString, message);
    RiqFileAccess riq;
    QVERIFY(riq.open(write(block(3).bytes() + second)));
    TraceCapture log;
    QVERIFY(!riq.readDirectory());
    const QStringList errors = log.texts(TraceError);
    QVERIFY2(errors.contains(message), qPrintable(errors.join('|')));
    QVERIFY(!riq.packet(0).bValid);
    bool ok = true;
    convert(riq, 0, -1, &ok);
    QVERIFY(!ok);
    QVERIFY(log.texts(TraceError).contains("Directory structure is invalid."));
  }

  // A recording cut short (an interrupted copy, a recorder stopped): the
  // whole samples it holds are listed and converted, and the cut is told;
  // one that holds no sample is refused with that cause.
  void cutRecordings_data()
  {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("samples"); // -1: refused
    QTest::addColumn<QString>("message");
    // A 4-sample block is 28 + 56 + 16 = 100 bytes, so the second block starts at 100 and its
    // samples at 184.
    const QByteArray four = block(4).bytes();
    const QString inBlock = "The recording ends inside its block at position %1, which holds 4 "
                            "samples: it was cut short, and the %2 samples of that block the "
                            "file holds are taken.";
    QTest::newRow("empty file") << QByteArray() << -1
                                << "The file is empty: it holds no recording.";
    QTest::newRow("cut in the first headers")
        << four.left(20) << -1
        << "The recording ends inside the headers of its block at position 0: it was cut "
           "short, and holds no sample.";
    QTest::newRow("cut in a later block's headers")
        << four + four.left(60) << 4
        << "The recording ends inside the headers of its block at position 100: it was cut "
           "short; the blocks before it are listed.";
    // 98 bytes leave 14 of the 16 sample bytes: 3 whole samples with the partial one dropped, 4 +
    // 3 = 7 in all.
    QTest::newRow("cut in the last block's samples")
        << four + four.left(98) << 7 << inBlock.arg(100).arg(3);
    // 94 bytes leave 10 sample bytes, 2 whole samples.
    QTest::newRow("cut in the only block") << four.left(94) << 2 << inBlock.arg(0).arg(2);
    // 85 bytes pass the headers by one byte, so the cut block adds no sample and the 4 of the
    // first block remain.
    QTest::newRow("cut before the last block's samples")
        << four + four.left(85) << 4 << inBlock.arg(100).arg(0);
    QTest::newRow("whole") << four + four << 8 << QString();
  }

  // A refused recording is reported as an error, a kept one as a warning. The converted values
  // must end on the imaginary part of the last whole sample, which is sample (samples - 1) % 4 of
  // its 4-sample block.
  void cutRecordings()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(int, samples);
    QFETCH(QString, message);
    RiqFileAccess riq;
    QVERIFY(riq.open(write(bytes)));
    TraceCapture log;
    QCOMPARE(riq.readDirectory(), samples >= 0);
    const QStringList told = log.texts(samples >= 0 ? TraceWarning : TraceError);
    QCOMPARE(told, message.isEmpty() ? QStringList() : QStringList{message});
    if (samples < 0) {
      QVERIFY(!riq.packet(0).bValid);
      return;
    }
    QCOMPARE(riq.packet(0).llSamples, samples);
    QVERIFY(!riq.packet(1).bValid);
    bool ok = false;
    const QVector<float> v = convert(riq, 0, -1, &ok);
    QVERIFY(ok);
    QCOMPARE(v.size(), 2 * samples);
    QCOMPARE(v.last(), code16(-((samples - 1) % 4)));
    // A preview's limit within the cut block stops there.
    QCOMPARE(convert(riq, 0, samples - 1, &ok).size(), 2 * (samples - 1));
  }

  // The same four codes appear in one big-endian block and in two little-endian ones; the change
  // of byte order splits them into packets 0 and 1, and both must decode to the same floats. max 0
  // reads all of packet 1, and the info line counts its 2 blocks of 2 samples.
  void convertsBothByteOrders()
  {
    Block be;
    be.iq = {-32768, 32767, 0, 1};
    Block le = be;
    le.flags |= 0x20000000u;
    RiqFileAccess riq;
    QVERIFY(riq.open(write(be.bytes() + le.bytes() + le.bytes())));
    QVERIFY(riq.readDirectory());
    const QVector<float> expected = codes({-32768, 32767, 0, 1});
    bool ok = false;
    QCOMPARE(convert(riq, 0, -1, &ok), expected);
    QVERIFY(ok);
    TraceCapture log;
    QCOMPARE(convert(riq, 1, 0, &ok), expected + expected);
    QVERIFY(ok);
    QVERIFY(log.texts(TraceInfo).contains("2 UDP blocks (4 samples) processed."));
  }

  // 20 blocks of 1000 samples, numbered on across blocks, form one packet. A limit of 10000 stops
  // at the end of block 10 (last sample 9999) without the closing "processed." line, 1500 stops
  // inside block 2, and -1 reads all 20000 samples.
  void previewStopsAtTheLimit()
  {
    QByteArray file;
    for (int k = 0; k < 20; ++k)
      file += block(1000, 1000 * k).bytes();
    RiqFileAccess riq;
    QVERIFY(riq.open(write(file)));
    QVERIFY(riq.readDirectory());
    QCOMPARE(riq.packet(0).iUdpBlocks, 20);
    TraceCapture log;
    bool ok = false;
    QVector<float> v = convert(riq, 0, 10000, &ok);
    QVERIFY(ok);
    QCOMPARE(v.size(), 20000);
    QCOMPARE(v.last(), code16(-9999));
    QVERIFY(!log.texts().join('|').contains("processed."));
    QCOMPARE(convert(riq, 0, 1500, &ok).size(), 3000);
    QCOMPARE(convert(riq, 0, -1, &ok).size(), 40000);
  }

  void stopsAtBlockThatLostItsData()
  {
    const QString path = write(block(3).bytes() + block(3).bytes() + block(3).bytes());
    RiqFileAccess riq;
    QVERIFY(riq.open(path));
    QVERIFY(riq.readDirectory());
    // Rewritten within the tick of the file's time, past the first block's
    // header that the stamp digests: the system's notice of the write tells
    // the change, and nothing of the file as it now is is read.
    const timespec before = ScriptedRewrite::modified(path);
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::ReadWrite));
      // 96 + 20 is the trace-length field of the second block: each 3-sample block is 96 bytes
      // long, and bytes() writes that field at offset 20.
      f.seek(96 + 20);
      f.write(QByteArray(2, 0));
    }
    QVERIFY(ScriptedRewrite::setModified(path, before));
    TraceCapture log;
    bool ok = false;
    QCOMPARE(convert(riq, 0, -1, &ok).size(), 0);
    QVERIFY(!ok);
    QVERIFY(log.texts(TraceError).contains(SourceStamp::changedText(path)));
  }

  // Index 1 lies past the only packet. After close(), open() with an empty name reopens the same
  // file and keeps the listing, while open() with a name discards it.
  void refusesReadsWithoutDirectoryOrFile()
  {
    const QString path = write(block(3).bytes());
    RiqFileAccess riq;
    QVERIFY(riq.open(path));
    QVERIFY(riq.readDirectory());
    TraceCapture log;
    bool ok = true;
    convert(riq, 1, -1, &ok);
    QVERIFY(!ok);
    QVERIFY(log.texts(TraceError).contains("Invalid data block."));
    riq.close();
    convert(riq, 0, -1, &ok);
    QVERIFY(log.texts(TraceError).contains("File is not open."));
    // Reopening without a name keeps the directory, a new name drops it.
    QVERIFY(riq.open(QString()));
    QVERIFY(riq.packet(0).bValid);
    convert(riq, 0, -1, &ok);
    QVERIFY(ok);
    QVERIFY(riq.open(path));
    QVERIFY(!riq.packet(0).bValid);
  }
};

ZINTARA_TEST_MAIN(TestRiqFileAccess)
#include "tst_riqfileaccess.moc"
