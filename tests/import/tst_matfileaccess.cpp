/*
 * Builds level 5 MAT files byte by byte and checks how MatFileAccess lists and converts them. Each
 * test writes a header from header() or matHeader(), then matrix elements that Matrix::element()
 * assembles and compressed() may deflate, opens the file through the fixture directory and calls
 * readDirectory() before any read. convert() then drives readComplexVariable() into an IqSink and
 * returns the floats, real and imaginary by turns. After readDirectory() rejects a header, reads
 * are refused with "Directory structure is invalid.". Trace output is captured to match exact
 * errors and warnings, and the hex dump logged after each error.
 */
#include "import/matfileaccess.h"

#include "tests/core/tracecapture.h"
#include "tests/import/filebytes.h"
#include "tests/import/fixturedir.h"
#include "tests/import/iqsink.h"
#include "tests/support/testmain.h"

#include <QRegularExpression>
#include <QtEndian>

#include <zlib.h>

namespace {

// The defaults give a little-endian header, version bytes 00 01 with mark "IM"; rows of
// refusesBadHeaders_data pass other pairs to test the checks that compare the two.
QByteArray header(const QByteArray& version = QByteArray("\x00\x01", 2),
                  const QByteArray& endian = "IM")
{
  return matHeader("MATLAB 5.0 MAT-file, test fixture", version, endian);
}

// Small data element: the size goes in the upper 16 bits and the type in the lower 16 of one
// little-endian word, then up to 4 data bytes padded with zeros to 4. Example: smallSub(1, "a")
// gives the word 0x00010001, then 'a' and three zero bytes, 8 bytes in all.
QByteArray smallSub(quint16 type, const QByteArray& data)
{
  return le32((quint32(data.size()) << 16) | type) + data + QByteArray(4 - data.size(), 0);
}

// Writes each value little-endian at the width its type code selects: 1 and 2 one byte, 3 and 4
// two, 5, 6 and 7 (float) four, 12 and 13 eight; any other code, 9 among them, writes the double
// itself. The casts truncate, so callers pass values that fit the type.
QByteArray values(int type, const QVector<double>& v)
{
  QByteArray b;
  for (double x : v) {
    char d[8];
    switch (type) {
    case 1:
      d[0] = char(qint8(x));
      b.append(d, 1);
      break;
    case 2:
      d[0] = char(quint8(x));
      b.append(d, 1);
      break;
    case 3:
      qToLittleEndian(qint16(x), d);
      b.append(d, 2);
      break;
    case 4:
      qToLittleEndian(quint16(x), d);
      b.append(d, 2);
      break;
    case 5:
      qToLittleEndian(qint32(x), d);
      b.append(d, 4);
      break;
    case 6:
      qToLittleEndian(quint32(x), d);
      b.append(d, 4);
      break;
    case 7:
      qToLittleEndian(float(x), d);
      b.append(d, 4);
      break;
    case 12:
      qToLittleEndian(qint64(x), d);
      b.append(d, 8);
      break;
    case 13:
      qToLittleEndian(quint64(x), d);
      b.append(d, 8);
      break;
    default:
      qToLittleEndian(x, d);
      b.append(d, 8);
      break;
    }
  }
  return b;
}

// One matrix element; the defaults are a complex 1x3 row named "iq" of class 6 (className gives
// "Double") with double values, and each test changes single fields to vary or spoil it.
struct Matrix
{
  quint32 arrayClass = 6;
  bool complex = true;
  QVector<qint32> dims = {1, 3};
  QByteArray name = "iq";
  bool smallName = false;
  int realType = 9;
  int imagType = 9;
  QVector<double> re = {1.0, -0.5, 0.25};
  QVector<double> im = {0.0, 0.5, -1.0};
  QByteArray extra; // spliced in before the values

  // Lays out the body in the order the reader walks it: array flags (class, plus 0x800 when
  // complex, and a zero word), dimensions as 32-bit words, the name in normal or small form, any
  // extra bytes, the real values, then the imaginary ones only when complex. A type-14 tag wraps
  // the body, and its size word counts the body alone, not the 8 tag bytes.
  QByteArray element() const
  {
    QByteArray d;
    for (qint32 x : dims)
      d += le32(quint32(x));
    QByteArray body = sub(6, le32(arrayClass | (complex ? 0x800 : 0)) + le32(0)) + sub(5, d) +
                      (smallName ? smallSub(1, name) : sub(1, name)) + extra +
                      sub(quint32(realType), values(realType, re));
    if (complex)
      body += sub(quint32(imagType), values(imagType, im));
    return le32(14) + le32(quint32(body.size())) + body;
  }

