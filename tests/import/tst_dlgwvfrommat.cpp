#include "import/dlgwvfrommat.h"

#include "core/vhfileio.h"
#include "core/wvreadcontext.h"
#include "core/wvsamples.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "tests/core/tracecapture.h"
#include "tests/core/wvreadback.h"
#include "tests/import/filebytes.h"
#include "tests/import/filechange.h"
#include "tests/import/fixturedir.h"
#include "tests/import/listkeys.h"
#include "tests/import/writtenwords.h"
#include "tests/support/formlookup.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testmain.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QtEndian>

#include <complex>
#include <vector>

#include <zlib.h>

namespace {

QByteArray header()
{
  return matHeader("MATLAB 5.0 MAT-file, dialog fixture");
}

// One value of a MAT data type: 3 int16, 7 single, 9 double.
QByteArray value(double x, quint32 valueType)
{
  char b[8];
  if (valueType == 1)
    return QByteArray(1, char(qint8(x)));
  if (valueType == 3) {
    qToLittleEndian(qint16(x), b);
    return QByteArray(b, 2);
  }
  if (valueType == 7) {
    qToLittleEndian(float(x), b);
    return QByteArray(b, 4);
  }
  qToLittleEndian(x, b);
  return QByteArray(b, 8);
}

// One uncompressed matrix element, as scipy's savemat and Octave's
// "save -v6" write it; class 6 double, 7 single, 8 int8, 10 int16, values
// stored as doubles (type 9), singles (type 7), int8 (type 1) or int16 (type 3).
QByteArray matrix(const QByteArray& name, const QVector<qint32>& dims, bool complex,
                  const std::vector<std::complex<double>>& v, quint32 arrayClass = 6,
                  quint32 valueType = 9)
{
  QByteArray d;
  for (qint32 x : dims)
    d += le32(quint32(x));
  QByteArray re, im;
  for (const auto& z : v) {
    re += value(z.real(), valueType);
    im += value(z.imag(), valueType);
  }
  QByteArray body = sub(6, le32(arrayClass | (complex ? 0x800 : 0)) + le32(0)) + sub(5, d) +
                    sub(1, name) + sub(valueType, re);
  if (complex)
    body += sub(valueType, im);
  return le32(14) + le32(quint32(body.size())) + body;
}

std::vector<std::complex<double>> ramp(int n, double scale = 1.0)
{
  std::vector<std::complex<double>> v;
  for (int k = 0; k < n; ++k)
    v.emplace_back(scale * (k % 100) / 100.0, -scale * (k % 50) / 50.0);
  return v;
}

QStringList topLevelNames(QTreeWidget* tree)
{
  QStringList names;
  for (int k = 0; k < tree->topLevelItemCount(); ++k)
    names << tree->topLevelItem(k)->text(0);
  return names;
}

} // namespace

class TestDlgWvFromMat : public QObject
{
  Q_OBJECT

  FixtureDir dir{".mat"};

  // A dialog initialised on the file and paged to the content page.
  void openOn(DlgWvFromMat& d, const QString& path)
  {
    d.init(path);
    QTest::mouseClick(child<QPushButton>(&d, "pb_next_1"), Qt::LeftButton);
  }

private slots:
  void opensOnTheSourcePage()
  {
    DlgWvFromMat d;
    QCOMPARE(d.size(), QSize(630, 500));
    QCOMPARE(child<QStackedWidget>(&d, "sw_assist")->currentIndex(), 0);
  }

  void initDerivesTheOutputName_data()
  {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("output");
    QTest::newRow("two dots") << "/data/tone.iq.mat"
                              << "/data/tone.iq.wv";
    QTest::newRow("only a leading dot") << "/data/.mat"
                                        << "/data/.mat.wv";
    // A dot in a folder name is no extension: the output stays in the folder.
    QTest::newRow("dot in the folder") << "/data/run.1/tone"
                                       << "/data/run.1/tone.wv";
    QTest::newRow("bare name") << "tone.mat"
                               << "tone.wv";
  }

  void initDerivesTheOutputName()
  {
    QFETCH(QString, path);
    QFETCH(QString, output);
    DlgWvFromMat d;
    child<QStackedWidget>(&d, "sw_assist")->setCurrentIndex(4);
    child<QPushButton>(&d, "pb_next_2")->setEnabled(true);
    QVERIFY(d.init(path));
    QCOMPARE(child<QStackedWidget>(&d, "sw_assist")->currentIndex(), 0);
    QCOMPARE(child<QLineEdit>(&d, "le_infile1")->text(), QDir::toNativeSeparators(path));
    QCOMPARE(child<QLineEdit>(&d, "le_outfile")->text(), QDir::toNativeSeparators(output));
    QVERIFY(!child<QPushButton>(&d, "pb_next_2")->isEnabled());
  }

