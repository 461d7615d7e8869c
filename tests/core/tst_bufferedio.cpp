/*
 * Tests BufferedIO, which moves bytes between a QIODevice and a block-sized buffer, in read, write
 * or read-write mode. Each test first calls initBuf, then mixes reads, writes and repositioning,
 * and ends with releaseBuf, reinit or destruction. Writes are held in the buffer until a block
 * fills, the stream is repositioned or the store is released. Two fake devices stand in for a huge
 * file and a full disk, and TraceCapture checks what the store logs when misused.
 */
#include "bufferedio.h"
#include "testmain.h"
#include "tracecapture.h"

#include <QBuffer>
#include <QTemporaryFile>

#include <cstring>

namespace {

// A read-only device far larger than 2 GiB whose byte at offset n is
// n mod 251, so any position can be checked without disk space. It counts
// what it serves and where the last read began.
class HugeDevice : public QIODevice
{
public:
  // Five GiB, which is 5368709120 bytes, so positions go past the 32-bit range.
  static const qint64 Size = qint64(5) << 30;
  bool isSequential() const override { return false; }
  qint64 size() const override { return Size; }
  qint64 bytesServed = 0;
  qint64 lastReadAt = -1;

protected:
  // The reply is cut off at Size, so a read that starts 2 bytes before the end with a large
  // maxSize serves 2 bytes.
  qint64 readData(char* data, qint64 maxSize) override
  {
    const qint64 n = qMin(maxSize, Size - pos());
    bytesServed += n;
    lastReadAt = pos();
    for (qint64 k = 0; k < n; ++k)
      data[k] = char((pos() + k) % 251);
    return n;
  }
  // Any write fails, so the device is read-only.
  qint64 writeData(const char*, qint64) override { return -1; }
};

// Takes only the first `capacity` bytes, as a full disk would.
class FullDevice : public QBuffer
{
public:
  qint64 capacity = 4;

protected:
  qint64 writeData(const char* data, qint64 len) override
  {
    // With capacity 4, a write of 8 bytes at position 0 finds room for 4 and reports 4, which is a
    // short write; past the capacity, room is clamped to 0.
    const qint64 room = qMax<qint64>(0, capacity - pos());
    return QBuffer::writeData(data, qMin(len, room));
  }
};

// Packs two floats in host byte order into the 8 bytes of one I/Q sample.
QByteArray sample(float i, float q)
{
  QByteArray b(8, 0);
  memcpy(b.data(), &i, 4);
  memcpy(b.data() + 4, &q, 4);
  return b;
}

} // namespace

class TestBufferedIO : public QObject
{
  Q_OBJECT

private slots:
  void refusesBadInitialisation()
  {
    QBuffer dev;
    BufferedIO io;
    // Mode 0 is refused. A second initBuf on a store that is already initialised is refused too,
    // and the store stays initialised.
    QVERIFY(!io.initBuf(&dev, 0));
    QVERIFY(!io.isInitialized());
    QVERIFY(io.initBuf(&dev, BufferedIO::ReadWrite));
    QVERIFY(!io.initBuf(&dev, BufferedIO::ReadWrite));
    QVERIFY(io.isInitialized());
  }

  void refusesWrongDirectionAndEmptyRequests()
  {
    QByteArray data("abcdefgh");
    QBuffer dev(&data);
    char buf[8];
    BufferedIO reader;
    QVERIFY(reader.initBuf(&dev, BufferedIO::Read));
    // A reader refuses writes, and a zero count or a null buffer is refused in either direction.
    QVERIFY(!reader.writeBytes(1, "x"));
    QVERIFY(!reader.readBytes(0, buf));
    QVERIFY(!reader.readBytes(1, nullptr));
    QVERIFY(reader.readBytes(8, buf));
    QCOMPARE(QByteArray(buf, 8), data);
    QVERIFY(reader.releaseBuf());

    QBuffer out;
    BufferedIO writer;
    QVERIFY(writer.initBuf(&out, BufferedIO::Write));
    QVERIFY(!writer.readBytes(1, buf));
    QVERIFY(!writer.writeBytes(0, "x"));
  }

