#include "base/tracer.h"
#include "core/importjob.h"
#include "core/samplestore.h"
#include "core/vhfileio.h"
#include "core/wvreadcontext.h"
#include "frame/qtnumericedit.h"
#include "import/dlgwvfromdata.h"
#include "tests/core/iqstream.h"
#include "tests/core/tracecapture.h"
#include "tests/core/wvreadback.h"
#include "tests/import/filechange.h"
#include "tests/import/fixturedir.h"
#include "tests/import/iqsink.h"
#include "tests/import/tst_importwizardtesting.h"
#include "tests/support/formlookup.h"
#include "tests/support/jobmatch.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTest>
#include <QTextEdit>
#include <QtEndian>

namespace {

QStringList infoLines(Tracer& tracer)
{
  QStringList out;
  for (const TraceLine& line : tracer.takeLines())
    out << line.first.section("  ", 1);
  return out;
}

QByteArray int16le(const QList<qint16>& values)
{
  QByteArray bytes;
  for (qint16 v : values) {
    char raw[2];
    qToLittleEndian(v, raw);
    bytes.append(raw, 2);
  }
  return bytes;
}

// An array as numpy's np.save writes it: the magic, the version, the
// header's length and its dictionary, padded to 64 bytes, then the data.
QByteArray npy(const QByteArray& descr, const QByteArray& data)
{
  QByteArray header = "{'descr': '" + descr + "', 'fortran_order': False, 'shape': (1,), }";
  while ((10 + header.size() + 1) % 64 != 0)
    header += ' ';
  header += '\n';
  char size[2];
  qToLittleEndian(quint16(header.size()), size);
  return QByteArray("\x93NUMPY\x01\x00", 8) + QByteArray(size, 2) + header + data;
}

// Stereo 16-bit samples as python's wave and scipy's wavfile write them.
QByteArray wav(const QByteArray& samples)
{
  auto le32 = [](quint32 v) {
    char raw[4];
    qToLittleEndian(v, raw);
    return QByteArray(raw, 4);
  };
  const QByteArray format = QByteArray::fromHex("010002") + QByteArray(1, '\0') + le32(1000000) +
                            le32(4000000) + QByteArray::fromHex("04001000");
  return "RIFF" + le32(quint32(36 + samples.size())) + "WAVEfmt " + le32(16) + format + "data" +
         le32(quint32(samples.size())) + samples;
}

// The head of a MAT-file of version 5 as scipy's savemat writes it, and
// the tag of its first element.
QByteArray matFile()
{
  QByteArray text = "MATLAB 5.0 MAT-file Platform: posix, Created on: Mon Dec 14 06:00:00 2026";
  text += QByteArray(116 - text.size(), ' ');
  return text + QByteArray(8, '\0') + QByteArray::fromHex("0001") + "IM" +
         QByteArray::fromHex("0e00000030000000") + QByteArray(48, '\1');
}

} // namespace

class TestDlgWvFromData : public QObject
{
  Q_OBJECT

private slots:
  void init()
  {
    m_tracer.takeLines();
    m_prompts.clear();
    ScriptedPrompts::install(&m_prompts);
  }

  void cleanup() { ScriptedPrompts::install(nullptr); }

  void startsAsBinarySigned16BitLittleEndian()
  {
    DlgWvFromData dlg;
    QVERIFY(child<QRadioButton>(&dlg, "rb_ft_bin")->isChecked());
    QCOMPARE(child<QComboBox>(&dlg, "cb_fmt")->currentText(), QString("Integer"));
    QCOMPARE(child<QComboBox>(&dlg, "cb_prec")->currentText(), QString("16 Bit"));
    QCOMPARE(child<QComboBox>(&dlg, "cb_end")->currentData().toInt(), 0);
    QCOMPARE(child<QComboBox>(&dlg, "cb_sign")->currentText(),
             QString("Signed (Two's Complement)"));
    QVERIFY(!child<QLineEdit>(&dlg, "le_infile2")->isEnabled());
    child<QCheckBox>(&dlg, "cb_secin")->setChecked(true);
    QVERIFY(child<QLineEdit>(&dlg, "le_infile2")->isEnabled());
    QVERIFY(child<QAbstractButton>(&dlg, "pb_in2")->isEnabled());
  }

  void formatRules_data()
  {
    QTest::addColumn<bool>("binary");
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("formats");
    QTest::addColumn<QString>("precision");
    QTest::addColumn<bool>("precEnabled");
    QTest::addColumn<bool>("signEnabled");
    QTest::addColumn<bool>("endEnabled");
    // The precisions that can be chosen: text holds no signed 14-bit
    // integers and no hexadecimal codes of 8 or 14 bits.
    QTest::addColumn<QStringList>("offered");
    const QStringList bin = {"Integer", "Rational"};
    const QStringList txt = {"Integer", "Rational", "Hexadecimal"};
    const QStringList floats = {"Single (32 Bit)", "Double (64 Bit)"};
    // Binary 14-bit codes are unsigned only: greyed while "Signed" stands.
    QTest::newRow("binary integer") << true << 0 << bin << "16 Bit" << true << true << true
                                    << QStringList{"8 Bit", "16 Bit", "32 Bit"};
    QTest::newRow("binary rational")
        << true << 1 << bin << "Double (64 Bit)" << true << false << true << floats;
    QTest::newRow("text integer") << false << 0 << txt << "16 Bit" << true << false << false
                                  << QStringList{"8 Bit", "16 Bit", "32 Bit"};
    QTest::newRow("text rational")
        << false << 1 << txt << "Double (64 Bit)" << false << false << false << floats;
    QTest::newRow("text hex") << false << 2 << txt << "16 Bit" << true << true << false
                              << QStringList{"16 Bit", "32 Bit"};
  }

  void formatRules()
  {
    QFETCH(bool, binary);
    QFETCH(int, format);
    DlgWvFromData dlg;
    auto* end = child<QComboBox>(&dlg, "cb_end");
    end->setCurrentIndex(1);
    click(&dlg, binary ? "rb_ft_bin" : "rb_ft_txt");
    auto* fmt = child<QComboBox>(&dlg, "cb_fmt");
    QStringList captions;
    for (int k = 0; k < fmt->count(); ++k)
      captions << fmt->itemText(k);
    QTEST(captions, "formats");
    fmt->setCurrentIndex(fmt->findData(format));
    QTEST(child<QComboBox>(&dlg, "cb_prec")->currentText(), "precision");
    QTEST(child<QComboBox>(&dlg, "cb_prec")->isEnabled(), "precEnabled");
    QTEST(child<QComboBox>(&dlg, "cb_sign")->isEnabled(), "signEnabled");
    QTEST(end->isEnabled(), "endEnabled");
    QCOMPARE(end->currentData().toInt(), 0);
    auto* precisions = child<QComboBox>(&dlg, "cb_prec");
    auto* model = qobject_cast<QStandardItemModel*>(precisions->model());
    QStringList offered;
    for (int k = 0; k < precisions->count(); ++k)
      if (model->item(k)->isEnabled())
        offered << precisions->itemText(k);
    QTEST(offered, "offered");
  }

  // Binary 14-bit codes are read unsigned only: the signed ones were
  // offered and refused as "Unsupported file format.". Each of the two
  // choices greys the entry of the other that no import reads.
  void fourteenBitsAreUnsignedOnly()
  {
    DlgWvFromData dlg;
    click(&dlg, "rb_ft_bin");
    auto* precision = child<QComboBox>(&dlg, "cb_prec");
    auto* sign = child<QComboBox>(&dlg, "cb_sign");
    auto enabled = [](QComboBox* combo, int code) {
      return qobject_cast<QStandardItemModel*>(combo->model())
          ->item(combo->findData(code))
          ->isEnabled();
    };
    QVERIFY(!enabled(precision, 1));
    sign->setCurrentIndex(sign->findData(0));
    QVERIFY(enabled(precision, 1));
    precision->setCurrentIndex(precision->findData(1));
    QVERIFY(!enabled(sign, 1));
    precision->setCurrentIndex(precision->findData(2));
    QVERIFY(enabled(sign, 1));
  }

  // "2nd Input File" naming the input file itself, by any spelling, wrote
  // I = Q with "Import completed": refused, naming both.
  void secondInputThatIsTheFirstIsRefused_data()
  {
    QTest::addColumn<QString>("spelling");
    QTest::newRow("the same name") << "same";
    QTest::newRow("another spelling") << "dot";
    QTest::newRow("a symbolic link") << "link";
  }

  void secondInputThatIsTheFirstIsRefused()
  {
    QFETCH(QString, spelling);
    FixtureDir dir(".bin");
    const QString input = dir.write(int16le({16384, -8192, -4096, 24576}));
    QString second = input;
    if (spelling == "dot")
      second = QFileInfo(input).absolutePath() + "/./" + QFileInfo(input).fileName();
    else if (spelling == "link")
      QVERIFY(QFile::link(input, second = dir.filePath("link.bin")));
    DlgWvFromData dlg;
    dlg.init(input);
    child<QCheckBox>(&dlg, "cb_secin")->setChecked(true);
    child<QLineEdit>(&dlg, "le_infile2")->setText(second);
    click(&dlg, "pb_next_1");
    click(&dlg, "pb_next_2");
    const QString info = child<QLabel>(&dlg, "l_info")->text();
    QVERIFY2(info.contains("is the input file"), qPrintable(info));
    click(&dlg, "pb_create");
    const QString result = child<QTextEdit>(&dlg, "te_result")->toPlainText();
    QVERIFY2(result.contains("Import failed") && result.contains(second) && result.contains(input),
             qPrintable(result));
    QVERIFY(!QFileInfo::exists(child<QLineEdit>(&dlg, "le_outfile")->text()));
  }

