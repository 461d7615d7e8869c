#include "core/dataline.h"
#include "core/importsettings.h"
#include "core/vhfileio.h"
#include "tests/core/tracecapture.h"
#include "tests/support/testmain.h"

#include <cstring>

namespace {

ImportSettings settingsOf(int dataformat)
{
  ImportSettings settings;
  settings.dataformat = dataformat;
  settings.precision = dataformat == 1 ? 4 : 2;
  settings.signedness = 1;
  return settings;
}

// Where the plain reader's two values are not the very doubles that the
// general reader gives for the line's text; empty where they are.
QString unlikeTheGeneralReader(const QByteArray& line, const ImportSettings& s,
                               const double* values)
{
  const QString text = QString::fromLatin1(line).simplified().toUpper();
  for (int column = 0; column < 2; ++column) {
    TraceCapture capture;
    double general = 0.0;
    if (!VhFileIO::getValueFromLine(text, column + 1, &general, s.dataformat, s.precision,
                                    s.signedness))
      return QString("column %1: not read").arg(column + 1);
    if (std::memcmp(&general, &values[column], sizeof general) != 0)
      return QString("column %1: %2, not %3")
          .arg(column + 1)
          .arg(values[column], 0, 'g', 17)
          .arg(general, 0, 'g', 17);
  }
  return QString();
}

} // namespace

// The plain reader of a text line must give the very doubles that the
// general reader gives (correctly rounded), or leave the line to it.
class TestDataLine : public QObject
{
  Q_OBJECT

private slots:
  void numbersAsTheGeneralReaderReadsThem_data()
  {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("dataformat");
    QTest::addColumn<bool>("plain");
    // Read by the plain reader.
    QTest::newRow("short decimals") << QByteArray("0.5 -0.25") << 1 << true;
    QTest::newRow("signs, bare points, leading zeros") << QByteArray("+.5,-000.5") << 1 << true;
    QTest::newRow("exponents") << QByteArray("1E+05;2e-3") << 1 << true;
    QTest::newRow("the exact digits' and powers' edges")
        << QByteArray("9007199254740992\t1e22") << 1 << true;
    // One past the exact digits or powers: a multiply or divide of its own
    // would round twice.
    QTest::newRow("digits beyond 2^53")
        << QByteArray("90071992547409.93 9007199254740993") << 1 << true;
    QTest::newRow("a power beyond the exact ones") << QByteArray("3e23 -3e-23") << 1 << true;
    // Exactly halfway between two doubles, and a hair above: a reader that
    // drops digits reads both alike.
    QTest::newRow("halfway in the 55th digit")
        << QByteArray("1.00000000000000011102230246251565404236316680908203125 "
                      "1.00000000000000011102230246251565404236316680908203126")
        << 1 << true;
    QTest::newRow("subnormal") << QByteArray("4.9e-324 1e-310") << 1 << true;
    QTest::newRow("zero with a huge exponent") << QByteArray("0e999999 -0") << 1 << true;
    QTest::newRow("integer codes") << QByteArray("-32768 +32767") << 0 << true;
    QTest::newRow("separators after the numbers") << QByteArray("0.5,0.25;\t ") << 1 << true;
    QTest::newRow("hexadecimal codes") << QByteArray("0x7fff FFFF") << 2 << true;
    // Left to the general reader, which refuses or reads them.
    QTest::newRow("inf") << QByteArray("inf 0") << 1 << false;
    QTest::newRow("underflow to zero") << QByteArray("0 1e-400") << 1 << false;
    QTest::newRow("overflow") << QByteArray("1e400 0") << 1 << false;
    QTest::newRow("exponent without digits") << QByteArray("1e 0") << 1 << false;
    QTest::newRow("a point alone") << QByteArray(". 0") << 1 << false;
    QTest::newRow("text right after a number") << QByteArray("0.5x 1") << 1 << false;
    QTest::newRow("a blank beyond ASCII") << QByteArray("0.5\xA0"
                                                        "1")
                                          << 1 << false;
    QTest::newRow("a tag") << QByteArray("!CLOCKRATE=1e6") << 1 << false;
    QTest::newRow("one column") << QByteArray("0.5") << 1 << false;
    // The general reader judges what follows the columns: a note, or a
    // number more, which it refuses.
    QTest::newRow("a note after the numbers") << QByteArray("0.5 0.25 # V") << 1 << false;
    QTest::newRow("a third number") << QByteArray("0.5 0.25 0.125") << 1 << false;
    QTest::newRow("a fraction in an integer format") << QByteArray("1 0.5") << 0 << false;
    QTest::newRow("a hex code with a sign") << QByteArray("+1 2") << 2 << false;
    QTest::newRow("a hex code beyond 16 bits") << QByteArray("0x10000 0") << 2 << false;
    QTest::newRow("hex digits after the mark twice") << QByteArray("0x0x1 0") << 2 << false;
  }

