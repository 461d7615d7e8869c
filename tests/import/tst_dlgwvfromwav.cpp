/*
 * Tests the dialog that turns a 16-bit stereo WAV file into a waveform file. RIFF/WAVE fixtures
 * are assembled in memory from a format chunk and a data chunk of interleaved I/Q frames, written
 * to a fixture directory and fed to the dialog. The Wizard subclass turns the dialog's pages as a
 * user would. The tests check the header page's figures and refusal label, the preview's info
 * line, the status log and the written file read back with readWv. One test compares the wizard's
 * output with what ImportJob writes alone from the same samples. Errors come from the Tracer,
 * drained before each test, and warnings from a TraceCapture.
 */
#include "import/dlgwvfromwav.h"
#include "import/wavfileaccess.h"

#include "core/fullscale.h"
#include "core/importjob.h"
#include "core/samplestore.h"
#include "core/sourcestamp.h"
#include "core/vhfileio.h"
#include "core/wvreadcontext.h"
#include "frame/qtnumericedit.h"
#include "tests/core/tracecapture.h"
#include "tests/core/wvreadback.h"
#include "tests/import/filebytes.h"
#include "tests/import/filechange.h"
#include "tests/import/fixturedir.h"
#include "tests/import/tst_importwizardtesting.h"
#include "tests/import/writtenwords.h"
#include "tests/support/formlookup.h"
#include "tests/support/jobmatch.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryFile>
#include <QTest>
#include <QTextEdit>
#include <QtEndian>

#include <cmath>
#include <complex>
#include <vector>

namespace {

// The format chunks that writers give a 16-bit stereo PCM file: Python's
// wave the basic 16 bytes, others 18 with cbSize, or 40 of the extensible
// layout with the PCM sub-format GUID.
enum FmtKind { Fmt16, Fmt18, Fmt40 };

// A RIFF/WAVE file of the given format whose data chunk holds `frames`.
QByteArray wavFile(const QByteArray& frames, quint32 rate = 48000, quint16 channels = 2,
                   quint16 bits = 16, FmtKind kind = Fmt16)
{
  // Bytes per frame; 2 channels of 16 bits give 4.
  const quint16 align = quint16(channels * bits / 8);
  // The format tag is 1 for plain PCM and 0xFFFE for the extensible layout; the byte rate is rate
  // times align, e.g. 48000 * 4 = 192000.
  QByteArray fmt = le16(kind == Fmt40 ? 0xFFFE : 1) + le16(channels) + le32(rate) +
                   le32(rate * align) + le16(align) + le16(bits);
  // The 18-byte form adds a cbSize of 0.
  if (kind == Fmt18)
    fmt += le16(0);
  // The 40-byte form adds cbSize 22, the valid bits, a channel mask of 3 (front left and right),
  // then the sub-format GUID built from le16(1) and the hex bytes.
  if (kind == Fmt40)
    fmt += le16(22) + le16(bits) + le32(3) + le16(1) +
           QByteArray::fromHex("000000001000800000aa00389b71");
  // The data chunk holds the bytes as given, so a length that is no multiple of align reaches the
  // file unchanged.
  return riff(chunk("fmt ", fmt) + chunk("data", frames));
}

// `count` stereo frames whose I/Q pairs cycle through `pattern`.
QByteArray frames(int count, const QVector<qint16>& pattern = {8192, -4096, 16384, 0, -100, 200})
{
  QByteArray b;
  b.reserve(count * 4);
  for (int k = 0; k < count; ++k) {
    // Frame k takes pattern entries 2k and 2k + 1 modulo its size. The default six entries repeat
    // every three frames: (8192, -4096), (16384, 0), (-100, 200). The cast to quint16 keeps a
    // negative code as its two's-complement word.
    b += le16(quint16(pattern[(2 * k) % pattern.size()]));
    b += le16(quint16(pattern[(2 * k + 1) % pattern.size()]));
  }
  return b;
}

class Wizard : public DlgWvFromWav
{
public:
  using DlgWvFromWav::createPreview;
  using DlgWvFromWav::l_info;
  using DlgWvFromWav::l_refusal;
  using DlgWvFromWav::le_clockrate;
  using DlgWvFromWav::le_copyright;
  using DlgWvFromWav::le_file_clock;
  using DlgWvFromWav::le_file_playtime;
  using DlgWvFromWav::le_file_samples;
  using DlgWvFromWav::le_infile1;
  using DlgWvFromWav::le_outfile;
  using DlgWvFromWav::pb_next_2;
  using DlgWvFromWav::rb_sc_auto;
  using DlgWvFromWav::rb_sc_no;
  using DlgWvFromWav::rb_sc_up;
  using DlgWvFromWav::sw_assist;
  using DlgWvFromWav::te_comment;
  using DlgWvFromWav::te_result;

  // Pages 0 to 3 for the file, as a user turns them.
  void pageTo3(const QString& path)
  {
    // The result of init is not checked; tests that need it call init themselves.
    init(path);
    click(this, "pb_next_1");
    click(this, "pb_next_2");
    click(this, "pb_next_3");
  }
};

} // namespace