  // Deflates the whole element, tag included, so the reader finds the matrix tag only after
  // inflating.
  QByteArray compressed() const { return deflated(element()); }
};

// Matches the first line of the hex dump the reader logs after a fault, without fixing its
// position values, so tests can prove the dump was written.
QRegularExpression dumpHead()
{
  return QRegularExpression("^Current pos: [0-9A-F]{8} , start: [0-9A-F]{8}$");
}

// Keeps warning texts whole and in log order, so a test can compare the full list and see that
// exactly one warning was logged.
QStringList warningsIn(const QList<TraceLine>& lines)
{
  QStringList warnings;
  for (const TraceLine& line : lines)
    if (line.second == TraceWarning)
      warnings << line.first;
  return warnings;
}

// Default matrix under another name; small selects the form that holds names of up to 4 bytes
// inside the tag word.
Matrix named(const QByteArray& name, bool small = false)
{
  Matrix m;
  m.name = name;
  m.smallName = small;
  return m;
}

} // namespace

class TestMatFileAccess : public QObject
{
  Q_OBJECT

  FixtureDir dir{".mat"};

  QString write(const QByteArray& bytes) { return dir.write(bytes); }

  // Reads one variable into the sink, then turns the sink's bytes into floats; ok ends false if
  // either the read or finish() fails. count, when given, caps the samples read (0 reads all) and
  // comes back as the number read, as limitsThePreview shows; nullptr reads all.
  static QVector<float> convert(MatFileAccess& mat, const QString& name, quint32* count, bool* ok)
  {
    IqSink sink;
    *ok = mat.readComplexVariable(name, &sink.io, count);
    QVector<float> v;
    if (!sink.finish(&v))
      *ok = false;
    return v;
  }

private slots:
  // Each row spoils one header field or cuts the file short. The cut lengths end inside successive
  // fields: 2 bytes inside the first 4, 50 inside the descriptive text, 120 inside the subsys
  // offset, 125 inside the version and 127 inside the endian mark, so the header must span 128
  // bytes.
  void refusesBadHeaders_data()
  {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray good = header();
    // With the first four bytes zero, the file is refused as not level 5, whatever follows.
    QTest::newRow("zero start") << QByteArray(4, 0) + good.mid(4)
                                << "This file does not seem to be a level 5 MAT.file.";
    QTest::newRow("other version")
        << header(QByteArray("\x00\x02", 2)) << "This file does not seem to be a level 5 MAT.file.";
    // Version bytes and mark of unlike byte orders: read in either, the
    // values would be wrong (the little-endian version with "MI" was read
    // big-endian, its values near 0).
    QTest::newRow("little-endian version, big-endian mark")
        << header(QByteArray("\x00\x01", 2), "MI")
        << "The version bytes (00 01) and the byte-order mark ('MI') disagree: the byte order of "
           "the file's values is not known.";
    QTest::newRow("big-endian version, little-endian mark")
        << header(QByteArray("\x01\x00", 2), "IM")
        << "The version bytes (01 00) and the byte-order mark ('IM') disagree: the byte order of "
           "the file's values is not known.";
    // Version and mark agree on big-endian here, so the byte order is known, yet the file is still
    // refused.
    QTest::newRow("big-endian") << header(QByteArray("\x01\x00", 2), "MI")
                                << "The file is a big-endian MAT file, which cannot be imported.";
    QTest::newRow("bad endian") << header(QByteArray("\x00\x01", 2), "XX")
                                << "Invalid endian indicator tag.";
    QTest::newRow("2 bytes") << good.left(2) << "Cannot read inital 4 bytes from file.";
    QTest::newRow("50 bytes") << good.left(50) << "Cannot read descriptive text.";
    QTest::newRow("120 bytes") << good.left(120) << "Cannot read subsys data offset.";
    QTest::newRow("125 bytes") << good.left(125) << "Cannot read version tag.";
    QTest::newRow("127 bytes") << good.left(127) << "Cannot read endian indicator tag.";
  }