  void listsTheMatricesOfTwoDimensions()
  {
    const QString path = dir.write(
        header() + matrix("re", {1, 5}, false, ramp(5)) +
        deflated(matrix("one", {1, 1}, true, ramp(1))) + matrix("grid", {3, 4}, true, ramp(12)) +
        deflated(matrix("row", {1, 5}, true, ramp(5))) + matrix("col", {5, 1}, true, ramp(5)) +
        matrix("cube", {2, 2, 2}, true, ramp(8)) + sub(9, QByteArray(16, 0)));
    DlgWvFromMat d;
    auto* tree = child<QTreeWidget>(&d, "tw_content");
    // The listing runs the one-check rule once, not once for each entry it
    // adds or checks: a file of a million names is listed in time.
    QSignalSpy perEntry(tree, &QTreeWidget::itemChanged);
    openOn(d, path);
    QCOMPARE(perEntry.count(), 0);
    QCOMPARE(child<QStackedWidget>(&d, "sw_assist")->currentIndex(), 1);
    QCOMPARE(child<QLabel>(&d, "l_infilename")->text(), path);
    QCOMPARE(topLevelNames(tree), QStringList({"re", "one", "grid", "row", "col"}));
    const QList<bool> checkable = {false, false, false, true, true};
    // What cannot be chosen says why beside its name.
    const QString notVector = "Array dimensions must be 1xN or Nx1.";
    const QStringList reasons = {"Variable is not of type COMPLEX.", notVector, notVector, "", ""};
    for (int k = 0; k < 5; ++k) {
      QTreeWidgetItem* item = tree->topLevelItem(k);
      QCOMPARE(bool(item->flags() & Qt::ItemIsUserCheckable), checkable[k]);
      QCOMPARE(item->text(1), reasons[k]);
      QCOMPARE(item->isExpanded(), checkable[k]);
      QCOMPARE(item->childCount(), 2);
      QCOMPARE(item->child(0)->text(0), QString("Type"));
      QCOMPARE(item->child(1)->text(0), QString("Dimension"));
    }
    QCOMPARE(tree->topLevelItem(0)->child(0)->text(1), QString("Double"));
    QCOMPARE(tree->topLevelItem(2)->child(0)->text(1), QString("Complex Double"));
    QCOMPARE(tree->topLevelItem(2)->child(1)->text(1), QString("3 x 4"));
    QCOMPARE(tree->topLevelItem(4)->child(1)->text(1), QString("5 x 1"));
    QCOMPARE(tree->topLevelItem(3)->checkState(0), Qt::Checked);
    QCOMPARE(tree->topLevelItem(4)->checkState(0), Qt::Unchecked);
    QVERIFY(child<QPushButton>(&d, "pb_next_2")->isEnabled());

    // One choice at a time; clearing it leaves nothing to preview.
    QTreeWidgetItem* col = tree->topLevelItem(4);
    col->setCheckState(0, Qt::Checked);
    emit tree->itemClicked(col, 0);
    QCOMPARE(tree->topLevelItem(3)->checkState(0), Qt::Unchecked);
    QVERIFY(child<QPushButton>(&d, "pb_next_2")->isEnabled());
    col->setCheckState(0, Qt::Unchecked);
    emit tree->itemClicked(col, 0);
    QVERIFY(!child<QPushButton>(&d, "pb_next_2")->isEnabled());
  }

  void aFileWithoutComplexVectorsOffersNothing()
  {
    DlgWvFromMat d;
    openOn(d, dir.write(header() + matrix("re", {1, 5}, false, ramp(5))));
    auto* tree = child<QTreeWidget>(&d, "tw_content");
    QCOMPARE(topLevelNames(tree), QStringList{"re"});
    QVERIFY(!(tree->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable));
    QCOMPARE(tree->topLevelItem(0)->text(1), QString("Variable is not of type COMPLEX."));
    QCOMPARE(tree->topLevelItem(0)->toolTip(0), QString("Variable is not of type COMPLEX."));
    QVERIFY(!child<QPushButton>(&d, "pb_next_2")->isEnabled());
  }