  void uninitialisedStoreLogsMisuse()
  {
    TraceCapture log;
    BufferedIO io;
    char buf[1];
    QVERIFY(!io.readBytes(1, buf));
    QVERIFY(!io.writeBytes(1, buf));
    QVERIFY(!io.restartAtBeginning());
    QVERIFY(!io.restartAtPosition(3));
    QVERIFY(!io.releaseBuf());
    QVERIFY(!io.reinit());
    const QList<TraceLine> lines = log.lines();
    // Six refused calls leave only five log lines.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(0).first, QString("Library not initialized."));
    QCOMPARE(lines.at(0).second, unsigned(TraceError));
    QCOMPARE(lines.at(4).first, QString("Buffer not initialized."));
  }

  void iqStreamRoundTrip()
  {
    QTemporaryFile file;
    BufferedIO io;
    QVERIFY(io.initBuf(&file, BufferedIO::ReadWrite));
    // The 3-byte tag puts sample 0 at byte 3 and sample 1 at byte 11. checkTag reads from the
    // stream's start: after it, the next read returns sample 0, and a mismatch does not stop a
    // later match.
    QVERIFY(io.writeString("IQF"));
    const QByteArray s0 = sample(0.25f, -0.5f), s1 = sample(1.0f, -1.0f);
    QVERIFY(io.writeBytes(8, s0.constData()));
    QVERIFY(io.writeBytes(8, s1.constData()));
    QVERIFY(io.checkTag("IQF"));
    QVERIFY(!io.checkTag("IQX"));
    QVERIFY(io.checkTag("IQF"));
    char buf[8];
    QVERIFY(io.readBytes(8, buf));
    QCOMPARE(QByteArray(buf, 8), s0);
    QVERIFY(io.readBytes(8, buf));
    QCOMPARE(QByteArray(buf, 8), s1);
    // The stream holds 19 bytes, so a third sample cannot be read.
    QVERIFY(!io.readBytes(8, buf));

    // Sample 1 lies at 11: the store seeks to 8 and skips 3 bytes.
    QVERIFY(io.restartAtPosition(11));
    QVERIFY(io.readBytes(8, buf));
    QCOMPARE(QByteArray(buf, 8), s1);
    // A negative position is refused.
    QVERIFY(!io.restartAtPosition(-3));
  }

  void shortReadFails_data()
  {
    QTest::addColumn<int>("size");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<int>("wholeReads");
    // From start 3, 11 bytes leave exactly one sample. 18 bytes leave one sample and then 7 bytes,
    // and that short rest must fail rather than give a partial sample.
    QTest::newRow("7 bytes") << 7 << qint64(0) << 0;
    QTest::newRow("11 bytes from 3") << 11 << qint64(3) << 1;
    QTest::newRow("18 bytes from 3") << 18 << qint64(3) << 1;
  }

  void shortReadFails()
  {
    QFETCH(int, size);
    QFETCH(qint64, start);
    QFETCH(int, wholeReads);
    QByteArray data(size, 'x');
    QBuffer dev(&data);
    BufferedIO io;
    QVERIFY(io.initBuf(&dev, BufferedIO::Read));
    QVERIFY(io.restartAtPosition(start));
    char buf[8];
    for (int k = 0; k < wholeReads; ++k)
      QVERIFY(io.readBytes(8, buf));
    QVERIFY(!io.readBytes(8, buf));
  }

  void writesWholeBlocksAndRestAtRelease()
  {
    QTemporaryFile file;
    QVERIFY(file.open());
    const QString path = file.fileName();
    // The path is kept so the size on disk can be checked while the store holds the file.
    file.close();
    BufferedIO io;
    QVERIFY(io.initBuf(&file, BufferedIO::Write));
    const QByteArray piece("01234567");
    // The pieces fill exactly one block, and nothing reaches the disk. The block is only written
    // once the next piece arrives, and the last 8 bytes are written at release.
    const int pieces = BufferedIO::BlockSize / 8 + 1;
    for (int k = 0; k < pieces - 1; ++k)
      QVERIFY(io.writeBytes(8, piece.constData()));
    QCOMPARE(QFileInfo(path).size(), qint64(0));
    QVERIFY(io.writeBytes(8, piece.constData()));
    QCOMPARE(QFileInfo(path).size(), qint64(BufferedIO::BlockSize));
    QVERIFY(io.releaseBuf());
    QCOMPARE(QFileInfo(path).size(), qint64(BufferedIO::BlockSize) + 8);
  }