  void initFindsTheQFile()
  {
    FixtureDir dir(".txt");
    const QString i = dir.filePath("data_I.txt");
    QVERIFY(writeFile(i, "1 2\n") && writeFile(dir.filePath("data_Q.txt"), "3\n"));
    DlgWvFromData dlg;
    child<QStackedWidget>(&dlg, "sw_assist")->setCurrentIndex(2);
    QVERIFY(dlg.init(i));
    QCOMPARE(child<QStackedWidget>(&dlg, "sw_assist")->currentIndex(), 0);
    QCOMPARE(child<QLineEdit>(&dlg, "le_infile2")->text(), dir.filePath("data_Q.txt"));
    QVERIFY(child<QCheckBox>(&dlg, "cb_secin")->isChecked());
    QVERIFY(child<QLineEdit>(&dlg, "le_infile2")->isEnabled());
    QCOMPARE(child<QLineEdit>(&dlg, "le_outfile")->text(), dir.filePath("data_I.wv"));

    // The extension's "i" is tried first.
    const QString si = dir.filePath("sig_i.bin");
    QVERIFY(writeFile(si, "x") && writeFile(dir.filePath("sig_q.bin"), "y"));
    m_tracer.takeLines();
    dlg.init(si);
    const QStringList lines = infoLines(m_tracer);
    QCOMPARE(lines.mid(0, 3), QStringList({"Trying to find a Q file beside the I file: 'sig_i.bqn'",
                                           "Trying to find a Q file beside the I file: 'sig_q.bin'",
                                           "  File exists."}));
    QCOMPARE(child<QLineEdit>(&dlg, "le_infile2")->text(), dir.filePath("sig_q.bin"));
  }

  void initWithoutCompanion()
  {
    FixtureDir dir(".x");
    QDir().mkpath(dir.filePath("run.1"));
    const QString path = dir.filePath("run.1/samples");
    QVERIFY(writeFile(path, "1 2\n"));
    DlgWvFromData dlg;
    dlg.init(path);
    QVERIFY(!child<QCheckBox>(&dlg, "cb_secin")->isChecked());
    QCOMPARE(child<QLineEdit>(&dlg, "le_infile2")->text(), path);
    // A dot in a folder name is no extension.
    QCOMPARE(child<QLineEdit>(&dlg, "le_outfile")->text(), path + ".wv");

    dlg.init(dir.filePath("missing.dat"));
    QCOMPARE(loggedErrors(m_tracer), QStringList({"Primary input file does not exist."}));
    // Said where the preview would be, not only in the log.
    QCOMPARE(child<QTextEdit>(&dlg, "te_preview")->toPlainText(),
             QString("Primary input file does not exist."));
  }

  // A path typed into "Input File", or picked beside it, is followed as a
  // selected one: its preview, its file type and its Q file. A binary file
  // typed over a CSV stayed "Text" and its preview failed with "Line 1
  // exceeds 1024 characters.", which did not say that the file looks binary.
  void typedPathIsFollowed_data()
  {
    QTest::addColumn<QString>("how");
    QTest::newRow("typed, Enter") << "enter";
    QTest::newRow("typed, then >>") << "next";
    QTest::newRow("picked") << "pick";
  }

  void typedPathIsFollowed()
  {
    QFETCH(QString, how);
    FixtureDir dir(".csv");
    const QString i = dir.filePath("sig_i.bin");
    const QString q = dir.filePath("sig_q.bin");
    QVERIFY(writeFile(i, int16le({1000}).repeated(3000)) &&
            writeFile(q, int16le({-1000}).repeated(3000)));
    DlgWvFromData dlg;
    dlg.init(dir.write(QByteArray("0.5,-0.25\n").repeated(100)));
    QVERIFY(child<QRadioButton>(&dlg, "rb_ft_txt")->isChecked());
    QVERIFY(!child<QCheckBox>(&dlg, "cb_secin")->isChecked());
    auto* input = child<QLineEdit>(&dlg, "le_infile1");
    if (how == "pick") {
      m_prompts.answer(i);
      click(&dlg, "pb_in1");
    } else {
      input->selectAll();
      QTest::keyClicks(input, i);
      if (how == "enter")
        QTest::keyClick(input, Qt::Key_Return);
    }
    if (how != "next") {
      QVERIFY(child<QRadioButton>(&dlg, "rb_ft_bin")->isChecked());
      QVERIFY(child<QTextEdit>(&dlg, "te_preview")->toPlainText().startsWith("E8 03 E8 03"));
    }
    click(&dlg, "pb_next_1");
    QVERIFY(child<QRadioButton>(&dlg, "rb_ft_bin")->isChecked());
    QVERIFY(child<QCheckBox>(&dlg, "cb_secin")->isChecked());
    QCOMPARE(child<QLineEdit>(&dlg, "le_infile2")->text(), q);
    QCOMPARE(child<QLineEdit>(&dlg, "le_outfile")->text(), dir.filePath("sig_i.wv"));
    click(&dlg, "pb_next_2");
    QCOMPARE(child<QLabel>(&dlg, "l_info")->text(), QString("3000 samples evaluated."));
  }

  // The files users bring, through the whole road: the type guess, the
  // preview and Run. Each one's output holds its values, or the user is
  // told (the line, its text, the count and the limit) before anything is
  // written, on the preview page and again on the status page.
  // The wizard runs the import's job: what it writes is what the job
  // writes alone with the same format, scaling and output page, text and
  // binary, within full scale, clipped and scaled.
  void wizardWritesWhatItsJobWrites_data()
  {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("endianness");
    QTest::addColumn<int>("scaling");
    QByteArray text;
    for (int k = 0; k < 3000; ++k)
      text += QByteArray::number(0.7 * std::cos(0.01 * k), 'g', 9) + ' ' +
              QByteArray::number(0.7 * std::sin(0.01 * k), 'g', 9) + '\n';
    const QByteArray words = int16le({16384, -8192, -4096, 24576, 100, -32768}).repeated(500);
    QTest::newRow("text, full auto") << text << false << 1 << 0 << 2;
    QTest::newRow("text beyond full scale, clipped")
        << QByteArray(text).replace("0.", "1.") << false << 1 << 0 << 0;
    QTest::newRow("binary, scale down only") << words << true << 0 << 0 << 1;
    QTest::newRow("binary big-endian, no scaling") << words << true << 0 << 1 << 0;
  }

