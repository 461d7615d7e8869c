#include "core/memorybudget.h"
#include "core/resamplejob.h"
#include "core/sourcestamp.h"
#include "core/vhfileio.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "tests/core/tracecapture.h"
#include "tests/core/wvfixtures.h"
#include "tests/core/wvreadback.h"
#include "tests/support/faultsweep.h"
#include "tests/support/filefixture.h"
#include "tests/support/formlookup.h"
#include "tests/support/jobmatch.h"
#include "tests/support/overwritequestion.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testmain.h"
#include "tests/tools/midjob.h"
#include "tests/tools/shapedsources.h"
#include "tools/dlgresample.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;
const int kSourceSamples = 1000;
const double kSourceClock = 1e6;
const double kToneHz = 50e3;
const double kAmplitude = 0.5;

// A complex tone of kToneHz; marker 1 is high over the first half.
bool writeSource(const QString& path, bool withMarkers = true, double clock = kSourceClock,
                 int samples = kSourceSamples)
{
  WaveformParams params;
  params.dClock = clock;
  params.dMarkerClock = clock;
  params.lSamples = samples;
  params.sComment = "tone";
  params.sCopyright = "lab";
  for (int n = 0; n < samples; ++n) {
    const double phi = 2 * kPi * kToneHz / kSourceClock * n;
    params.listI << float(kAmplitude * std::cos(phi));
    params.listQ << float(kAmplitude * std::sin(phi));
    if (withMarkers)
      params.listMarkers << quint8(n < samples / 2 ? 1 : 0);
  }
  VhFileIO io;
  return io.createWaveform(&params, path, nullptr, nullptr, nullptr);
}

// Mean phase step between neighbours, as cycles per sample.
double toneCyclesPerSample(const std::vector<std::complex<float>>& s, size_t from, size_t to)
{
  std::complex<double> acc;
  for (size_t n = from + 1; n < to; ++n)
    acc += std::complex<double>(s[n]) * std::conj(std::complex<double>(s[n - 1]));
  return std::arg(acc) / (2 * kPi);
}

} // namespace

class TestDlgResample : public QObject
{
  Q_OBJECT

private slots:
  void init()
  {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_source = m_dir->filePath("tone.wv");
    QVERIFY(writeSource(m_source));
  }

  void windowTitle()
  {
    DlgResample dlg;
    QCOMPARE(dlg.windowTitle(), QString("Resample Waveform"));
  }