class TestDlgWvFromWav : public QObject
{
  Q_OBJECT

  FixtureDir dir{".wav"};
  Tracer tracer;

private slots:
  // Drops errors logged by earlier tests, so loggedErrors sees only the current one.
  void init() { tracer.takeLines(); }

  void formAndClockFields()
  {
    Wizard w;
    QCOMPARE(w.windowTitle(), QString("Create Waveform From WAV File"));
    QCOMPARE(w.size(), QSize(610, 500));
    // The file clock field only shows the file's figure; the clock that is written is edited in
    // le_clockrate.
    QVERIFY(!w.le_file_clock->isEnabled());
    QVERIFY(w.le_clockrate->isEnabled());
  }

  // The wizard runs the import's job: what it writes is what the job
  // writes alone from the same samples with the same scaling and output
  // page, scaled, scaled down only and unscaled on their own words.
  void wizardWritesWhatItsJobWrites_data()
  {
    QTest::addColumn<QVector<qint16>>("pattern");
    QTest::addColumn<int>("scaling");
    // Scaling 0 is none, 1 scale down only and 2 full auto, as the click below maps it. The
    // patterns reach the full-scale codes 32767 and -32768.
    QTest::newRow("full auto") << QVector<qint16>{8192, -4096, 16384, 0, -100, 200} << 2;
    QTest::newRow("scale down only") << QVector<qint16>{32767, -32768, 1, -1} << 1;
    QTest::newRow("no scaling") << QVector<qint16>{32767, -32768, 12345, -2} << 0;
  }

  void wizardWritesWhatItsJobWrites()
  {
    QFETCH(QVector<qint16>, pattern);
    QFETCH(int, scaling);
    const int count = 5000;
    const QString input = dir.write(wavFile(frames(count, pattern)));
    Wizard w;
    w.pageTo3(input);
    click(&w, scaling == 0 ? "rb_sc_no" : scaling == 1 ? "rb_sc_up" : "rb_sc_auto");
    // The same 2e6 clock is handed to the job below.
    w.le_clockrate->setVal(2e6);
    click(&w, "pb_create");
    QVERIFY2(w.te_result->toPlainText().endsWith("Import completed"),
             qPrintable(w.te_result->toPlainText()));

    WavFileAccess wav;
    SampleStore store(SampleStore::Content::Floats, false);
    // The job's input is read straight from the file into a store of floats, not through the
    // dialog.
    QVERIFY(wav.open(input) && wav.readHeader() && store.open(QString(), count) &&
            wav.readData(&store, -1));
    const QString alone = dir.filePath("alone.wv");
    ImportJob job;
    // The same sample count, scaling, FullScale::WordOffset and 2e6 clock the wizard used, written
    // to a separate file.
    QVERIFY(job.scaleAndWrite(count, store, scaling, FullScale::WordOffset,
                              {alone, QString(), QString(), 2e6}));
    // compareWritten checks the wizard's file against the job's.
    compareWritten(w.le_outfile->text(), alone);
  }

  void initNamesInputAndOutput_data()
  {
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("output");
    // Only the last extension is replaced and a dotted folder is kept whole; a name that starts
    // with a dot keeps that dot, so /data/.wav becomes /data/.wav.wv.
    QTest::newRow("wav") << "/data/tone.wav"
                         << "/data/tone.wv";
    QTest::newRow("dotted folder") << "/data/v1.2/tone"
                                   << "/data/v1.2/tone.wv";
    QTest::newRow("hidden file") << "/data/.wav"
                                 << "/data/.wav.wv";
  }

  void initNamesInputAndOutput()
  {
    QFETCH(QString, selected);
    QFETCH(QString, output);
    Wizard w;
    // Starting on page 4 shows that init turns back to page 0.
    w.sw_assist->setCurrentIndex(4);
    QVERIFY(w.init(selected));
    QCOMPARE(w.sw_assist->currentIndex(), 0);
    // The fields show native separators, so the expected paths are converted too.
    QCOMPARE(w.le_infile1->text(), QDir::toNativeSeparators(selected));
    QCOMPARE(w.le_outfile->text(), QDir::toNativeSeparators(output));
    QVERIFY(!w.pb_next_2->isEnabled());
  }

  void headerPageShowsTheFile_data()
  {
    // Play time is frames over rate: 441000 / 44100 = 10 s, 1000 / 500 = 2 s, 1000 / 1e9 = 1e-6 s.
    QTest::addColumn<quint32>("rate");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("clock");
    QTest::addColumn<double>("playtime");
    QTest::newRow("44.1 kHz, 10 s") << 44100u << 441000 << 44100.0 << 10.0;
    // The file's own figures beyond the fields' limits, where both clock
    // fields clamped them.
    QTest::newRow("500 Hz") << 500u << 1000 << 500.0 << 2.0;
    QTest::newRow("1 GHz") << 1000000000u << 1000 << 1e9 << 1e-6;
  }

