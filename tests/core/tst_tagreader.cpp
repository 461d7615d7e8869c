#include "bufferedio.h"
#include "tagreader.h"
#include "testmain.h"
#include "tracecapture.h"

#include <QBuffer>
#include <QDataStream>

namespace {

// A stream over fixed bytes.
struct Bytes
{
  QByteArray data;
  QBuffer buffer;
  QDataStream in;
  explicit Bytes(const QByteArray& d) : data(d), buffer(&data)
  {
    buffer.open(QIODevice::ReadOnly);
    in.setDevice(&buffer);
  }
};

} // namespace

class TestTagReader : public QObject
{
  Q_OBJECT

private slots:
  void readsFields_data()
  {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<char>("delimiter");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("count");
    QTest::newRow("blanks") << QByteArray("  1000}") << '}' << "1000" << true << 5;
    QTest::newRow("empty") << QByteArray("}") << '}' << "" << true << 1;
    QTest::newRow("entry") << QByteArray("0:1;100:0}") << ';' << "0:1" << false << 4;
    QTest::newRow("block head") << QByteArray(" 12,#abc") << '#' << "12," << false << 4;
    QTest::newRow("line break") << QByteArray("ab\ncd}") << '}' << "ab" << false << 3;
    QTest::newRow("latin-1") << QByteArray("caf\xe9 ~x}") << '}' << QString::fromLatin1("caf\xe9 ~x")
                             << true << 8;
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
    QVERIFY(!readTagField(&b.in, &field, ';', &closed, &count));
  }

  void boundsContent()
  {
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
    QCOMPARE(b.in.readRawData(&c, 1), 1);
    QCOMPARE(c, '{');
    Bytes cut("abc");
    TraceCapture log;
    QVERIFY(!skipToTagEnd(&cut.in));
    QCOMPARE(log.texts(), QStringList{"Invalid tag. '}' is missing."});
  }

  void copiesToTagEndWithoutLeadingBlanks()
  {
    QByteArray stored;
    QBuffer device(&stored);
    BufferedIO store;
    QVERIFY(store.initBuf(&device, 2));
    Bytes b("  5.0 MHz}rest");
    QVERIFY(copyToTagEnd(&b.in, &store));
    QVERIFY(store.releaseBuf());
    QCOMPARE(stored, QByteArray("5.0 MHz"));

    BufferedIO again;
    QVERIFY(again.initBuf(&device, 2));
    Bytes cut(" abc");
    TraceCapture log;
    QVERIFY(!copyToTagEnd(&cut.in, &again));
    QCOMPARE(log.texts(), QStringList{"Invalid tag. '}' is missing."});
  }
};

ZINTARA_TEST_MAIN(TestTagReader)
#include "tst_tagreader.moc"