  void readsAcrossBlocks()
  {
    QTemporaryFile file;
    QVERIFY(file.open());
    QByteArray data(BufferedIO::BlockSize + 100, 0);
    for (int k = 0; k < data.size(); ++k)
      data[k] = char(k % 253);
    file.write(data);
    file.close();
    BufferedIO io;
    QVERIFY(io.initBuf(&file, BufferedIO::Read));
    // The head stops 4 bytes before the block's end, so the next 8-byte read takes 4 bytes from
    // each block.
    QByteArray head(BufferedIO::BlockSize - 4, 0);
    QVERIFY(io.readBytes(head.size(), head.data()));
    char buf[8];
    QVERIFY(io.readBytes(8, buf));
    QCOMPARE(QByteArray(buf, 8), data.mid(BufferedIO::BlockSize - 4, 8));
  }

  void rewritesInPlaceAcrossBlocks()
  {
    // Reading each piece just before writing its new value, as the marker
    // expansion does, over more than one block, then appending past the end.
    QTemporaryFile file;
    BufferedIO io;
    QVERIFY(io.initBuf(&file, BufferedIO::ReadWrite));
    // One and a quarter blocks plus 5 bytes is not a multiple of the piece size, so the last piece
    // is short and the data covers a part block.
    const int size = BufferedIO::BlockSize + BufferedIO::BlockSize / 4 + 5;
    const int piece = 65536;
    QByteArray chunk(piece, 0);
    for (int done = 0; done < size; done += piece) {
      const int n = qMin(piece, size - done);
      for (int k = 0; k < n; ++k)
        chunk[k] = char((done + k) % 7);
      QVERIFY(io.writeBytes(n, chunk.constData()));
    }
    QVERIFY(io.restartAtBeginning());
    for (int done = 0; done < size; done += piece) {
      const int n = qMin(piece, size - done);
      QVERIFY(io.readBytes(n, chunk.data()));
      for (int k = 0; k < n; ++k) {
        if (chunk[k] != char((done + k) % 7))
          QFAIL(qPrintable(QString("byte %1 read wrong").arg(done + k)));
        // Setting bit 0x10 turns the values 0 to 6 into 16 to 22, so every rewritten byte differs
        // from its old value.
        chunk[k] = char(chunk[k] | 0x10);
      }
      QVERIFY(io.writeBytes(n, chunk.constData()));
    }
    // The loop leaves the position at the end, so these 3 bytes extend the stream.
    QVERIFY(io.writeBytes(3, "end"));
    QVERIFY(io.restartAtBeginning());
    QByteArray all(size + 3, 0);
    QVERIFY(io.readBytes(all.size(), all.data()));
    for (int k = 0; k < size; ++k) {
      if (all[k] != char((k % 7) | 0x10))
        QFAIL(qPrintable(QString("byte %1 rewritten wrong").arg(k)));
    }
    QCOMPARE(all.right(3), QByteArray("end"));
    char extra;
    QVERIFY(!io.readBytes(1, &extra));
  }

  void positionsBeyondTwoGigabytes()
  {
    HugeDevice dev;
    BufferedIO io;
    QVERIFY(io.initBuf(&dev, BufferedIO::Read));
    // 4 GiB plus 13 is 4294967309.
    const qint64 pos = (qint64(4) << 30) + 13;
    QVERIFY(io.restartAtPosition(pos));
    char buf[4];
    QVERIFY(io.readBytes(4, buf));
    for (int k = 0; k < 4; ++k)
      QCOMPARE(buf[k], char((pos + k) % 251));
    // Only 2 bytes remain, so a read of 4 fails.
    QVERIFY(io.restartAtPosition(HugeDevice::Size - 2));
    QVERIFY(!io.readBytes(4, buf));
  }