  void unreadableFilesAreNamedInTheTree_data()
  {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("shown");
    QTest::newRow("missing") << false << "Cannot open file.";
    QTest::newRow("not a MAT file") << true << "Cannot read content.";
  }

  void unreadableFilesAreNamedInTheTree()
  {
    QFETCH(bool, exists);
    QFETCH(QString, shown);
    DlgWvFromMat d;
    TraceCapture log;
    openOn(d, exists ? dir.write("plain text, no header") : dir.filePath("absent.mat"));
    auto* tree = child<QTreeWidget>(&d, "tw_content");
    QCOMPARE(topLevelNames(tree), QStringList{shown});
    QCOMPARE(tree->topLevelItem(0)->flags(), Qt::ItemFlags(Qt::ItemIsEnabled));
    QVERIFY(!child<QPushButton>(&d, "pb_next_2")->isEnabled());
    QCOMPARE(child<QStackedWidget>(&d, "sw_assist")->currentIndex(), 1);
    // The reader's reasons stand under the refusal, not only in the log.
    QStringList reasons;
    for (int k = 0; k < tree->topLevelItem(0)->childCount(); ++k)
      reasons << tree->topLevelItem(0)->child(k)->text(0);
    QCOMPARE(reasons, log.texts(TraceError));
    if (exists)
      QVERIFY(!reasons.isEmpty());
  }

  // A long variable previews its head only; the file holds every sample,
  // levelled over all of them.
  void previewsTheHeadAndWritesTheWhole()
  {
    std::vector<std::complex<double>> v = ramp(25000, 0.5);
    v[20000] = {2.0, 0.0};
    const QString path = dir.write(header() + deflated(matrix("iq", {1, 25000}, true, v)));
    DlgWvFromMat d;
    d.show();
    openOn(d, path);
    click(&d, "pb_next_2");
    QCOMPARE(child<QStackedWidget>(&d, "sw_assist")->currentIndex(), 2);
    QCOMPARE(child<QLabel>(&d, "l_info")->text(), QString("10000 samples evaluated."));
    click(&d, "pb_next_3");
    QCOMPARE(child<QStackedWidget>(&d, "sw_assist")->currentIndex(), 3);

    const QString out = child<QLineEdit>(&d, "le_outfile")->text();
    child<QTextEdit>(&d, "te_comment")->setPlainText("a{b}c");
    child<QLineEdit>(&d, "le_copyright")->setText("Varnholt}");
    child<QtNumericEdit>(&d, "le_clockrate")->setVal(2e6);
    TraceCapture log;
    click(&d, "pb_create");
    QVERIFY2(log.texts(TraceError).isEmpty(), qPrintable(log.texts(TraceError).join('|')));
    QCOMPARE(child<QStackedWidget>(&d, "sw_assist")->currentIndex(), 4);
    const QString status = child<QTextEdit>(&d, "te_result")->toPlainText();
    QVERIFY2(status.startsWith("Braces removed from the comment text.\nBraces removed from the "
                               "copyright text.\nReading .MAT file directory\nReading variable "
                               "data\nScaling\n Samples:    \t25000\n"),
             qPrintable(status));
    QVERIFY(status.contains(" Samples:    \t25000"));
    QVERIFY(status.contains(" File:       \t" + out));
    QVERIFY(status.endsWith("Import completed"));

    auto r = readWv(out);
    QVERIFY(r->ok);
    QCOMPARE(r->ctx.lSamples, 25000);
    QCOMPARE(r->ctx.dClock, 2e6);
    QCOMPARE(r->ctx.sComment, QString("abc"));
    QCOMPARE(r->ctx.sCopyright, QString("Varnholt"));
    // Full auto scaling: the peak beyond the preview becomes full scale.
    QVERIFY(std::abs(r->samples[20000] - std::complex<float>(1.0f, 0.0f)) < 1e-4f);
    QVERIFY(std::abs(r->samples[150] - std::complex<float>(0.125f, -0.0f)) < 1e-4f);
    QVERIFY(std::abs(r->ctx.dTagPeakOffs) < 1e-3);
  }

