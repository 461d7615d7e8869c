/*
 * Checks that UntrustedText::excerpt turns any string into printable ASCII and bounds its length.
 * Characters outside 0x20..0x7E become escapes, and text past the limit is cut with three dots
 * added. A table pins exact outputs, and a sweep over the whole 16-bit range checks only the
 * bounds.
 */
#include "base/untrustedtext.h"
#include "tests/support/testmain.h"

class TestUntrustedText : public QObject
{
  Q_OBJECT
private slots:
  void excerpts_data()
  {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("shown");
    QTest::newRow("printable stays") << "LEVEL OFFS"
                                     << "LEVEL OFFS";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("control characters") << QString("A\nB\tC\x01") << "A\\x0aB\\x09C\\x01";
    QTest::newRow("binary Latin-1") << QString::fromLatin1("\x89PNG\xff") << "\\x89PNG\\xff";
    QTest::newRow("beyond Latin-1") << QString(QChar(0x263A)) << "\\u263a";
    // The rows put the limit at 40 shown characters, so 50 letters keep 40 and gain "...", which
    // makes 43. An escape that would cross the limit is dropped whole: 38 letters plus a
    // four-character escape would make 42.
    QTest::newRow("cut at the limit") << QString(50, 'A') << QString(40, 'A') + "...";
    QTest::newRow("exactly the limit") << QString(40, 'B') << QString(40, 'B');
    // An escape is never cut in half.
    QTest::newRow("escape at the end") << QString(38, 'C') + "\x01" << QString(38, 'C') + "...";
  }
  void excerpts()
  {
    QFETCH(QString, raw);
    QFETCH(QString, shown);
    QCOMPARE(UntrustedText::excerpt(raw), shown);
  }

  void anyInputStaysShortAndPrintable()
  {
    QString raw;
    // 7919 is odd, so k * 7919 mod 65536 gives 4096 distinct code units spread over the range,
    // controls and surrogates included.
    for (int k = 0; k < 4096; ++k)
      raw += QChar(ushort(k * 7919 % 65536));
    const QString shown = UntrustedText::excerpt(raw);
    // The 3 allows for the appended dots.
    QVERIFY(shown.size() <= UntrustedText::MaxLength + 3);
    for (const QChar c : shown)
      QVERIFY(c.unicode() >= 0x20 && c.unicode() <= 0x7E);
  }
};

ZINTARA_TEST_MAIN(TestUntrustedText)
#include "tst_untrustedtext.moc"