  void wizardWritesWhatItsJobWrites()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, binary);
    QFETCH(int, format);
    QFETCH(int, endianness);
    QFETCH(int, scaling);
    FixtureDir dir(binary ? ".bin" : ".txt");
    const QString input = dir.write(bytes);
    DlgWvFromData dlg;
    dlg.init(input);
    click(&dlg, binary ? "rb_ft_bin" : "rb_ft_txt");
    auto* formats = child<QComboBox>(&dlg, "cb_fmt");
    formats->setCurrentIndex(formats->findData(format));
    auto* endian = child<QComboBox>(&dlg, "cb_end");
    endian->setCurrentIndex(endian->findData(endianness));
    click(&dlg, scaling == 0 ? "rb_sc_no" : scaling == 1 ? "rb_sc_up" : "rb_sc_auto");
    child<QtNumericEdit>(&dlg, "le_clockrate")->setVal(2e6);
    const QString output = child<QLineEdit>(&dlg, "le_outfile")->text();
    click(&dlg, "pb_create");
    const QString result = child<QTextEdit>(&dlg, "te_result")->toPlainText();
    QVERIFY2(result.endsWith("Import completed"), qPrintable(result));

    ImportSettings settings;
    settings.infile1 = input;
    settings.binary = binary;
    settings.dataformat = format;
    settings.endianness = endianness;
    settings.precision = binary ? 2 : 4;
    settings.scaling = scaling;
    SampleStore store(SampleStore::Content::Floats, false);
    QVERIFY(store.open(QString(), VhFileIO::importBound(settings, 0)));
    const QString alone = dir.filePath("alone.wv");
    ImportJob job;
    QVERIFY(job.importData(settings, store, {alone, QString(), QString(), 2e6}));
    compareWritten(output, alone);
  }

  void filesUsersBring_data()
  {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("autoScaling"); // else "Do Not Scale"
    QTest::addColumn<QString>("guess");
    QTest::addColumn<QString>("preview"); // a part of the preview's line
    QTest::addColumn<QVector<Iq>>("written");
    QTest::addColumn<QString>("told"); // a part of the status page
    const QString text = "Text, Rational";
    const QString evaluated = "samples evaluated.";
    const QVector<Iq> two{Iq(0.5, -0.25), Iq(-0.125, 0.75)};
    const QByteArray lines = "0.5 -0.25\r\n-0.125 0.75\r\n";
    auto utf16 = [](const QByteArray& ascii, bool bigEndian) {
      QByteArray out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
      for (char c : ascii)
        out += bigEndian ? QByteArray(1, '\0') + c : c + QByteArray(1, '\0');
      return out;
    };
    auto kept = [&](const char* name, const QByteArray& bytes, const QString& guess,
                    const QVector<Iq>& values, const QString& preview = "samples evaluated.") {
      QTest::newRow(name) << bytes << false << guess << preview << values << QString();
    };
    auto told = [&](const char* name, const QByteArray& bytes, const QString& guess,
                    const QString& preview, const QString& reason) {
      QTest::newRow(name) << bytes << false << guess << preview << QVector<Iq>() << reason;
    };
    const QString header = "read as a header.";
    kept("a header line", "I,Q\r\n0.5,-0.25\r\n-0.125,0.75\r\n", text, two, header);
    // The heads other programs write: text, read or refused for what it holds.
    kept("a unit header", "I [V];Q [V]\r\n0.5;-0.25\r\n-0.125;0.75\r\n", text, two, header);
    kept("pandas' header", "i_data,q_data\n0.5,-0.25\n-0.125,0.75\n", text, two, header);
    kept("a percent header", "I%,Q%\n0.5,-0.25\n-0.125,0.75\n", text, two, header);
    told("a scope's unit header and time column", "Time (s),I (V),Q (V)\n-1e-06,0.5,-0.25\n", text,
         "Line 2 holds 3 numbers, more than its I and Q", "Line 2 holds 3 numbers");
    told("pandas' index column", ",i_data,q_data\n0,0.5,-0.25\n1,-0.125,0.75\n", text,
         "Line 2 holds 3 numbers, more than its I and Q", "Line 2 holds 3 numbers");
    kept("quoted numbers", "\"0.5\",\"-0.25\"\n\"-0.125\",\"0.75\"\n", text, two);
    kept("pandas with quoting", "\"i_data\",\"q_data\"\n\"0.5\",\"-0.25\"\n\"-0.125\",\"0.75\"\n",
         text, two, header);
    kept("numpy's complex text",
         " (5.000000000000000000e-01-2.500000000000000000e-01j)\n"
         " (-1.250000000000000000e-01+7.500000000000000000e-01j)\n",
         text, two);
    kept("pandas' complex column", "x\n(0.5-0.25j)\n(-0.125+0.75j)\n", text, two, header);
    told("numpy's complex text, two columns", " (5.0e-01-2.5e-01j)  (5.0e-01-2.5e-01j)\n", text,
         "Line 1 holds 4 numbers, more than its I and Q", "Line 1 holds 4 numbers");
    QByteArray unmarked;
    for (char c : lines)
      unmarked += QByteArray(1, c) + '\0';
    kept("UTF-16 without a mark", unmarked, text, two);
    // Written, and told on the status page: values clipped at full scale.
    QTest::newRow("values beyond full scale, not scaled")
        << QByteArray("2 0\n0.5 -0.25\n") << false << text << evaluated
        << QVector<Iq>{Iq(1.0, 0.0), Iq(0.5, -0.25)} << "1 samples clipped at full scale";
    kept("a header line marked with '#'", "# I,Q\r\n0.5,-0.25\r\n-0.125,0.75\r\n", text, two);
    kept("UTF-8 byte-order mark", "\xEF\xBB\xBF" + lines, text, two);
    kept("UTF-16, little-endian", utf16(lines, false), text, two);
    kept("UTF-16, big-endian", utf16(lines, true), text, two);
    kept("CR LF", lines, text, two);
    kept("tabs", "0.5\t-0.25\n-0.125\t0.75\n", text, two);
    kept("';' and decimal points", "0.5;-0.25\r\n-0.125;0.75\r\n", text, two);
    kept("';' and decimal commas", "0,5;-0,25\r\n-0,125;0,75\r\n", text, two,
         "2 samples evaluated. Decimal commas are read as decimal points.");
    kept("tabs and decimal commas, six digits", "0,500000\t-0,250000\n-0,125000\t0,750000\n", text,
         two, "Decimal commas are read as decimal points.");
    told("three columns", "0.5 -0.25 0.1\n", text,
         "Line 1 holds 3 numbers, more than its I and Q: '0.5 -0.25 0.1'.",
         "Line 1 holds 3 numbers, more than its I and Q");
    told("decimal commas parted by blanks", "0,5 -0,25\n", "Text, Integer, 16 Bit",
         "Line 1 holds 4 numbers, more than its I and Q: '0,5 -0,25'.", "Line 1 holds 4 numbers");
    // The preview reads the first 10240 samples; Run reads them all.
    told("a third column after the preview's lines",
         QByteArray("0.5 -0.25\n").repeated(10300) + "0.5 -0.25 0.1\n", text,
         "10240 samples evaluated.", "Line 10301 holds 3 numbers, more than its I and Q");
    kept("blank and trailing separators", "  0.5  -0.25  \n\n\t\n0.5, -0.25,\n-0.125;0.75;\n", text,
         {Iq(0.5, -0.25), Iq(0.5, -0.25), Iq(-0.125, 0.75)});
    told("thousands separators and a decimal point", "1,234.5 2\n", text,
         "Line 1 holds 3 numbers, more than its I and Q: '1,234.5 2'.", "Line 1 holds 3 numbers");
    told("thousands separators and ';'", "1,234.5;2\n", "Text, Integer, 16 Bit",
         "The line reads '1,234.5;2'.", "The line reads '1,234.5;2'.");
    told("thousands separators and a decimal comma", "1.234,5;2\n", "Text, Integer, 16 Bit",
         "The line reads '1.234,5;2'.", "The line reads '1.234,5;2'.");
    kept("a spreadsheet's exponent and minus zero", "1.5E-03;-0\n0.5;-0.25\n", text,
         {Iq(1.5e-3, 0.0), Iq(0.5, -0.25)});
    kept("the same with decimal commas", "1,5E-03;-0\n0,5;-0,25\n", text,
         {Iq(1.5e-3, 0.0), Iq(0.5, -0.25)});
    kept("integers", "100 -200\n-32767 32767\n", "Text, Integer, 16 Bit",
         {Iq(100.0 / 32767, -200.0 / 32767), Iq(-1.0, 1.0)});
    // Codes beyond the precision's: scaled as the user asked, never cut.
    QTest::newRow("integers beyond 16 bits")
        << QByteArray("40000 -40000\n0 20000\n") << true << "Text, Integer, 16 Bit" << evaluated
        << QVector<Iq>{Iq(M_SQRT1_2, -M_SQRT1_2), Iq(0.0, M_SQRT1_2 / 2)} << QString();
    // A line of over 1,024 characters is read; one without a line break
    // that holds no I and Q is refused for what it holds, not sent to "Binary".
    told("digits without a line break", QByteArray("1234").repeated(300), "Text, Integer, 16 Bit",
         "'12341234", "Line 1:");
    // Complex numbers as other languages write them: MATLAB and R, Octave
    // and C++ streams (Octave's text format around them), Fortran's double
    // exponents, a spreadsheet's percentages.
    kept("MATLAB's complex", "0.5-0.25i\n-0.125+0.75i\n", text, two);
    kept("R's complex column", "\"x\"\n0.5-0.25i\n-0.125+0.75i\n", text, two, header);
    told("R's complex column with row names", "\"\",\"x\"\n\"1\",0.5-0.25i\n", text,
         "Line 2 holds 3 numbers, more than its I and Q", "Line 2 holds 3 numbers");
    kept("Octave's complex text",
         "# Created by Octave 8.4.0\n# name: x\n# type: complex matrix\n# rows: 2\n"
         "# columns: 1\n (0.5,-0.25)\n (-0.125,0.75)\n",
         text, two);
    kept("C++ stream complex", "(0.5,-0.25)\n(-0.125,0.75)\n", text, two);
    kept("Fortran exponents", "  5.0000000D-01 -2.5000000D-01\n -1.2500000d-01  7.5000000D-01\n",
         text, two);
    kept("percent values", "50%;-25%\n-12.5%;75%\n", text, two);
    told("a MATLAB row vector", QByteArray("0.5,-0.25,").repeated(300) + "0.5\n", text,
         "Line 1 holds 601 numbers, more than its I and Q", "Line 1 holds 601 numbers");
    kept("a comment tag of 2,000 characters", "!COMMENT=" + QByteArray(2000, 'c') + "\n" + lines,
         text, two);
    // Text in a Windows code page: en dashes, curly quotes and a euro sign.
    kept("a code page's header above two columns",
         "\x93I \x96 Kanal [\x80]\x94;\x93Q \x96 Kanal [\x80]\x94\r\n0,5;-0,25\r\n-0,125;0,75\r\n",
         text, two, header);
    kept("a DOS end-of-file byte", lines + "\x1A", text, two);
    kept("a DOS end-of-file byte after the last number", "0.5 -0.25\r\n-0.125 0.75\x1A", text, two);
    told("quoted thousands", "\"1,000\",\"2,000\"\n", "Text, Integer, 16 Bit",
         "thousands separator", "thousands separator");
    // Containers: the first bytes name the format, which is told, and no
    // byte of its header becomes a sample.
    told("numpy's np.save", npy("<c16", QByteArray::fromHex("000000000000e03f000000000000d0bf")),
         "Binary, Integer, 16 Bit", "NumPy array file (.npy)", "NumPy array file (.npy)");
    told("a WAV file", wav(int16le({16384, -8192, -4096, 24576})), "Binary, Integer, 16 Bit",
         "WAV file", "WAV file");
    told("a MAT-file", matFile(), "Binary, Integer, 16 Bit", "MATLAB MAT-file", "MATLAB MAT-file");
    kept("a binary file", int16le({16384, -8192, -4096, 24576}), "Binary, Integer, 16 Bit",
         {Iq(0.5, -0.25), Iq(-0.125, 0.75)});
  }

  // Each row read, refused or told: `told` is the refusal of a row that
  // writes nothing, or what the status page tells beside a written file.
  void filesUsersBring()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, autoScaling);
    QFETCH(QString, preview);
    QFETCH(QVector<Iq>, written);
    QFETCH(QString, told);
    FixtureDir dir(".csv");
    DlgWvFromData dlg;
    dlg.init(dir.write(bytes));
    auto* format = child<QComboBox>(&dlg, "cb_fmt");
    QString guess = (child<QRadioButton>(&dlg, "rb_ft_txt")->isChecked() ? "Text, " : "Binary, ") +
                    format->currentText();
    if (format->currentText() == "Integer")
      guess += ", " + child<QComboBox>(&dlg, "cb_prec")->currentText();
    QTEST(guess, "guess");
    click(&dlg, autoScaling ? "rb_sc_auto" : "rb_sc_no");
    click(&dlg, "pb_next_1");
    click(&dlg, "pb_next_2");
    const QString info = child<QLabel>(&dlg, "l_info")->text();
    QVERIFY2(info.contains(preview), qPrintable(info));
    click(&dlg, "pb_next_3");
    click(&dlg, "pb_create");
    const QString result = child<QTextEdit>(&dlg, "te_result")->toPlainText();
    const QString out = child<QLineEdit>(&dlg, "le_outfile")->text();
    // Text is never sent to "Binary".
    QVERIFY2(!guess.startsWith("Text") || !result.contains("\"Binary\""), qPrintable(result));
    if (written.isEmpty()) {
      QVERIFY2(result.contains(told) && result.contains("Import failed"), qPrintable(result));
      QVERIFY(!QFileInfo::exists(out));
      return;
    }
    QVERIFY2(result.contains("Import completed") && result.contains(told), qPrintable(result));
    auto back = readWv(out);
    QVERIFY(back->ok);
    QCOMPARE(back->ctx.lSamples, written.size());
    // Within a 16-bit word: 0,5 read as 0 and 5 is far beyond.
    for (int k = 0; k < written.size(); ++k)
      QVERIFY2(std::abs(std::complex<double>(back->samples[size_t(k)]) - written[k]) < 1.5 / 32767,
               qPrintable(QString("sample %1").arg(k)));
  }

  void headPreview_data()
  {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("text") << QByteArray("0.5, -0.25\n1 2\n") << "0.5, -0.25\n1 2\n";
    QTest::newRow("ten binary bytes") << QByteArray("AB\x01\x02\xff"
                                                    "cd\x00\x10Z",
                                                    10)
                                      << "41 42 01 02 FF 63 64 00 10 5A  ; AB...cd..Z\n";
    // Sixteen bytes a row: two whole doubles, never one split across rows.
    QTest::newRow("three doubles")
        << QByteArray("\x00\x00\x00\x00\x00\x00\xf0\x3f"
                      "\x00\x00\x00\x00\x00\x00\xe0\xbf"
                      "\x00\x00\x00\x00\x00\x00\x00\x40",
                      24)
        << "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 E0 BF  ; ................\n"
           "00 00 00 00 00 00 00 40  ; ........\n";
    // Every separator the importer reads is text.
    QTest::newRow("semicolons and colons") << QByteArray("1;2\n3:4\n") << "1;2\n3:4\n";
    // Long text shows whole lines; only a CR goes with the cut line break.
    QByteArray lf = QByteArray(60, '1') + "\n" + QByteArray(60, '2') + "\n" + "33";
    QTest::newRow("long LF text") << lf
                                  << QString(QByteArray(60, '1') + "\n" + QByteArray(60, '2'));
    QByteArray crlf = QByteArray(60, '1') + "\r\n" + QByteArray(60, '2') + "\r\n" + "33";
    QTest::newRow("long CRLF text")
        << crlf << QString(QByteArray(60, '1') + "\r\n" + QByteArray(60, '2'));
  }

  void headPreview()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    FixtureDir dir(".dat");
    DlgWvFromData dlg;
    dlg.init(dir.write(bytes));
    // The text view keeps no CR of its own.
    QCOMPARE(child<QTextEdit>(&dlg, "te_preview")->toPlainText().remove('\r'), shown.remove('\r'));
  }

  // Until the user chooses a file type, the one the first bytes show is
  // offered; the same type keeps its formats.
  void detectedTypeIsOffered()
  {
    FixtureDir dir(".dat");
    DlgWvFromData dlg;
    auto* binary = child<QRadioButton>(&dlg, "rb_ft_bin");
    auto* text = child<QRadioButton>(&dlg, "rb_ft_txt");
    auto* format = child<QComboBox>(&dlg, "cb_fmt");
    dlg.init(dir.write(QByteArray("0.5;-0.25\n1:2\n")));
    QVERIFY(text->isChecked());
    QCOMPARE(format->count(), 3);
    dlg.init(dir.write(QByteArray("\x01\x02\xff\x00", 4)));
    QVERIFY(binary->isChecked());
    QCOMPARE(format->count(), 2);
    format->setCurrentIndex(1);
    dlg.init(dir.write(QByteArray("\x05\x06\x07\x08", 4)));
    QVERIFY(binary->isChecked());
    QCOMPARE(format->currentIndex(), 1);
  }

  // A file type chosen for one file (by its button or with a preset)
  // stands for the next file whose first bytes show the same type, with
  // the format chosen for it; a file whose first bytes show the other type
  // is proposed afresh, and page 1 says so. A type chosen against what this
  // file's first bytes show is told on page 1 and at Run. The choice of
  // Binary for a capture wrote a pandas CSV opened next as 489 samples of
  // character codes, "Import completed".
  void chosenTypeMeetsTheNextFile_data()
  {
    QTest::addColumn<QString>("chosen"); // "binary", "text", a preset of either
    QTest::addColumn<bool>("nextIsText");
    QTest::addColumn<QString>("type");   // page 1 with the next file
    QTest::addColumn<QString>("format"); // its data format
    QTest::addColumn<QString>("note");   // a part of page 1's note, or none
    QTest::newRow("Binary pressed, then a pandas CSV")
        << "binary" << true << "Text"
        << "Rational"
        << "\"Text\" is proposed in place of \"Binary\"";
    QTest::newRow("a binary preset, then a pandas CSV")
        << "binary preset" << true << "Text"
        << "Rational"
        << "\"Text\" is proposed in place of \"Binary\"";
    QTest::newRow("Text pressed, then a binary capture")
        << "text" << false << "Binary"
        << "Integer"
        << "\"Binary\" is proposed in place of \"Text\"";
    QTest::newRow("a text preset, then a binary capture")
        << "text preset" << false << "Binary"
        << "Integer"
        << "\"Binary\" is proposed in place of \"Text\"";
    QTest::newRow("a binary preset of doubles, then another capture")
        << "binary preset" << false << "Binary"
        << "Rational" << QString();
    QTest::newRow("Text pressed, then another CSV") << "text" << true << "Text"
                                                    << "Rational" << QString();
  }

  void chosenTypeMeetsTheNextFile()
  {
    QFETCH(QString, chosen);
    QFETCH(bool, nextIsText);
    QFETCH(QString, note);
    FixtureDir dir(".dat");
    QByteArray doubles;
    for (double v : {0.5, -0.25, -0.125, 0.75}) {
      char raw[8];
      qToLittleEndian(v, raw);
      doubles.append(raw, 8);
    }
    const QString capture = dir.write(doubles);
    const QString csv = dir.write(",i_data,q_data\n0,0.5,-0.25\n1,-0.125,0.75\n");
    const QString pandasCsv = dir.write("i_data,q_data\n0.5,-0.25\n-0.125,0.75\n");
    DlgWvFromData dlg;
    auto* format = child<QComboBox>(&dlg, "cb_fmt");
    const bool binary = chosen.startsWith("binary");
    if (chosen.endsWith("preset")) {
      loadPreset(dlg, dir.filePath("p.ini"),
                 {{"infile1", binary ? capture : csv},
                  {"binary", binary ? 1 : 0},
                  {"dataformat", 1},
                  {"endianness", 0}});
    } else {
      dlg.init(binary ? capture : csv);
      click(&dlg, binary ? "rb_ft_bin" : "rb_ft_txt");
      format->setCurrentIndex(format->findData(1));
    }
    // A capture of 16-bit codes, or of doubles for a preset that says so.
    const QString next = nextIsText ? pandasCsv
                         : binary   ? dir.write(doubles)
                                    : dir.write(int16le({16384, -8192, -4096, 24576}));
    dlg.init(next);
    click(&dlg, "pb_next_1");
    QTEST(child<QRadioButton>(&dlg, "rb_ft_txt")->isChecked() ? QString("Text") : QString("Binary"),
          "type");
    QTEST(format->currentText(), "format");
    const QString shown = child<QLabel>(&dlg, "l_typeNote")->text();
    QVERIFY2(note.isEmpty() ? shown.isEmpty() : shown.contains(note), qPrintable(shown));
    click(&dlg, "rb_sc_no");
    click(&dlg, "pb_create");
    const QString result = child<QTextEdit>(&dlg, "te_result")->toPlainText();
    QVERIFY2(result.contains("Import completed"), qPrintable(result));
    auto back = readWv(child<QLineEdit>(&dlg, "le_outfile")->text());
    QVERIFY(back->ok);
    QCOMPARE(back->ctx.lSamples, 2);
    QVERIFY(std::abs(back->samples[1] - std::complex<float>(-0.125f, 0.75f)) < 1e-4f);

    // The type chosen against this file's first bytes is told, on page 1 and at Run.
    click(&dlg, nextIsText ? "rb_ft_bin" : "rb_ft_txt");
    const QString against = child<QLabel>(&dlg, "l_typeNote")->text();
    QVERIFY2(
        against.contains(nextIsText ? "its first bytes are text" : "its first bytes are binary"),
        qPrintable(against));
    child<QLineEdit>(&dlg, "le_outfile")->setText(dir.filePath("against.wv"));
    click(&dlg, "pb_create");
    QVERIFY(child<QTextEdit>(&dlg, "te_result")->toPlainText().contains(against));
  }

  // A preset loaded over a file shows the file it names, and the note of
  // page 1 follows that file: the preview kept the head of the file before.
  void presetShowsTheFileItNames()
  {
    FixtureDir dir(".dat");
    const QString csv = dir.write("i_data,q_data\n0.5,-0.25\n");
    const QString capture = dir.write(int16le({16384, -8192}));
    DlgWvFromData dlg;
    dlg.init(csv);
    loadPreset(dlg, dir.filePath("p.ini"), {{"infile1", capture}, {"binary", 0}});
    const QString preview = child<QTextEdit>(&dlg, "te_preview")->toPlainText();
    QVERIFY2(preview.startsWith("00 40 00 E0"), qPrintable(preview));
    QVERIFY(child<QLabel>(&dlg, "l_typeNote")->text().contains("its first bytes are binary"));
  }

  // A file of "I;Q" lines previews as the lines it holds, whether the user
  // chose Text before opening it or the first bytes chose it.
  void semicolonLinesPreviewAsText_data()
  {
    QTest::addColumn<bool>("chosenFirst");
    QTest::newRow("detected") << false;
    QTest::newRow("chosen before") << true;
  }

  void semicolonLinesPreviewAsText()
  {
    QFETCH(bool, chosenFirst);
    FixtureDir dir(".txt");
    DlgWvFromData dlg;
    if (chosenFirst)
      click(&dlg, "rb_ft_txt");
    dlg.init(dir.write(QByteArray("0.5;-0.25\n").repeated(100)));
    QVERIFY(child<QRadioButton>(&dlg, "rb_ft_txt")->isChecked());
    child<QComboBox>(&dlg, "cb_fmt")->setCurrentIndex(1);
    click(&dlg, "pb_next_1");
    click(&dlg, "pb_next_2");
    QCOMPARE(child<QLabel>(&dlg, "l_info")->text(), QString("100 samples evaluated."));
  }

  // A text file that opens with a line the importer skips or reads as a tag
  // opens as text, not as binary, and imports the numbers it holds.
  void commentedTextOpensAsText_data()
  {
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<int>("samples");
    QTest::newRow("hash") << QByteArray("# I/Q data.") << 100;
    QTest::newRow("percent") << QByteArray("% I/Q data, 1 MHz") << 100;
    QTest::newRow("slash") << QByteArray("/ I;Q") << 100;
    QTest::newRow("double slash") << QByteArray("// I/Q = {re, im}") << 100;
    QTest::newRow("indented hash") << QByteArray("   # note") << 100;
    QTest::newRow("clock tag") << QByteArray("!CLOCKRATE=1e6") << 100;
    QTest::newRow("comment tag") << QByteArray("!COMMENT=Lab #3 (I/Q)") << 100;
    QTest::newRow("copyright tag") << QByteArray("!COPYRIGHT=(c) Lab") << 100;
    QTest::newRow("lower-case tag") << QByteArray("!comment=run_7") << 100;
    // The importer reads the two columns and passes over the rest.
    QTest::newRow("note after the numbers") << QByteArray("0.5 -0.25 # first (V)") << 101;
  }

  void commentedTextOpensAsText()
  {
    QFETCH(QByteArray, firstLine);
    QFETCH(int, samples);
    FixtureDir dir(".txt");
    DlgWvFromData dlg;
    dlg.init(dir.write(firstLine + "\r\n" + QByteArray("0.5 -0.25\r\n").repeated(100)));
    QVERIFY(child<QRadioButton>(&dlg, "rb_ft_txt")->isChecked());
    QCOMPARE(child<QComboBox>(&dlg, "cb_fmt")->currentText(), QString("Rational"));
    click(&dlg, "rb_sc_no");
    click(&dlg, "pb_create");
    const QString result = child<QTextEdit>(&dlg, "te_result")->toPlainText();
    QVERIFY2(result.contains("Import completed"), qPrintable(result));
    auto back = readWv(child<QLineEdit>(&dlg, "le_outfile")->text());
    QVERIFY(back->ok);
    QCOMPARE(back->ctx.lSamples, samples);
    QVERIFY(std::abs(back->samples[samples - 1] - std::complex<float>(0.5f, -0.25f)) < 1e-4);
  }

  // Text whose numbers have a fraction or an exponent is read as "Rational"
  // unless the user chose a format: the dialog's defaults turn 0.5 into 0.5,
  // not into the integer 0.
  void decimalTextIsReadAsRational()
  {
    FixtureDir dir(".txt");
    DlgWvFromData dlg;
    auto* fmt = child<QComboBox>(&dlg, "cb_fmt");
    dlg.init(dir.write(QByteArray("0.5;-0.25\n").repeated(100)));
    QCOMPARE(fmt->currentText(), QString("Rational"));
    click(&dlg, "pb_next_1");
    click(&dlg, "pb_next_2");
    click(&dlg, "pb_next_3");
    click(&dlg, "pb_create");
    const QString result = child<QTextEdit>(&dlg, "te_result")->toPlainText();
    QVERIFY2(result.contains("Import completed"), qPrintable(result));
    auto back = readWv(child<QLineEdit>(&dlg, "le_outfile")->text());
    QVERIFY(back->ok);
    QCOMPARE(back->ctx.lSamples, 100);
    // Full auto scaling: the vector (0.5, -0.25) is stretched to length 1.
    const std::complex<float> scaled(0.5f / std::sqrt(0.3125f), -0.25f / std::sqrt(0.3125f));
    QVERIFY(std::abs(back->samples[0] - scaled) < 1e-3);
    QVERIFY(std::abs(back->samples[99] - scaled) < 1e-3);

    // Integers are proposed as "Integer" again; a new file type keeps the proposal.
    dlg.init(dir.write("100 -200\n"));
    QCOMPARE(fmt->currentText(), QString("Integer"));
    dlg.init(dir.write("1E-3 2\n"));
    QCOMPARE(fmt->currentText(), QString("Rational"));
    click(&dlg, "rb_ft_bin");
    click(&dlg, "rb_ft_txt");
    QCOMPARE(fmt->currentText(), QString("Rational"));

    // The Q file beside the I file is read by the same format: its fractions count.
    const QString i = dir.filePath("tone_i.txt");
    QVERIFY(writeFile(i, "1\n0\n-1\n") && writeFile(dir.filePath("tone_q.txt"), "0\n0.5\n0\n"));
    dlg.init(i);
    QVERIFY(child<QCheckBox>(&dlg, "cb_secin")->isChecked());
    QCOMPARE(fmt->currentText(), QString("Rational"));
  }

  // A CSV that begins with a byte-order mark (a spreadsheet's "CSV UTF-8",
  // Notepad, PowerShell) opens as text with every separator, shows without
  // its mark and imports every line; it was taken as binary and 99 lines
  // gave 273 samples of text bytes.
  void textWithAByteOrderMarkImports_data()
  {
    QTest::addColumn<QByteArray>("bytes");
    for (const char* separator : {",", ";", ":", "\t", " "})
      QTest::newRow(qPrintable(QString("UTF-8, '%1'").arg(separator)))
          << "\xEF\xBB\xBF" + (QByteArray("0.5") + separator + "-0.25\r\n").repeated(99);
    QByteArray le = "\xFF\xFE", be = "\xFE\xFF";
    for (char c : QByteArray("0.5,-0.25\r\n").repeated(99)) {
      le += c + QByteArray(1, '\0');
      be += QByteArray(1, '\0') + c;
    }
    QTest::newRow("UTF-16 little-endian") << le;
    QTest::newRow("UTF-16 big-endian") << be;
  }

  void textWithAByteOrderMarkImports()
  {
    QFETCH(QByteArray, bytes);
    FixtureDir dir(".csv");
    DlgWvFromData dlg;
    dlg.init(dir.write(bytes));
    QVERIFY(child<QRadioButton>(&dlg, "rb_ft_txt")->isChecked());
    QCOMPARE(child<QComboBox>(&dlg, "cb_fmt")->currentText(), QString("Rational"));
    QVERIFY(child<QTextEdit>(&dlg, "te_preview")->toPlainText().startsWith("0.5"));
    click(&dlg, "pb_next_1");
    click(&dlg, "pb_next_2");
    QCOMPARE(child<QLabel>(&dlg, "l_info")->text(), QString("99 samples evaluated."));
    click(&dlg, "rb_sc_no");
    click(&dlg, "pb_next_3");
    click(&dlg, "pb_create");
    const QString result = child<QTextEdit>(&dlg, "te_result")->toPlainText();
    QVERIFY2(result.contains("Import completed"), qPrintable(result));
    auto back = readWv(child<QLineEdit>(&dlg, "le_outfile")->text());
    QVERIFY(back->ok);
    QCOMPARE(back->ctx.lSamples, 99);
    for (const std::complex<float>& sample : back->samples)
      QVERIFY(std::abs(sample - std::complex<float>(0.5f, -0.25f)) < 1e-4f);
  }

  // A format the user chose, by picking it or with a preset, stands: text
  // with fractions is then refused by an integer format, naming the value
  // and its line, and no file is written.
  void chosenFormatStands_data()
  {
    QTest::addColumn<bool>("byPreset");
    QTest::newRow("picked") << false;
    QTest::newRow("preset") << true;
  }

  void chosenFormatStands()
  {
    QFETCH(bool, byPreset);
    FixtureDir dir(".txt");
    DlgWvFromData dlg;
    auto* fmt = child<QComboBox>(&dlg, "cb_fmt");
    if (byPreset) {
      loadPreset(dlg, dir.filePath("integer.ini"), {{"binary", 0}, {"dataformat", 0}});
    } else {
      dlg.init(dir.write("1 2\n"));
      QTest::keyClick(fmt, Qt::Key_Down);
      QTest::keyClick(fmt, Qt::Key_Up);
    }
    dlg.init(dir.write("# volts\n0.5;-0.25\n"));
    QVERIFY(child<QRadioButton>(&dlg, "rb_ft_txt")->isChecked());
    QCOMPARE(fmt->currentText(), QString("Integer"));
    m_tracer.takeLines();
    click(&dlg, "pb_create");
    QVERIFY(child<QTextEdit>(&dlg, "te_result")->toPlainText().contains("Import failed"));
    QCOMPARE(loggedErrors(m_tracer),
             QStringList({"'0.5' is not an integer. Choose the data format \"Rational\".",
                          "Line 2:", "Error importing IQ ASCII floating point data.",
                          "    The line reads '0.5;-0.25'.", "Data import failed."}));
    QVERIFY(!QFileInfo::exists(child<QLineEdit>(&dlg, "le_outfile")->text()));
  }

  // An I file and a Q file of unequal counts fail the import with both
  // counts; nothing is written.
  void unequalFilesAreRefused_data()
  {
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("iData");
    QTest::addColumn<QByteArray>("qData");
    QTest::addColumn<QString>("counts");
    QTest::newRow("text, Q shorter") << ".txt" << QByteArray("0.5\n0.25\n-0.5\n")
                                     << QByteArray("0.1\n0.2\n") << "(I values: 3, Q values: 2)";
    QTest::newRow("binary, Q longer")
        << ".bin" << int16le({100, 200}) << int16le({1, 2, 3}) << "(I values: 2, Q values: 3)";
  }

  void unequalFilesAreRefused()
  {
    QFETCH(QString, suffix);
    QFETCH(QByteArray, iData);
    QFETCH(QByteArray, qData);
    QFETCH(QString, counts);
    FixtureDir dir(suffix);
    const QString i = dir.filePath("wave_i" + suffix);
    QVERIFY(writeFile(i, iData) && writeFile(dir.filePath("wave_q" + suffix), qData));
    DlgWvFromData dlg;
    dlg.init(i);
    QVERIFY(child<QCheckBox>(&dlg, "cb_secin")->isChecked());
    m_tracer.takeLines();
    click(&dlg, "pb_create");
    QVERIFY(child<QTextEdit>(&dlg, "te_result")->toPlainText().contains("Import failed"));
    QCOMPARE(loggedErrors(m_tracer).mid(0, 2),
             QStringList({"Number of I and Q values disagree.", "    " + counts}));
    QVERIFY(!QFileInfo::exists(child<QLineEdit>(&dlg, "le_outfile")->text()));
  }

  // The preview imports at most its 10240 samples of a longer file.
  void previewTakesAtMostItsLimit()
  {
    FixtureDir dir(".bin");
    QList<qint16> values;
    for (int k = 0; k < 2 * 20000; ++k)
      values << qint16(k % 1000);
    DlgWvFromData dlg;
    dlg.init(dir.write(int16le(values)));
    click(&dlg, "pb_next_1");
    click(&dlg, "pb_next_2");
    QCOMPARE(child<QLabel>(&dlg, "l_info")->text(), QString("10240 samples evaluated."));
  }

  void createsFromInterleavedBinary()
  {
    FixtureDir dir(".bin");
    const QString in = dir.write(int16le({16383, -16384, 0, 8191, -8192, 16383}));
    DlgWvFromData dlg;
    dlg.init(in);
    click(&dlg, "pb_next_1");
    click(&dlg, "pb_next_2");
    QCOMPARE(child<QStackedWidget>(&dlg, "sw_assist")->currentIndex(), 2);
    QCOMPARE(child<QLabel>(&dlg, "l_info")->text(), QString("3 samples evaluated."));
    click(&dlg, "rb_sc_no");
    click(&dlg, "pb_next_3");
    child<QTextEdit>(&dlg, "te_comment")->setPlainText("lab {run} 7");
    child<QtNumericEdit>(&dlg, "le_clockrate")->setVal(2e6);
    click(&dlg, "pb_create");
    const QString result = child<QTextEdit>(&dlg, "te_result")->toPlainText();
    QVERIFY2(result.contains("Import completed"), qPrintable(result));
    QVERIFY(result.contains("Samples:    \t3"));

    // The file carries what the readers look for: they read it without a warning.
    TraceCapture read;
    auto back = readWv(child<QLineEdit>(&dlg, "le_outfile")->text());
    QVERIFY(back->ok);
    QCOMPARE(read.texts(TraceWarning), QStringList());
    QCOMPARE(back->ctx.lControlLength, 3);
    QCOMPARE(back->markers, QByteArray(3, '\0'));
    QCOMPARE(back->ctx.lSamples, 3);
    QCOMPARE(back->ctx.dClock, 2e6);
    QCOMPARE(back->ctx.sComment, QString("lab run 7"));
    const std::vector<std::complex<float>> expected = {
        {0.5f, -0.5f}, {0.0f, 0.25f}, {-0.25f, 0.5f}};
    QCOMPARE(back->samples.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
      QVERIFY2(std::abs(back->samples[k] - expected[k]) < 1e-3, qPrintable(QString::number(k)));
  }

  // numpy's default: complex128 tofile() writes interleaved 8-byte doubles.
  // "Rational" offers "Double (64 Bit)" first, and that imports.
  void createsFromNumpyDoubles()
  {
    FixtureDir dir(".bin");
    QByteArray bytes;
    for (double v : {0.5, -0.25, 0.1, 1.0, -0.75, 0.0}) {
      char raw[8];
      qToLittleEndian(v, raw);
      bytes.append(raw, 8);
    }
    DlgWvFromData dlg;
    dlg.init(dir.write(bytes));
    click(&dlg, "pb_next_1");
    auto* fmt = child<QComboBox>(&dlg, "cb_fmt");
    fmt->setCurrentIndex(fmt->findData(1));
    QCOMPARE(child<QComboBox>(&dlg, "cb_prec")->currentText(), QString("Double (64 Bit)"));
    click(&dlg, "pb_next_2");
    QCOMPARE(child<QLabel>(&dlg, "l_info")->text(), QString("3 samples evaluated."));
    click(&dlg, "rb_sc_no");
    click(&dlg, "pb_next_3");
    click(&dlg, "pb_create");
    const QString result = child<QTextEdit>(&dlg, "te_result")->toPlainText();
    QVERIFY2(result.contains("Import completed"), qPrintable(result));
    auto back = readWv(child<QLineEdit>(&dlg, "le_outfile")->text());
    QVERIFY(back->ok);
    const std::vector<std::complex<float>> expected = {
        {0.5f, -0.25f}, {0.1f, 1.0f}, {-0.75f, 0.0f}};
    QCOMPARE(back->samples.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
      QVERIFY2(std::abs(back->samples[k] - expected[k]) < 1e-4, qPrintable(QString::number(k)));
    QVERIFY(tagMatchesSamples(*back));
  }

  void createsFromTwoTextFilesDialogClockWins()
  {
    FixtureDir dir(".txt");
    const QString i = dir.filePath("wave_i.txt");
    QVERIFY(writeFile(i, "!CLOCKRATE=5000\n0.5\n-1\n"));
    QVERIFY(writeFile(dir.filePath("wave_q.txt"), "0.25\n0\n"));
    DlgWvFromData dlg;
    dlg.init(i);
    QVERIFY(child<QCheckBox>(&dlg, "cb_secin")->isChecked());
    click(&dlg, "rb_ft_txt");
    auto* fmt = child<QComboBox>(&dlg, "cb_fmt");
    fmt->setCurrentIndex(fmt->findData(1));
    child<QtNumericEdit>(&dlg, "le_clockrate")->setVal(1e6);
    click(&dlg, "pb_create");
    const QString result = child<QTextEdit>(&dlg, "te_result")->toPlainText();
    QVERIFY(result.contains("Import completed"));
    // The file's tag that the field differs from is told before the write.
    QVERIFY2(result.contains("The file's CLOCKRATE of 5000 Hz is not written: the clock field's "
                             "1000000 Hz is."),
             qPrintable(result));
    auto back = readWv(dir.filePath("wave_i.wv"));
    QVERIFY(back->ok);
    QCOMPARE(back->ctx.lSamples, 2);
    QCOMPARE(back->ctx.dClock, 1e6);
    QVERIFY(std::fabs(back->samples[1].real() + 1.0f) < 1e-3 &&
            std::fabs(back->samples[0].imag() - 0.25f) < 1e-3);
  }

  // The clock, comment and copyright a text file states reach the output
  // page's fields with the preview, and so the file: they were dropped for
  // the fields' own without a word. What the user types over them stands
  // when the preview is drawn again.
  void textTagsFillTheOutputFields()
  {
    FixtureDir dir(".txt");
    const QString in =
        dir.write("!CLOCKRATE=1.5e6\n!Comment=Lab run=7\n!COPYRIGHT=(c) Me\n0.5 -0.25\n");
    DlgWvFromData dlg;
    dlg.init(in);
    click(&dlg, "pb_next_1");
    click(&dlg, "pb_next_2");
    QCOMPARE(child<QtNumericEdit>(&dlg, "le_clockrate")->value(), 1.5e6);
    QCOMPARE(child<QTextEdit>(&dlg, "te_comment")->toPlainText(), QString("Lab run=7"));
    QCOMPARE(child<QLineEdit>(&dlg, "le_copyright")->text(), QString("(c) Me"));
    child<QTextEdit>(&dlg, "te_comment")->setPlainText("mine");
    click(&dlg, "rb_sc_no");
    QCOMPARE(child<QTextEdit>(&dlg, "te_comment")->toPlainText(), QString("mine"));
    click(&dlg, "pb_next_3");
    click(&dlg, "pb_create");
    const QString result = child<QTextEdit>(&dlg, "te_result")->toPlainText();
    QVERIFY2(result.contains("Import completed"), qPrintable(result));
    QVERIFY(result.contains(
        "The file's COMMENT \"Lab run=7\" is not written: the comment field's is."));
    QVERIFY(!result.contains("CLOCKRATE"));
    auto back = readWv(dir.filePath(QFileInfo(in).completeBaseName() + ".wv"));
    QVERIFY(back->ok);
    QCOMPARE(back->ctx.dClock, 1.5e6);
    QCOMPARE(back->ctx.sComment, QString("mine"));
    QCOMPARE(back->ctx.sCopyright, QString("(c) Me"));
  }

  // The fields follow the file as read: a file replaced under its name, a
  // link moved or a file rewritten between the pages is another file,
  // whose tags the fields show; a comment the user typed stands.
  void tagsFollowTheFileAsRead_data() { fileChangeTable(); }

  void tagsFollowTheFileAsRead()
  {
    QFETCH(FileChange, change);
    FixtureDir dir(".txt");
    ChangingFile file(dir, change);
    DlgWvFromData dlg;
    dlg.init(file.start("!CLOCKRATE=1000000\n!COMMENT=first\n0.5 -0.25\n"));
    click(&dlg, "pb_next_1");
    click(&dlg, "pb_next_2");
    auto* clock = child<QtNumericEdit>(&dlg, "le_clockrate");
    auto* comment = child<QTextEdit>(&dlg, "te_comment");
    QCOMPARE(clock->value(), 1e6);
    QCOMPARE(comment->toPlainText(), QString("first"));
    clock->setVal(3e6);
    child<QStackedWidget>(&dlg, "sw_assist")->setCurrentIndex(0);
    QVERIFY(file.change("!CLOCKRATE=2000000\n!COMMENT=other\n0.5 -0.25\n"));
    click(&dlg, "pb_next_1");
    click(&dlg, "pb_next_2");
    const bool same = change == FileChange::None;
    QCOMPARE(clock->value(), same ? 3e6 : 2e6);
    QCOMPARE(comment->toPlainText(), same ? QString("first") : QString("other"));

    comment->setPlainText("mine");
    child<QStackedWidget>(&dlg, "sw_assist")->setCurrentIndex(0);
    dlg.init(dir.write("!CLOCKRATE=4000000\n!COMMENT=third\n0.5 -0.25\n"));
    click(&dlg, "pb_next_1");
    click(&dlg, "pb_next_2");
    QCOMPARE(clock->value(), 4e6);
    QCOMPARE(comment->toPlainText(), QString("mine"));
  }

  void refusals()
  {
    FixtureDir dir(".bin");
    const QString in = dir.write(int16le({1, 2}));
    DlgWvFromData dlg;
    dlg.init(in);
    auto* pages = child<QStackedWidget>(&dlg, "sw_assist");
    auto* out = child<QLineEdit>(&dlg, "le_outfile");

    // A second file switched on but not named: nothing at all happens.
    child<QCheckBox>(&dlg, "cb_secin")->setChecked(true);
    child<QLineEdit>(&dlg, "le_infile2")->clear();
    pages->setCurrentIndex(3);
    m_tracer.takeLines();
    click(&dlg, "pb_create");
    QVERIFY(m_tracer.takeLines().isEmpty());
    QCOMPARE(pages->currentIndex(), 3);
    child<QCheckBox>(&dlg, "cb_secin")->setChecked(false);

    out->clear();
    click(&dlg, "pb_create");
    QCOMPARE(loggedErrors(m_tracer), QStringList({"Output file name is empty."}));

    out->setText(in);
    click(&dlg, "pb_create");
    QCOMPARE(loggedErrors(m_tracer),
             QStringList({"Output file must differ from the source file."}));
    QCOMPARE(readFile(in), int16le({1, 2}));

    // A line that holds no numbers: the import fails and no file is left.
    out->setText(dir.filePath("bad.wv"));
    click(&dlg, "rb_ft_txt");
    QVERIFY(writeFile(in, "1 2\nabc def\n"));
    click(&dlg, "pb_create");
    QVERIFY(loggedErrors(m_tracer).contains("Data import failed."));
    QVERIFY(child<QTextEdit>(&dlg, "te_result")->toPlainText().contains("Import failed"));
    QVERIFY(!QFileInfo::exists(dir.filePath("bad.wv")));

    // A failed preview says why in place of the count and still turns the page.
    pages->setCurrentIndex(1);
    click(&dlg, "pb_next_2");
    QCOMPARE(pages->currentIndex(), 2);
    const QString info = child<QLabel>(&dlg, "l_info")->text();
    QVERIFY2(info.endsWith("Data import failed."), qPrintable(info));
  }

  void presetRoundTrip()
  {
    FixtureDir dir(".ini");
    DlgWvFromData dlg;
    dlg.init(dir.filePath("in.txt"));
    child<QCheckBox>(&dlg, "cb_secin")->setChecked(true);
    child<QLineEdit>(&dlg, "le_infile2")->setText("/data/q.txt");
    click(&dlg, "rb_ft_txt");
    auto* fmt = child<QComboBox>(&dlg, "cb_fmt");
    fmt->setCurrentIndex(2);
    child<QComboBox>(&dlg, "cb_prec")->setCurrentIndex(0);
    child<QComboBox>(&dlg, "cb_sign")->setCurrentIndex(0);
    click(&dlg, "rb_sc_up");
    child<QTextEdit>(&dlg, "te_comment")->setPlainText("note");
    child<QLineEdit>(&dlg, "le_copyright")->setText("lab");
    child<QtNumericEdit>(&dlg, "le_clockrate")->setVal(25e6);

    m_prompts.answer(dir.filePath("preset"));
    click(&dlg, "pb_saveprofile");
    QVERIFY(QFileInfo::exists(dir.filePath("preset.ini")));
    m_prompts.answer(dir.filePath("other.INI"));
    click(&dlg, "pb_saveprofile");
    QVERIFY(QFileInfo::exists(dir.filePath("other.INI")));
    QSettings stored(dir.filePath("preset.ini"), QSettings::IniFormat);
    QCOMPARE(stored.childGroups(), QStringList({"WvImport"}));
    QCOMPARE(stored.value("WvImport/scaling").toInt(), 2);
    QCOMPARE(stored.value("WvImport/dataformat").toInt(), 2);

    DlgWvFromData loaded;
    m_prompts.answer(dir.filePath("preset.ini"));
    click(&loaded, "pb_loadprofile");
    QVERIFY(m_prompts.asked.last().kind == "open");
    QCOMPARE(child<QLineEdit>(&loaded, "le_infile1")->text(), dir.filePath("in.txt"));
    QCOMPARE(child<QLineEdit>(&loaded, "le_infile2")->text(), QString("/data/q.txt"));
    QVERIFY(child<QCheckBox>(&loaded, "cb_secin")->isChecked());
    QVERIFY(child<QLineEdit>(&loaded, "le_infile2")->isEnabled());
    QVERIFY(child<QRadioButton>(&loaded, "rb_ft_txt")->isChecked());
    QCOMPARE(child<QComboBox>(&loaded, "cb_fmt")->currentText(), QString("Hexadecimal"));
    QCOMPARE(child<QComboBox>(&loaded, "cb_prec")->currentText(), QString("8 Bit"));
    QCOMPARE(child<QComboBox>(&loaded, "cb_sign")->currentText(), QString("Unsigned"));
    QVERIFY(child<QRadioButton>(&loaded, "rb_sc_up")->isChecked());
    QCOMPARE(child<QLineEdit>(&loaded, "le_outfile")->text(), dir.filePath("in.wv"));
    QCOMPARE(child<QTextEdit>(&loaded, "te_comment")->toPlainText(), QString("note"));
    QCOMPARE(child<QLineEdit>(&loaded, "le_copyright")->text(), QString("lab"));
    QCOMPARE(child<QtNumericEdit>(&loaded, "le_clockrate")->value(), 25e6);
  }

  void presetFileErrors()
  {
    FixtureDir dir(".ini");
    DlgWvFromData dlg;
    m_prompts.answer(dir.filePath("absent.ini"));
    click(&dlg, "pb_loadprofile");
    QCOMPARE(m_prompts.asked.last().title, QString("Load Settings"));
    QCOMPARE(m_prompts.asked.last().text, QString("The settings file cannot be read.\n"));

    const QString blocker = dir.write("a file, not a folder");
    m_prompts.answer(blocker + "/p.ini");
    click(&dlg, "pb_saveprofile");
    QCOMPARE(m_prompts.asked.last().title, dlg.windowTitle());
    QCOMPARE(m_prompts.asked.last().text, "Cannot write into the folder " +
                                              QDir::toNativeSeparators(blocker) +
                                              ": Not a directory.");

    // Cancelled: no file and no message.
    const int asked = m_prompts.asked.size();
    click(&dlg, "pb_saveprofile");
    QCOMPARE(m_prompts.asked.size(), asked + 1);
  }

  // A preset's name ends in ".ini", whatever was typed, and the one
  // question before a file is replaced names the file written: a name typed
  // with another ending (the data file's) never puts the preset over it.
  void presetSaveAsksAboutTheNameWritten_data()
  {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("existing");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("replaced");
    const int no = int(QMessageBox::No);
    const int yes = int(QMessageBox::Yes);
    QTest::newRow("typed without suffix, kept")
        << "preset"
        << "preset.ini" << no << "preset.ini" << true << false;
    QTest::newRow("typed without suffix, replaced")
        << "preset"
        << "preset.ini" << yes << "preset.ini" << true << true;
    QTest::newRow("typed with suffix, kept") << "preset.ini"
                                             << "preset.ini" << no << "preset.ini" << true << false;
    QTest::newRow("typed with suffix, replaced")
        << "preset.ini"
        << "preset.ini" << yes << "preset.ini" << true << true;
    QTest::newRow("a data file's name")
        << "header.csv"
        << "header.csv" << yes << "header.csv.ini" << false << false;
  }

  void presetSaveAsksAboutTheNameWritten()
  {
    QFETCH(QString, typed);
    QFETCH(QString, existing);
    QFETCH(int, answer);
    QFETCH(QString, written);
    QFETCH(bool, asked);
    QFETCH(bool, replaced);
    FixtureDir dir(".ini");
    const QString user = dir.filePath(existing);
    const QByteArray old = "[WvImport]\ncomment=old\n";
    QVERIFY(writeFile(user, old));
    DlgWvFromData dlg;
    child<QTextEdit>(&dlg, "te_comment")->setPlainText("new");
    m_prompts.answer(dir.filePath(typed));
    m_prompts.answer(answer);
    click(&dlg, "pb_saveprofile");
    QCOMPARE(m_prompts.asked.first().kind, QString("save"));
    QCOMPARE(m_prompts.titles().contains("Overwrite File"), asked);
    if (asked)
      QVERIFY(m_prompts.asked.last().text.startsWith(dir.filePath(written) + "\n\n"));
    QCOMPARE(readFile(user) == old, !replaced);
    QCOMPARE(
        QSettings(dir.filePath(written), QSettings::IniFormat).value("WvImport/comment").toString(),
        QString(replaced || written != existing ? "new" : "old"));
  }

  // A file that holds no Import Data preset is refused with the message and
  // leaves every field as it was.
  void presetWithoutItsGroupIsRefused_data()
  {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("plain text") << QByteArray("0.5,-0.25\n0.5,-0.25\n");
    QTest::newRow("another group") << QByteArray("[Other]\nclock=5\n");
    QTest::newRow("empty") << QByteArray();
  }

  void presetWithoutItsGroupIsRefused()
  {
    QFETCH(QByteArray, content);
    FixtureDir dir(".ini");
    const QString preset = dir.write(content);
    DlgWvFromData dlg;
    dlg.init(dir.filePath("in.bin"));
    child<QtNumericEdit>(&dlg, "le_clockrate")->setVal(25e6);
    m_prompts.answer(preset);
    click(&dlg, "pb_loadprofile");
    QCOMPARE(m_prompts.asked.last().title, QString("Load Settings"));
    QCOMPARE(m_prompts.asked.last().text, QString("The settings file cannot be read.\n"));
    QCOMPARE(child<QLineEdit>(&dlg, "le_infile1")->text(), dir.filePath("in.bin"));
    QCOMPARE(child<QLineEdit>(&dlg, "le_outfile")->text(), dir.filePath("in.wv"));
    QCOMPARE(child<QtNumericEdit>(&dlg, "le_clockrate")->value(), 25e6);
    QVERIFY(child<QRadioButton>(&dlg, "rb_ft_bin")->isChecked());
    QCOMPARE(readFile(preset), content);
  }

  void emptySettingsGiveTheDefaults()
  {
    FixtureDir dir(".ini");
    QSettings empty(dir.filePath("e.ini"), QSettings::IniFormat);
    DlgWvFromData dlg;
    click(&dlg, "rb_sc_no");
    dlg.readSettings(empty);
    QVERIFY(child<QRadioButton>(&dlg, "rb_ft_txt")->isChecked());
    QCOMPARE(child<QComboBox>(&dlg, "cb_fmt")->currentText(), QString("Integer"));
    QCOMPARE(child<QComboBox>(&dlg, "cb_prec")->currentText(), QString("16 Bit"));
    QVERIFY(child<QRadioButton>(&dlg, "rb_sc_auto")->isChecked());
    QCOMPARE(child<QtNumericEdit>(&dlg, "le_clockrate")->value(), 100e6);

    // A stored precision row the restored format lacks keeps the rule's choice.
    QSettings odd(dir.filePath("o.ini"), QSettings::IniFormat);
    odd.setValue("WvImport/binary", 1);
    odd.setValue("WvImport/dataformat", 1);
    odd.setValue("WvImport/precision", 2);
    dlg.readSettings(odd);
    QCOMPARE(child<QComboBox>(&dlg, "cb_prec")->currentText(), QString("Double (64 Bit)"));
  }

  // A stored row outside the list its form shows (the lists depend on the
  // file type and the data format) gives the default and a warning that
  // names it, so the form shows the format the import uses; in the
  // program's settings and in a preset alike.
  void storedRowsOutsideTheirListGiveTheDefaults_data()
  {
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("precision");
    QTest::addColumn<QString>("signedness");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QStringList>("named");
    const QString integer = "Integer", bits16 = "16 Bit", sign = "Signed (Two's Complement)";
    QTest::newRow("hexadecimal of a binary file")
        << QVariantMap{{"binary", 1}, {"dataformat", 2}} << integer << bits16 << sign << true
        << QStringList{"dataformat=2"};
    QTest::newRow("format beyond the text list")
        << QVariantMap{{"binary", 0}, {"dataformat", 5}} << integer << bits16 << sign << false
        << QStringList{"dataformat=5"};
    QTest::newRow("precision beyond the rational list")
        << QVariantMap{{"binary", 1}, {"dataformat", 1}, {"precision", 2}} << "Rational"
        << "Double (64 Bit)" << sign << true << QStringList{"precision=2"};
    QTest::newRow("negative rows")
        << QVariantMap{{"binary", 1}, {"precision", -1}, {"signedness", -1}} << integer << bits16
        << sign << true << QStringList{"precision=-1", "signedness=-1"};
    QTest::newRow("type of no form")
        << QVariantMap{{"binary", 2}, {"enfile2", "yes"}} << integer << bits16 << sign << false
        << QStringList{"binary=2", "enfile2=yes"};
    QTest::newRow("rows within their lists")
        << QVariantMap{{"binary", 0}, {"dataformat", 2}, {"precision", 3}, {"signedness", 0}}
        << "Hexadecimal"
        << "32 Bit"
        << "Unsigned" << false << QStringList();
  }

  void storedRowsOutsideTheirListGiveTheDefaults()
  {
    QFETCH(QVariantMap, keys);
    QFETCH(QString, format);
    QFETCH(QString, precision);
    QFETCH(QString, signedness);
    QFETCH(bool, binary);
    QFETCH(QStringList, named);
    FixtureDir dir(".ini");
    for (bool byPreset : {false, true}) {
      DlgWvFromData dlg;
      TraceCapture capture;
      if (byPreset) {
        loadPreset(dlg, dir.filePath("p.ini"), keys);
      } else {
        QSettings stored(dir.filePath("s.ini"), QSettings::IniFormat);
        for (auto key = keys.begin(); key != keys.end(); ++key)
          stored.setValue("WvImport/" + key.key(), key.value());
        dlg.readSettings(stored);
      }
      QCOMPARE(child<QComboBox>(&dlg, "cb_fmt")->currentText(), format);
      QCOMPARE(child<QComboBox>(&dlg, "cb_prec")->currentText(), precision);
      QCOMPARE(child<QComboBox>(&dlg, "cb_sign")->currentText(), signedness);
      QCOMPARE(child<QRadioButton>(&dlg, "rb_ft_bin")->isChecked(), binary);
      QVERIFY(!child<QCheckBox>(&dlg, "cb_secin")->isChecked());
      const QStringList warnings = capture.texts(TraceWarning);
      QCOMPARE(warnings.size(), named.size());
      for (const QString& key : named)
        QVERIFY2(warnings.join('\n').contains("WvImport/" + key), qPrintable(warnings.join('\n')));
    }
  }

private:
  // Loads a preset of these keys of the group "WvImport" as the user does.
  void loadPreset(DlgWvFromData& dlg, const QString& path, const QVariantMap& keys)
  {
    {
      QSettings stored(path, QSettings::IniFormat);
      for (auto key = keys.begin(); key != keys.end(); ++key)
        stored.setValue("WvImport/" + key.key(), key.value());
    }
    m_prompts.answer(path);
    click(&dlg, "pb_loadprofile");
  }

  Tracer m_tracer;
  ScriptedPrompts m_prompts;
};

ZINTARA_TEST_MAIN(TestDlgWvFromData)
#include "tst_dlgwvfromdata.moc"