  // What numpy, scipy and Octave write imports sample for sample: complex128
  // and complex64 from savemat (uncompressed by default), an int16 vector
  // from Octave's "save -v6" (integers as their values, then levelled).
  void importsWhatOtherProgramsWrite_data()
  {
    QTest::addColumn<quint32>("arrayClass");
    QTest::addColumn<quint32>("valueType");
    QTest::addColumn<double>("scale");
    QTest::newRow("scipy complex128") << 6u << 9u << 0.5;
    QTest::newRow("numpy complex64") << 7u << 7u << 0.5;
    QTest::newRow("Octave int16") << 10u << 3u << 16000.0;
  }

  void importsWhatOtherProgramsWrite()
  {
    QFETCH(quint32, arrayClass);
    QFETCH(quint32, valueType);
    QFETCH(double, scale);
    // Values every type holds exactly: whole numbers for int16.
    const double step = valueType == 3 ? 1.0 : 1.0 / 256;
    std::vector<std::complex<double>> v;
    for (int k = 0; k < 64; ++k)
      v.emplace_back(std::round(scale * std::cos(k * 0.3) / step) * step,
                     std::round(scale * std::sin(k * 0.3) / step) * step);
    const QString path = dir.write(
        matHeader("MATLAB 5.0 MAT-file Platform: posix, Created on: Mon Jan  1 00:00:00 2024") +
        matrix("iq", {1, 64}, true, v, arrayClass, valueType));
    DlgWvFromMat d;
    openOn(d, path);
    auto* tree = child<QTreeWidget>(&d, "tw_content");
    QCOMPARE(tree->topLevelItem(0)->checkState(0), Qt::Checked);
    TraceCapture log;
    click(&d, "pb_next_2");
    QCOMPARE(child<QLabel>(&d, "l_info")->text(), QString("64 samples evaluated."));
    click(&d, "pb_next_3");
    click(&d, "pb_create");
    QVERIFY2(log.texts(TraceError).isEmpty(), qPrintable(log.texts(TraceError).join('|')));
    QVERIFY(child<QTextEdit>(&d, "te_result")->toPlainText().endsWith("Import completed"));

    auto r = readWv(child<QLineEdit>(&d, "le_outfile")->text());
    QVERIFY(r->ok);
    QCOMPARE(r->samples.size(), v.size());
    // An int16 value is a code: it stands for the value of its 16-bit word.
    auto taken = [&](double x) {
      return arrayClass == 10 ? double(WvSamples::decodeKvr(qint16(x))) : x;
    };
    std::vector<std::complex<double>> want;
    double peak = 0.0;
    for (const auto& z : v) {
      want.emplace_back(taken(z.real()), taken(z.imag()));
      peak = std::max(peak, std::abs(want.back()));
    }
    for (size_t k = 0; k < v.size(); ++k)
      QVERIFY2(std::abs(std::complex<double>(r->samples[k]) - want[k] / peak) < 1e-4,
               qPrintable(QString::number(k)));
    QVERIFY(tagMatchesSamples(*r));
  }

  // A variable of an integer class holds codes: imported without scaling,
  // every int16 code is written as the same word (-32768, which no word
  // holds, as -32767) and an int8 code as the word of its bits; a double
  // variable keeps its values. Int16 codes were clipped to full scale.
  void integerCodesKeepTheirWords_data()
  {
    QTest::addColumn<quint32>("arrayClass");
    QTest::addColumn<quint32>("valueType");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("wordsPerCode");
    QTest::newRow("int16") << 10u << 3u << -32768 << 32767 << 1;
    QTest::newRow("int8") << 8u << 1u << -128 << 127 << 256;
  }

