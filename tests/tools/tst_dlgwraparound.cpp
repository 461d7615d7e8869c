#include "core/fftwindows.h"
#include "core/vhfileio.h"
#include "core/wraparoundjob.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "tests/core/tracecapture.h"
#include "tests/core/wvfixtures.h"
#include "tests/core/wvreadback.h"
#include "tests/support/faultsweep.h"
#include "tests/support/filefixture.h"
#include "tests/support/filerowcheck.h"
#include "tests/support/formlookup.h"
#include "tests/support/jobmatch.h"
#include "tests/support/overwritequestion.h"
#include "tests/support/testmain.h"
#include "tests/tools/midjob.h"
#include "tests/tools/shapedsources.h"
#include "tools/dlgwraparound.h"
#include "tools/junctionsmoother.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;
const double kClock = 1e6;
const int kSamples = 8192;
// Junction blocks take this many samples from each side of the seam.
const int kSide = 2048;
const QString kFailed = "Processing failed. See Log for details.";
const QString kDone = "Wrap around removal complete.";

using Iq = std::complex<float>;
using Shape = std::function<Iq(int)>;

// Marker 1 toggles every 100 samples, marker 3 every 7: every sample's
// byte tells where it came from.
quint8 markerOf(int n)
{
  return quint8(((n / 100) & 1) | (((n / 7) & 1) << 2));
}

bool writeWaveform(const QString& path, int samples, const Shape& shape, double clock = kClock,
                   const QByteArray& extraTags = QByteArray())
{
  WaveformParams params;
  params.dClock = clock;
  params.dMarkerClock = clock;
  params.lSamples = samples;
  params.sComment = "seam";
  params.sCopyright = "lab";
  for (int n = 0; n < samples; ++n) {
    const Iq v = shape(n);
    params.listI << v.real();
    params.listQ << v.imag();
    params.listMarkers << markerOf(n);
  }
  VhFileIO io;
  return io.createWaveform(&params, path, nullptr, nullptr, extraTags);
}

// A tone of `periods` whole periods over the file: seamless when looped.
Shape periodicTone(int samples, int periods)
{
  return [=](int n) {
    const double phi = 2 * kPi * periods * double(n) / samples;
    return Iq(float(0.6 * std::cos(phi)), float(0.6 * std::sin(phi)));
  };
}

Shape constant(float i, float q)
{
  return [=](int) { return Iq(i, q); };
}

// A slow ramp from -0.5 to 0.5: looped, it jumps back at the seam.
Shape ramp(int samples)
{
  return [=](int n) {
    const float v = float(-0.5 + double(n) / samples);
    return Iq(v, -v);
  };
}

// Share of power far from DC in what the ARB plays around the seam when it
// loops the samples (the last kSide, then the first kSide), in dB.
double seamSplatterDb(const std::vector<Iq>& s)
{
  const int block = 2 * kSide;
  QList<IQData> junction(block);
  for (int k = 0; k < kSide; ++k) {
    const Iq tail = s[s.size() - kSide + k];
    junction[k] = {tail.real(), tail.imag()};
    junction[kSide + k] = {s[k].real(), s[k].imag()};
  }
  applyWindow(junction.data(), block, HannSquaredWindow);
  QList<IQData> spectrum(block);
  fft(junction.constData(), spectrum.data(), block);
  double far = 0.0, total = 0.0;
  for (int k = 0; k < block; ++k) {
    const double f = double(k < kSide ? k : block - k) / block;
    const double p = spectrum[k].i * spectrum[k].i + spectrum[k].q * spectrum[k].q;
    total += p;
    if (f > 0.3)
      far += p;
  }
  return 10.0 * std::log10(far / total + 1e-30);
}

float largestDifference(const std::vector<Iq>& a, size_t fromA, const std::vector<Iq>& b,
                        size_t fromB, size_t count)
{
  float worst = 0.0f;
  for (size_t k = 0; k < count; ++k)
    worst = std::max(worst, std::abs(a[fromA + k] - b[fromB + k]));
  return worst;
}

} // namespace

class TestDlgWrapAround : public QObject
{
  Q_OBJECT

private slots:
  void init()
  {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_source = m_dir->filePath("seam.wv");
    m_output = m_dir->filePath("seam_wrap.wv");
  }

  void windowTitle()
  {
    DlgWrapAround dlg;
    QCOMPARE(dlg.windowTitle(), QString("Analyze Wrap Around"));
  }