  void proposesOutputFromFileName_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("proposal");
    QTest::newRow("extension") << "tone.wv"
                               << "tone_resample.wv";
    QTest::newRow("two dots") << "tone.v2.wv"
                              << "tone.v2_resample.wv";
    QTest::newRow("no extension") << "tone"
                                  << "tone_resample";
    QTest::newRow("leading dot only") << ".tone"
                                      << ".tone_resample";
    QTest::newRow("dotted folder") << "v1.2/tone"
                                   << "v1.2/tone_resample";
  }

  void proposesOutputFromFileName()
  {
    QFETCH(QString, name);
    QFETCH(QString, proposal);
    QVERIFY(QDir(m_dir->path()).mkpath("v1.2"));
    const QString path = m_dir->filePath(name);
    QVERIFY(writeSource(path));
    DlgResample dlg;
    QVERIFY(dlg.init(path));
    QCOMPARE(text(&dlg, "le_infile"), path);
    QCOMPARE(text(&dlg, "le_outfile"), m_dir->filePath(proposal));
  }

  void initShowsTheSource_data()
  {
    QTest::addColumn<bool>("clockMode");
    QTest::newRow("clock mode") << true;
    QTest::newRow("sample mode") << false;
  }

  void initShowsTheSource()
  {
    QFETCH(bool, clockMode);
    DlgResample dlg;
    click(&dlg, clockMode ? "rb_clock" : "rb_samples");
    QVERIFY(dlg.init(m_source));
    QVERIFY(child<QAbstractButton>(&dlg, "pb_next_1")->isEnabled());
    QCOMPARE(field(&dlg, "le_target_clock")->value(), kSourceClock);
    QCOMPARE(field(&dlg, "le_target_samples")->intValue(), kSourceSamples);
    QCOMPARE(field(&dlg, "le_clockrate")->value(), kSourceClock);
    QVERIFY(child<QLabel>(&dlg, "l_src_clock")->text().contains("Hz"));
    QCOMPARE(child<QTextEdit>(&dlg, "te_comment")->toPlainText(), QString("tone"));
    QCOMPARE(text(&dlg, "le_copyright"), QString("lab"));
  }

  void initRefusesUnreadableFile()
  {
    DlgResample dlg;
    TraceCapture log;
    QVERIFY(!dlg.init(m_dir->filePath("missing.wv")));
    QVERIFY(log.texts(TraceError).contains("Cannot read waveform information."));
    QVERIFY(!child<QAbstractButton>(&dlg, "pb_next_1")->isEnabled());
  }

  // The count follows the clock and the clock the count; the clock written
  // is always the whole count's, so a truncated count never raises the
  // frequencies, and a typed clock it cannot keep is told where it is typed.
  void targetRelation_data()
  {
    QTest::addColumn<bool>("clockMode");
    QTest::addColumn<double>("entered");
    QTest::addColumn<int>("samples");
    QTest::addColumn<double>("clock");
    QTest::addColumn<double>("written");
    QTest::addColumn<QString>("note");
    QTest::newRow("fraction truncated")
        << true << 1.0009e6 << 1000 << 1.0009e6 << 1e6
        << "A target clock rate of 1.0009 MHz needs 1000.9 samples: the waveform holds whole "
           "samples, 1000 at 1.0 MHz.";
    QTest::newRow("double clock") << true << 2e6 << 2000 << 2e6 << 2e6 << QString();
    QTest::newRow("exact product") << true << 0.29e6 << 290 << 0.29e6 << 0.29e6 << QString();
    QTest::newRow("whole but for rounding")
        << true << 1.001e6 << 1001 << 1.001e6 << 1.001e6 << QString();
    QTest::newRow("samples give clock") << false << 1500.0 << 1500 << 1.5e6 << 1.5e6 << QString();
    QTest::newRow("fewer samples") << false << 250.0 << 250 << 0.25e6 << 0.25e6 << QString();
    QTest::newRow("clock beyond its limit")
        << false << 700000.0 << 700000 << 7e8 << 7e8 << QString();
    QTest::newRow("nine digits") << false << 123456789.0 << 123456789 << 123456789e3 << 123456789e3
                                 << QString();
    QTest::newRow("largest count")
        << false << 2147483647.0 << 2147483647 << 2147483647e3 << 2147483647e3 << QString();
  }

  void targetRelation()
  {
    QFETCH(bool, clockMode);
    QFETCH(double, entered);
    QFETCH(int, samples);
    QFETCH(double, clock);
    QFETCH(double, written);
    QFETCH(QString, note);
    DlgResample dlg;
    QVERIFY(dlg.init(m_source));
    click(&dlg, clockMode ? "rb_clock" : "rb_samples");
    QCOMPARE(field(&dlg, "le_target_clock")->isEnabled(), clockMode);
    QCOMPARE(field(&dlg, "le_target_samples")->isEnabled(), !clockMode);
    field(&dlg, clockMode ? "le_target_clock" : "le_target_samples")->setVal(entered);
    QCOMPARE(field(&dlg, "le_target_samples")->intValue(), samples);
    QCOMPARE(field(&dlg, "le_target_samples")->int64Value(), qint64(samples));
    QCOMPARE(field(&dlg, "le_target_samples")->value(), double(samples));
    QCOMPARE(field(&dlg, "le_target_clock")->value(), clock);
    QCOMPARE(field(&dlg, "le_clockrate")->value(), written);
    if (written <= 6e8)
      QCOMPARE(QTextDocumentFragment::fromHtml(text(&dlg, "l_limit")).toPlainText().trimmed(),
               note);
  }

  // The run writes the whole count at its own clock: a tone keeps its
  // frequency.
  void clockModeWritesTheClockOfTheCount()
  {
    DlgResample dlg;
    QVERIFY(dlg.init(m_source));
    click(&dlg, "rb_clock");
    field(&dlg, "le_target_clock")->setVal(1.0009e6);
    click(&dlg, "pb_create");
    QVERIFY2(statusText(&dlg).endsWith("Resampling completed"), qPrintable(statusText(&dlg)));
    auto result = readWv(m_dir->filePath("tone_resample.wv"));
    QVERIFY(result->ok);
    QCOMPARE(result->ctx.lSamples, 1000);
    QCOMPARE(result->ctx.dClock, 1e6);
  }

  // A clock needs clock x 462 samples of a 462-sample source at 1 Hz. Up to
  // the waveform's limit the count is exactly that; beyond it the run is
  // refused, naming the limit, before the source is read. A run that passes
  // the check stops at the missing output folder, so no row does the work.
  void targetCountFollowsTheWaveformLimit_data()
  {
    QTest::addColumn<double>("clock");
    QTest::addColumn<qint64>("needed");
    QTest::newRow("beyond the field's former cap") << 1e6 << qint64(462000000);
    QTest::newRow("one below the limit") << 4648233.0 << qint64(2147483646);
    QTest::newRow("beyond the limit") << 4648234.0 << qint64(2147484108);
  }

  void targetCountFollowsTheWaveformLimit()
  {
    QFETCH(double, clock);
    QFETCH(qint64, needed);
    const QString slow = m_dir->filePath("slow.wv");
    QVERIFY(writeSource(slow, true, 1.0, 462));
    DlgResample dlg;
    QVERIFY(dlg.init(slow));
    field(&dlg, "le_target_clock")->setVal(clock);
    const bool fits = needed <= 2147483647;
    QCOMPARE(field(&dlg, "le_target_samples")->int64Value(), needed);
    const QString folder = m_dir->filePath("gone");
    child<QLineEdit>(&dlg, "le_outfile")->setText(folder + "/slow.wv");
    TraceCapture log;
    click(&dlg, "pb_create");
    const QString refusal =
        fits ? "Cannot write into the folder " + folder + ": No such file or directory."
             : QString("The target clock rate needs %1 samples; a waveform holds at "
                       "most 2147483647 samples.")
                   .arg(needed);
    QCOMPARE(log.texts(TraceError), QStringList{refusal});
    QCOMPARE(statusText(&dlg).trimmed(), QString(fits ? "" : refusal + "\n") + "Resampling failed");
    QVERIFY(!log.texts().contains(QString("Reading waveform file '%1'...").arg(slow)));
  }

  // The figures shown and the samples resampled come from one open source,
  // from its choice to the end of the run: a source typed in (10 samples at
  // 100 kHz, after 1000 at 1 MHz were chosen and 2 MHz entered) shows its
  // own figures before a run uses them, and a file made anew after its
  // choice is not what the run reads.
  void oneSourceFromChoiceToRun_data()
  {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("samples");
    QTest::addColumn<double>("clock");
    QTest::newRow("typed and entered") << "entered"
                                       << "b_resample.wv" << 10 << 1e5;
    QTest::newRow("typed, then Run") << "typed"
                                     << "b_resample.wv" << 10 << 1e5;
    QTest::newRow("made anew after its choice") << "remade"
                                                << "tone_resample.wv" << 2000 << 2e6;
  }

  void oneSourceFromChoiceToRun()
  {
    QFETCH(QString, change);
    QFETCH(QString, output);
    QFETCH(int, samples);
    QFETCH(double, clock);
    const QString other = m_dir->filePath("b.wv");
    QVERIFY(writeSource(other, true, 1e5, 10));
    DlgResample dlg;
    QVERIFY(dlg.init(m_source));
    field(&dlg, "le_target_clock")->setVal(2e6);
    auto* source = child<QLineEdit>(&dlg, "le_infile");
    ScriptedPrompts::current()->clear();
    TraceCapture log;
    if (change == "remade") {
      // Another file put in its place, as a tool writes one.
      const QString made = m_dir->filePath("made.wv");
      QVERIFY(writeSource(made, true, 1e5, 10));
      QVERIFY(QFile::remove(m_source) && QFile::rename(made, m_source));
      // The figures shown are the chosen file's: the run refuses the other.
      click(&dlg, "pb_create");
      QVERIFY(log.texts(TraceError).contains(SourceStamp::changedText(m_source)));
      QVERIFY(statusText(&dlg).endsWith("Resampling failed"));
      QVERIFY(!QFile::exists(m_dir->filePath(output)));
      return;
    } else if (change == "entered") {
      source->selectAll();
      QTest::keyClicks(source, other);
      QTest::keyClick(source, Qt::Key_Return);
    } else {
      source->setText(other);
      click(&dlg, "pb_create");
      QCOMPARE(page(&dlg), 0);
      QCOMPARE(ScriptedPrompts::current()->asked.size(), 1);
      QVERIFY(ScriptedPrompts::current()->asked.first().text.startsWith(
          "The source field names " + other + ", whose figures were not shown"));
      QVERIFY(!QFile::exists(m_dir->filePath(output)));
    }
    QCOMPARE(text(&dlg, "l_src_samples").trimmed(), QString("10.0"));
    QCOMPARE(field(&dlg, "le_target_clock")->value(), 1e5);
    QCOMPARE(field(&dlg, "le_target_samples")->int64Value(), qint64(10));
    QCOMPARE(text(&dlg, "le_outfile"), m_dir->filePath(output));
    click(&dlg, "pb_create");
    QVERIFY2(statusText(&dlg).endsWith("Resampling completed"), qPrintable(statusText(&dlg)));
    auto result = readWv(m_dir->filePath(output));
    QVERIFY(result->ok);
    QCOMPARE(result->ctx.lSamples, samples);
    QCOMPARE(result->ctx.dClock, clock);
  }

  // A target beyond a limit stands in its field as it is, and the dialog
  // says why the run will refuse it where the target is entered; a target
  // that fits clears the reason.
  void targetsBeyondALimitAreToldInTheDialog_data()
  {
    QTest::addColumn<bool>("clockMode");
    QTest::addColumn<double>("entered");
    QTest::addColumn<QString>("reason");
    QTest::newRow("count needs 700 MHz")
        << false << 700000.0
        << "The target sample count needs a clock rate of 700.0 MHz; a waveform's clock rate "
           "is at most 600.0 MHz.";
    QTest::newRow("clock needs 2.5e9 samples")
        << true << 2.5e12
        << "The target clock rate needs 2500000000 samples; a waveform holds at most "
           "2147483647 samples.";
    QTest::newRow("count that fits") << false << 1500.0 << QString();
    QTest::newRow("count the filter cannot reach")
        << false << 21.0
        << "1000 samples cannot be resampled to 21: the filter of 50 taps would pass over "
           "source samples between two outputs. Take at least 22 samples.";
    QTest::newRow("clock the filter cannot reach")
        << true << 21e3
        << "1000 samples cannot be resampled to 21: the filter of 50 taps would pass over "
           "source samples between two outputs. Take at least 22 samples.";
  }

  void targetsBeyondALimitAreToldInTheDialog()
  {
    QFETCH(bool, clockMode);
    QFETCH(double, entered);
    QFETCH(QString, reason);
    DlgResample dlg;
    QVERIFY(dlg.init(m_source));
    QCOMPARE(text(&dlg, "l_limit"), QString());
    click(&dlg, clockMode ? "rb_clock" : "rb_samples");
    QtNumericEdit* target = field(&dlg, clockMode ? "le_target_clock" : "le_target_samples");
    target->setMax(1e13);
    target->setVal(entered);
    const QString shown = child<QLabel>(&dlg, "l_limit")->text();
    QCOMPARE(QTextDocumentFragment::fromHtml(shown).toPlainText(), reason);
    if (!clockMode)
      QCOMPARE(field(&dlg, "le_clockrate")->value(), entered * 1e3);
    else
      QCOMPARE(field(&dlg, "le_target_samples")->value(), entered * 1e-3);
  }

  // What is typed reaches the run with every digit it brings: no field
  // rounds it to fewer decimals on its way to the file.
  void fieldsKeepEveryDigit_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("value");
    QTest::newRow("target clock") << "le_target_clock" << 1.0000005e6;
    QTest::newRow("output clock") << "le_clockrate" << 122.8800004e6;
  }

  void fieldsKeepEveryDigit()
  {
    QFETCH(QString, name);
    QFETCH(double, value);
    DlgResample dlg;
    field(&dlg, qPrintable(name))->setVal(value);
    QCOMPARE(field(&dlg, qPrintable(name))->value(), value);
  }

  void withoutSourceTheFieldsStay()
  {
    DlgResample dlg;
    field(&dlg, "le_target_clock")->setVal(2e6);
    QCOMPARE(field(&dlg, "le_target_samples")->intValue(), 100);
    QVERIFY(std::isfinite(field(&dlg, "le_clockrate")->value()));
  }

  // Each I/O call of the job failing in turn, its outputs computed again
  // as they are written (no room to hold them): the run says so and leaves
  // the folder as it was, or its output is exact.
  void everyCallOfTheJobMayFail()
  {
    MemoryBudget::setLimit(1);
    const auto restore = qScopeGuard([] { MemoryBudget::setLimit(0); });
    QTemporaryDir root;
    const QString folder = root.filePath("work");
    const QString source = folder + "/tone.wv";
    const QString output = folder + "/tone_resample.wv";
    auto runJob = [&] {
      DlgResample dlg;
      dlg.init(source);
      field(&dlg, "le_target_clock")->setVal(1.37e6);
      click(&dlg, "pb_next_1");
      click(&dlg, "pb_create");
      return statusText(&dlg).endsWith("Resampling completed");
    };
    QVERIFY(QDir().mkpath(folder) && writeSource(source) && runJob());
    const QByteArray expected = WvFixtures::dateMasked(WvFixtures::readAll(output));
    QVERIFY(expected.contains("{SAMPLES:1370}"));
    FaultSweep sweep;
    sweep.folder = folder;
    sweep.prepare = [&] { QVERIFY(writeSource(source)); };
    sweep.run = runJob;
    sweep.checkSuccess = [&] {
      QCOMPARE(WvFixtures::dateMasked(WvFixtures::readAll(output)), expected);
    };
    sweep.failureMessage = QRegularExpression("^Error (opening|writing) output file\\.$");
    QVERIFY(sweep.sweep() > 3);
  }

  // The dialog runs the tool's job: what it writes is what the job writes
  // alone with the same settings, over sources and targets of every kind
  // (up, down, an odd ratio, by count, a result the writer clips).
  void dialogWritesWhatItsJobWrites_data()
  {
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("byClock");
    QTest::addColumn<double>("target");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<double>("clock");
    QTest::newRow("up") << "tone" << true << 2e6 << qint64(2000) << 2e6;
    QTest::newRow("odd ratio") << "tone" << true << 1.37e6 << qint64(1370) << 1.37e6;
    QTest::newRow("down") << "constant" << true << 0.5e6 << qint64(500) << 0.5e6;
    QTest::newRow("by count") << "tone" << false << 1500.0 << qint64(1500) << 1.5e6;
    QTest::newRow("beyond full scale") << "beyond full scale" << true << 3e6 << qint64(3000) << 3e6;
  }

  void dialogWritesWhatItsJobWrites()
  {
    QFETCH(QString, shape);
    QFETCH(bool, byClock);
    QFETCH(double, target);
    QFETCH(qint64, count);
    QFETCH(double, clock);
    const QString source = m_dir->filePath("shaped.wv");
    QVERIFY(ShapedSources::write(source, shape, kSourceSamples));
    DlgResample dlg;
    QVERIFY(dlg.init(source));
    click(&dlg, byClock ? "rb_clock" : "rb_samples");
    field(&dlg, byClock ? "le_target_clock" : "le_target_samples")->setVal(target);
    click(&dlg, "pb_next_1");
    click(&dlg, "pb_create");
    QVERIFY2(statusText(&dlg).endsWith("Resampling completed"), qPrintable(statusText(&dlg)));

    WaveformSource opened;
    QVERIFY(openSource(&opened, source));
    ResampleJob job(&opened);
    const QString alone = m_dir->filePath("alone.wv");
    QVERIFY(job.run({count, {alone, QString(), QString(), clock}}));
    compareWritten(m_dir->filePath("shaped_resample.wv"), alone);
  }

  void resamplesToNewClock()
  {
    DlgResample dlg;
    QVERIFY(dlg.init(m_source));
    field(&dlg, "le_target_clock")->setVal(2e6);
    click(&dlg, "pb_next_1");
    click(&dlg, "pb_create");
    QCOMPARE(child<QStackedWidget>(&dlg, "sw_assist")->currentIndex(), 2);
    QVERIFY2(statusText(&dlg).endsWith("Resampling completed"), qPrintable(statusText(&dlg)));

    const QString out = m_dir->filePath("tone_resample.wv");
    auto result = readWv(out);
    QVERIFY(result->ok);
    QCOMPARE(result->ctx.dClock, 2e6);
    QCOMPARE(result->ctx.lSamples, 2000);
    QCOMPARE(result->ctx.sComment, QString("tone"));
    // The tone keeps its frequency in hertz, so its step per sample halves.
    QVERIFY(std::abs(toneCyclesPerSample(result->samples, 100, 1900) - kToneHz / 2e6) < 1e-4);
    // Peak level is the source's.
    auto source = readWv(m_source);
    QVERIFY(source->ok);
    QVERIFY(std::abs(result->ctx.dPeakOffs - source->ctx.dPeakOffs) < 0.1);
    QVERIFY(std::abs(result->ctx.dTagPeakOffs - result->ctx.dPeakOffs) < 0.1);
    QVERIFY(std::abs(result->ctx.dTagRmsOffs - result->ctx.dRmsOffs) < 0.1);
    // Marker 1 stays high over the first half of the time.
    int high = 0;
    for (char m : result->markers)
      high += (m & 1) ? 1 : 0;
    QVERIFY2(std::abs(high - 1000) <= 2, qPrintable(QString::number(high)));
    QVERIFY(result->markers.front() & 1);
    QVERIFY(!(result->markers.back() & 1));
  }

  // Above the new band edge the tone is filtered away; what is left is
  // brought back to the source's peak, and the level tag tells the truth.
  // A source whose peak lies beyond full scale (I and Q both at full scale)
  // brings its result there too: what passes full scale in I or Q the
  // writer clips, and the run says how many samples and states the levels
  // of what was written. A source within full scale needs no such word.
  void resultBeyondFullScaleIsToldAndStatedAsWritten_data()
  {
    QTest::addColumn<float>("scale");
    QTest::addColumn<bool>("clips");
    QTest::newRow("corners at full scale") << 1.0f << true;
    QTest::newRow("corners at half scale") << 0.5f << false;
  }

  void resultBeyondFullScaleIsToldAndStatedAsWritten()
  {
    QFETCH(float, scale);
    QFETCH(bool, clips);
    const QString corners = m_dir->filePath("corners.wv");
    WaveformParams params;
    params.dClock = params.dMarkerClock = kSourceClock;
    params.lSamples = kSourceSamples;
    // Symbols of four samples on the constellation's corners.
    for (int n = 0; n < kSourceSamples; ++n) {
      const int symbol = (n / 4) * 7 % 11;
      params.listI << ((symbol & 1) ? scale : -scale);
      params.listQ << ((symbol & 2) ? scale : -scale);
    }
    VhFileIO io;
    QVERIFY(io.createWaveform(&params, corners, nullptr, nullptr, nullptr));
    DlgResample dlg;
    QVERIFY(dlg.init(corners));
    field(&dlg, "le_target_clock")->setVal(3.3e6);
    TraceCapture log;
    click(&dlg, "pb_create");
    QVERIFY2(statusText(&dlg).endsWith("Resampling completed"), qPrintable(statusText(&dlg)));
    const QStringList told =
        log.texts(TraceWarning).filter(QRegularExpression("samples exceed full scale"));
    QCOMPARE(told.size(), clips ? 1 : 0);
    auto result = readWv(m_dir->filePath("corners_resample.wv"));
    QVERIFY(result->ok);
    // Within the 16-bit words' rounding.
    QVERIFY2(std::abs(result->ctx.dTagPeakOffs - result->ctx.dPeakOffs) < 1e-3,
             qPrintable(QString("tag %1 dB, samples %2 dB")
                            .arg(result->ctx.dTagPeakOffs)
                            .arg(result->ctx.dPeakOffs)));
    QVERIFY2(std::abs(result->ctx.dTagRmsOffs - result->ctx.dRmsOffs) < 1e-3,
             qPrintable(QString("tag %1 dB, samples %2 dB")
                            .arg(result->ctx.dTagRmsOffs)
                            .arg(result->ctx.dRmsOffs)));
  }

  // Sources of every size and level, resampled to counts on both sides of
  // theirs: each keeps its shape to the edges (a constant stays constant, a
  // tone keeps its frequency and amplitude, silence stays silent), its peak
  // and a level tag its samples measure; a count the filter cannot reach is
  // refused before the source is read, a file whose header states a count
  // its block does not hold before anything runs.
  void sourcesOfEverySize_data()
  {
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("stated");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("1-sample constant, up 100") << "constant" << 1 << 1 << 100 << "kept";
    QTest::newRow("2-sample constant, up 3.5") << "constant" << 2 << 2 << 7 << "kept";
    QTest::newRow("10-sample constant, up 1.5") << "constant" << 10 << 10 << 15 << "kept";
    QTest::newRow("8-sample tone, up 2.5") << "tone" << 8 << 8 << 20 << "kept";
    QTest::newRow("3-sample tone, up 4") << "tone" << 3 << 3 << 12 << "kept";
    QTest::newRow("kernel-long tone, down 0.8") << "tone" << 50 << 50 << 40 << "kept";
    QTest::newRow("5-sample full-scale tone, up 3") << "full-scale tone" << 5 << 5 << 15 << "kept";
    QTest::newRow("10-sample silence, up 2") << "silent" << 10 << 10 << 20 << "kept";
    QTest::newRow("1000 to 21") << "tone" << 1000 << 1000 << 21 << "refused";
    QTest::newRow("header states 1000, block holds 10")
        << "constant" << 10 << 1000 << 20 << "refused at init";
    QTest::newRow("header states 0") << "constant" << 1 << 0 << 20 << "refused at init";
  }

  void sourcesOfEverySize()
  {
    QFETCH(QString, shape);
    QFETCH(int, samples);
    QFETCH(int, stated);
    QFETCH(int, target);
    QFETCH(QString, outcome);
    const QString source = m_dir->filePath("shaped.wv");
    const QString output = m_dir->filePath("shaped_resample.wv");
    QVERIFY(stated == samples ? ShapedSources::write(source, shape, samples)
                              : ShapedSources::writeStating(source, samples, stated));
    DlgResample dlg;
    TraceCapture log;
    QCOMPARE(dlg.init(source), outcome != "refused at init");
    if (outcome == "refused at init") {
      QVERIFY(!child<QAbstractButton>(&dlg, "pb_next_1")->isEnabled());
      QVERIFY(log.texts(TraceError).contains("Cannot read waveform information."));
      return;
    }
    click(&dlg, "rb_samples");
    field(&dlg, "le_target_samples")->setVal(target);
    click(&dlg, "pb_next_1");
    TraceCapture run;
    click(&dlg, "pb_create");
    if (outcome == "refused") {
      QVERIFY(!text(&dlg, "l_limit").isEmpty());
      // Told where the count is typed, and again where the run reports.
      const QString told = QTextDocumentFragment::fromHtml(text(&dlg, "l_limit")).toPlainText();
      QCOMPARE(run.texts(TraceError), QStringList(told));
      QCOMPARE(statusText(&dlg).trimmed(), told + "\nResampling failed");
      QVERIFY(!QFile::exists(output));
      return;
    }
    QVERIFY2(statusText(&dlg).endsWith("Resampling completed"), qPrintable(statusText(&dlg)));
    auto result = readWv(output);
    QVERIFY(result->ok);
    QCOMPARE(result->ctx.lSamples, qint64(target));
    QVERIFY(log.texts(TraceWarning).filter("exceed full scale").isEmpty());
    QString why;
    QVERIFY2(ShapedSources::keepsShape(result->samples, shape, &why), qPrintable(why));
    QVERIFY2(ShapedSources::levelMismatch(result->ctx).isEmpty(),
             qPrintable(ShapedSources::levelMismatch(result->ctx)));
  }

  void keepsPeakLevelWhenTheToneIsFiltered()
  {
    DlgResample dlg;
    QVERIFY(dlg.init(m_source));
    field(&dlg, "le_target_clock")->setVal(0.08e6);
    click(&dlg, "pb_create");
    QVERIFY2(statusText(&dlg).endsWith("Resampling completed"), qPrintable(statusText(&dlg)));
    auto source = readWv(m_source);
    QVERIFY(source->ok);
    auto result = readWv(m_dir->filePath("tone_resample.wv"));
    QVERIFY(result->ok);
    QCOMPARE(result->ctx.lSamples, 80);
    QVERIFY2(std::abs(result->ctx.dPeakOffs - source->ctx.dPeakOffs) < 0.1,
             qPrintable(QString::number(result->ctx.dPeakOffs)));
    QVERIFY(std::abs(result->ctx.dTagPeakOffs - result->ctx.dPeakOffs) < 0.1);
    QVERIFY(std::abs(result->ctx.dTagRmsOffs - result->ctx.dRmsOffs) < 0.1);
  }

  void sourceWithoutMarkers()
  {
    const QString plain = m_dir->filePath("plain.wv");
    QVERIFY(writeSource(plain, false));
    DlgResample dlg;
    QVERIFY(dlg.init(plain));
    field(&dlg, "le_target_clock")->setVal(0.5e6);
    click(&dlg, "pb_create");
    QVERIFY2(statusText(&dlg).endsWith("Resampling completed"), qPrintable(statusText(&dlg)));
    auto result = readWv(m_dir->filePath("plain_resample.wv"));
    QVERIFY(result->ok);
    QCOMPARE(result->ctx.lSamples, 500);
    QVERIFY(std::abs(toneCyclesPerSample(result->samples, 50, 450) - kToneHz / 0.5e6) < 1e-4);
  }

  // The clock fields start at 1 kHz and keep six decimals; a run at the
  // proposed targets keeps the source's clock and length all the same, and
  // the fields show it.
  void defaultRunKeepsTheSourceClock_data()
  {
    QTest::addColumn<double>("clock");
    QTest::newRow("below the field's range") << 500.0;
    QTest::newRow("more digits than the field shows") << 12345678.901234;
  }

  void defaultRunKeepsTheSourceClock()
  {
    QFETCH(double, clock);
    const QString slow = m_dir->filePath("slow.wv");
    QVERIFY(writeSource(slow, true, clock));
    auto source = readWv(slow);
    QVERIFY(source->ok);
    QVERIFY(std::abs(source->ctx.dClock - clock) < 1e-3);
    DlgResample dlg;
    QVERIFY(dlg.init(slow));
    QCOMPARE(field(&dlg, "le_target_samples")->intValue(), kSourceSamples);
    // The fields show the clock to the digits they keep.
    for (const char* name : {"le_target_clock", "le_clockrate"})
      QVERIFY2(std::abs(field(&dlg, name)->value() - clock) < 1e-6 * clock, name);
    click(&dlg, "pb_create");
    QVERIFY2(statusText(&dlg).endsWith("Resampling completed"), qPrintable(statusText(&dlg)));
    auto result = readWv(m_dir->filePath("slow_resample.wv"));
    QVERIFY(result->ok);
    QCOMPARE(result->ctx.dClock, source->ctx.dClock);
    QCOMPARE(result->ctx.lSamples, kSourceSamples);
  }

  // A count's clock is the source's clock times the count's ratio. One above
  // the limit is refused before the source is read, naming both clocks; a
  // lower clock would change every frequency of the waveform.
  void countNeedsItsOwnClock_data()
  {
    QTest::addColumn<double>("sourceClock");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QString>("needed");
    QTest::newRow("twice 400 MHz") << 400e6 << 2000 << "800.0 MHz";
    QTest::newRow("700 times 1 MHz") << 1e6 << 700000 << "700.0 MHz";
    QTest::newRow("at the limit") << 400e6 << 1500 << QString();
  }

  void countNeedsItsOwnClock()
  {
    QFETCH(double, sourceClock);
    QFETCH(int, samples);
    QFETCH(QString, needed);
    const QString source = m_dir->filePath("fast.wv");
    QVERIFY(writeSource(source, true, sourceClock));
    DlgResample dlg;
    QVERIFY(dlg.init(source));
    click(&dlg, "rb_samples");
    field(&dlg, "le_target_samples")->setVal(samples);
    TraceCapture log;
    click(&dlg, "pb_create");
    const QString output = m_dir->filePath("fast_resample.wv");
    if (needed.isEmpty()) {
      QVERIFY2(statusText(&dlg).endsWith("Resampling completed"), qPrintable(statusText(&dlg)));
      auto result = readWv(output);
      QVERIFY(result->ok);
      QCOMPARE(result->ctx.dClock, 6e8);
      QCOMPARE(result->ctx.lSamples, samples);
      return;
    }
    const QString refusal = "The target sample count needs a clock rate of " + needed +
                            "; a waveform's clock rate is at most 600.0 MHz.";
    QCOMPARE(log.texts(TraceError), QStringList{refusal});
    QCOMPARE(statusText(&dlg).trimmed(), refusal + "\nResampling failed");
    QVERIFY(!log.texts().contains(QString("Reading waveform file '%1'...").arg(source)));
    QVERIFY(!QFile::exists(output));
  }

  // Below the fields' lowest clock the fields show the clock that is
  // written, in both modes.
  void fieldsShowTheClockWritten_data()
  {
    QTest::addColumn<bool>("clockMode");
    QTest::addColumn<double>("entered");
    QTest::addColumn<int>("samples");
    QTest::addColumn<double>("clock");
    QTest::newRow("tenth of the count") << false << 100.0 << 100 << 500.0;
    QTest::newRow("a third of the count") << false << 333.0 << 333 << 1665.0;
    QTest::newRow("clock above the lowest") << true << 2000.0 << 400 << 2000.0;
  }

  void fieldsShowTheClockWritten()
  {
    QFETCH(bool, clockMode);
    QFETCH(double, entered);
    QFETCH(int, samples);
    QFETCH(double, clock);
    const QString slow = m_dir->filePath("slow.wv");
    QVERIFY(writeSource(slow, true, 5000.0));
    DlgResample dlg;
    QVERIFY(dlg.init(slow));
    click(&dlg, clockMode ? "rb_clock" : "rb_samples");
    field(&dlg, clockMode ? "le_target_clock" : "le_target_samples")->setVal(entered);
    QCOMPARE(field(&dlg, "le_target_samples")->int64Value(), qint64(samples));
    QCOMPARE(field(&dlg, "le_target_clock")->value(), clock);
    QCOMPARE(field(&dlg, "le_clockrate")->value(), clock);
    click(&dlg, "pb_create");
    QVERIFY2(statusText(&dlg).endsWith("Resampling completed"), qPrintable(statusText(&dlg)));
    auto result = readWv(m_dir->filePath("slow_resample.wv"));
    QVERIFY(result->ok);
    QCOMPARE(result->ctx.dClock, clock);
    QCOMPARE(result->ctx.lSamples, samples);
  }

  // As a user edits the output page: the clock typed, Return, one click on
  // Run; that click runs the job with the clock typed.
  void returnThenOneClickOnRunRuns()
  {
    DlgResample dlg;
    QVERIFY(dlg.init(m_source));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::mouseClick(child<QAbstractButton>(&dlg, "pb_next_1"), Qt::LeftButton);
    QtNumericEdit* clock = field(&dlg, "le_clockrate");
    QTest::mouseClick(clock, Qt::LeftButton);
    clock->selectAll();
    QTest::keyClicks(clock, "2 MHz");
    auto* run = child<QAbstractButton>(&dlg, "pb_create");
    const QPoint spot = run->mapTo(&dlg, run->rect().center());
    QTest::keyClick(clock, Qt::Key_Return);
    // The click lands on whatever the window shows where Run was.
    QWidget* under = dlg.childAt(spot);
    QVERIFY(under);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&dlg, spot));
    QVERIFY2(statusText(&dlg).endsWith("Resampling completed"), qPrintable(statusText(&dlg)));
    auto result = readWv(m_dir->filePath("tone_resample.wv"));
    QVERIFY(result->ok);
    QCOMPARE(result->ctx.dClock, 2e6);
  }

  // The output page's clock changes only the CLOCK tag, and the run's
  // summary states the clock written.
  void clockRateOnOutputPageSetsOnlyTheTag_data()
  {
    QTest::addColumn<double>("outputClock");
    QTest::addColumn<QString>("summary");
    QTest::newRow("edited") << 3e6 << "3.0 MHz";
    QTest::newRow("left as the count gives it") << 0.0 << "1.5 MHz";
  }

  void clockRateOnOutputPageSetsOnlyTheTag()
  {
    QFETCH(double, outputClock);
    QFETCH(QString, summary);
    DlgResample dlg;
    QVERIFY(dlg.init(m_source));
    click(&dlg, "rb_samples");
    field(&dlg, "le_target_samples")->setVal(1500);
    if (outputClock > 0.0)
      field(&dlg, "le_clockrate")->setVal(outputClock);
    click(&dlg, "pb_create");
    auto result = readWv(m_dir->filePath("tone_resample.wv"));
    QVERIFY(result->ok);
    QCOMPARE(result->ctx.dClock, outputClock > 0.0 ? outputClock : 1.5e6);
    QCOMPARE(result->ctx.lSamples, 1500);
    // The source's clock, then the result's.
    const QStringList clocks =
        statusText(&dlg).split('\n').filter(QRegularExpression("^ Clock Rate: \t"));
    QCOMPARE(clocks.size(), 2);
    QCOMPARE(clocks.last().mid(QString(" Clock Rate: \t").size()).trimmed(), summary);
  }

  void typedTextsLoseBraces_data()
  {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    // Braces would end or open a tag: they go, and nothing else of the text.
    QTest::newRow("brace pair") << "a{b}c"
                                << "abc";
    QTest::newRow("brace with text") << "a{bc"
                                     << "abc";
    QTest::newRow("closing brace") << "x}yz"
                                   << "xyz";
    QTest::newRow("trailing brace") << "ab}"
                                    << "ab";
    QTest::newRow("trailing open") << "ab{"
                                   << "ab";
    QTest::newRow("plain") << "plain text"
                           << "plain text";
  }

  void typedTextsLoseBraces()
  {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    DlgResample dlg;
    QVERIFY(dlg.init(m_source));
    child<QTextEdit>(&dlg, "te_comment")->setPlainText(typed);
    child<QLineEdit>(&dlg, "le_copyright")->setText(typed);
    click(&dlg, "pb_create");
    auto result = readWv(m_dir->filePath("tone_resample.wv"));
    QVERIFY(result->ok);
    QCOMPARE(result->ctx.sComment, written);
    QCOMPARE(result->ctx.sCopyright, written);
  }

  void emptySourceEndsSilently()
  {
    DlgResample dlg;
    TraceCapture log;
    click(&dlg, "pb_create");
    QCOMPARE(child<QStackedWidget>(&dlg, "sw_assist")->currentIndex(), 2);
    QVERIFY(statusText(&dlg).isEmpty());
    QVERIFY(log.texts().isEmpty());
  }

  void emptyOutputIsRefused()
  {
    DlgResample dlg;
    QVERIFY(dlg.init(m_source));
    child<QLineEdit>(&dlg, "le_outfile")->clear();
    TraceCapture log;
    click(&dlg, "pb_create");
    QVERIFY(log.texts(TraceError).contains("Output file name is empty."));
  }

  void neverReplacesItsSource()
  {
    const QByteArray before = readFile(m_source);
    QVERIFY(before.startsWith("{TYPE:"));
    DlgResample dlg;
    QVERIFY(dlg.init(m_source));
    field(&dlg, "le_target_clock")->setVal(2e6);
    child<QLineEdit>(&dlg, "le_outfile")->setText(m_dir->path() + "/./tone.wv");
    TraceCapture log;
    click(&dlg, "pb_create");
    QVERIFY(log.texts(TraceError).contains("Output file must differ from the source file."));
    QVERIFY(statusText(&dlg).endsWith("Resampling failed"));
    QCOMPARE(readFile(m_source), before);
  }

  // A clamped clock names the field as its label reads, not by its tip.
  // A clamp names the field as its row's caption does, not by the source's
  // figure that stands between the caption and the target field.
  void clampNamesTheClockByItsLabel_data()
  {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("told");
    QTest::newRow("output clock") << "rb_clock"
                                  << "le_clockrate"
                                  << "7G"
                                  << "Clock Rate: 7000000000 Hz is above";
    QTest::newRow("target clock") << "rb_clock"
                                  << "le_target_clock"
                                  << "7G"
                                  << "Clock Rate: 7000000000 Hz is above";
    QTest::newRow("target samples") << "rb_samples"
                                    << "le_target_samples"
                                    << "0"
                                    << "Samples: 0 is below";
  }

  void clampNamesTheClockByItsLabel()
  {
    QFETCH(QString, mode);
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QString, told);
    DlgResample dlg;
    QVERIFY(dlg.init(m_source));
    click(&dlg, qPrintable(mode));
    if (name == "le_clockrate")
      click(&dlg, "pb_next_1");
    ScriptedPrompts::current()->clear();
    QtNumericEdit* edit = field(&dlg, qPrintable(name));
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 1);
    const QString text = ScriptedPrompts::current()->asked.first().text;
    QVERIFY2(text.startsWith(told), qPrintable(text));
    ScriptedPrompts::current()->clear();
  }

  // A name in the status is the name as it is, never markup the status
  // pane would obey: the output's and the source's alike.
  void namesInTheStatusAreText_data()
  {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("output");
    QTest::newRow("output named like markup") << "tone.wv"
                                              << "take <b>2 R&D.wv";
    QTest::newRow("source named like markup") << "take <i>1 R&amp;D.wv"
                                              << "out.wv";
  }

  void namesInTheStatusAreText()
  {
    QFETCH(QString, source);
    QFETCH(QString, output);
    const QString from = m_dir->filePath(source);
    if (from != m_source)
      QVERIFY(QFile::copy(m_source, from));
    DlgResample dlg;
    QVERIFY(dlg.init(from));
    child<QLineEdit>(&dlg, "le_outfile")->setText(m_dir->filePath(output));
    click(&dlg, "pb_create");
    const QString status = statusText(&dlg);
    QVERIFY2(status.endsWith("Resampling completed"), qPrintable(status));
    QVERIFY2(status.contains(" File:       \t" + from + "\n"), qPrintable(status));
    QVERIFY2(status.contains(" File:       \t" + m_dir->filePath(output) + "\n"),
             qPrintable(status));
  }

  // A folder that takes no file is told before the source is read.
  void unwritableFolderIsRefusedBeforeTheWork()
  {
    DlgResample dlg;
    QVERIFY(dlg.init(m_source));
    const QString folder = m_dir->filePath("gone");
    child<QLineEdit>(&dlg, "le_outfile")->setText(folder + "/tone.wv");
    TraceCapture log;
    click(&dlg, "pb_create");
    QCOMPARE(log.texts(TraceError), QStringList{"Cannot write into the folder " + folder +
                                                ": No such file or directory."});
    QCOMPARE(statusText(&dlg).trimmed(), QString("Resampling failed"));
    QVERIFY(!log.texts().contains(QString("Reading waveform file '%1'...").arg(m_source)));
  }

  // An earlier result is replaced only when the user says so.
  void replacesAnOutputOnlyWhenAsked_data() { overwriteAnswers(); }

  void replacesAnOutputOnlyWhenAsked()
  {
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    const QString output = m_dir->filePath("tone_resample.wv");
    QVERIFY(earlierResult(output, answer));
    DlgResample dlg;
    QVERIFY(dlg.init(m_source));
    QCOMPARE(text(dlg, "le_outfile"), output);
    click(&dlg, "pb_create");
    checkReplaced(output, replaced);
    QCOMPARE(statusText(&dlg).endsWith("Resampling completed"), replaced);
    if (!replaced)
      checkDeclined(&dlg);
  }

  void unreadableSourceFailsTheRun()
  {
    DlgResample dlg;
    QVERIFY(dlg.init(m_source));
    QFile broken(m_source);
    QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{TYPE: NONSENSE}");
    broken.close();
    TraceCapture log;
    click(&dlg, "pb_create");
    QVERIFY(log.texts(TraceError).contains(SourceStamp::changedText(m_source)));
    QVERIFY(statusText(&dlg).endsWith("Resampling failed"));
    QVERIFY(!QFile::exists(m_dir->filePath("tone_resample.wv")));
  }

  // Cancel ends the pass it meets at that pass's first look, with that
  // stage's own message: one given during a pass, and one given between two
  // passes (at the next step's show, while the job waits at its next look).
  // Nothing is written.
  void cancelEndsTheStageItMeets_data()
  {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("when");
    QTest::addColumn<QStringList>("errors");
    QTest::newRow("reading") << "Reading waveform" << int(AtStep::AtNextLook)
                             << QStringList{"Action aborted by user.", "Reading failed."};
    QTest::newRow("between reading and resampling")
        << "Resampling" << int(AtStep::AtShow)
        << QStringList{"*** Action aborted by user.", "Resampling of the waveform failed."};
    QTest::newRow("resampling") << "Resampling" << int(AtStep::AtNextLook)
                                << QStringList{"*** Action aborted by user.",
                                               "Resampling of the waveform failed."};
    QTest::newRow("between resampling and saving")
        << "Saving" << int(AtStep::AtShow)
        << QStringList{"Action aborted by user.", "Waveform generation failed."};
  }

  void cancelEndsTheStageItMeets()
  {
    QFETCH(QString, shown);
    QFETCH(int, when);
    QFETCH(QStringList, errors);
    DlgResample dlg;
    QVERIFY(dlg.init(m_source));
    const AtStep user(child<QTextEdit>(&dlg, "te_result"), shown, AtStep::When(when),
                      [&] { cancelJob(&dlg); });
    TraceCapture log;
    click(&dlg, "pb_create");
    QVERIFY(user.happened());
    QCOMPARE(log.texts(TraceError), errors);
    QVERIFY(statusText(&dlg).endsWith("Resampling failed"));
    QVERIFY(!QFile::exists(m_dir->filePath("tone_resample.wv")));
  }

  // While the job runs every way into the window is held: Run, the chooser
  // and the way back take no click; the registry's invoke, Escape and the
  // close are refused. The run goes on and writes its file.
  void theHoldCoversEveryEntryDuringTheRun()
  {
    const QString other = m_dir->filePath("other.wv");
    QVERIFY(writeSource(other));
    DlgResample dlg;
    QVERIFY(dlg.init(m_source));
    dlg.show();
    ScriptedPrompts::current()->clear();
    EntryAttempts entries;
    const AtStep user(child<QTextEdit>(&dlg, "te_result"), "Resampling", AtStep::AtNextLook, [&] {
      entries.make(&dlg, {"pb_create", "pb_in1", "pb_out", "pb_prev_3"}, other);
    });
    TraceCapture log;
    click(&dlg, "pb_create");
    QVERIFY2(entries.allRefused(), qPrintable(entries.enabled.join(' ')));
    QCOMPARE(log.texts(TraceWarning)
                 .count("Resample is at work; wait until it has ended, or cancel it."),
             3);
    QVERIFY(dlg.isVisible());
    QCOMPARE(text(&dlg, "le_infile"), m_source);
    QVERIFY(ScriptedPrompts::current()->asked.isEmpty());
    QVERIFY(statusText(&dlg).endsWith("Resampling completed"));
    QCOMPARE(statusText(&dlg).count("Reading waveform"), 1);
    QVERIFY(QFile::exists(m_dir->filePath("tone_resample.wv")));
  }

  void settingsRoundTrip_data()
  {
    QTest::addColumn<bool>("clockMode");
    QTest::newRow("clock") << true;
    QTest::newRow("samples") << false;
  }

  void settingsRoundTrip()
  {
    QFETCH(bool, clockMode);
    QSettings settings(m_dir->filePath("settings.ini"), QSettings::IniFormat);
    {
      DlgResample dlg;
      QVERIFY(dlg.init(m_source));
      click(&dlg, clockMode ? "rb_clock" : "rb_samples");
      dlg.writeSettings(settings);
    }
    QCOMPARE(settings.value("Resample/clkmode").toInt(), clockMode ? 1 : 0);
    DlgResample restored;
    if (clockMode)
      click(&restored, "rb_samples");
    restored.readSettings(settings);
    QCOMPARE(text(&restored, "le_infile"), m_source);
    QCOMPARE(child<QRadioButton>(&restored, "rb_clock")->isChecked(), clockMode);
    QCOMPARE(field(&restored, "le_target_clock")->isEnabled(), clockMode);
    QCOMPARE(field(&restored, "le_target_samples")->isEnabled(), !clockMode);
  }

  void settingsDefaultToClockMode()
  {
    QSettings settings(m_dir->filePath("empty.ini"), QSettings::IniFormat);
    DlgResample dlg;
    click(&dlg, "rb_samples");
    dlg.readSettings(settings);
    QVERIFY(child<QRadioButton>(&dlg, "rb_clock")->isChecked());
    QVERIFY(text(&dlg, "le_infile").isEmpty());
  }

  // A mode stored as no number is none: the clock mode, told in a warning.
  void storedModeThatIsNoNumberGivesTheClockMode()
  {
    const QString ini = m_dir->filePath("mode.ini");
    {
      QSettings settings(ini, QSettings::IniFormat);
      settings.setValue("Resample/clkmode", "samples");
    }
    QSettings settings(ini, QSettings::IniFormat);
    DlgResample dlg;
    click(&dlg, "rb_samples");
    TraceCapture log;
    dlg.readSettings(settings);
    QVERIFY(child<QRadioButton>(&dlg, "rb_clock")->isChecked());
    QCOMPARE(log.texts(TraceWarning), QStringList{"The stored setting Resample/clkmode=samples "
                                                  "is outside what its form takes: 1 is used."});
  }

private:
  std::unique_ptr<QTemporaryDir> m_dir;
  QString m_source;
};

ZINTARA_TEST_MAIN(TestDlgResample)
#include "tst_dlgresample.moc"
