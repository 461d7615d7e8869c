#include "core/tagbytesource.h"
#include "core/tagreader.h"
#include "tests/support/testmain.h"

#include <QBuffer>

namespace {

// Bytes whose value tells their position.
QByteArray counting(int size)
{
  QByteArray bytes(size, 0);
  for (int k = 0; k < size; ++k)
    bytes[k] = char(k * 7 + k / 251);
  return bytes;
}

} // namespace

class TestTagByteSource : public QObject
{
  Q_OBJECT

private slots:
  // Single bytes and reads mixed, across block ends: every byte comes once,
  // in order, and the position names the next one.
  void bytesAndReadsStayInStep_data()
  {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("chunk");
    const int block = TagByteSource::BlockSize;
    QTest::newRow("read inside the first block") << 10 << 100;
    QTest::newRow("read across a block end") << block - 5 << 20;
    QTest::newRow("bytes up to a block end, then a read") << block << 1000;
    QTest::newRow("read of several blocks") << 3 << 3 * block + 17;
  }

  void bytesAndReadsStayInStep()
  {
    QFETCH(int, before);
    QFETCH(int, chunk);
    QByteArray data = counting(5 * TagByteSource::BlockSize);
    QBuffer buffer(&data);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    TagByteSource source(&buffer);
    qint64 at = 0;
    while (at + before + chunk + 1 <= data.size()) {
      for (int k = 0; k < before; ++k, ++at) {
        char c = 0;
        QVERIFY(source.readByte(&c));
        QCOMPARE(c, data[at]);
      }
      QByteArray got(chunk, 0);
      QVERIFY(source.read(got.data(), chunk));
      QCOMPARE(got, data.mid(at, chunk));
      at += chunk;
      QCOMPARE(source.pos(), at);
    }
  }

  // The end of the data is a failure, also for a read that would be partly filled.
  void endOfDataFails()
  {
    QByteArray data = counting(10);
    QBuffer buffer(&data);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QVERIFY(buffer.seek(4));
    TagByteSource source(&buffer);
    QCOMPARE(source.pos(), qint64(4));
    char c = 0;
    QVERIFY(source.readByte(&c));
    QCOMPARE(c, data[4]);
    char rest[8];
    QVERIFY(!source.read(rest, 6));
    TagByteSource empty(&buffer);
    QVERIFY(!empty.readByte(&c));
  }

  // The tag scan over a source, as the sample reader runs it: a tag, a field
  // and then raw sample words right after the '#'.
  void tagScanLeavesTheSourceAtTheWords()
  {
    QByteArray data =
        "{TYPE: KVR-WV, 0}{WAVEFORM-9: #" + QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8) + "}";
    QBuffer buffer(&data);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    TagByteSource source(&buffer);
    QString name, content;
    const TagNameRule rule = {99, false};
    QCOMPARE(int(readTagStart(&source, &name, rule)), int(TagStart::Found));
    QCOMPARE(name, QString("TYPE"));
    QVERIFY(readTagContent(&source, &content));
    QCOMPARE(content, QString("KVR-WV, 0"));
    QCOMPARE(int(readTagStart(&source, &name, rule)), int(TagStart::Found));
    bool closed = true;
    int count = 0;
    QVERIFY(readTagField(&source, &content, '#', &closed, &count));
    QVERIFY(!closed);
    QCOMPARE(count, 1);
    char words[8];
    QVERIFY(source.read(words, 8));
    QCOMPARE(QByteArray(words, 8), data.mid(data.indexOf('#') + 1, 8));
    QVERIFY(skipToTagEnd(&source));
    char c = 0;
    QVERIFY(!source.readByte(&c));
  }
};

ZINTARA_TEST_MAIN(TestTagByteSource)
#include "tst_tagbytesource.moc"
