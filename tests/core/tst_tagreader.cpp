/*
 * Checks the tag scanning functions on in-memory bytes. Each case wraps its bytes in Bytes, runs
 * one scan call on the TagByteSource, and checks the call's outputs. Bytes::rest then shows which
 * bytes the call consumed. Tag starts are checked against a TagNameRule's length limit and
 * text-only flag, and fields against their delimiter, closing flag and byte count. The content,
 * skip and copy helpers are checked against their limits and the messages TraceCapture records
 * when they fail.
 */
#include "core/tagbytesource.h"
#include "core/tagreader.h"
#include "tests/core/tracecapture.h"
#include "tests/support/testmain.h"

#include <QBuffer>

namespace {

// A source over fixed bytes.
struct Bytes
{
  // Members are built in declaration order, so the buffer is built over data and the source over
  // the buffer; reordering these fields would hand each one an object not yet constructed.
  QByteArray data;
  QBuffer buffer;
  TagByteSource in;
  explicit Bytes(const QByteArray& d)
      : data(d)
      , buffer(&data)
      , in(&buffer)
  {
    buffer.open(QIODevice::ReadOnly);
  }
  // What the scan left unread.
  QByteArray rest()
  {
    // Drains the source until readByte fails, so the result is every byte the scan left unread,
    // and is empty when the scan consumed them all.
    QByteArray bytes;
    char c = 0;
    while (in.readByte(&c))
      bytes.append(c);
    return bytes;
  }
};

} // namespace

class TestTagReader : public QObject
{
  Q_OBJECT

private slots:
  // Both readers scan with one function; they differ only in their rule.
  void readsTagStarts_data()
  {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("longest");
    QTest::addColumn<bool>("textOnly");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("rest");
    const int found = int(TagStart::Found);
    const int noTag = int(TagStart::NoTag);
    const int invalid = int(TagStart::InvalidName);
    QTest::newRow("after junk") << QByteArray("ab}{CLOCK: 1}") << 99 << false << found << "CLOCK"
                                << QByteArray(" 1}");
    QTest::newRow("no brace") << QByteArray("CLOCK: 1") << 99 << false << noTag << ""
                              << QByteArray();
    QTest::newRow("longest name") << QByteArray("{" + QByteArray(99, 'N') + ":x") << 99 << false
                                  << found << QString(99, 'N') << QByteArray("x");
    // With 100 name bytes and a limit of 99, the name keeps the first 99 bytes. The hundredth is
    // consumed without being kept, and the ':' stays unread.
    QTest::newRow("one too long") << QByteArray("{" + QByteArray(100, 'N') + ":x") << 99 << false
                                  << invalid << QString(99, 'N') << QByteArray(":x");
    QTest::newRow("ends in name") << QByteArray("{CLO") << 99 << false << invalid << "CLO"
                                  << QByteArray();
    QTest::newRow("control byte kept")
        << QByteArray("{A\nB:x") << 99 << false << found << "A\nB" << QByteArray("x");
    // With textOnly set, the newline ends the name as invalid. The newline is consumed, so what is
    // left starts at 'B'.
    QTest::newRow("control byte stops")
        << QByteArray("{A\nB:x") << 1023 << true << invalid << "A" << QByteArray("B:x");
    QTest::newRow("high byte stops")
        << QByteArray("{A~B:x") << 1023 << true << invalid << "A" << QByteArray("B:x");
  }