  void integerCodesKeepTheirWords()
  {
    QFETCH(quint32, arrayClass);
    QFETCH(quint32, valueType);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, wordsPerCode);
    std::vector<std::complex<double>> v;
    QVector<qint16> expected;
    for (int c = first; c <= last; ++c) {
      v.emplace_back(c, last + first - c);
      expected << qint16(qMax(c * wordsPerCode, -32767))
               << qint16(qMax((last + first - c) * wordsPerCode, -32767));
    }
    const QString path =
        dir.write(header() + matrix("iq", {1, int(v.size())}, true, v, arrayClass, valueType));
    DlgWvFromMat d;
    openOn(d, path);
    child<QRadioButton>(&d, "rb_sc_no")->setChecked(true);
    click(&d, "pb_next_2");
    click(&d, "pb_next_3");
    click(&d, "pb_create");
    const QString status = child<QTextEdit>(&d, "te_result")->toPlainText();
    QVERIFY(status.endsWith("Import completed"));
    // The lowest code is at full scale: no sample is told clipped.
    QVERIFY2(!status.contains("clipped"), qPrintable(status));
    QCOMPARE(writtenWords(child<QLineEdit>(&d, "le_outfile")->text()), expected);
  }

  // The variable is one of the file listed: a file changed after the
  // listing (replaced, a link moved, rewritten) is refused at the preview
  // and at Run, with the reason on the status page; the same file imports.
  void aFileChangedAfterItsListingIsRefused_data() { fileChangeTable(); }

  void aFileChangedAfterItsListingIsRefused()
  {
    QFETCH(FileChange, change);
    ChangingFile file(dir, change);
    DlgWvFromMat d;
    openOn(d, file.start(header() + matrix("iq", {1, 8}, true, ramp(8))));
    QVERIFY(file.change(header() + matrix("iq", {1, 8}, true, ramp(8, 0.5))));
    click(&d, "pb_next_2");
    const bool same = change == FileChange::None;
    const QString info = child<QLabel>(&d, "l_info")->text();
    QVERIFY2(info.contains(same ? "8 samples evaluated." : "changed after it was loaded"),
             qPrintable(info));
    click(&d, "pb_next_3");
    click(&d, "pb_create");
    const QString status = child<QTextEdit>(&d, "te_result")->toPlainText();
    QVERIFY2(status.endsWith(same ? "Import completed" : "Import failed"), qPrintable(status));
    QCOMPARE(status.contains("changed after it was loaded"), !same);
    QCOMPARE(QFile::exists(child<QLineEdit>(&d, "le_outfile")->text()), same);
  }

  // One variable checked at a time, whichever the user checked last, by
  // the pointer or by Space on the current entry.
  void oneCheckedVariableWhateverTheKey()
  {
    const QString path = dir.write(header() + matrix("a", {1, 3}, true, ramp(3)) +
                                   matrix("b", {1, 5}, true, ramp(5)));
    DlgWvFromMat d;
    d.show();
    openOn(d, path);
    auto* tree = child<QTreeWidget>(&d, "tw_content");
    QTreeWidgetItem* a = tree->topLevelItem(0);
    QTreeWidgetItem* b = tree->topLevelItem(1);
    b->setCheckState(0, Qt::Checked);
    emit tree->itemClicked(b, 0);
    QCOMPARE(a->checkState(0), Qt::Unchecked);
    pressSpaceOn(tree, a);
    QCOMPARE(a->checkState(0), Qt::Checked);
    QCOMPARE(b->checkState(0), Qt::Unchecked);
    child<QStackedWidget>(&d, "sw_assist")->setCurrentIndex(3);
    click(&d, "pb_create");
    QVERIFY(child<QTextEdit>(&d, "te_result")->toPlainText().endsWith("Import completed"));
    QCOMPARE(readWv(child<QLineEdit>(&d, "le_outfile")->text())->ctx.lSamples, 3);
  }

  // A value without a level is refused for what it is, at the preview and
  // at Run, with the sample it stands at.
  void nonFiniteValuesAreNamed_data()
  {
    QTest::addColumn<double>("bad");
    QTest::addColumn<QString>("told");
    QTest::newRow("NaN") << std::nan("") << "Sample 3 of the variable is not a finite number";
    QTest::newRow("Inf") << HUGE_VAL << "Sample 3 of the variable is not a finite number";
    QTest::newRow("beyond float") << 1e300 << "Sample 3 of the variable lies beyond what a sample";
  }

  void nonFiniteValuesAreNamed()
  {
    QFETCH(double, bad);
    QFETCH(QString, told);
    std::vector<std::complex<double>> v = ramp(6);
    v[2] = std::complex<double>(0.25, bad);
    DlgWvFromMat d;
    openOn(d, dir.write(header() + matrix("iq", {1, 6}, true, v)));
    click(&d, "pb_next_2");
    const QString info = child<QLabel>(&d, "l_info")->text();
    QVERIFY2(info.contains(told), qPrintable(info));
    click(&d, "pb_next_3");
    click(&d, "pb_create");
    const QString status = child<QTextEdit>(&d, "te_result")->toPlainText();
    QVERIFY2(status.contains(told) && status.endsWith("Import failed"), qPrintable(status));
    QVERIFY(!QFile::exists(child<QLineEdit>(&d, "le_outfile")->text()));
  }

  // Of two variables of one name the reader converts the first: the second
  // is listed with that reason and cannot be chosen, where choosing it
  // imported the first one's values.
  void aLaterVariableOfTheSameNameIsNoChoice()
  {
    const QString path = dir.write(header() + matrix("iq", {1, 3}, true, ramp(3)) +
                                   matrix("iq", {1, 4}, true, ramp(4, 0.5)));
    DlgWvFromMat d;
    openOn(d, path);
    auto* tree = child<QTreeWidget>(&d, "tw_content");
    QCOMPARE(topLevelNames(tree), QStringList({"iq", "iq"}));
    QVERIFY(tree->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable);
    QVERIFY(!(tree->topLevelItem(1)->flags() & Qt::ItemIsUserCheckable));
    QCOMPARE(tree->topLevelItem(1)->text(1),
             QString("A variable of this name comes earlier in the file; only that one is read."));
  }

  // A class whose values cannot be read as numbers is listed without a
  // check box; single and the integer classes are offered.
  void offersOnlyClassesWithValues()
  {
    const QString path = dir.write(header() + matrix("chars", {1, 3}, true, ramp(3), 4) +
                                   matrix("sparse", {1, 3}, true, ramp(3), 5) +
                                   matrix("single", {1, 3}, true, ramp(3), 7, 7) +
                                   matrix("int16", {1, 3}, true, ramp(3, 100), 10, 3));
    DlgWvFromMat d;
    openOn(d, path);
    auto* tree = child<QTreeWidget>(&d, "tw_content");
    QCOMPARE(topLevelNames(tree), QStringList({"chars", "sparse", "single", "int16"}));
    const QList<bool> checkable = {false, false, true, true};
    for (int k = 0; k < 4; ++k)
      QCOMPARE(bool(tree->topLevelItem(k)->flags() & Qt::ItemIsUserCheckable), checkable[k]);
    QCOMPARE(tree->topLevelItem(0)->text(1), QString("Array must be of a numeric class."));
    QCOMPARE(tree->topLevelItem(3)->child(0)->text(1), QString("Complex Int16"));
  }

  // libsndfile's MAT writer declares 8 bytes more for its last element than
  // it writes: the listing keeps every variable and warns.
  void listsAFileWhoseLastElementOverstatesItsSize()
  {
    QByteArray wave = matrix("wavedata", {4, 2}, false, ramp(8));
    qToLittleEndian(quint32(wave.size()), wave.data() + 4);
    const QString path = dir.write(matHeader("MATLAB 5.0 MAT-file, written by libsndfile") +
                                   matrix("iq", {1, 4}, true, ramp(4)) +
                                   matrix("samplerate", {1, 1}, false, ramp(1)) + wave);
    DlgWvFromMat d;
    TraceCapture log;
    openOn(d, path);
    auto* tree = child<QTreeWidget>(&d, "tw_content");
    QCOMPARE(topLevelNames(tree), QStringList({"iq", "samplerate", "wavedata"}));
    QCOMPARE(tree->topLevelItem(2)->child(1)->text(1), QString("4 x 2"));
    QVERIFY(child<QPushButton>(&d, "pb_next_2")->isEnabled());
    QVERIFY(log.texts(TraceWarning)
                .contains("The last element claims more bytes than the file holds; the directory "
                          "ends with it."));
  }

  // What the listing leaves out or takes in part is told on the page that
  // lists it, not only in the log; a file that lists nothing says why.
  void listingWarningsReachThePage_data()
  {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("told");
    const QByteArray iq = matrix("iq", {1, 4}, true, ramp(4));
    const QString cut =
        "The last element is cut off by the end of the file; the directory ends before it.";
    QTest::newRow("cut in the second variable")
        << header() + iq + matrix("more", {1, 40}, true, ramp(40)).left(200) << QStringList{"iq"}
        << cut;
    QTest::newRow("cut in the only variable")
        << header() + iq.left(iq.size() - 20)
        << QStringList{"The file holds nothing that can be converted."} << cut;
    QTest::newRow("cut compressed variable")
        << header() + deflated(iq).left(30)
        << QStringList{"The file holds nothing that can be converted."} << cut;
    QTest::newRow("whole") << header() + iq << QStringList{"iq"} << QString();
  }

  void listingWarningsReachThePage()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, names);
    QFETCH(QString, told);
    DlgWvFromMat d;
    openOn(d, dir.write(bytes));
    auto* tree = child<QTreeWidget>(&d, "tw_content");
    QCOMPARE(topLevelNames(tree), names);
    auto* notice = child<QLabel>(&d, "l_listingNotice");
    if (names.first() == "iq") {
      QCOMPARE(notice->text(), told);
      QCOMPARE(notice->isVisibleTo(&d), !told.isEmpty());
      QVERIFY(child<QPushButton>(&d, "pb_next_2")->isEnabled());
    } else {
      QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), told);
      QVERIFY(!notice->isVisibleTo(&d));
      QVERIFY(!child<QPushButton>(&d, "pb_next_2")->isEnabled());
    }
  }

  // A file of thousands of variables is listed under a progress window
  // whose Cancel ends the listing: nothing is listed then, and the page
  // says why.
  void manyVariablesListWithProgressAndCancel_data()
  {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("listed") << false;
    QTest::newRow("cancelled") << true;
  }

  void manyVariablesListWithProgressAndCancel()
  {
    QFETCH(bool, cancel);
    const int count = 3000;
    QByteArray bytes = header();
    for (int k = 0; k < count; ++k)
      bytes += matrix("v" + QByteArray::number(k), {1, 4}, true, ramp(4));
    DlgWvFromMat d;
    // Cancel at every pass of the event loop once the progress window exists.
    int progressWindows = 0;
    QTimer canceller;
    connect(&canceller, &QTimer::timeout, &d, [&] {
      if (auto* progress = d.findChild<QtProgressDialog*>()) {
        ++progressWindows;
        if (cancel)
          emit progress->canceled();
      }
    });
    canceller.start(0);
    TraceCapture log;
    openOn(d, dir.write(bytes));
    canceller.stop();
    QVERIFY(progressWindows > 0);
    auto* tree = child<QTreeWidget>(&d, "tw_content");
    if (!cancel) {
      QCOMPARE(tree->topLevelItemCount(), count);
      QCOMPARE(tree->topLevelItem(count - 1)->text(0), QString("v2999"));
      QVERIFY(child<QPushButton>(&d, "pb_next_2")->isEnabled());
      return;
    }
    QCOMPARE(topLevelNames(tree), QStringList{"Cannot read content."});
    QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QString("*** Action aborted by user."));
    QVERIFY(!child<QPushButton>(&d, "pb_next_2")->isEnabled());
  }

  // Without scaling, values beyond full scale are clipped before the levels
  // are taken: the level tag describes the samples the file holds (it said
  // -78.6 dB RMS for samples at full scale), and the status warns.
  void noScalingTagsTheClippedSamples()
  {
    std::vector<std::complex<double>> v;
    for (int k = 0; k < 40; ++k)
      v.emplace_back(k % 2 ? 8500.0 : -8500.0, k % 4 ? 0.25 : -12000.0);
    // A double variable of whole numbers, stored as int16 as MATLAB stores it.
    const QString path = dir.write(header() + matrix("iq", {40, 1}, true, v, 6, 3));
    DlgWvFromMat d;
    openOn(d, path);
    child<QRadioButton>(&d, "rb_sc_no")->setChecked(true);
    click(&d, "pb_next_2");
    click(&d, "pb_next_3");
    TraceCapture log;
    click(&d, "pb_create");
    const QString status = child<QTextEdit>(&d, "te_result")->toPlainText();
    QVERIFY2(status.contains("40 samples clipped at full scale"), qPrintable(status));
    QVERIFY(status.endsWith("Import completed"));
    QVERIFY(log.texts(TraceWarning).contains("40 samples exceed full scale and are clipped."));

    auto r = readWv(child<QLineEdit>(&d, "le_outfile")->text());
    QVERIFY(r->ok);
    QVERIFY(std::abs(r->samples[0] - std::complex<float>(-1.0f, -1.0f)) < 1e-4f);
    QVERIFY(std::abs(r->samples[1] - std::complex<float>(1.0f, 0.0f)) < 1e-4f);
    QVERIFY2(tagMatchesSamples(*r), qPrintable(QString::number(r->ctx.dTagRmsOffs)));
  }

  // The file changed after it was listed: the status says the run failed
  // instead of stopping after its first heading.
  void aDirectoryFailureAtRunIsShownAsFailed()
  {
    const QString path = dir.write("not a MAT file at all");
    DlgWvFromMat d;
    d.init(path);
    child<QStackedWidget>(&d, "sw_assist")->setCurrentIndex(3);
    click(&d, "pb_create");
    QCOMPARE(child<QStackedWidget>(&d, "sw_assist")->currentIndex(), 4);
    // The reader's reasons stand between the step and the verdict.
    const QString status = child<QTextEdit>(&d, "te_result")->toPlainText();
    QVERIFY2(status.startsWith("Reading .MAT file directory\n\n") &&
                 status.endsWith("\n\nImport failed") && status.count('\n') > 3,
             qPrintable(status));
    QVERIFY(!QFile::exists(child<QLineEdit>(&d, "le_outfile")->text()));
  }

  void runRefusals_data()
  {
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("inputExists");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty output") << "" << true << "Output file name is empty.";
    QTest::newRow("output is the input")
        << "same" << true << "Output file must differ from the source file.";
    // Pressing Run must not end in silence when the input has gone.
    QTest::newRow("input gone") << "x.wv" << false << "Cannot open file.";
  }

  void runRefusals()
  {
    QFETCH(QString, output);
    QFETCH(bool, inputExists);
    QFETCH(QString, message);
    const QString path = inputExists ? dir.write(header() + matrix("iq", {1, 4}, true, ramp(4)))
                                     : dir.filePath("gone.mat");
    DlgWvFromMat d;
    d.init(path);
    child<QLineEdit>(&d, "le_outfile")
        ->setText(output == "same"   ? path
                  : output.isEmpty() ? QString()
                                     : dir.filePath(output));
    child<QStackedWidget>(&d, "sw_assist")->setCurrentIndex(3);
    TraceCapture log;
    click(&d, "pb_create");
    QCOMPARE(child<QStackedWidget>(&d, "sw_assist")->currentIndex(), 3);
    QCOMPARE(log.texts(TraceError), QStringList{message});
  }

  void pickersFillTheFields()
  {
    ScriptedPrompts& prompts = *ScriptedPrompts::current();
    prompts.clear();
    DlgWvFromMat d;
    d.init("/data/a.mat");
    prompts.answer(QString("/data/b.mat"));
    click(&d, "pb_in1");
    prompts.answer(QString("/out/b.wv"));
    click(&d, "pb_out");
    click(&d, "pb_out"); // cancelled: the field stays
    QCOMPARE(child<QLineEdit>(&d, "le_infile1")->text(), QString("/data/b.mat"));
    QCOMPARE(child<QLineEdit>(&d, "le_outfile")->text(), QString("/out/b.wv"));
    QCOMPARE(prompts.asked.size(), 3);
    QCOMPARE(prompts.asked[0].title, QString("Select import file 1"));
    QCOMPARE(prompts.asked[1].title, QString("Select waveform file"));
  }

  void settingsRoundTrip()
  {
    QTemporaryDir store;
    QSettings settings(store.filePath("s.ini"), QSettings::IniFormat);
    {
      DlgWvFromMat d;
      d.readSettings(settings);
      QVERIFY(child<QRadioButton>(&d, "rb_sc_auto")->isChecked());
      QCOMPARE(child<QtNumericEdit>(&d, "le_clockrate")->value(), 100e6);
      d.init("/data/a.mat");
      child<QRadioButton>(&d, "rb_sc_up")->setChecked(true);
      child<QTextEdit>(&d, "te_comment")->setPlainText("two\nlines");
      child<QLineEdit>(&d, "le_copyright")->setText("(c)");
      child<QtNumericEdit>(&d, "le_clockrate")->setVal(5e6);
      d.writeSettings(settings);
    }
    QCOMPARE(settings.value("Mat2Wv/scaling").toInt(), 2);
    DlgWvFromMat d;
    d.readSettings(settings);
    QCOMPARE(child<QLineEdit>(&d, "le_infile1")->text(), QDir::toNativeSeparators("/data/a.mat"));
    QCOMPARE(child<QLineEdit>(&d, "le_outfile")->text(), QDir::toNativeSeparators("/data/a.wv"));
    QVERIFY(child<QRadioButton>(&d, "rb_sc_up")->isChecked());
    QVERIFY(!child<QRadioButton>(&d, "rb_sc_auto")->isChecked());
    QCOMPARE(child<QTextEdit>(&d, "te_comment")->toPlainText(), QString("two\nlines"));
    QCOMPARE(child<QLineEdit>(&d, "le_copyright")->text(), QString("(c)"));
    QCOMPARE(child<QtNumericEdit>(&d, "le_clockrate")->value(), 5e6);
  }
};

ZINTARA_TEST_MAIN(TestDlgWvFromMat)
#include "tst_dlgwvfrommat.moc"