  void headerPageShowsTheFile()
  {
    QFETCH(quint32, rate);
    QFETCH(int, count);
    QFETCH(double, clock);
    QFETCH(double, playtime);
    Wizard w;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    // A stored clock of 5e6 differs from every row's rate, so the preview's switch to the file's
    // rate can be seen.
    settings.setValue("Wav2Wv/clock", 5e6);
    w.readSettings(settings);
    QCOMPARE(w.le_clockrate->value(), 5e6);

    w.init(dir.write(wavFile(frames(count), rate)));
    click(&w, "pb_next_1");
    QCOMPARE(w.sw_assist->currentIndex(), 1);
    QVERIFY(w.pb_next_2->isEnabled());
    QCOMPARE(w.le_file_clock->value(), clock);
    QCOMPARE(w.le_file_samples->value(), double(count));
    QCOMPARE(w.le_file_playtime->value(), playtime);
    // The preview makes the ARB clock follow the file; a clock typed over
    // it stands when the preview is drawn again.
    click(&w, "pb_next_2");
    QCOMPARE(w.sw_assist->currentIndex(), 2);
    // Beyond what a waveform file states, the field holds the most (told).
    QCOMPARE(w.le_clockrate->value(), std::min(clock, 600e6));
    // Holding the field at its limit logs no error.
    QVERIFY(loggedErrors(tracer).isEmpty());
    w.le_clockrate->setVal(3e6);
    // The scaling click redraws the preview, which keeps the typed clock for the same file.
    click(&w, "rb_sc_no");
    QCOMPARE(w.le_clockrate->value(), 3e6);
  }

  // A data chunk whose last bytes make no whole frame says so on the header
  // page: they are left out, not dropped unseen.
  void partFrameIsTold()
  {
    Wizard w;
    // Ten frames are 40 bytes; "xy" adds 2 that make no 4-byte frame.
    w.init(dir.write(wavFile(frames(10) + "xy")));
    click(&w, "pb_next_1");
    QVERIFY(w.pb_next_2->isEnabled());
    QCOMPARE(
        w.l_refusal->text(),
        QString("The data chunk ends with 2 bytes of no whole sample frame; they are left out."));
    // Only the 10 whole frames count.
    QCOMPARE(w.le_file_samples->value(), 10.0);
  }

  void refusedHeaderIsToldOnThePage_data()
  {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("errors");
    // The frames are stereo bytes but the header states one channel. Every refusal is followed by
    // the general header error.
    QTest::newRow("mono") << wavFile(frames(100), 8000, 1, 16)
                          << QStringList{"File must contain 2 channels.",
                                         "Cannot evaluate .wav file header."};
    QTest::newRow("8 bit")
        << wavFile(frames(100), 8000, 2, 8)
        << QStringList{
               "The file holds 8-bit stereo PCM samples; only 16-bit stereo PCM can be imported.",
               "Cannot evaluate .wav file header."};
    QTest::newRow("24 bit extensible")
        << wavFile(frames(100), 8000, 2, 24, Fmt40)
        << QStringList{
               "The file holds 24-bit stereo PCM samples; only 16-bit stereo PCM can be imported.",
               "Cannot evaluate .wav file header."};
    // Without a format chunk neither the rate nor the layout is known.
    QTest::newRow("no fmt chunk")
        << riff(chunk("data", frames(100)))
        << QStringList{"The file has no format chunk, so the form of its samples is unknown.",
                       "Cannot evaluate .wav file header."};
    QTest::newRow("no sample rate") << wavFile(frames(100), 0)
                                    << QStringList{"The file gives a sample rate of 0 Hz.",
                                                   "Cannot evaluate .wav file header."};
    QTest::newRow("garbage") << QByteArray("no sound in here at all")
                             << QStringList{"This is not a valid RIFF waveform file.",
                                            "Cannot evaluate .wav file header."};
    // %1: the missing file's path.
    QTest::newRow("missing") << QByteArray() << QStringList{"The file %1 does not exist."};
  }