  void readsTagStarts()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(int, longest);
    QFETCH(bool, textOnly);
    QFETCH(int, start);
    QFETCH(QString, name);
    QFETCH(QByteArray, rest);
    Bytes b(bytes);
    QString got;
    QCOMPARE(int(readTagStart(&b.in, &got, TagNameRule{longest, textOnly})), start);
    QCOMPARE(got, name);
    QCOMPARE(b.rest(), rest);
  }

  void readsFields_data()
  {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<char>("delimiter");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("count");
    // The count is the bytes consumed after the leading blanks, delimiter included: "1000}" is 5.
    // Closed is true only when '}' ended the field. A ';' or '#' delimiter, a line break, or
    // running out of data (the "cut off" row, which still succeeds) leaves it false.
    QTest::newRow("blanks") << QByteArray("  1000}") << '}' << "1000" << true << 5;
    QTest::newRow("empty") << QByteArray("}") << '}' << "" << true << 1;
    QTest::newRow("entry") << QByteArray("0:1;100:0}") << ';' << "0:1" << false << 4;
    QTest::newRow("block head") << QByteArray(" 12,#abc") << '#' << "12," << false << 4;
    QTest::newRow("line break") << QByteArray("ab\ncd}") << '}' << "ab" << false << 3;
    QTest::newRow("latin-1") << QByteArray("caf\xe9 ~x}") << '}'
                             << QString::fromLatin1("caf\xe9 ~x") << true << 8;
    QTest::newRow("cut off") << QByteArray("abc") << '}' << "abc" << false << 3;
  }

  void readsFields()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(char, delimiter);
    QFETCH(QString, field);
    QFETCH(bool, closed);
    QFETCH(int, count);
    Bytes b(bytes);
    QString got;
    // The outputs start at values the case does not expect, so an output the call never writes
    // fails its comparison.
    bool gotClosed = !closed;
    int gotCount = -1;
    QVERIFY(readTagField(&b.in, &got, delimiter, &gotClosed, &gotCount));
    QCOMPARE(got, field);
    QCOMPARE(gotClosed, closed);
    QCOMPARE(gotCount, count);
  }

  void readsEntriesInTurn()
  {
    Bytes b("0:1;100:0}");
    QString field;
    bool closed = true;
    int count = 0;
    QVERIFY(readTagField(&b.in, &field, ';', &closed, &count));
    QVERIFY(!closed);
    QVERIFY(readTagField(&b.in, &field, ';', &closed, &count));
    QCOMPARE(field, QString("100:0"));
    QVERIFY(closed);
    // Only the second field met '}'. With no byte left at all the call fails, unlike the cut-off
    // field, which still had bytes to return.
    QVERIFY(!readTagField(&b.in, &field, ';', &closed, &count));
  }

  void boundsContent()
  {
    // 1024 content bytes is the most that is accepted; one more fails and logs the limit message.
    Bytes ok(QByteArray(1024, 'a') + "}");
    QString field;
    QVERIFY(readTagContent(&ok.in, &field));
    QCOMPARE(field.size(), 1024);
    Bytes tooLong(QByteArray(1025, 'a') + "}");
    TraceCapture log;
    QVERIFY(!readTagContent(&tooLong.in, &field));
    QCOMPARE(log.texts(), QStringList{"Tag content exceeds limit."});
  }

  void skipsToTagEnd()
  {
    Bytes b("abc}{X");
    QVERIFY(skipToTagEnd(&b.in));
    char c;
    QVERIFY(b.in.readByte(&c));
    QCOMPARE(c, '{');
    Bytes cut("abc");
    TraceCapture log;
    QVERIFY(!skipToTagEnd(&cut.in));
    QCOMPARE(log.texts(), QStringList{"Invalid tag. '}' is missing."});
  }

  void copiesToTagEndWithoutLeadingBlanks()
  {
    QByteArray stored;
    Bytes b("  5.0 MHz}rest");
    QVERIFY(copyToTagEnd(&b.in, &stored, 100));
    QCOMPARE(stored, QByteArray("5.0 MHz"));

    QByteArray again;
    Bytes cut(" abc");
    TraceCapture log;
    QVERIFY(!copyToTagEnd(&cut.in, &again, 100));
    QCOMPARE(log.texts(), QStringList{"Invalid tag. '}' is missing."});

    // A tag larger than the room left fails before it takes more.
    QByteArray full;
    // With room for 3 bytes, the copy drops the blank, stores "abc", then fails and leaves those 3
    // bytes in place.
    Bytes big(" abcdef}");
    QVERIFY(!copyToTagEnd(&big.in, &full, 3));
    QCOMPARE(full, QByteArray("abc"));
  }
};

ZINTARA_TEST_MAIN(TestTagReader)
#include "tst_tagreader.moc"