  void repositioningReadsOnlyFromTheTarget_data()
  {
    QTest::addColumn<qint64>("pos");
    QTest::newRow("sample 0") << qint64(3);
    QTest::newRow("aligned, past the first block") << qint64(3) * BufferedIO::BlockSize;
    // 800000003 is the start of sample 100000000 after the 3-byte tag.
    QTest::newRow("sample far behind") << 8 * qint64(100000000) + 3;
  }

  void repositioningReadsOnlyFromTheTarget()
  {
    // A page step back must not cost a read of the stream's first block.
    QFETCH(qint64, pos);
    HugeDevice dev;
    BufferedIO io;
    QVERIFY(io.initBuf(&dev, BufferedIO::Read));
    // Zeroed so only what the reposition and the read cost is counted.
    dev.bytesServed = 0;
    QVERIFY(io.restartAtPosition(pos));
    char buf[8];
    QVERIFY(io.readBytes(8, buf));
    for (int k = 0; k < 8; ++k)
      QCOMPARE(buf[k], char((pos + k) % 251));
    // The device read starts at the position rounded down to a multiple of 8, for example 3 gives
    // 0 and 800000003 gives 800000000. Exactly one block is served, none of it from the stream's
    // start.
    QCOMPARE(dev.lastReadAt, pos - pos % 8);
    QCOMPARE(dev.bytesServed, qint64(BufferedIO::BlockSize));
  }

  void repositioningWritesOutPendingBytes()
  {
    QTemporaryFile file;
    BufferedIO io;
    QVERIFY(io.initBuf(&file, BufferedIO::ReadWrite));
    QVERIFY(io.writeString("IQF"));
    const int samples = 5;
    for (int k = 0; k < samples; ++k)
      QVERIFY(io.writeBytes(8, sample(float(k), -float(k)).constData()));
    char buf[8];
    // The positions 27, 3 and 35 jump back and forth while the written samples are still pending
    // in the buffer.
    for (int k : {3, 0, 4}) {
      QVERIFY(io.restartAtPosition(3 + 8 * k));
      QVERIFY(io.readBytes(8, buf));
      QCOMPARE(QByteArray(buf, 8), sample(float(k), -float(k)));
    }
    // Sample 4 ends the 43-byte stream.
    QVERIFY(!io.readBytes(8, buf));
  }

  void failedWriteIsReported()
  {
    FullDevice dev;
    BufferedIO io;
    QVERIFY(io.initBuf(&dev, BufferedIO::Write));
    QVERIFY(io.writeBytes(8, "01234567"));
    // The write is only buffered and succeeds. The release fails because the device takes 4 of the
    // 8 bytes, and the store stays initialised.
    QVERIFY(!io.releaseBuf());
    QVERIFY(io.isInitialized());
  }

  void releaseTwiceThenReinit()
  {
    QTemporaryFile file;
    BufferedIO io;
    QVERIFY(io.initBuf(&file, BufferedIO::ReadWrite));
    QVERIFY(io.writeString("IQF"));
    QVERIFY(io.releaseBuf());
    TraceCapture log;
    // A second release is refused and logged.
    QVERIFY(!io.releaseBuf());
    QCOMPARE(log.texts().value(0), QString("Buffer not initialized."));
    // After the release, reinit makes the earlier bytes readable again.
    QVERIFY(io.reinit());
    QVERIFY(io.checkTag("IQF"));
  }

  void destructionWritesPendingBytes()
  {
    QByteArray data;
    QBuffer dev(&data);
    {
      BufferedIO io;
      QVERIFY(io.initBuf(&dev, BufferedIO::Write));
      QVERIFY(io.writeBytes(5, "hello"));
    }
    // Destruction wrote out the 5 pending bytes, although they were less than a block.
    QCOMPARE(data, QByteArray("hello"));
  }
};

ZINTARA_TEST_MAIN(TestBufferedIO)
#include "tst_bufferedio.moc"