  void initProposesOutput_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("proposal");
    QTest::newRow("extension") << "a/b.wv"
                               << "a/b_wrap.wv";
    QTest::newRow("no extension") << "a/b"
                                  << "a/b_wrap";
    QTest::newRow("dotted folder") << "v1.2/b"
                                   << "v1.2/b_wrap";
  }

  void initProposesOutput()
  {
    QFETCH(QString, name);
    QFETCH(QString, proposal);
    DlgWrapAround dlg;
    QVERIFY(dlg.init(m_dir->filePath(name)));
    QCOMPARE(page(&dlg), 0);
    QCOMPARE(child<QLineEdit>(&dlg, "le_infile")->text(), m_dir->filePath(name));
    QCOMPARE(child<QLineEdit>(&dlg, "le_outfile")->text(), m_dir->filePath(proposal));
    QVERIFY(!child<QAbstractButton>(&dlg, "pb_next_2")->isEnabled());
  }

  // A source typed over the last one gets its own output name, so the
  // earlier file's result is not the one offered for replacing.
  void typedSourceProposesItsOutput()
  {
    DlgWrapAround dlg;
    QVERIFY(dlg.init(m_dir->filePath("first.wv")));
    auto* source = child<QLineEdit>(&dlg, "le_infile");
    source->selectAll();
    QTest::keyClicks(source, m_dir->filePath("second.wv"));
    QCOMPARE(child<QLineEdit>(&dlg, "le_outfile")->text(), m_dir->filePath("second_wrap.wv"));
  }

  // The choosers start from the field's text; a cancelled one keeps it.
  void fileChoosers_data()
  {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("lineEdit");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("answer");
    QTest::newRow("source") << "pb_in1"
                            << "le_infile"
                            << "open"
                            << "/data/new.wv";
    QTest::newRow("source cancelled") << "pb_in1"
                                      << "le_infile"
                                      << "open" << QString();
    QTest::newRow("output") << "pb_out"
                            << "le_outfile"
                            << "save"
                            << "/data/out.wv";
    QTest::newRow("output cancelled") << "pb_out"
                                      << "le_outfile"
                                      << "save" << QString();
  }

  void fileChoosers()
  {
    QFETCH(QString, button);
    QFETCH(QString, lineEdit);
    QFETCH(QString, kind);
    QFETCH(QString, answer);
    DlgWrapAround dlg;
    QVERIFY(dlg.init(m_source));
    QLineEdit* edit = child<QLineEdit>(&dlg, qPrintable(lineEdit));
    const QString before = edit->text();
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    prompts->clear();
    if (!answer.isEmpty())
      prompts->answer(answer);
    click(&dlg, qPrintable(button));
    QCOMPARE(prompts->asked.size(), 1);
    QCOMPARE(prompts->asked.first().kind, kind);
    QCOMPARE(prompts->asked.first().title, QString("Select waveform file"));
    QCOMPARE(prompts->asked.first().text, before);
    QCOMPARE(edit->text(), answer.isEmpty() ? before : answer);
  }

  void loadShowsTheWholeLoop()
  {
    QVERIFY(writeWaveform(m_source, kSamples, constant(0.5f, 0.0f), 2e6));
    DlgWrapAround dlg;
    load(dlg);
    QCOMPARE(page(&dlg), 1);
    QVERIFY(child<QAbstractButton>(&dlg, "pb_next_2")->isEnabled());
    // Samples count from 0, as View, Level and Edit Markers count them.
    QCOMPARE(field(&dlg, "le_sample_start")->intValue(), 0);
    QCOMPARE(field(&dlg, "le_sample_end")->intValue(), kSamples - 1);
    QCOMPARE(field(&dlg, "le_filterfreq")->value(), 0.5e6);
    QCOMPARE(field(&dlg, "le_clockrate")->value(), 2e6);
    QCOMPARE(child<QTextEdit>(&dlg, "te_comment")->toPlainText(), QString("seam"));
    QCOMPARE(child<QLineEdit>(&dlg, "le_copyright")->text(), QString("lab"));
    // The sample fields end at the file, the cutoff between 1 % and 50 % of the clock.
    field(&dlg, "le_sample_end")->setVal(kSamples + 100);
    QCOMPARE(field(&dlg, "le_sample_end")->intValue(), kSamples - 1);
    field(&dlg, "le_sample_start")->setVal(-5);
    QCOMPARE(field(&dlg, "le_sample_start")->intValue(), 0);
    field(&dlg, "le_filterfreq")->setVal(5e6);
    QCOMPARE(field(&dlg, "le_filterfreq")->value(), 1e6);
    field(&dlg, "le_filterfreq")->setVal(1.0);
    QCOMPARE(field(&dlg, "le_filterfreq")->value(), 20e3);
  }

  // The file pages lead with their path fields; the pickers stay buttons.
  void filePagesLeadWithTheirFiles()
  {
    DlgWrapAround dlg;
    QVERIFY(dlg.init(m_source));
    checkSourceAndTargetPagesLead(&dlg);
  }

  void emptySourceDoesNothing()
  {
    DlgWrapAround dlg;
    TraceCapture log;
    click(&dlg, "pb_next_1");
    QCOMPARE(page(&dlg), 0);
    QVERIFY(log.texts().isEmpty());
  }

  // A file that cannot be read, or whose header states a count its block
  // does not hold, is refused as it is loaded.
  void unreadableSourceStaysOnFirstPage_data()
  {
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("stated");
    QTest::newRow("missing") << 0 << 0;
    QTest::newRow("header states 5000, block holds 10") << 10 << 5000;
    QTest::newRow("header states 0") << 1 << 0;
  }

  void unreadableSourceStaysOnFirstPage()
  {
    QFETCH(int, samples);
    QFETCH(int, stated);
    const QString source = m_dir->filePath("stated.wv");
    if (samples > 0)
      QVERIFY(ShapedSources::writeStating(source, samples, stated));
    DlgWrapAround dlg;
    QVERIFY(dlg.init(source));
    TraceCapture log;
    click(&dlg, "pb_next_1");
    QCOMPARE(page(&dlg), 0);
    QVERIFY(log.texts(TraceError).contains("Reading failed."));
    click(&dlg, "pb_create");
    QVERIFY(log.texts(TraceError).contains("Internal error: Buffers not available."));
    QVERIFY(statusText(&dlg).endsWith(kFailed));
  }

  // A default run covers the whole file, last sample included, so a tone
  // that fits the loop stays seamless and the file keeps all its samples.
  void periodicToneStaysPeriodic_data()
  {
    QTest::addColumn<bool>("corrected");
    QTest::newRow("uncorrected shown") << false;
    QTest::newRow("corrected shown") << true;
  }

  void periodicToneStaysPeriodic()
  {
    QFETCH(bool, corrected);
    QVERIFY(writeWaveform(m_source, kSamples, periodicTone(kSamples, 64)));
    DlgWrapAround dlg;
    load(dlg);
    click(&dlg, corrected ? "rb_corrected" : "rb_uncorrected");
    QVERIFY(run(dlg));
    auto source = readWv(m_source);
    QVERIFY(source->ok);
    auto result = readWv(m_output);
    QVERIFY(result->ok);
    QCOMPARE(result->ctx.lSamples, kSamples);
    const float change = largestDifference(result->samples, 0, source->samples, 0, kSamples);
    QVERIFY2(change < 1e-3f, qPrintable(QString::number(change)));
    QVERIFY(result->markers == source->markers);
  }

  // A loop shorter than the junction's sides repeats around the seam as
  // the ARB plays it; the samples around it in the file play no part.
  void shortLoopInsideTheFile_data()
  {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("period"); // 0: a constant
    QTest::addColumn<double>("cutoff");
    QTest::newRow("shorter than the filter") << 20 << 0 << 10e3;
    QTest::newRow("shorter than a side") << 1500 << 100 << 250e3;
  }

  void shortLoopInsideTheFile()
  {
    QFETCH(int, length);
    QFETCH(int, period);
    QFETCH(double, cutoff);
    const int first = 3000;
    const Shape loop = period > 0 ? periodicTone(period, 1) : constant(0.3f, 0.1f);
    QVERIFY(writeWaveform(m_source, kSamples, [&](int n) {
      return n >= first && n < first + length ? loop(n) : Iq(0.9f, 0.0f);
    }));
    DlgWrapAround dlg;
    load(dlg);
    field(&dlg, "le_filterrange")->setVal(8);
    field(&dlg, "le_filterfreq")->setVal(cutoff);
    field(&dlg, "le_sample_start")->setVal(first);
    field(&dlg, "le_sample_end")->setVal(first + length - 1);
    QVERIFY(run(dlg));
    auto source = readWv(m_source);
    QVERIFY(source->ok);
    auto result = readWv(m_output);
    QVERIFY(result->ok);
    QCOMPARE(result->ctx.lSamples, length);
    const float change = largestDifference(result->samples, 0, source->samples, first, length);
    QVERIFY2(change < 1e-3f, qPrintable(QString::number(change)));
  }

  void constantStaysConstant()
  {
    QVERIFY(writeWaveform(m_source, kSamples, constant(0.5f, -0.25f)));
    DlgWrapAround dlg;
    load(dlg);
    field(&dlg, "le_filterrange")->setVal(512);
    field(&dlg, "le_filterfreq")->setVal(10e3);
    QVERIFY(run(dlg));
    auto source = readWv(m_source);
    QVERIFY(source->ok);
    auto result = readWv(m_output);
    QVERIFY(result->ok);
    QCOMPARE(result->ctx.lSamples, kSamples);
    QCOMPARE(largestDifference(result->samples, 0, source->samples, 0, kSamples), 0.0f);
  }

  // The ramp jumps back at the seam; the correction spreads the jump, so
  // what the ARB plays around the seam splatters far less.
  void stepAtTheSeamIsSmoothed()
  {
    QVERIFY(writeWaveform(m_source, kSamples, ramp(kSamples)));
    DlgWrapAround dlg;
    load(dlg);
    field(&dlg, "le_filterrange")->setVal(64);
    field(&dlg, "le_filterfreq")->setVal(20e3);
    QVERIFY(run(dlg));
    auto source = readWv(m_source);
    QVERIFY(source->ok);
    auto result = readWv(m_output);
    QVERIFY(result->ok);
    QCOMPARE(result->ctx.lSamples, kSamples);
    const double before = seamSplatterDb(source->samples);
    const double after = seamSplatterDb(result->samples);
    QVERIFY2(after < before - 20.0, qPrintable(QString("%1 -> %2 dB").arg(before).arg(after)));
    // Only the correction range on each side changed.
    QCOMPARE(largestDifference(result->samples, 64, source->samples, 64, kSamples - 128), 0.0f);
    QVERIFY(result->markers == source->markers);
  }

  // The dialog runs the tool's job: what it writes is what the job writes
  // alone with the same loop, correction and output, its block made from
  // the source as the preview makes it, one at full scale among them.
  void dialogWritesWhatItsJobWrites_data()
  {
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("range");
    QTest::addColumn<double>("cutoff");
    QTest::newRow("whole file") << ramp(kSamples) << 0 << kSamples - 1 << 10 << 250e3;
    QTest::newRow("a part") << ramp(kSamples) << 300 << 6999 << 64 << 20e3;
    QTest::newRow("widest range") << periodicTone(kSamples, 5) << 100 << 8000 << 512 << 100e3;
    QTest::newRow("at full scale") << constant(1.0f, 1.0f) << 0 << 4999 << 32 << 300e3;
  }

  void dialogWritesWhatItsJobWrites()
  {
    QFETCH(Shape, shape);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, range);
    QFETCH(double, cutoff);
    QVERIFY(writeWaveform(m_source, kSamples, shape));
    DlgWrapAround dlg;
    load(dlg);
    field(&dlg, "le_sample_start")->setVal(first);
    field(&dlg, "le_sample_end")->setVal(last);
    field(&dlg, "le_filterrange")->setVal(range);
    field(&dlg, "le_filterfreq")->setVal(cutoff);
    click(&dlg, "pb_next_2");
    QVERIFY(run(dlg));

    WaveformSource opened;
    QVERIFY(openSource(&opened, m_source, true));
    // The loop's last samples, then its first: the preview's block.
    QList<IQData> junction;
    std::vector<float> pairs(2 * kSide);
    for (int start : {last + 1 - kSide, first}) {
      QVERIFY(opened.readPairs(start, kSide, pairs.data()));
      for (int k = 0; k < kSide; ++k)
        junction.append({pairs[2 * k], pairs[2 * k + 1]});
    }
    QVERIFY(JunctionSmoother::smooth(junction, range, cutoff / kClock));
    WrapAroundJob job(&opened);
    const QString alone = m_dir->filePath("alone.wv");
    QVERIFY(job.run({first, last, range, junction, {alone, "seam", "lab", kClock}}));
    compareWritten(m_output, alone);
  }

  // A part of the file: samples S to E, markers of every sample with them,
  // the level tag measured over what was written, the typed texts.
  void partOfTheFileWithMarkersAndLevels()
  {
    const int first = 300, last = 6999, range = 16;
    QVERIFY(writeWaveform(m_source, kSamples, ramp(kSamples), kClock, "{ZINTARA TEST: kept}"));
    DlgWrapAround dlg;
    load(dlg);
    field(&dlg, "le_sample_start")->setVal(first);
    field(&dlg, "le_sample_end")->setVal(last);
    field(&dlg, "le_filterrange")->setVal(range);
    field(&dlg, "le_filterfreq")->setVal(20e3);
    click(&dlg, "pb_next_2");
    QCOMPARE(page(&dlg), 2);
    child<QTextEdit>(&dlg, "te_comment")->setPlainText("a{b}c");
    child<QLineEdit>(&dlg, "le_copyright")->setText("me");
    QVERIFY(run(dlg));
    auto source = readWv(m_source);
    QVERIFY(source->ok);
    auto result = readWv(m_output);
    QVERIFY(result->ok);
    const int length = last - first + 1;
    QCOMPARE(result->ctx.lSamples, length);
    QCOMPARE(largestDifference(result->samples, range, source->samples, first + range,
                               length - 2 * range),
             0.0f);
    // The corrected ends differ from the source, the seam no longer jumps.
    QVERIFY(largestDifference(result->samples, 0, source->samples, first, range) > 1e-3f);
    const float jump = std::abs(source->samples[first] - source->samples[last]);
    QVERIFY(std::abs(result->samples.front() - result->samples.back()) < 0.1f * jump);
    for (int k = 0; k < length; ++k)
      QCOMPARE(int(result->markers[k]), int(markerOf(first + k)));
    QVERIFY(std::abs(result->ctx.dTagPeakOffs - result->ctx.dPeakOffs) < 0.01);
    QVERIFY(std::abs(result->ctx.dTagRmsOffs - result->ctx.dRmsOffs) < 0.01);
    QCOMPARE(result->ctx.sComment, QString("abc"));
    QCOMPARE(result->ctx.sCopyright, QString("me"));
    QVERIFY2(result->tags.contains("{ZINTARA TEST: kept}"), result->tags.constData());
    const QString status = statusText(&dlg);
    QVERIFY(status.contains("Uncorrected Waveform\n Peak/RMS:   \t"));
    QVERIFY(
        status.contains(QString(" Peak Offset:\t%1 dB").arg(result->ctx.dTagPeakOffs, 0, 'f', 2)));
    QVERIFY(status.contains(" File:       \t" + m_output));
  }

  // A loop that cuts through the segments of a multi-segment source leaves
  // their table out of the file, and the status says why beside the result.
  void segmentTableCutByTheLoopIsTold()
  {
    QVERIFY(writeWaveform(m_source, kSamples, ramp(kSamples), kClock,
                          "{MWV_SEGMENT_COUNT: 2}{MWV_SEGMENT_START: 0,4096}"
                          "{MWV_SEGMENT_LENGTH: 4096,4096}"));
    DlgWrapAround dlg;
    load(dlg);
    field(&dlg, "le_sample_start")->setVal(100);
    field(&dlg, "le_sample_end")->setVal(kSamples - 101);
    click(&dlg, "pb_next_2");
    QVERIFY(run(dlg));
    QVERIFY2(statusText(&dlg).contains(
                 "The source's segment table is left out of the output: the output holds the "
                 "source's samples 100 to 8091, which cut its segment 1 (samples 0 to 4095)."),
             qPrintable(statusText(&dlg)));
    auto result = readWv(m_output);
    QVERIFY(result->ok);
    QVERIFY2(!result->tags.contains("MWV_SEGMENT"), result->tags.constData());
  }

  // A smoothing that overshoots full scale at a seam that does not close
  // is clipped as the file holds it: the status says how many samples, and
  // the level tag states the peak of what was written. A seam that stays
  // within full scale is told nothing.
  void clippedSeamIsToldAndStatedAsWritten_data()
  {
    QTest::addColumn<int>("shape");
    QTest::addColumn<bool>("clips");
    QTest::newRow("full-scale square") << 0 << true;
    QTest::newRow("full-scale tone") << 1 << true;
    QTest::newRow("half-scale ramp") << 2 << false;
  }

  void clippedSeamIsToldAndStatedAsWritten()
  {
    QFETCH(int, shape);
    QFETCH(bool, clips);
    // The loop of 8192 samples ends within a half period of the square and a
    // period of the tone: at the seam both jump.
    const Shape square = [](int n) { return Iq((n / 900) % 2 ? -1.0f : 1.0f, 0.0f); };
    const Shape tone = [](int n) {
      const double phi = 2 * kPi * 0.0123 * n;
      return Iq(float(std::cos(phi)), float(std::sin(phi)));
    };
    const Shape shapes[] = {square, tone, ramp(kSamples)};
    QVERIFY(writeWaveform(m_source, kSamples, shapes[shape]));
    DlgWrapAround dlg;
    load(dlg);
    field(&dlg, "le_filterrange")->setVal(64);
    TraceCapture log;
    QVERIFY(run(dlg));
    const QRegularExpression told("^(\\d+) samples exceed full scale and are clipped\\.$");
    const QStringList warnings = log.texts(TraceWarning).filter(told);
    QCOMPARE(warnings.size(), clips ? 1 : 0);
    if (clips) {
      QVERIFY(told.match(warnings.first()).captured(1).toInt() > 0);
      QVERIFY(statusText(&dlg).contains(warnings.first()));
    }
    auto result = readWv(m_output);
    QVERIFY(result->ok);
    QVERIFY2(std::abs(result->ctx.dTagPeakOffs - result->ctx.dPeakOffs) < 1e-4,
             qPrintable(QString("tag %1 dB, samples %2 dB")
                            .arg(result->ctx.dTagPeakOffs)
                            .arg(result->ctx.dPeakOffs)));
    QVERIFY(std::abs(result->ctx.dTagRmsOffs - result->ctx.dRmsOffs) < 1e-4);
  }

  void clockOfTheFileIsKept_data()
  {
    QTest::addColumn<double>("fileClock");
    QTest::addColumn<double>("typed");
    QTest::addColumn<double>("written");
    QTest::newRow("finer than the field") << 122.8800004e6 << 0.0 << 122.8800004e6;
    QTest::newRow("typed by the user") << 1e6 << 2e6 << 2e6;
    QTest::newRow("typed with every digit") << 1e6 << 122.8805e6 << 122.8805e6;
  }

  void clockOfTheFileIsKept()
  {
    QFETCH(double, fileClock);
    QFETCH(double, typed);
    QFETCH(double, written);
    QVERIFY(writeWaveform(m_source, 4096, constant(0.1f, 0.1f), fileClock));
    DlgWrapAround dlg;
    load(dlg);
    if (typed > 0.0)
      field(&dlg, "le_clockrate")->setVal(typed);
    QVERIFY(run(dlg));
    auto result = readWv(m_output);
    QVERIFY(result->ok);
    QCOMPARE(result->ctx.dClock, written);
  }

  void refusals_data()
  {
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("range");
    QTest::addColumn<QString>("message");
    QTest::newRow("too short") << 2047 << 0 << 2046 << 10
                               << "Waveform is too short. Use at least 2048 samples.";
    QTest::newRow("one sample") << 1 << 0 << 0 << 10
                                << "Waveform is too short. Use at least 2048 samples.";
    QTest::newRow("two samples") << 2 << 0 << 1 << 10
                                 << "Waveform is too short. Use at least 2048 samples.";
    QTest::newRow("start too late")
        << kSamples << kSamples - 2047 << kSamples - 1 << 10
        << QString("Check start sample setting.\nThe first sample %1 leaves 2047 samples to the "
                   "end of the file; the preview takes 2048.")
               .arg(kSamples - 2047);
    QTest::newRow("end too early") << kSamples << 0 << 2046 << 10
                                   << "Check end sample setting.\nThe last sample 2046 leaves "
                                      "2047 samples from the start of the file; the preview "
                                      "takes 2048.";
    QTest::newRow("first after last")
        << kSamples << 3000 << 2500 << 10 << "The first sample must come before the last sample.";
    QTest::newRow("first at last")
        << kSamples << 3000 << 3000 << 10 << "The first sample must come before the last sample.";
    QTest::newRow("shorter than both ranges")
        << kSamples << 2000 << 2050 << 100
        << "From first to last sample there must be at least 200 samples, twice the "
           "correction range.";
  }

  // Each refusal names its reason, and Run then writes nothing: not even
  // with the block of an earlier preview that passed.
  void refusals()
  {
    QFETCH(int, samples);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, range);
    QFETCH(QString, message);
    QVERIFY(writeWaveform(m_source, samples, ramp(samples)));
    DlgWrapAround dlg;
    TraceCapture log;
    load(dlg);
    field(&dlg, "le_filterrange")->setVal(range);
    field(&dlg, "le_sample_start")->setVal(first);
    field(&dlg, "le_sample_end")->setVal(last);
    // The reason and its detail are lines of their own in the log.
    const QString errorsSoFar = log.texts(TraceError).join('\n');
    QVERIFY2(errorsSoFar.contains(message), qPrintable(errorsSoFar));
    // Told beside the empty plots too, not only in the main window's log.
    QVERIFY2(QTextDocumentFragment::fromHtml(child<QLabel>(&dlg, "l_status")->text())
                 .toPlainText()
                 .replace(QChar::LineSeparator, '\n')
                 .contains(message),
             qPrintable(child<QLabel>(&dlg, "l_status")->text()));
    click(&dlg, "pb_create");
    const QStringList errors = log.texts(TraceError);
    QVERIFY(errors.join('\n').contains(message));
    QVERIFY(errors.contains("Waveform buffer does not contain enough data."));
    QVERIFY(statusText(&dlg).endsWith(kFailed));
    QVERIFY(!QFile::exists(m_output));
  }

  void limitsThatPass_data()
  {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("latest start") << kSamples - 2048 << kSamples - 1;
    QTest::newRow("earliest end") << 0 << 2047;
  }

  void limitsThatPass()
  {
    QFETCH(int, first);
    QFETCH(int, last);
    QVERIFY(writeWaveform(m_source, kSamples, ramp(kSamples)));
    DlgWrapAround dlg;
    load(dlg);
    field(&dlg, "le_sample_start")->setVal(kSamples);
    QVERIFY(!child<QLabel>(&dlg, "l_status")->text().isEmpty());
    field(&dlg, "le_sample_start")->setVal(first);
    field(&dlg, "le_sample_end")->setVal(last);
    // A preview that passes leaves no reason standing.
    QCOMPARE(child<QLabel>(&dlg, "l_status")->text(), QString());
    QVERIFY(run(dlg));
    auto result = readWv(m_output);
    QVERIFY(result->ok);
    QCOMPARE(result->ctx.lSamples, last - first + 1);
  }

  // Settings restored after a load run no preview; Run must not take the
  // block computed for the range shown before.
  void runFollowsTheSettingsShown()
  {
    QVERIFY(writeWaveform(m_source, kSamples, ramp(kSamples)));
    QSettings settings(m_dir->filePath("settings.ini"), QSettings::IniFormat);
    settings.setValue("WrapAround/range", 40);
    settings.setValue("WrapAround/filter", 20e3);
    DlgWrapAround dlg;
    load(dlg);
    TraceCapture log;
    dlg.readSettings(settings);
    QVERIFY(!log.texts().contains("Creating preview..."));
    QCOMPARE(field(&dlg, "le_filterrange")->intValue(), 40);
    child<QLineEdit>(&dlg, "le_outfile")->setText(m_output);
    QVERIFY(run(dlg));
    auto source = readWv(m_source);
    QVERIFY(source->ok);
    auto result = readWv(m_output);
    QVERIFY(result->ok);
    QVERIFY(largestDifference(result->samples, 10, source->samples, 10, 20) > 1e-3f);
    QCOMPARE(largestDifference(result->samples, 40, source->samples, 40, kSamples - 80), 0.0f);
  }

  // A new load drops what the previous file left, even when it fails.
  void newLoadClearsTheJunction()
  {
    QVERIFY(writeWaveform(m_source, kSamples, ramp(kSamples)));
    const QString shortFile = m_dir->filePath("short.wv");
    QVERIFY(writeWaveform(shortFile, 2000, ramp(2000)));
    DlgWrapAround dlg;
    load(dlg);
    child<QLineEdit>(&dlg, "le_infile")->setText(shortFile);
    TraceCapture log;
    click(&dlg, "pb_next_1");
    QVERIFY(log.texts(TraceError).contains("Waveform is too short. Use at least 2048 samples."));
    click(&dlg, "pb_create");
    QVERIFY(log.texts(TraceError).contains("Waveform buffer does not contain enough data."));
    QVERIFY(!QFile::exists(m_output));
  }

  void closeReleasesTheSource()
  {
    QVERIFY(writeWaveform(m_source, kSamples, ramp(kSamples)));
    DlgWrapAround dlg;
    load(dlg);
    click(&dlg, "cb_close");
    TraceCapture log;
    click(&dlg, "pb_create");
    QVERIFY(log.texts(TraceError).contains("Internal error: Buffers not available."));
  }

  void outputNameRefusals_data()
  {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("status");
    // An empty name is told by the log alone, as in every tool.
    QTest::newRow("empty") << QString() << "Output file name is empty." << QString();
    QTest::newRow("the source") << "/./seam.wv"
                                << "Output file must differ from the source file."
                                << QString(kFailed);
  }

  void outputNameRefusals()
  {
    QFETCH(QString, output);
    QFETCH(QString, message);
    QFETCH(QString, status);
    QVERIFY(writeWaveform(m_source, kSamples, ramp(kSamples)));
    const QByteArray before = readFile(m_source);
    DlgWrapAround dlg;
    load(dlg);
    child<QLineEdit>(&dlg, "le_outfile")
        ->setText(output.isEmpty() ? output : m_dir->path() + output);
    TraceCapture log;
    click(&dlg, "pb_create");
    QVERIFY(log.texts(TraceError).contains(message));
    QCOMPARE(statusText(&dlg).trimmed(), status);
    QCOMPARE(readFile(m_source), before);
  }

  // Another source gets its own output name, so an earlier result stays.
  void newSourceProposesItsOwnOutput()
  {
    const QString other = m_dir->filePath("other.wv");
    DlgWrapAround dlg;
    QVERIFY(dlg.init(m_source));
    ScriptedPrompts::current()->clear();
    ScriptedPrompts::current()->answer(other);
    click(&dlg, "pb_in1");
    QCOMPARE(text(dlg, "le_infile"), other);
    QCOMPARE(text(dlg, "le_outfile"), m_dir->filePath("other_wrap.wv"));
  }

  void replacesAnOutputOnlyWhenAsked_data() { overwriteAnswers(); }

  void replacesAnOutputOnlyWhenAsked()
  {
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    QVERIFY(writeWaveform(m_source, kSamples, ramp(kSamples)));
    DlgWrapAround dlg;
    load(dlg);
    QVERIFY(earlierResult(m_output, answer));
    click(&dlg, "pb_create");
    checkReplaced(m_output, replaced);
    if (!replaced)
      checkDeclined(&dlg);
  }

  // Cancel ends the pass it meets at that pass's first look, with that
  // stage's own message: one given during a pass, and one given before or
  // between two passes (at the next step's show, while the job waits at
  // its next look). Nothing is written.
  void cancelEndsTheStageItMeets_data()
  {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("when");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QString>("failure");
    const QStringList copying{"Action aborted by user."};
    QTest::newRow("before copying") << "Copying body" << int(AtStep::AtShow) << copying << kFailed;
    QTest::newRow("copying") << "Copying body" << int(AtStep::AtNextLook) << copying << kFailed;
    QTest::newRow("between copying and saving")
        << "Creating waveform" << int(AtStep::AtShow)
        << QStringList{"Action aborted by user.", "Waveform creation failed."}
        << "Waveform creation FAILED.";
  }

  void cancelEndsTheStageItMeets()
  {
    QFETCH(QString, shown);
    QFETCH(int, when);
    QFETCH(QStringList, errors);
    QFETCH(QString, failure);
    QVERIFY(writeWaveform(m_source, kSamples, ramp(kSamples)));
    DlgWrapAround dlg;
    load(dlg);
    const AtStep user(child<QTextEdit>(&dlg, "te_result"), shown, AtStep::When(when),
                      [&] { cancelJob(&dlg); });
    TraceCapture log;
    click(&dlg, "pb_create");
    QVERIFY(user.happened());
    QCOMPARE(log.texts(TraceError), errors);
    QVERIFY2(statusText(&dlg).endsWith(failure), qPrintable(statusText(&dlg)));
    QVERIFY(!QFile::exists(m_output));
  }

  // While the job runs every way into the window is held: Run, the
  // chooser, the preview's choice and the way back take no click; the
  // registry's invoke, Escape and the close are refused. The run goes on
  // and writes its file.
  void theHoldCoversEveryEntryDuringTheRun()
  {
    QVERIFY(writeWaveform(m_source, kSamples, ramp(kSamples)));
    DlgWrapAround dlg;
    load(dlg);
    dlg.show();
    ScriptedPrompts::current()->clear();
    EntryAttempts entries;
    const AtStep user(child<QTextEdit>(&dlg, "te_result"), "Copying body", AtStep::AtNextLook, [&] {
      entries.make(&dlg,
                   {"pb_create", "pb_in1", "pb_out", "rb_uncorrected", "rb_corrected", "pb_prev_4"},
                   m_source);
    });
    TraceCapture log;
    QVERIFY(run(dlg));
    QVERIFY2(entries.allRefused(), qPrintable(entries.enabled.join(' ')));
    QCOMPARE(log.texts(TraceWarning)
                 .count("Analyze Wraparound is at work; wait until it has ended, or cancel it."),
             3);
    QVERIFY(dlg.isVisible());
    QVERIFY(ScriptedPrompts::current()->asked.isEmpty());
    QVERIFY(QFile::exists(m_output));
  }

  // A slow file's clock shows as it is written, not clamped to the field's range.
  void theClockFieldShowsTheFilesClock()
  {
    const QString slow = m_dir->filePath("slow.wv");
    QVERIFY(writeWaveform(slow, kSamples, ramp(kSamples), 500.0));
    DlgWrapAround dlg;
    dlg.init(slow);
    click(&dlg, "pb_next_1");
    QCOMPARE(field(&dlg, "le_clockrate")->text(), QString(" 500 Hz"));
    QCOMPARE(field(&dlg, "le_clockrate")->value(), 500.0);
    click(&dlg, "pb_next_2");
    click(&dlg, "pb_create");
    QVERIFY(statusText(&dlg).endsWith(kDone));
    QCOMPARE(readWv(m_dir->filePath("slow_wrap.wv"))->ctx.dClock, 500.0);
  }

  // Each I/O call of the run failing in turn, the corrected loop read from
  // the source as it is written: the run says so and leaves the folder as
  // it was, or its output is exact.
  void everyCallOfTheRunMayFail()
  {
    QTemporaryDir root;
    const QString folder = root.filePath("work");
    const QString source = folder + "/loop.wv";
    auto runJob = [&] {
      DlgWrapAround dlg;
      dlg.init(source);
      click(&dlg, "pb_next_1");
      click(&dlg, "pb_next_2");
      click(&dlg, "pb_create");
      return statusText(&dlg).endsWith(kDone);
    };
    QVERIFY(QDir().mkpath(folder) && writeWaveform(source, kSamples, ramp(kSamples)) && runJob());
    const QString output = folder + "/loop_wrap.wv";
    const QByteArray expected = WvFixtures::dateMasked(WvFixtures::readAll(output));
    QVERIFY(!expected.isEmpty());
    FaultSweep sweep;
    sweep.folder = folder;
    sweep.prepare = [&] { QVERIFY(writeWaveform(source, kSamples, ramp(kSamples))); };
    sweep.run = runJob;
    sweep.checkSuccess = [&] {
      QCOMPARE(WvFixtures::dateMasked(WvFixtures::readAll(output)), expected);
    };
    sweep.failureMessage = QRegularExpression("^Error (opening|writing) output file\\.$");
    QVERIFY(sweep.sweep() > 3);
  }

  // After Run the last page leads back, and Run goes again with other output settings.
  void runCanBeRepeated()
  {
    DlgWrapAround dlg;
    dlg.init(m_dir->filePath("again.wv"));
    QVERIFY(writeWaveform(m_dir->filePath("again.wv"), kSamples, ramp(kSamples)));
    click(&dlg, "pb_next_1");
    click(&dlg, "pb_next_2");
    click(&dlg, "pb_create");
    QVERIFY(statusText(&dlg).endsWith(kDone));
    QVERIFY(child<QAbstractButton>(&dlg, "pb_prev_4")->isEnabled());
    click(&dlg, "pb_prev_4");
    QCOMPARE(page(&dlg), 2);
    const QString second = m_dir->filePath("again_second.wv");
    child<QLineEdit>(&dlg, "le_outfile")->setText(second);
    click(&dlg, "pb_create");
    QVERIFY(statusText(&dlg).endsWith(kDone));
    QVERIFY(readWv(second)->ok);
  }

  // The sample fields hold whole sample numbers beyond an int's reach exactly.
  void sampleFieldsHoldExactNumbers()
  {
    DlgWrapAround dlg;
    for (const char* name : {"le_sample_start", "le_sample_end"}) {
      QtNumericEdit* f = field(&dlg, name);
      f->setMax(2147483647.0);
      f->setVal(qlonglong(2147483647));
      QCOMPARE(f->int64Value(), qint64(2147483647));
      f->setVal(qlonglong(999999999));
      QCOMPARE(f->int64Value(), qint64(999999999));
      QCOMPARE(f->value(), 999999999.0);
    }
  }

  void settingsRoundTrip()
  {
    QVERIFY(writeWaveform(m_source, kSamples, ramp(kSamples)));
    QSettings settings(m_dir->filePath("settings.ini"), QSettings::IniFormat);
    {
      DlgWrapAround dlg;
      load(dlg);
      field(&dlg, "le_filterrange")->setVal(33);
      field(&dlg, "le_filterfreq")->setVal(123e3);
      child<QTextEdit>(&dlg, "te_comment")->setPlainText("note");
      child<QLineEdit>(&dlg, "le_copyright")->setText("owner");
      field(&dlg, "le_clockrate")->setVal(3e6);
      dlg.writeSettings(settings);
    }
    QCOMPARE(settings.value("WrapAround/range").toInt(), 33);
    DlgWrapAround restored;
    restored.readSettings(settings);
    QCOMPARE(child<QLineEdit>(&restored, "le_infile")->text(), m_source);
    QCOMPARE(child<QLineEdit>(&restored, "le_outfile")->text(), m_output);
    QCOMPARE(field(&restored, "le_filterrange")->intValue(), 33);
    QCOMPARE(field(&restored, "le_filterfreq")->value(), 123e3);
    QCOMPARE(child<QTextEdit>(&restored, "te_comment")->toPlainText(), QString("note"));
    QCOMPARE(child<QLineEdit>(&restored, "le_copyright")->text(), QString("owner"));
    QCOMPARE(field(&restored, "le_clockrate")->value(), 3e6);
  }

  void settingsDefaults()
  {
    QSettings settings(m_dir->filePath("empty.ini"), QSettings::IniFormat);
    DlgWrapAround dlg;
    field(&dlg, "le_filterrange")->setVal(100);
    dlg.readSettings(settings);
    QCOMPARE(field(&dlg, "le_filterrange")->intValue(), 10);
    QCOMPARE(field(&dlg, "le_filterfreq")->value(), 1000.0);
    QCOMPARE(field(&dlg, "le_clockrate")->value(), 1e8);
    QVERIFY(child<QLineEdit>(&dlg, "le_infile")->text().isEmpty());
  }

  // What is typed reaches the run with every digit it brings: no field
  // rounds it to fewer decimals on its way to the file.
  void fieldsKeepEveryDigit_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("value");
    QTest::newRow("cutoff") << "le_filterfreq" << 12.3456789e6;
    QTest::newRow("clock") << "le_clockrate" << 122.8805e6;
  }

  void fieldsKeepEveryDigit()
  {
    QFETCH(QString, name);
    QFETCH(double, value);
    DlgWrapAround dlg;
    field(&dlg, qPrintable(name))->setVal(value);
    QCOMPARE(field(&dlg, qPrintable(name))->value(), value);
  }

  // A stored value the form cannot show gives the default, told in a
  // warning that names it, so that the form shows what a run uses.
  void storedValuesOutsideTheFormGiveTheDefault_data()
  {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<double>("shown");
    QTest::newRow("range 1000") << "range"
                                << "1000"
                                << "le_filterrange" << 10.0;
    QTest::newRow("cutoff below") << "filter"
                                  << "-5"
                                  << "le_filterfreq" << 1000.0;
    QTest::newRow("clock 1 THz") << "clock"
                                 << "1e12"
                                 << "le_clockrate" << 1e8;
  }

  void storedValuesOutsideTheFormGiveTheDefault()
  {
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, widget);
    QFETCH(double, shown);
    const QString ini = m_dir->filePath("outside.ini");
    {
      QSettings settings(ini, QSettings::IniFormat);
      settings.setValue("WrapAround/" + key, stored);
    }
    QSettings settings(ini, QSettings::IniFormat);
    DlgWrapAround dlg;
    TraceCapture log;
    dlg.readSettings(settings);
    QCOMPARE(field(&dlg, qPrintable(widget))->value(), shown);
    QCOMPARE(log.texts(TraceWarning),
             QStringList{QString("The stored setting WrapAround/%1=%2 is outside what its form "
                                 "takes: %3 is used.")
                             .arg(key, stored, QString::number(shown, 'g', 17))});
  }

private:
  void load(DlgWrapAround& dlg)
  {
    QVERIFY(dlg.init(m_source));
    click(&dlg, "pb_next_1");
    QCOMPARE(page(&dlg), 1);
  }

  bool run(DlgWrapAround& dlg)
  {
    click(&dlg, "pb_create");
    const bool done = statusText(&dlg).endsWith(kDone);
    if (!done)
      qWarning("%s", qPrintable(statusText(&dlg)));
    return done && page(&dlg) == 3;
  }

  std::unique_ptr<QTemporaryDir> m_dir;
  QString m_source;
  QString m_output;
};

ZINTARA_TEST_MAIN(TestDlgWrapAround)
#include "tst_dlgwraparound.moc"