  // open() accepts any bytes; only readDirectory checks the header, logging the message and the
  // dump. A later read must then be refused with its own error rather than use the half-read
  // directory.
  void refusesBadHeaders()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    MatFileAccess mat;
    QVERIFY(mat.open(write(bytes)));
    TraceCapture log;
    QVERIFY(!mat.readDirectory());
    const QStringList errors = log.texts(TraceError);
    QVERIFY2(errors.contains(message), qPrintable(errors.join('|')));
    QVERIFY(!errors.filter(dumpHead()).isEmpty()); // the hex dump follows
    IqSink sink;
    QVERIFY(!mat.readComplexVariable("iq", &sink.io, nullptr));
    QVERIFY(log.texts(TraceError).contains("Directory structure is invalid."));
  }

  // Seven top-level elements in several forms: compressed with normal and small names (the 4-byte
  // "data" still fits the small form), an uncompressed real matrix, one with an unknown type-20
  // sub-element that is skipped with a warning, and two bare data elements, small int32 and normal
  // float, which list with empty names.
  void listsVariables()
  {
    Matrix real = named("re");
    real.complex = false;
    Matrix odd = named("odd");
    odd.extra = sub(20, QByteArray(8, 'x'));
    const QByteArray file = header() + named("iq").compressed() + named("a", true).compressed() +
                            named("data", true).compressed() + real.element() + odd.compressed() +
                            smallSub(5, QByteArray("\x07\x00\x00\x00", 4)) +
                            sub(7, values(7, {1, 2, 3}));
    MatFileAccess mat;
    QVERIFY(mat.open(write(file)));
    TraceCapture log;
    QVERIFY(mat.readDirectory());
    QVERIFY(
        log.texts(TraceWarning).contains("Unknown sub element detected (8 bytes):  0x00000014"));
    const MatDirectory& d = mat.variables();
    QCOMPARE(d.text, QString("MATLAB 5.0 MAT-file, test fixture"));
    QCOMPARE(d.level, 5);
    QCOMPARE(d.variables.size(), 7);
    QStringList names;
    for (const MatVariable* v : d.variables)
      names << v->name;
    QCOMPARE(names, QStringList({"iq", "a", "data", "re", "odd", "", ""}));
    const MatVariable& iq = *d.variables[0];
    QVERIFY(iq.compressed && iq.isComplex && !iq.isGlobal);
    QCOMPARE(iq.dataType, 14u);
    // 136 is the 128-byte header plus the 8-byte tag of the first, compressed element.
    QCOMPARE(iq.dataPos, 136);
    QCOMPARE(MatFileAccess::className(int(iq.arrayClass)), QString("Double"));
    QCOMPARE(iq.dimensions, QList<int>({1, 3}));
    QCOMPARE(iq.realCount, 3u);
    QCOMPARE(iq.imagType, 9u);
    QVERIFY(!d.variables[3]->compressed && !d.variables[3]->isComplex);
    // The small int32 element holds one value in its tag word; the float element after it holds
    // three.
    QVERIFY(d.variables[5]->smallElement);
    QCOMPARE(d.variables[5]->elementCount, 1u);
    QCOMPARE(d.variables[6]->elementCount, 3u);
    QCOMPARE(d.variables[6]->dataType, 7u);
    QCOMPARE(MatFileAccess::className(14), QString("Int64"));
    QCOMPARE(MatFileAccess::className(15), QString("UInt64"));
    QCOMPARE(MatFileAccess::className(16), QString("Unknown"));

    // Copies of the directory are independent.
    MatDirectory copy = d;
    // The copy owns its own MatVariable objects, so renaming through its pointer must not reach d.
    copy.variables[0]->name = "changed";
    QCOMPARE(d.variables[0]->name, QString("iq"));
  }

  // Layout and storage type must not change the output: a 3x1 column reads like the 1x3 row, a
  // Double-class matrix with int16 real values yields those numbers unscaled (-32768 stays
  // -32768.0, not a full-scale -1), and of two variables named "twice" the first in the file is
  // read.
  void convertsComplexVectors()
  {
    Matrix column = named("col");
    column.dims = {3, 1};
    Matrix mixed = named("mixed");
    mixed.realType = 3;
    mixed.re = {-32768, 7, 32767};
    Matrix first = named("twice");
    first.re = {5, 6};
    first.im = {7, 8};
    first.dims = {1, 2};
    const QByteArray file = header() + named("iq").compressed() + column.compressed() +
                            mixed.compressed() + first.compressed() + named("twice").compressed();
    MatFileAccess mat;
    QVERIFY(mat.open(write(file)));
    QVERIFY(mat.readDirectory());
    bool ok = false;
    // Samples 1 + 0i, -0.5 + 0.5i and 0.25 - 1i, interleaved.
    const QVector<float> expected = {1.0f, 0.0f, -0.5f, 0.5f, 0.25f, -1.0f};
    QCOMPARE(convert(mat, "iq", nullptr, &ok), expected);
    QVERIFY(ok);
    QCOMPARE(convert(mat, "col", nullptr, &ok), expected);
    QCOMPARE(convert(mat, "mixed", nullptr, &ok),
             QVector<float>({-32768.0f, 0.0f, 7.0f, 0.5f, 32767.0f, -1.0f}));
    QVERIFY(ok);
    QCOMPARE(convert(mat, "twice", nullptr, &ok), QVector<float>({5, 7, 6, 8}));
  }

  // The forms other programs write: scipy's savemat and Octave's "save -v6"
  // leave the matrix uncompressed (scipy puts names of up to 4 bytes into
  // the tag), numpy's complex64 becomes class Single with miSINGLE values,
  // and every integer class reads as codes of its width, placed on 16-bit
  // words at full scale 32767 (16 bits: the code itself).
  void convertsEveryNumericClass_data()
  {
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<QVector<float>>("expected");
    Matrix scipy = named("iq", true);
    QTest::newRow("scipy complex128, uncompressed")
        << scipy.element() << QVector<float>{1.0f, 0.0f, -0.5f, 0.5f, 0.25f, -1.0f};
    Matrix single = named("iq", true);
    single.arrayClass = 7;
    single.realType = single.imagType = 7;
    single.re = {0.1, -0.5, 3.0};
    QTest::newRow("numpy complex64, uncompressed")
        << single.element() << QVector<float>{0.1f, 0.0f, -0.5f, 0.5f, 3.0f, -1.0f};
    QTest::newRow("complex64, compressed")
        << single.compressed() << QVector<float>{0.1f, 0.0f, -0.5f, 0.5f, 3.0f, -1.0f};
    // Each row gives the class, its storage type, three complex values and the 16-bit words the
    // reader must produce from them. Example: UInt8 255 becomes (255 - 128) * 256 = 32512, and
    // Int32 65536 becomes 65536 / 65536 = 1. The 64-bit rows leave words empty, and the loop
    // computes theirs.
    const struct
    {
      const char* row;
      quint32 arrayClass;
      int type;
      QVector<double> re;
      QVector<double> im;
      // The 16-bit words of the values, real and imaginary by turns.
      QVector<double> words;
    } integers[] = {
        {"Int8", 8, 1, {-128, 7, 127}, {1, -2, 0}, {-32768, 256, 1792, -512, 32512, 0}},
        {"UInt8", 9, 2, {0, 7, 255}, {128, 129, 127}, {-32768, 0, -30976, 256, 32512, -256}},
        {"Octave int16 (-v6)", 10, 3, {-32768, 7, 32767}, {1, -1, 0}, {-32768, 1, 7, -1, 32767, 0}},
        {"UInt16", 11, 4, {0, 7, 65535}, {32768, 32769, 32767}, {-32768, 0, -32761, 1, 32767, -1}},
        {"Int32",
         12,
         5,
         {-2147483648.0, 65536, 2147483647.0},
         {-65536, 131072, 0},
         {-32768, -1, 1, 2, 32767.99998474121, 0}},
        {"UInt32",
         13,
         6,
         {0, 2147483648.0 + 65536, 4294967295.0},
         {2147483648.0, 1, 2147483648.0 - 65536},
         {-32768, 0, 1, -32767.99998474121, 32767.99998474121, -1}},
        {"Int64", 14, 12, {-1099511627776.0, 0, 1099511627776.0}, {1, 2, 3}, {}},
        {"UInt64", 15, 13, {0, 0, 1099511627776.0}, {1, 2, 3}, {}}};
    for (const auto& c : integers) {
      Matrix m = named("iq");
      m.arrayClass = c.arrayClass;
      m.realType = m.imagType = c.type;
      m.re = c.re;
      m.im = c.im;
      QVector<float> values;
      for (int k = 0; k < 3; ++k) {
        // 64-bit codes: a 2^48th of a word each.
        const double real = c.words.isEmpty() ? std::ldexp(c.re[k], -48) : c.words[2 * k];
        const double imag = c.words.isEmpty() ? std::ldexp(c.im[k], -48) : c.words[2 * k + 1];
        // Unsigned 64-bit codes are moved down by half their range, 2^63 / 2^48 = 32768 words, to
        // centre them on zero; the other rows already hold that shift in their words.
        const double offset = c.arrayClass == 15 ? 32768 : 0;
        // Dividing by 32767 puts the word 32767 at 1.0, so -32768 lands just below -1. Example:
        // Int64 -2^40 is -1/256 of a word, about -1.19e-7 after the division.
        values << float((real - offset) / 32767) << float((imag - offset) / 32767);
      }
      QTest::newRow(c.row) << m.element() << values;
    }
  }

  // The header text differs from header(), and another variable stands before "iq", so the lookup
  // must step over one element. The second read caps count at 2 and must return the first two
  // samples, 4 floats, with count still 2.
  void convertsEveryNumericClass()
  {
    QFETCH(QByteArray, element);
    QFETCH(QVector<float>, expected);
    MatFileAccess mat;
    QVERIFY(mat.open(write(
        matHeader("MATLAB 5.0 MAT-file Platform: posix, Created on: Mon Jan  1 00:00:00 2024") +
        named("before").element() + element)));
    QVERIFY(mat.readDirectory());
    TraceCapture log;
    bool ok = false;
    QCOMPARE(convert(mat, "iq", nullptr, &ok), expected);
    QVERIFY2(ok, qPrintable(log.texts(TraceError).join('|')));
    quint32 count = 2;
    QCOMPARE(convert(mat, "iq", &count, &ok), expected.mid(0, 4));
    QCOMPARE(count, 2u);
  }

  // An element that claims more than the file holds ends the listing with
  // a warning and keeps what stands before it: libsndfile's MAT writer
  // declares 8 bytes more than it writes for its last element, which is
  // whole; an element cut off by the end of the file is left out.
  void keepsWhatStandsBeforeTheEndOfTheFile_data()
  {
    QTest::addColumn<QByteArray>("last");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("warning");
    const QString claims =
        "The last element claims more bytes than the file holds; the directory ends with it.";
    const QString cut =
        "The last element is cut off by the end of the file; the directory ends before it.";
    // Raises the size word at offset 4 by 8, so the element claims bytes past the end of the file
    // while all of its own bytes are present.
    QByteArray overstated = named("wave").element();
    const quint32 body = quint32(overstated.size() - 8);
    qToLittleEndian(body + 8, overstated.data() + 4);
    QTest::newRow("libsndfile: 8 bytes too many")
        << overstated << QStringList{"iq", "wave"} << claims;
    // The cuts fall at several depths of the element; each cut element must be dropped with the
    // cut warning and no error.
    QTest::newRow("matrix cut") << Matrix().element().left(12) << QStringList{"iq"} << cut;
    QTest::newRow("name cut") << named("longname").element().left(50) << QStringList{"iq"} << cut;
    QTest::newRow("values cut") << named("wave").element().left(100) << QStringList{"iq"} << cut;
    QTest::newRow("imaginary part missing")
        << named("wave").element().left(88) << QStringList{"iq"} << cut;
    // Dropping the last 5 bytes leaves the deflate stream short of its end.
    const QByteArray z = named("bad").compressed();
    QTest::newRow("compressed cut") << z.left(z.size() - 5) << QStringList{"iq"} << cut;
  }

  // Each file starts with a whole "iq" ahead of the damaged element. readDirectory must still
  // succeed and log exactly one warning and no error, and every listed variable, the overstated
  // "wave" included, must convert to 3 complex samples.
  void keepsWhatStandsBeforeTheEndOfTheFile()
  {
    QFETCH(QByteArray, last);
    QFETCH(QStringList, names);
    QFETCH(QString, warning);
    MatFileAccess mat;
    QVERIFY(mat.open(write(matHeader("MATLAB 5.0 MAT-file, written by libsndfile") +
                           named("iq").element() + last)));
    TraceCapture log;
    const bool read = mat.readDirectory();
    const QList<TraceLine> lines = log.lines();
    QVERIFY(read);
    QCOMPARE(warningsIn(lines), QStringList{warning});
    for (const TraceLine& line : lines)
      QVERIFY2(line.second != TraceError, qPrintable(line.first));
    QStringList listed;
    for (const MatVariable* v : mat.variables().variables)
      listed << v->name;
    QCOMPARE(listed, names);
    for (const QString& name : names) {
      bool ok = false;
      QCOMPARE(convert(mat, name, nullptr, &ok).size(), 6);
      QVERIFY2(ok, qPrintable(name));
    }
  }

  // 12000 samples, with k as the real part and -k as the imaginary. count 10000 caps the read and
  // comes back unchanged, while count 0 reads all and returns 12000. The class is Double, so the
  // floats equal k.
  void limitsThePreview()
  {
    Matrix big = named("big");
    big.re.clear();
    big.im.clear();
    for (int k = 0; k < 12000; ++k) {
      big.re << k;
      big.im << -k;
    }
    big.dims = {12000, 1};
    MatFileAccess mat;
    QVERIFY(mat.open(write(header() + big.compressed())));
    QVERIFY(mat.readDirectory());
    bool ok = false;
    quint32 count = 10000;
    QVector<float> v = convert(mat, "big", &count, &ok);
    QVERIFY(ok);
    QCOMPARE(count, 10000u);
    QCOMPARE(v.size(), 20000);
    QCOMPARE(v[2 * 9999 + 1], -9999.0f);
    count = 0;
    v = convert(mat, "big", &count, &ok);
    QCOMPARE(count, 12000u);
    QCOMPARE(v.size(), 24000);
    QCOMPARE(v[2 * 11999], 11999.0f);
  }

  // A small file that inflates to a large one: the listing inflates the
  // head alone, a preview what it shows (and the real values before the
  // imaginary ones, left unwritten), and nothing inflates past the size the
  // element declares.
  void boundsInflation()
  {
    const quint32 n = 1u << 22; // 32 MiB of real and of imaginary values
    QByteArray re(int(n) * 8, 0);
    QByteArray im(int(n) * 8, 0);
    // Only the first 1000 values of each part are nonzero, so the deflated element stays small.
    for (int k = 0; k < 1000; ++k) {
      qToLittleEndian(double(k), re.data() + 8 * k);
      qToLittleEndian(double(-k), im.data() + 8 * k);
    }
    // Built by hand rather than with Matrix, so each 32 MiB part is appended once. Both parts
    // carry type 9, and each size word counts the part's 8 * n bytes.
    QByteArray body = sub(6, le32(6 | 0x800) + le32(0)) + sub(5, le32(1) + le32(n)) + sub(1, "big");
    body += le32(9) + le32(quint32(re.size())) + re + le32(9) + le32(quint32(im.size())) + im;
    // Each buffer is freed once it has been copied, which keeps peak memory near one copy of the
    // data.
    re.clear();
    im.clear();
    const QByteArray bomb = deflated(le32(14) + le32(quint32(body.size())) + body);
    body.clear();
    QVERIFY(bomb.size() < 1024 * 1024);
    // Reads the number on each "Uncompressed size is" line, the word before the last.
    const auto inflatedSizes = [](const QStringList& lines) {
      QList<qint64> sizes;
      for (const QString& l : lines.filter("Uncompressed size is "))
        sizes << l.section(' ', -2, -2).toLongLong();
      return sizes;
    };

    MatFileAccess mat;
    QVERIFY(mat.open(write(header() + bomb)));
    TraceCapture log;
    QVERIFY(mat.readDirectory());
    // The listing must log exactly one inflation of at most 128 KiB, yet it takes realCount and
    // dimensions whole from the sub-element heads.
    QList<qint64> sizes = inflatedSizes(log.texts());
    QCOMPARE(sizes.size(), 1);
    QVERIFY2(sizes[0] <= 128 * 1024, qPrintable(QString::number(sizes[0])));
    QCOMPARE(mat.variables().variables.first()->realCount, n);
    QCOMPARE(mat.variables().variables.first()->dimensions, QList<int>({1, int(n)}));

    bool ok = false;
    quint32 count = 1000;
    const QVector<float> v = convert(mat, "big", &count, &ok);
    QVERIFY(ok);
    QCOMPARE(v.size(), 2000);
    QCOMPARE(v[2 * 999], 999.0f);
    QCOMPARE(v[2 * 999 + 1], -999.0f);
    sizes = inflatedSizes(log.texts());
    QCOMPARE(sizes.size(), 1);
    // To reach the imaginary part, the 1000-sample preview must inflate all n * 8 bytes of real
    // values, but it must stop within 256 KiB past them and not inflate the rest.
    QVERIFY2(sizes[0] < qint64(n) * 8 + 256 * 1024, qPrintable(QString::number(sizes[0])));

    // An element that inflates to more than it declares.
    const QByteArray small = Matrix().element();
    // The tag declares only the small element's size, but the stream inflates to 64 MiB more; the
    // listing must refuse the surplus, so readDirectory fails.
    QByteArray padded = small + QByteArray(64 * 1024 * 1024, 0);
    MatFileAccess over;
    QVERIFY(over.open(write(header() + deflated(padded))));
    padded.clear();
    QVERIFY(!over.readDirectory());
    QVERIFY(log.texts(TraceError)
                .contains("Decompression: The data exceed the size the element declares."));
  }

  // A small file whose element inflates to a matrix tag and zeros: the
  // zeros read as one empty unknown sub-element, which ends that matrix with
  // one warning instead of a warning per 8 bytes; the variables behind it
  // are still listed and read. (A sized unknown sub-element is skipped, as
  // listsVariables shows.)
  void endsMatrixAtEmptySubElement()
  {
    const int zeros = 32 * 1024 * 1024;
    // The outer tag claims 32 MiB of body, all zeros; inside it, each 8 zero bytes would read as
    // an empty sub-element of type 0.
    QByteArray element = le32(14) + le32(quint32(zeros)) + QByteArray(zeros, 0);
    const QByteArray zeroed = deflated(element);
    element.clear();
    QVERIFY2(zeroed.size() < 64 * 1024, qPrintable(QString::number(zeroed.size())));
    const QByteArray file = header() + zeroed + named("iq").compressed() + Matrix().element();

    MatFileAccess mat;
    QVERIFY(mat.open(write(file)));
    TraceCapture log;
    QVERIFY(mat.readDirectory());
    const QList<TraceLine> lines = log.lines();
    const QStringList warnings = warningsIn(lines);
    QCOMPARE(warnings, QStringList({"Unknown sub element detected (0 bytes):  0x00000000"}));
    // Fewer than 60 log lines proves the walk did not log once per zero tag.
    QVERIFY2(lines.size() < 60, qPrintable(QString::number(lines.size())));
    QStringList names;
    for (const MatVariable* v : mat.variables().variables)
      names << v->name;
    // The zeroed element is listed first, with an empty name; the lookup of "iq" takes the first
    // of the two that follow.
    QCOMPARE(names, QStringList({"", "iq", "iq"}));
    QVERIFY(mat.variables().variables.first()->dimensions.isEmpty());

    bool ok = false;
    QCOMPARE(convert(mat, "iq", nullptr, &ok).size(), 6);
    QVERIFY(ok);
  }

  // Repeated empty name or dimensions tags before the matrix has both would
  // each be read again, 8 bytes at a time through a whole uncompressed
  // element; the second one ends the walk with one warning.
  void endsMatrixAtRepeatedEmptyHead_data()
  {
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QString>("warning");
    QTest::newRow("name") << quint32(1) << "Unknown sub element detected (0 bytes):  0x00000001";
    QTest::newRow("dimensions") << quint32(5)
                                << "Unknown sub element detected (0 bytes):  0x00000005";
  }

  void endsMatrixAtRepeatedEmptyHead()
  {
    QFETCH(quint32, type);
    QFETCH(QString, warning);
    // After the flags come 128 Ki empty tags, a 1 MiB uncompressed body; the first is taken as the
    // head, and the repeat ends the walk.
    const int repeats = 128 * 1024;
    QByteArray body = sub(6, le32(6 | 0x800) + le32(0));
    for (int i = 0; i < repeats; ++i)
      body += le32(type) + le32(0);
    const QByteArray file =
        header() + le32(14) + le32(quint32(body.size())) + body + Matrix().element();

    MatFileAccess mat;
    QVERIFY(mat.open(write(file)));
    TraceCapture log;
    QVERIFY(mat.readDirectory());
    const QList<TraceLine> lines = log.lines();
    const QStringList warnings = warningsIn(lines);
    QCOMPARE(warnings, QStringList({warning}));
    QVERIFY2(lines.size() < 60, qPrintable(QString::number(lines.size())));
    // The broken matrix stays listed, followed by the whole default one.
    QCOMPARE(mat.variables().variables.size(), 2);
    QCOMPARE(mat.variables().variables.last()->name, QString("iq"));
  }

  // Names of 1 to 4 bytes in the small form, which pads each to a 4-byte slot with zeros; the
  // lookup must match every length.
  void findsShortNames()
  {
    const QByteArray file = header() + named("a", true).compressed() +
                            named("ab", true).compressed() + named("abc", true).compressed() +
                            named("data", true).compressed();
    MatFileAccess mat;
    QVERIFY(mat.open(write(file)));
    QVERIFY(mat.readDirectory());
    for (const char* name : {"a", "ab", "abc", "data"}) {
      bool ok = false;
      QCOMPARE(convert(mat, name, nullptr, &ok).size(), 6);
      QVERIFY2(ok, qPrintable(name));
    }
  }

  void readsValuesInTheTagWord()
  {
    // Two 16-bit values fit the small form for each part.
    QByteArray d = le32(1) + le32(2);
    // Two int16 values per part fit in 4 bytes, so each part uses the small form. Little-endian ff
    // ff is -1, so the real part is {1, 2} and the imaginary part {-1, 3}, interleaved as {1, -1,
    // 2, 3}; class Double keeps them unscaled.
    QByteArray body = sub(6, le32(6 | 0x800) + le32(0)) + sub(5, d) + sub(1, "s") +
                      smallSub(3, QByteArray("\x01\x00\x02\x00", 4)) +
                      smallSub(3, QByteArray("\xff\xff\x03\x00", 4));
    MatFileAccess mat;
    QVERIFY(mat.open(write(header() + deflated(le32(14) + le32(quint32(body.size())) + body))));
    QVERIFY(mat.readDirectory());
    bool ok = false;
    QCOMPARE(convert(mat, "s", nullptr, &ok), QVector<float>({1, -1, 2, 3}));
    QVERIFY(ok);
  }

  // Each row builds an element the listing accepts but readComplexVariable refuses, with the
  // message it must log. The 1x1 shape is refused along with 3x2 and a negative row count.
  void refusesUnsuitableVariables_data()
  {
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<QString>("message");
    Matrix m;
    m.complex = false;
    QTest::newRow("real") << m.compressed() << "Variable is not of type COMPLEX.";
    // Classes that hold no plain value array.
    for (quint32 c : {1u, 2u, 3u, 4u, 5u}) {
      m = Matrix();
      m.arrayClass = c;
      QTest::addRow("%s", qPrintable(MatFileAccess::className(int(c))))
          << m.compressed() << "Array must be of a numeric class.";
    }
    m = Matrix();
    m.dims = {1, 3, 1};
    QTest::newRow("3 dims") << m.compressed() << "Array must have two dimensions.";
    for (const QVector<qint32>& dims :
         {QVector<qint32>{1, 1}, QVector<qint32>{3, 2}, QVector<qint32>{-3, 1}}) {
      m = Matrix();
      m.dims = dims;
      QTest::newRow(qPrintable(QString("%1x%2").arg(dims[0]).arg(dims[1])))
          << m.compressed() << "Array dimensions must be 1xN or Nx1.";
    }
    m = Matrix();
    m.im = {1, 2};
    QTest::newRow("lengths") << m.compressed() << "Length of real and imaginary data do not match.";
    m = Matrix();
    m.name = "other";
    // Named "other", so the lookup of "iq" finds nothing.
    QTest::newRow("missing") << m.compressed() << "Variable not found in directory.";
    m = Matrix();
    m.im = {1, 2};
    // The length check must also hold for an uncompressed element.
    QTest::newRow("lengths, uncompressed")
        << m.element() << "Length of real and imaginary data do not match.";
  }

  // readDirectory must succeed; only the read fails.
  void refusesUnsuitableVariables()
  {
    QFETCH(QByteArray, element);
    QFETCH(QString, message);
    MatFileAccess mat;
    QVERIFY(mat.open(write(header() + element)));
    QVERIFY(mat.readDirectory());
    TraceCapture log;
    bool ok = true;
    convert(mat, "iq", nullptr, &ok);
    QVERIFY(!ok);
    const QStringList errors = log.texts(TraceError);
    QVERIFY2(errors.contains(message), qPrintable(errors.join('|')));
  }

  // Each row is a faulty element placed after a whole "iq"; the listing must stop at it and log
  // these errors.
  void refusesBrokenElements_data()
  {
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<QStringList>("messages");
    QByteArray z = named("bad").compressed();
    // Flips bits at offsets 20 and 21, inside the compressed bytes, so inflate() reports an error.
    z[20] = char(z[20] ^ 0x5A);
    z[21] = char(z[21] ^ 0xA5);
    QTest::newRow("corrupt") << z
                             << QStringList{"Decompression: zlib inflate() returned error.",
                                            "Uncompressing data failed."};
    z = named("bad").compressed();
    QByteArray shortened = z;
    // Lowers the declared size by 6 to match dropping the last 6 bytes, so the tag stays
    // consistent and only the stream ends early.
    qToLittleEndian(quint32(z.size() - 8 - 6), shortened.data() + 4);
    QTest::newRow("stream cut") << shortened.left(shortened.size() - 6)
                                << QStringList{"Uncompressing data failed."};
    Matrix m;
    // 16 lies past the known classes; className(16) gives "Unknown".
    m.arrayClass = 16;
    QTest::newRow("class") << m.compressed()
                           << QStringList{"Invalid class ID in array flags subelement."};
    m = Matrix();
    // A 1025-byte name, one more than the 1024 the message allows.
    m.name = QByteArray(1025, 'n');
    QTest::newRow("long name") << m.element()
                               << QStringList{"Length of name subelement is > 1024 characters."};
    // Declares 100 bytes, but the stream inflates to the tag alone.
    QTest::newRow("matrix tag only")
        << deflated(le32(14) + le32(100)) << QStringList{"Cannot read inner matrix element tag."};
    // The dimensions sub-element claims 0x7FFFFFF0 bytes, which the 40-byte body cannot hold.
    QTest::newRow("huge dims") << deflated(le32(14) + le32(40) + sub(6, le32(6) + le32(0)) +
                                           le32(5) + le32(0x7FFFFFF0))
                               << QStringList{"Cannot read dimension information from subelement."};
    // A top-level small element of type 19, which the reader rejects.
    QTest::newRow("small type") << smallSub(19, "ab") << QStringList{"Invalid data type: 19"};
    const QByteArray body =
        sub(6, le32(6) + le32(0)) + sub(5, le32(1) + le32(2)) + sub(1, "x") + sub(8, "abcdefgh");
    QTest::newRow("no element size") << le32(14) + le32(quint32(body.size())) + body
                                     << QStringList{"Size of data sub element is zero."};
  }

  // With a whole "iq" first, readDirectory fails at the fault and logs the dump, yet the variable
  // listed before it stays and converts to 3 complex samples.
  void refusesBrokenElements()
  {
    QFETCH(QByteArray, element);
    QFETCH(QStringList, messages);
    MatFileAccess mat;
    QVERIFY(mat.open(write(header() + named("iq").compressed() + element)));
    TraceCapture log;
    QVERIFY(!mat.readDirectory());
    const QStringList errors = log.texts(TraceError);
    for (const QString& m : messages)
      QVERIFY2(errors.contains(m), qPrintable(errors.join('|')));
    QVERIFY(!errors.filter(dumpHead()).isEmpty());
    // What was read before the fault stays usable.
    QCOMPARE(mat.variables().variables.size(), 1);
    bool ok = false;
    QCOMPARE(convert(mat, "iq", nullptr, &ok).size(), 6);
    QVERIFY(ok);
  }
};

ZINTARA_TEST_MAIN(TestMatFileAccess)
#include "tst_matfileaccess.moc"