  // A refused file says why on the header page, where the figures of the
  // file read before it would otherwise still stand.
  void refusedHeaderIsToldOnThePage()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, errors);
    Wizard w;
    w.init(dir.write(wavFile(frames(4800), 48000)));
    click(&w, "pb_next_1");
    QVERIFY(w.pb_next_2->isEnabled());
    // w_figures and l_refusal share the header page: a good file shows the figures, a refused one
    // hides them and shows the reasons.
    auto* figures = w.findChild<QWidget*>("w_figures");
    auto* refusal = w.findChild<QLabel*>("l_refusal");
    QVERIFY(!figures->isHidden());
    QVERIFY(refusal->isHidden());

    // For the missing row, none.wav is only named, never written.
    const QString path = bytes.isEmpty() ? dir.filePath("none.wav") : dir.write(bytes);
    w.init(path);
    click(&w, "pb_next_1");
    QCOMPARE(w.sw_assist->currentIndex(), 1);
    QVERIFY(!w.pb_next_2->isEnabled());
    errors.replaceInStrings("%1", path);
    QCOMPARE(loggedErrors(tracer), errors);
    QVERIFY(figures->isHidden());
    QVERIFY(!refusal->isHidden());
    // The label holds every logged error, one per line.
    QCOMPARE(refusal->text(), errors.join('\n'));

    // The next good file shows its figures again.
    w.init(dir.write(wavFile(frames(100), 8000)));
    click(&w, "pb_next_1");
    QVERIFY(!figures->isHidden());
    QVERIFY(refusal->isHidden());
    QCOMPARE(w.le_file_samples->value(), 100.0);
  }

  // An empty input field names no file: the previous one is not read again.
  void emptyInputNameIsRefused()
  {
    Wizard w;
    w.init(dir.write(wavFile(frames(100))));
    click(&w, "pb_next_1");
    QVERIFY(w.pb_next_2->isEnabled());
    // The field is cleared, then the page is turned back and forward: the header is read again
    // from the empty name, not from the file read before.
    w.le_infile1->clear();
    click(&w, "pb_prev_2");
    click(&w, "pb_next_1");
    QVERIFY(!w.pb_next_2->isEnabled());
    QCOMPARE(loggedErrors(tracer), QStringList{"Cannot open .wav file."});
  }

  void previewReadsTheFirstSamples_data()
  {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("info");
    QTest::newRow("2500, no scaling") << 2500 << "rb_sc_no"
                                      << "2500 samples evaluated.";
    QTest::newRow("2500, down only") << 2500 << "rb_sc_up"
                                     << "2500 samples evaluated.";
    QTest::newRow("2500, full auto") << 2500 << "rb_sc_auto"
                                     << "2500 samples evaluated.";
    QTest::newRow("long file") << 30000 << "rb_sc_auto"
                               << "10000 samples evaluated.";
  }

  void previewReadsTheFirstSamples()
  {
    QFETCH(int, count);
    QFETCH(QString, choice);
    QFETCH(QString, info);
    Wizard w;
    w.show();
    w.init(dir.write(wavFile(frames(count))));
    click(&w, "pb_next_1");
    click(&w, "pb_next_2");
    // The first preview evaluates min(count, 10000) samples with the default scaling; for 2500
    // that equals the row's info, for 30000 it is 10000.
    QCOMPARE(w.l_info->text(), count > 10000 ? info : QString("2500 samples evaluated."));
    auto* radio = w.findChild<QRadioButton*>(choice);
    // "stale" shows that the radio click itself redraws the info line.
    w.l_info->setText("stale");
    // A real mouse click, so the redraw must come from the button's own reaction to it.
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(4, radio->height() / 2));
    QVERIFY(radio->isChecked());
    QCOMPARE(w.l_info->text(), info);
    QVERIFY(loggedErrors(tracer).isEmpty());
  }

  // The preview says whether it drew: not before a header was read, and
  // not once the file behind the cached header is gone.
  void previewReportsItsOutcome()
  {
    Wizard w;
    const QString path = dir.write(wavFile(frames(100)));
    w.init(path);
    // Before pb_next_1 no header is cached, so createPreview returns false and logs why.
    QVERIFY(!w.createPreview());
    QCOMPARE(loggedErrors(tracer), QStringList{"No valid header structure in WAV file cache."});
    click(&w, "pb_next_1");
    QVERIFY(w.createPreview());
    QCOMPARE(w.l_info->text(), QString("100 samples evaluated."));
    // The file is removed after its header was read.
    QVERIFY(QFile::remove(path));
    QVERIFY(!w.createPreview());
    // A failed preview clears the info line.
    QCOMPARE(w.l_info->text(), QString());
    const QStringList gone = {SourceStamp::changedText(path), "Cannot open WAV file."};
    QCOMPARE(loggedErrors(tracer), gone);
    // Turned to by ">>", the preview page says why it shows nothing.
    click(&w, "pb_next_2");
    QCOMPARE(w.sw_assist->currentIndex(), 2);
    // The page still turns, and its info line joins both reasons with a space.
    QCOMPARE(w.l_info->text(), gone.join(' '));
  }

  void importWritesTheWaveform_data()
  {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<double>("peakOffset");
    QTest::addColumn<double>("gain");
    QTest::addColumn<int>("fmt");
    // The fixture peaks at 0.5 (16384 / 32768).
    QTest::newRow("full auto") << "rb_sc_auto" << 0.0 << 2.0 << int(Fmt16);
    // Unscaled, the peak of 0.5 sits 20 * log10(1 / 0.5) = 6.0206 dB below full scale. Scale down
    // only leaves it too, as it lies within full scale, while full auto doubles it to 1.0 with a 0
    // dB offset.
    QTest::newRow("down only") << "rb_sc_up" << 6.0206 << 1.0 << int(Fmt16);
    QTest::newRow("no scaling") << "rb_sc_no" << 6.0206 << 1.0 << int(Fmt16);
    // The 18- and 40-byte formats must import like the 16-byte one.
    QTest::newRow("18-byte fmt") << "rb_sc_auto" << 0.0 << 2.0 << int(Fmt18);
    QTest::newRow("extensible fmt") << "rb_sc_auto" << 0.0 << 2.0 << int(Fmt40);
  }

  // A comment or copyright with characters a waveform file cannot hold
  // (outside Latin-1) is told on the status page before the file is
  // written; Latin-1 characters (©, Ü, µ) are kept as typed.
  void textsOutsideLatin1AreToldBeforeTheWrite()
  {
    const QString out = dir.filePath("texts.wv");
    Wizard w;
    w.show();
    // Frames of (16384, 0) only.
    w.pageTo3(dir.write(wavFile(frames(100, {16384, 0}))));
    w.le_outfile->setText(out);
    // µ is in Latin-1 but the arrow and omega are not; each of those two becomes '?'.
    w.te_comment->setPlainText(QString::fromUtf8("5 µs burst \u2192 \u03a9 load"));
    w.le_copyright->setText(QString::fromUtf8("© Ünïcode"));
    click(&w, "pb_create");
    const QString log = w.te_result->toPlainText();
    QVERIFY2(log.startsWith("Characters outside Latin-1 in the comment text written as '?'.\n"
                            "Reading directory entry from cache."),
             qPrintable(log));
    QVERIFY(!log.contains("copyright text"));
    QVERIFY(log.endsWith("Import completed"));
    const auto back = readWv(out);
    QVERIFY(back->ok);
    QCOMPARE(back->ctx.sComment, QString::fromUtf8("5 µs burst ? ? load"));
    QCOMPARE(back->ctx.sCopyright, QString::fromUtf8("© Ünïcode"));
  }

  void importWritesTheWaveform()
  {
    QFETCH(QString, choice);
    QFETCH(double, peakOffset);
    QFETCH(double, gain);
    QFETCH(int, fmt);
    // Each choice and format gets its own output name, so rows do not overwrite each other.
    const QString out = dir.filePath(QString("tone_%1_%2.wv").arg(choice).arg(fmt));
    Wizard w;
    w.show();
    w.findChild<QRadioButton*>(choice)->setChecked(true);
    // A 96 kHz file; the clock field follows it, so the written clock is 96000.
    w.pageTo3(dir.write(
        wavFile(frames(3000, {16384, 0, 8192, -4096, -100, 200}), 96000, 2, 16, FmtKind(fmt))));
    w.le_outfile->setText(out);
    // "a{b}c}" becomes "abc" and "{me}" becomes "me".
    w.te_comment->setPlainText("a{b}c}");
    w.le_copyright->setText("{me}");
    click(&w, "pb_create");

    QCOMPARE(w.sw_assist->currentIndex(), 4);
    QVERIFY(loggedErrors(tracer).isEmpty());
    const QString log = w.te_result->toPlainText();
    // What the texts lose is told first, before anything is written.
    QVERIFY2(log.startsWith("Braces removed from the comment text.\nBraces removed from the "
                            "copyright text.\nReading directory entry from cache.\nOpening file.\n"
                            "Reading WAV-file data\nScaling\n\n Samples:    \t3000\n"),
             qPrintable(log));
    // The offset is printed with two decimals: 6.02 or 0.00.
    QVERIFY2(log.contains(QString(" Peak Offset:\t%1 dB").arg(peakOffset, 0, 'f', 2)),
             qPrintable(log));
    QVERIFY2(log.contains("\nSaving\n File:       \t" + out), qPrintable(log));
    QVERIFY(log.endsWith("Import completed"));

    const auto back = readWv(out);
    QVERIFY(back->ok);
    const WvReadContext& ctx = back->ctx;
    const std::vector<std::complex<float>>& samples = back->samples;
    QCOMPARE(samples.size(), size_t(3000));
    QCOMPARE(ctx.dClock, 96000.0);
    QCOMPARE(ctx.sComment, QString("abc"));
    QCOMPARE(ctx.sCopyright, QString("me"));
    QVERIFY(std::fabs(ctx.dTagPeakOffs - peakOffset) < 1e-3);
    QVERIFY(tagMatchesSamples(*back));
    // First channel I, second Q, as the file holds them.
    QVERIFY(std::fabs(samples[0].real() - 0.5 * gain) < 1e-3);
    QVERIFY(std::fabs(samples[0].imag()) < 1e-3);
    QVERIFY(std::fabs(samples[1].real() - 0.25 * gain) < 1e-3);
    QVERIFY(std::fabs(samples[1].imag() + 0.125 * gain) < 1e-3);
  }

  // Every 16-bit code imported without scaling is written as the same word
  // (-32768, which no word holds, as -32767): 32767 became 32766 and -1
  // became 0. Scaled, the codes take no offset of
  // the words' own: +-100 become exactly what the writer makes of +-1.0.
  void codesKeepTheirWords_data()
  {
    QTest::addColumn<QString>("scaling");
    QTest::addColumn<QVector<qint16>>("pattern");
    QTest::addColumn<QVector<qint16>>("expected");
    QVector<qint16> all, kept;
    for (int c = -32768; c <= 32767; ++c) {
      all << qint16(c) << qint16(-1 - c);
      kept << qint16(qMax(c, -32767)) << qint16(qMax(-1 - c, -32767));
    }
    QTest::newRow("every code, not scaled") << "rb_sc_no" << all << kept;
    // Every vector here has a magnitude of at most 32767, so scaling down only leaves each word as
    // it is.
    QTest::newRow("vectors within full scale, scaled down only if required")
        << "rb_sc_up" << QVector<qint16>{-32767, 0, -1, 1, 32767, 0, 0, -32767}
        << QVector<qint16>{-32767, 0, -1, 1, 32767, 0, 0, -32767};
    QTest::newRow("quiet codes, full auto scaling")
        << "rb_sc_auto" << QVector<qint16>{100, 0, -100, 0} << QVector<qint16>{32767, 0, -32766, 0};
  }

  void codesKeepTheirWords()
  {
    QFETCH(QString, scaling);
    QFETCH(QVector<qint16>, pattern);
    QFETCH(QVector<qint16>, expected);
    // The output is named after the data tag, so rows do not overwrite each other.
    const QString out = dir.filePath(QString("codes-%1.wv").arg(QTest::currentDataTag()));
    Wizard w;
    // One frame per I/Q pair of the pattern.
    w.init(dir.write(wavFile(frames(int(pattern.size() / 2), pattern))));
    click(&w, "pb_next_1");
    click(&w, "pb_next_2");
    click(&w, qPrintable(scaling));
    click(&w, "pb_next_3");
    w.le_outfile->setText(out);
    click(&w, "pb_create");
    QVERIFY2(w.te_result->toPlainText().endsWith("Import completed"),
             qPrintable(w.te_result->toPlainText()));
    QCOMPARE(writtenWords(out), expected);
    auto r = readWv(out);
    QVERIFY(r->ok);
    QVERIFY(tagMatchesSamples(*r));
  }

  void silentFileWritesNothing()
  {
    const QString out = dir.filePath("silent.wv");
    Wizard w;
    // All-zero frames have no peak or RMS to scale by, so the import fails before writing.
    w.pageTo3(dir.write(wavFile(frames(500, {0, 0}))));
    w.le_outfile->setText(out);
    click(&w, "pb_create");
    QCOMPARE(loggedErrors(tracer).last(), QString("Invalid peak and RMS values."));
    QVERIFY(w.te_result->toPlainText().endsWith("Import failed"));
    QVERIFY(!QFile::exists(out));
  }

  // A file that lost its samples after the header was read.
  void truncatedFileFailsTheImport()
  {
    const QString out = dir.filePath("short.wv");
    const QString in = dir.write(wavFile(frames(5000)));
    Wizard w;
    w.pageTo3(in);
    QFile f(in);
    // 1000 bytes leave the 44-byte header and 956 data bytes, 239 whole frames of the 5000 listed;
    // the import reads after the header was cached and fails.
    QVERIFY(f.resize(1000));
    w.le_outfile->setText(out);
    click(&w, "pb_create");
    QCOMPARE(loggedErrors(tracer).last(), QString("Cannot read file content."));
    // The reasons stand on the status page, not only in the main log.
    QVERIFY2(w.te_result->toPlainText().contains("Cannot read file content.\n"),
             qPrintable(w.te_result->toPlainText()));
    QVERIFY(w.te_result->toPlainText().endsWith("Import failed"));
    QVERIFY(!QFile::exists(out));
  }

  // The clock field follows the file as read: a file replaced under its
  // name, or a link moved, between the pages is another file, whose own
  // clock the field shows and the output states. The same file keeps the
  // clock the user gave.
  void clockFollowsTheFileAsRead_data() { fileChangeTable(); }

  void clockFollowsTheFileAsRead()
  {
    QFETCH(FileChange, change);
    ChangingFile file(dir, change);
    const QString out = dir.filePath(QString("%1.wv").arg(QTest::currentDataTag()));
    Wizard w;
    w.init(file.start(wavFile(frames(100), 48000)));
    click(&w, "pb_next_1");
    click(&w, "pb_next_2");
    // The preview takes the file's 48 kHz; the typed 50000 then shows whether a clock survives a
    // reread.
    QCOMPARE(w.le_clockrate->value(), 48000.0);
    w.le_clockrate->setVal(50000.0);
    w.sw_assist->setCurrentIndex(0);
    QVERIFY(file.change(wavFile(frames(100), 96000)));
    click(&w, "pb_next_1");
    // The unchanged file keeps its figures; a changed one shows 96 kHz.
    const double clock = change == FileChange::None ? 48000.0 : 96000.0;
    QCOMPARE(w.le_file_clock->value(), clock);
    click(&w, "pb_next_2");
    // The same file keeps the typed 50000; another file's preview replaces it with that file's
    // rate.
    const double written = change == FileChange::None ? 50000.0 : 96000.0;
    QCOMPARE(w.le_clockrate->value(), written);
    click(&w, "pb_next_3");
    w.le_outfile->setText(out);
    click(&w, "pb_create");
    QVERIFY2(w.te_result->toPlainText().endsWith("Import completed"),
             qPrintable(w.te_result->toPlainText()));
    QCOMPARE(readWv(out)->ctx.dClock, written);
  }

  // A recording cut short, or one whose writer never patched its header
  // (Python's wave before close()), imports the samples that are there; the
  // header page names both counts beside the figures.
  void headerAndFileDisagreeImportsTheSamplesPresent_data()
  {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QString>("note");
    QByteArray cut = wavFile(frames(5000));
    // 5000 frames are 20000 data bytes; chopping 12001 leaves 7999, that is 1999 whole frames and
    // 3 stray bytes.
    cut.chop(4 * 3000 + 1);
    QTest::newRow("cut short") << cut << 1999
                               << "The data chunk announces 5000 samples, but the file holds "
                                  "only 1999 of them: the 1999 samples present are imported.";
    QByteArray unpatched = wavFile(frames(2000));
    // In the 16-byte layout the RIFF size sits at offset 4 and the data chunk's size at 40; 400
    // bytes state 100 frames while 8000 bytes follow.
    qToLittleEndian(quint32(36 + 400), unpatched.data() + 4);
    qToLittleEndian(quint32(400), unpatched.data() + 40);
    QTest::newRow("header never patched")
        << unpatched << 2000
        << "The data chunk states 100 samples, but the file holds 2000 samples behind its "
           "header: the header was never completed (the recording was stopped before its "
           "writer closed the file). The 2000 samples the file holds are imported.";
  }

  void headerAndFileDisagreeImportsTheSamplesPresent()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(int, samples);
    QFETCH(QString, note);
    const QString out = dir.filePath(QString("held%1.wv").arg(samples));
    Wizard w;
    w.init(dir.write(bytes));
    click(&w, "pb_next_1");
    QVERIFY(w.pb_next_2->isEnabled());
    // The field shows the count the file holds, not the one stated.
    QCOMPARE(w.le_file_samples->value(), double(samples));
    auto* shown = w.findChild<QLabel*>("l_refusal");
    QVERIFY(!shown->isHidden());
    QCOMPARE(shown->text(), note);
    click(&w, "pb_next_2");
    click(&w, "pb_next_3");
    w.le_outfile->setText(out);
    click(&w, "pb_create");
    QVERIFY2(w.te_result->toPlainText().endsWith("Import completed"),
             qPrintable(w.te_result->toPlainText()));
    QVERIFY(loggedErrors(tracer).isEmpty());
    auto back = readWv(out);
    QVERIFY(back->ok);
    // The written file holds that same count.
    QCOMPARE(back->ctx.lSamples, samples);
  }

  void importWithoutHeaderFails()
  {
    Wizard w;
    w.init(dir.write(wavFile(frames(100))));
    // Jumping to page 3 without pb_next_1 leaves no header read.
    w.sw_assist->setCurrentIndex(3);
    click(&w, "pb_create");
    QCOMPARE(w.sw_assist->currentIndex(), 4);
    QCOMPARE(loggedErrors(tracer), QStringList{"No valid header structure in WAV file cache."});
    // The reason stands on the status page.
    QCOMPARE(w.te_result->toPlainText(),
             QString("Reading directory entry from cache.\n\nNo valid header structure in WAV "
                     "file cache.\n\nImport failed"));
  }

  void emptyOutputNameStaysOnTheOutputPage()
  {
    Wizard w;
    w.pageTo3(dir.write(wavFile(frames(100))));
    w.le_outfile->clear();
    click(&w, "pb_create");
    QCOMPARE(w.sw_assist->currentIndex(), 3);
    QCOMPARE(loggedErrors(tracer), QStringList{"Output file name is empty."});
  }

  void filePickers()
  {
    ScriptedPrompts& prompts = *ScriptedPrompts::current();
    prompts.clear();
    Wizard w;
    w.init("/data/a.wav");
    // Each answer is queued before the click that asks for it; the third click finds none queued.
    prompts.answer(QString("/data/b.wav"));
    click(&w, "pb_in1");
    prompts.answer(QString("/data/out.wv"));
    click(&w, "pb_out");
    click(&w, "pb_in1"); // cancelled: the name stays
    QCOMPARE(w.le_infile1->text(), QString("/data/b.wav"));
    QCOMPARE(w.le_outfile->text(), QString("/data/out.wv"));
    QCOMPARE(prompts.asked.size(), 3);
    // Each prompt is recorded with its kind and title.
    QCOMPARE(prompts.asked[0].kind, QString("open"));
    QCOMPARE(prompts.asked[0].title, QString("Select Import File"));
    QCOMPARE(prompts.asked[1].kind, QString("save"));
    QCOMPARE(prompts.asked[1].title, QString("Select waveform file"));
  }

  // A file picked on the first page in place of the one selected is written
  // under its own name, not under the name proposed for the first.
  void pickedInputIsWrittenUnderItsOwnName()
  {
    // selected is 24-bit and would be refused, so a completed import proves the picked file was
    // read.
    const QString selected = dir.write(wavFile(frames(100), 48000, 2, 24));
    const QString picked = dir.write(wavFile(frames(100)));
    // Mirrors the derived name: the folder, the name without its last extension, then ".wv".
    const auto outputOf = [](const QString& input) {
      return QFileInfo(input).path() + "/" + QFileInfo(input).completeBaseName() + ".wv";
    };
    Wizard w;
    w.init(selected);
    ScriptedPrompts::current()->clear();
    ScriptedPrompts::current()->answer(picked);
    click(&w, "pb_in1");
    click(&w, "pb_next_1");
    click(&w, "pb_next_2");
    click(&w, "pb_next_3");
    // The output field is never typed, so the file goes to the name derived from the picked input.
    click(&w, "pb_create");
    const QString log = w.te_result->toPlainText();
    QVERIFY2(log.endsWith("Import completed"), qPrintable(log));
    QVERIFY(readWv(outputOf(picked))->ok);
    QVERIFY(!QFile::exists(outputOf(selected)));
  }

  void settingsRoundTrip()
  {
    QSettings settings(dir.filePath("round.ini"), QSettings::IniFormat);
    {
      Wizard w;
      w.le_infile1->setText("/data/in.wav");
      w.le_outfile->setText("/data/out.wv");
      w.te_comment->setPlainText("two\nlines");
      w.le_copyright->setText("me");
      w.le_clockrate->setVal(12.5e6);
      w.rb_sc_up->setChecked(true);
      // The first wizard is destroyed at the end of this scope, so the second reads only what the
      // settings hold.
      w.writeSettings(settings);
    }
    // Scale down only is stored as 2.
    QCOMPARE(settings.value("Wav2Wv/scaling").toInt(), 2);
    Wizard r;
    r.readSettings(settings);
    QCOMPARE(r.le_infile1->text(), QString("/data/in.wav"));
    QCOMPARE(r.le_outfile->text(), QString("/data/out.wv"));
    QCOMPARE(r.te_comment->toPlainText(), QString("two\nlines"));
    QCOMPARE(r.le_copyright->text(), QString("me"));
    QCOMPARE(r.le_clockrate->value(), 12.5e6);
    QVERIFY(r.rb_sc_up->isChecked());
  }

  void settingsScalingBits_data()
  {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QVariant>("clock");
    QTest::addColumn<double>("shown");
    QTest::addColumn<int>("warnings");
    // Scaling is stored as bits, 1 for none and 2 for scale down only; a missing key silently
    // gives full auto and a 100e6 clock.
    QTest::newRow("missing") << QVariant() << "rb_sc_auto" << QVariant() << 100e6 << 0;
    QTest::newRow("none") << QVariant(1) << "rb_sc_no" << QVariant(2e6) << 2e6 << 0;
    // 600e6 is accepted as given.
    QTest::newRow("down") << QVariant(2) << "rb_sc_up" << QVariant(600e6) << 600e6 << 0;
    // Outside the form: the defaults, each named in a warning.
    QTest::newRow("two bits") << QVariant(3) << "rb_sc_auto" << QVariant(1e12) << 100e6 << 2;
    QTest::newRow("no known bit") << QVariant(8) << "rb_sc_auto" << QVariant(999.0) << 100e6 << 2;
    QTest::newRow("no number") << QVariant("up") << "rb_sc_auto" << QVariant("fast") << 100e6 << 2;
  }

  void settingsScalingBits()
  {
    QFETCH(QVariant, stored);
    QFETCH(QString, checked);
    QFETCH(QVariant, clock);
    QFETCH(double, shown);
    QFETCH(int, warnings);
    QSettings settings(dir.filePath(QString("bits%1.ini").arg(QTest::currentDataTag())),
                       QSettings::IniFormat);
    if (stored.isValid())
      settings.setValue("Wav2Wv/scaling", stored);
    if (clock.isValid())
      settings.setValue("Wav2Wv/clock", clock);
    Wizard w;
    // rb_sc_no is checked first, so a fall back to auto can be seen.
    w.rb_sc_no->setChecked(true);
    // Collects the warnings that readSettings traces.
    TraceCapture capture;
    w.readSettings(settings);
    QVERIFY(w.findChild<QRadioButton*>(checked)->isChecked());
    QCOMPARE(w.le_clockrate->value(), shown);
    QCOMPARE(capture.texts(TraceWarning).size(), warnings);
  }
};

ZINTARA_TEST_MAIN(TestDlgWvFromWav)
#include "tst_dlgwvfromwav.moc"