  void numbersAsTheGeneralReaderReadsThem()
  {
    QFETCH(QByteArray, line);
    QFETCH(int, dataformat);
    QFETCH(bool, plain);
    const ImportSettings settings = settingsOf(dataformat);
    double values[2] = {};
    const DataLine::Kind kind =
        DataLine(settings).read(line.constData(), line.constData() + line.size(), 2, values);
    QCOMPARE(int(kind), int(plain ? DataLine::Kind::Numbers : DataLine::Kind::Other));
    if (plain) {
      const QString unlike = unlikeTheGeneralReader(line, settings, values);
      QVERIFY2(unlike.isEmpty(), qPrintable(unlike));
    }
  }

  // In a file of decimal commas a comma between digits is the point: the
  // plain reader reads what the general one reads with those commas turned
  // into points, and leaves it every number it cannot be sure of.
  void decimalCommas_data()
  {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("dataformat");
    QTest::addColumn<QByteArray>("asPoints"); // empty: left to the general reader
    QTest::newRow("semicolon") << QByteArray("0,5;-0,25") << 1 << QByteArray("0.5;-0.25");
    QTest::newRow("tab, exponent, minus zero")
        << QByteArray("1,5E-03\t-0") << 1 << QByteArray("1.5E-03\t-0");
    QTest::newRow("points as well") << QByteArray("0.5;0,25;") << 1 << QByteArray("0.5;0.25;");
    QTest::newRow("integers") << QByteArray("1;-3") << 0 << QByteArray("1;-3");
    QTest::newRow("comma after a point") << QByteArray("1.,5;2") << 1 << QByteArray();
    QTest::newRow("two decimal commas") << QByteArray("1,2,3;4") << 1 << QByteArray();
    QTest::newRow("thousands and a comma") << QByteArray("1.234,5;2") << 1 << QByteArray();
    QTest::newRow("comma after an exponent") << QByteArray("1e5,3;2") << 1 << QByteArray();
    QTest::newRow("a fraction in an integer format") << QByteArray("1,5;2") << 0 << QByteArray();
  }

  void decimalCommas()
  {
    QFETCH(QByteArray, line);
    QFETCH(int, dataformat);
    QFETCH(QByteArray, asPoints);
    const ImportSettings settings = settingsOf(dataformat);
    DataLine reader(settings);
    reader.setCommas(DataLine::Commas::DecimalPoints);
    double values[2] = {};
    const DataLine::Kind kind =
        reader.read(line.constData(), line.constData() + line.size(), 2, values);
    QCOMPARE(int(kind), int(asPoints.isEmpty() ? DataLine::Kind::Other : DataLine::Kind::Numbers));
    if (!asPoints.isEmpty()) {
      const QString unlike = unlikeTheGeneralReader(asPoints, settings, values);
      QVERIFY2(unlike.isEmpty(), qPrintable(unlike));
    }
  }

  // Until the file's commas are known, a line of numbers with a comma is
  // the general reader's, which decides what they are.
  void unknownCommas()
  {
    DataLine reader(settingsOf(1));
    reader.setCommas(DataLine::Commas::Unknown);
    double values[2] = {};
    auto kind = [&](const QByteArray& line) {
      return int(reader.read(line.constData(), line.constData() + line.size(), 2, values));
    };
    QCOMPARE(kind("0.5 0.25"), int(DataLine::Kind::Numbers));
    QCOMPARE(kind("# 1,2"), int(DataLine::Kind::Skipped));
    for (const char* line : {"0.5,0.25", "0,5;0,25", ",0.5 0.25", "0.5 0.25,"})
      QCOMPARE(kind(line), int(DataLine::Kind::Other));
  }

  // Blank lines and comments are skipped as the general reader skips them;
  // a blank it does not know is left to it.
  void skippedLines()
  {
    ImportSettings settings;
    settings.dataformat = 1;
    const DataLine reader(settings);
    double values[2] = {};
    for (const QByteArray& line : {QByteArray(""), QByteArray(" \t\v\f"), QByteArray("# 1 2"),
                                   QByteArray("  % 1 2"), QByteArray("// 1 2")})
      QCOMPARE(int(reader.read(line.constData(), line.constData() + line.size(), 2, values)),
               int(DataLine::Kind::Skipped));
    const QByteArray nbsp = "\xA0# 1 2";
    QCOMPARE(int(reader.read(nbsp.constData(), nbsp.constData() + nbsp.size(), 2, values)),
             int(DataLine::Kind::Other));
  }
};

ZINTARA_TEST_MAIN(TestDataLine)
#include "tst_dataline.moc"
