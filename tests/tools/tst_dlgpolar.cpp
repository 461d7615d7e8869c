/*
 * Drives the polar-conversion dialog as a Qt test. It writes small waveform files into one
 * temporary folder, sets the dialog's named child widgets, clicks Run, and reads the phase and
 * amplitude files back to check samples, header fields, markers and level tags. initTestCase
 * writes the shared source that most tests open through init. cleanup deletes every *_phase.wv and
 * *_amplitude.wv between tests, so a later test meets no replace prompt it did not queue. Tests
 * that act mid-run hang a hook (AtStep, OnceShown) on the result text before clicking Run; it
 * cancels, clicks or waits while the job is between stages. Data-driven tests pair a _data slot's
 * rows with QFETCH or QTEST.
 */
#include "tools/dlgpolar.h"

#include "core/leveltext.h"
#include "core/polarjob.h"
#include "core/siprefix.h"
#include "core/sourcestamp.h"
#include "core/vhfileio.h"
#include "core/waveformformat.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "tests/core/iqstream.h"
#include "tests/core/tracecapture.h"
#include "tests/core/wvfixtures.h"
#include "tests/core/wvreadback.h"
#include "tests/support/faultsweep.h"
#include "tests/support/filefixture.h"
#include "tests/support/formlookup.h"
#include "tests/support/jobmatch.h"
#include "tests/support/leftoverfiles.h"
#include "tests/support/onceshown.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testmain.h"
#include "tests/tools/midjob.h"
#include "tests/tools/shapedsources.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextEdit>
#include <QThread>
#include <QToolButton>

#include <atomic>
#include <cmath>
#include <memory>

namespace {

// Used for the quarter-turn and half-turn phases in knownSource, so the circle's edges at ±pi/2
// and pi are covered.
const double kPi = 3.14159265358979323846;

// One marker per sample, index for index; writeWv hands both lists to the file unchanged.
struct Source
{
  QVector<Iq> samples;
  QList<quint8> markers;
};

// Magnitudes from 0 to full scale at phases all around the circle.
Source knownSource()
{
  // Eight magnitudes, all within full scale, including an exact 0 (a sample with no phase) and two
  // at exactly 1.0, so the defaults never clip.
  const double magnitudes[] = {0.0, 0.25, 0.5, 0.75, 1.0, 0.5, 1.0, 0.1};
  // Phases of both signs, reaching pi, so the conjugate check in convertsMagnitudeAndPhase sees
  // every quadrant.
  const double phases[] = {0.0, 0.5, 2.0, -1.0, kPi / 2, -2.5, kPi, 3.0};
  Source s;
  for (int k = 0; k < 8; ++k) {
    s.samples << std::polar(magnitudes[k], phases[k]);
    // Markers cycle 0,1,2,3,0,1,2,3, so a shifted or dropped marker shows up in the per-sample
    // comparison.
    s.markers << quint8(k % 4);
  }
  return s;
}

bool writeWv(const QString& path, const Source& s, double clock,
             WaveformFormat type = WaveformFormat::Kvr, const QString& comment = QString(),
             const QString& copyright = QString())
{
  WaveformParams p;
  p.iType = type;
  p.dClock = clock;
  p.dMarkerClock = clock;
  p.lSamples = s.samples.size();
  p.sComment = comment;
  p.sCopyright = copyright;
  for (const Iq& x : s.samples) {
    p.listI << float(x.real());
    p.listQ << float(x.imag());
  }
  p.listMarkers = s.markers;
  VhFileIO io;
  return io.createWaveform(&p, path, nullptr, nullptr, nullptr);
}

// A long waveform of constant magnitude, written from a stream in blocks.
bool writeLongWv(const QString& path, int samples)
{
  // Floats are streamed into a SampleStore rather than held as lists, so the writer is fed in
  // blocks as a long file would be.
  SampleStore data(SampleStore::Content::Floats, false);
  if (!data.open())
    return false;
  QVector<float> block;
  for (int k = 0; k < samples; ++k) {
    // Each sample has magnitude 0.5 (cos²+sin² = 1, times 0.5) and a slowly turning phase, so no
    // sample clips.
    block << float(0.5 * std::cos(0.001 * k)) << float(0.5 * std::sin(0.001 * k));
    // The block holds two floats per sample: 65536 floats are 32768 pairs. For 100000 samples that
    // gives three full blocks (98304 pairs) and a final one of 1696 pairs, flushed by the
    // last-sample test.
    if (block.size() == 65536 || k == samples - 1) {
      if (!data.appendPairs(block.constData(), block.size() / 2))
        return false;
      block.clear();
    }
  }
  WaveformParams p;
  p.dClock = 1e6;
  p.dMarkerClock = 1e6;
  p.lSamples = samples;
  VhFileIO io;
  return io.createWaveform(&p, path, &data, nullptr);
}

// Keeps the file filters the tool offers, which the script does not record.
class FilterPrompts : public ScriptedPrompts
{
public:
  // Every filter string passed to an open or output prompt, in call order; the scripted base still
  // gives the answer.
  QStringList filters;

  QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter) override
  {
    filters << filter;
    return ScriptedPrompts::openFileName(parent, caption, dir, filter);
  }
  QString outputFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override
  {
    filters << filter;
    return ScriptedPrompts::outputFileName(parent, caption, dir, filter);
  }
};

// Whether an error was logged, on any thread.
struct ErrorSeen : TraceObserver
{
  // Atomic because observe may run on the job's thread while the GUI thread's wait loop reads the
  // flag; it is set once and never cleared.
  std::atomic<bool> seen{false};
  void observe(unsigned level, const QString&) override
  {
    // The level is a bit mask: either error bit sets the flag.
    if (level & (TraceError | TraceErrorClass))
      seen = true;
  }
};

} // namespace

class TestDlgPolar : public QObject
{
  Q_OBJECT

private:
  // One folder for the whole test case: source.wv lives here, and default output names land beside
  // it.
  QTemporaryDir m_dir;
  QString m_source;

  // Clicking pb_create starts a run; the tests then read its outcome from the status text and the
  // page index.
  static void run(DlgPolar& dlg) { child<QPushButton>(dlg, "pb_create")->click(); }
  static void setLevels(DlgPolar& dlg, double offset, double amplitude)
  {
    child<QtNumericEdit>(dlg, "le_am_offset")->setVal(offset);
    child<QtNumericEdit>(dlg, "le_am_amplitude")->setVal(amplitude);
  }
  // Every test file lives in the shared temporary folder, so names given to path stay relative to
  // it.
  QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
  // Each test writes its outputs afresh: none stands there to be replaced.
  void cleanup()
  {
    // Only the two output patterns are removed; source files written by tests stay and are
    // overwritten on the next write.
    for (const QString& name : QDir(m_dir.path()).entryList({"*_phase.wv", "*_amplitude.wv"}))
      QFile::remove(path(name));
  }

  void initTestCase()
  {
    QVERIFY(m_dir.isValid());
    m_source = path("source.wv");
    QVERIFY(writeWv(m_source, knownSource(), 2e6, WaveformFormat::Kvr, "polar source", "(c) lab"));
  }

  void formWithIcons()
  {
    DlgPolar dlg;
    QCOMPARE(dlg.windowTitle(), QString("Convert to Polar Waveforms"));
    for (const char* button : {"pb_in1", "pb_out", "pb_out_2"})
      QVERIFY(!child<QToolButton>(dlg, button)->icon().pixmap(16, 16).isNull());
    QVERIFY(!child<QPushButton>(dlg, "cb_close")->icon().pixmap(16, 16).isNull());
    QVERIFY(!child<QPushButton>(dlg, "pb_create")->icon().pixmap(16, 16).isNull());
  }

  void initShowsSourceAndProposesOutputs()
  {
    DlgPolar dlg;
    // Starting on page 2 makes the check below prove that init returns the wizard to page 0.
    child<QStackedWidget>(dlg, "sw_assist")->setCurrentIndex(2);
    QVERIFY(dlg.init(m_source));
    QCOMPARE(child<QStackedWidget>(dlg, "sw_assist")->currentIndex(), 0);
    QCOMPARE(child<QLabel>(dlg, "l_src_clock")->text(),
             formatWithSiPrefix(2e6, "Hz", ClockResolutionHz));
    QCOMPARE(child<QLabel>(dlg, "l_src_samples")->text(), formatWithSiPrefix(8, ""));
    QCOMPARE(child<QtNumericEdit>(dlg, "le_clockrate")->value(), 2e6);
    QCOMPARE(child<QTextEdit>(dlg, "te_comment")->toPlainText(), QString("polar source"));
    QCOMPARE(child<QLineEdit>(dlg, "le_copyright")->text(), QString("(c) lab"));
    QCOMPARE(child<QLineEdit>(dlg, "le_outfile")->text(), path("source_phase.wv"));
    QCOMPARE(child<QLineEdit>(dlg, "le_outfile_2")->text(), path("source_amplitude.wv"));
    QVERIFY(child<QPushButton>(dlg, "pb_next_1")->isEnabled());
  }

  // The source's clock shows with every digit its file holds.
  void sourceClockShowsEveryDigit()
  {
    const QString src = path("fine.wv");
    // A clock with a fractional hertz part; the label must show every digit down to 0.25 Hz.
    QVERIFY(writeWv(src, knownSource(), 122880500.25));
    DlgPolar dlg;
    QVERIFY(dlg.init(src));
    QCOMPARE(child<QLabel>(dlg, "l_src_clock")->text(), QString("122.88050025 MHz"));
  }

  void outputNamesComeFromTheFileName_data()
  {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("amplitude");
    // Each suffix goes before the last dot of the file name alone. A dot in a folder name is
    // ignored, and a name whose only dot leads it is treated as having no extension: "/data/.wv"
    // becomes "/data/.wv_phase".
    QTest::newRow("extension") << "/data/sig.wv"
                               << "/data/sig_phase.wv"
                               << "/data/sig_amplitude.wv";
    QTest::newRow("two dots") << "/data/a.b.wv"
                              << "/data/a.b_phase.wv"
                              << "/data/a.b_amplitude.wv";
    QTest::newRow("dot in folder") << "/data/run.1/sig"
                                   << "/data/run.1/sig_phase"
                                   << "/data/run.1/sig_amplitude";
    QTest::newRow("no dot") << "/data/sig"
                            << "/data/sig_phase"
                            << "/data/sig_amplitude";
    QTest::newRow("leading dot") << "/data/.wv"
                                 << "/data/.wv_phase"
                                 << "/data/.wv_amplitude";
    QTest::newRow("hidden with extension") << "/data/.sig.wv"
                                           << "/data/.sig_phase.wv"
                                           << "/data/.sig_amplitude.wv";
  }

  void outputNamesComeFromTheFileName()
  {
    QFETCH(QString, source);
    DlgPolar dlg;
    TraceCapture log;
    // None of these paths exists, so init fails, yet it must still fill in the source field and
    // the two proposed output names.
    QVERIFY(!dlg.init(source)); // none of them exists
    QVERIFY(log.texts(TraceError).contains("Cannot read waveform information."));
    // With no readable source the wizard cannot move on from its first page.
    QVERIFY(!child<QPushButton>(dlg, "pb_next_1")->isEnabled());
    QCOMPARE(child<QLineEdit>(dlg, "le_infile")->text(), source);
    QTEST(child<QLineEdit>(dlg, "le_outfile")->text(), "phase");
    QTEST(child<QLineEdit>(dlg, "le_outfile_2")->text(), "amplitude");
  }

  void wizardPagesFollowTheButtons()
  {
    DlgPolar dlg;
    QVERIFY(dlg.init(m_source));
    auto* pages = child<QStackedWidget>(dlg, "sw_assist");
    child<QPushButton>(dlg, "pb_next_1")->click();
    QCOMPARE(pages->currentIndex(), 1);
    child<QPushButton>(dlg, "pb_next_2")->click();
    QCOMPARE(pages->currentIndex(), 2);
    child<QPushButton>(dlg, "pb_prev_2")->click();
    QCOMPARE(pages->currentIndex(), 1);
    child<QPushButton>(dlg, "pb_prev_1")->click();
    QCOMPARE(pages->currentIndex(), 0);
  }

  void convertsMagnitudeAndPhase_data()
  {
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("amplitude");
    // Each row keeps offset ± |amplitude| within -1 and 1, so the dialog accepts every row; "sum
    // at full scale" reaches exactly 1.
    QTest::newRow("defaults") << 0.0 << 1.0;
    QTest::newRow("upper half") << 0.5 << 0.5;
    QTest::newRow("inverted") << 0.0 << -1.0;
    QTest::newRow("sum at full scale") << 0.3 << 0.7;
    QTest::newRow("lower part") << -0.25 << 0.75;
  }

  void convertsMagnitudeAndPhase()
  {
    QFETCH(double, offset);
    QFETCH(double, amplitude);
    const QString phaseFile = path("conv_phase.wv");
    const QString amplitudeFile = path("conv_amplitude.wv");
    // Removed first so the run meets no existing output and asks nothing.
    QFile::remove(phaseFile);
    QFile::remove(amplitudeFile);

    DlgPolar dlg;
    QVERIFY(dlg.init(m_source));
    setLevels(dlg, offset, amplitude);
    child<QLineEdit>(dlg, "le_outfile")->setText(phaseFile);
    child<QLineEdit>(dlg, "le_outfile_2")->setText(amplitudeFile);
    child<QtNumericEdit>(dlg, "le_clockrate")->setVal(5e6);
    // The braces are expected to disappear from the header comment, giving "split xof source".
    child<QTextEdit>(dlg, "te_comment")->setPlainText("split {x}of source");
    run(dlg);
    QVERIFY2(statusText(dlg).contains("Polar conversion completed"), qPrintable(statusText(dlg)));
    // Page 3 is where a finished run leaves the wizard.
    QCOMPARE(child<QStackedWidget>(dlg, "sw_assist")->currentIndex(), 3);

    const Source src = knownSource();
    auto phase = readWv(phaseFile);
    auto amp = readWv(amplitudeFile);
    QVERIFY(phase->ok && amp->ok);
    for (WvReadBack* r : {phase.get(), amp.get()}) {
      QCOMPARE(int(r->samples.size()), int(src.samples.size()));
      QCOMPARE(r->ctx.dClock, 5e6);
      // The level tag states what the reader measures of the samples.
      QVERIFY(std::fabs(r->ctx.dTagPeakOffs - r->ctx.dPeakOffs) < 0.01);
      QVERIFY(std::fabs(r->ctx.dTagRmsOffs - r->ctx.dRmsOffs) < 0.01);
      QCOMPARE(r->ctx.sComment, QString("split xof source"));
      QCOMPARE(r->ctx.sCopyright, QString("(c) lab"));
      for (int k = 0; k < src.markers.size(); ++k)
        QCOMPARE(quint8(r->markers.at(k)), src.markers.at(k));
    }
    for (int k = 0; k < src.samples.size(); ++k) {
      const double m = std::abs(src.samples[k]);
      const Iq p = phase->samples[k];
      const Iq a = amp->samples[k];
      // Every phase sample has unit magnitude, including the one made from a zero sample.
      QVERIFY2(std::fabs(std::abs(p) - 1.0) < 1e-3, qPrintable(QString::number(k)));
      // A zero sample has no phase to keep.
      if (m > 0.0) {
        const double phi = std::arg(src.samples[k]);
        // The phase file holds the conjugate of the unit phasor, cos φ − j sin φ. For k = 2 (phase
        // 2.0) that is about (-0.416, -0.909).
        QVERIFY2(std::abs(p - Iq(std::cos(phi), -std::sin(phi))) < 1e-3,
                 qPrintable(QString::number(k)));
      }
      // The amplitude maps magnitude m from 0..1 onto offset−amplitude..offset+amplitude. Example:
      // offset 0.5, amplitude 0.5, m = 0.25 gives 0.5 + 0.5·(-0.5) = 0.25. An inverted amplitude
      // swaps the ends.
      QVERIFY2(std::fabs(a.real() - (offset + amplitude * (2 * m - 1))) < 1e-3,
               qPrintable(QString::number(k)));
      // The amplitude signal is real: its Q part stays near zero.
      QVERIFY(std::fabs(a.imag()) < 1e-4);
    }
  }

  // Sources of every size and level: each file's level tag, and the levels
  // the writer logs, are what its samples measure (the phase file's full
  // scale; the amplitude file's as the offset and the amplitude place its
  // samples, silence among them); a file whose header states a count its
  // block does not hold is refused before anything runs.
  // The dialog runs the tool's job: what it writes is what the job writes
  // alone with the same offset, amplitude and output, amplitudes beyond
  // full scale among them.
  void dialogWritesWhatItsJobWrites_data()
  {
    QTest::addColumn<QString>("shape");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("amplitude");
    QTest::newRow("defaults") << "tone" << 0.0 << 1.0;
    QTest::newRow("half") << "constant" << 0.5 << 0.5;
    QTest::newRow("inverted") << "tone" << 0.0 << -1.0;
    QTest::newRow("beyond full scale") << "beyond full scale" << -0.25 << 0.5;
  }

  void dialogWritesWhatItsJobWrites()
  {
    QFETCH(QString, shape);
    QFETCH(double, offset);
    QFETCH(double, amplitude);
    const QString source = path("shaped.wv");
    // ShapedSources writes 3000 samples of the named shape; the dialog result is compared with a
    // job run directly.
    QVERIFY(ShapedSources::write(source, shape, 3000));
    DlgPolar dlg;
    QVERIFY(dlg.init(source));
    field(&dlg, "le_am_offset")->setVal(offset);
    field(&dlg, "le_am_amplitude")->setVal(amplitude);
    click(&dlg, "pb_create");
    QVERIFY2(statusText(&dlg).endsWith("Polar conversion completed"), qPrintable(statusText(&dlg)));

    // The source is opened a second time and handed to a PolarJob of its own, so the dialog's
    // output can be checked against the job run alone.
    WaveformSource opened;
    QVERIFY(openSource(&opened, source));
    PolarJob job(&opened);
    const QString phase = path("alone_phase.wv");
    const QString magnitude = path("alone_amplitude.wv");
    QVERIFY(job.run(
        {offset, amplitude, {phase, QString(), QString(), ShapedSources::Clock}, magnitude}));
    // compareWritten matches each pair of files, so the dialog adds nothing beyond what the job
    // writes.
    compareWritten(path("shaped_phase.wv"), phase);
    compareWritten(path("shaped_amplitude.wv"), magnitude);
  }

  void levelsOfEverySource_data()
  {
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("stated");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("amplitude");
    QTest::newRow("magnitudes 0 to 1, defaults") << "known" << 8 << 8 << 0.0 << 1.0;
    QTest::newRow("1-sample constant, upper half") << "constant" << 1 << 1 << 0.5 << 0.5;
    QTest::newRow("2-sample tone, defaults") << "tone" << 2 << 2 << 0.0 << 1.0;
    QTest::newRow("kernel-long tone, lower part") << "tone" << 50 << 50 << -0.25 << 0.75;
    QTest::newRow("full-scale tone, defaults") << "full-scale tone" << 7 << 7 << 0.0 << 1.0;
    QTest::newRow("silence, defaults") << "silent" << 10 << 10 << 0.0 << 1.0;
    QTest::newRow("silence, amplitude from 0") << "silent" << 10 << 10 << 0.5 << 0.5;
    // The last two rows state a sample count in the header that differs from what the block holds;
    // init must refuse those sources.
    QTest::newRow("header states 1000, block holds 10") << "constant" << 10 << 1000 << 0.0 << 1.0;
    QTest::newRow("header states 0") << "constant" << 1 << 0 << 0.0 << 1.0;
  }

  void levelsOfEverySource()
  {
    QFETCH(QString, shape);
    QFETCH(int, samples);
    QFETCH(int, stated);
    QFETCH(double, offset);
    QFETCH(double, amplitude);
    const QString source = path("shaped.wv");
    // The "known" row reuses knownSource. Matching counts go through ShapedSources::write;
    // mismatched ones through writeStating, which writes a header count apart from the data.
    if (shape == "known")
      QVERIFY(writeWv(source, knownSource(), 1e6));
    else if (stated == samples)
      QVERIFY(ShapedSources::write(source, shape, samples));
    else
      QVERIFY(ShapedSources::writeStating(source, samples, stated));
    DlgPolar dlg;
    TraceCapture log;
    // init succeeds exactly when the stated and actual counts agree.
    QCOMPARE(dlg.init(source), stated == samples);
    if (stated != samples) {
      QVERIFY(log.texts(TraceError).contains("Cannot read waveform information."));
      QVERIFY(!child<QPushButton>(dlg, "pb_next_1")->isEnabled());
      return;
    }
    setLevels(dlg, offset, amplitude);
    run(dlg);
    QVERIFY2(statusText(dlg).endsWith("Polar conversion completed"), qPrintable(statusText(dlg)));
    // The writer logs an RMS and a PEAK line per file, four in all. They are indexed below as
    // phase RMS, phase PEAK, amplitude RMS, amplitude PEAK.
    const QStringList logged = log.texts().filter(QRegularExpression("^(RMS|PEAK) +: "));
    QCOMPARE(logged.size(), 4);
    int file = 0;
    for (const QString& name : {path("shaped_phase.wv"), path("shaped_amplitude.wv")}) {
      auto r = readWv(name);
      QVERIFY(r->ok);
      QCOMPARE(r->ctx.lSamples, qint64(samples));
      QVERIFY2(ShapedSources::levelMismatch(r->ctx).isEmpty(),
               qPrintable(ShapedSources::levelMismatch(r->ctx)));
      // The writer's log gives the linear levels of the same samples.
      const double rms = logged[2 * file].section(':', 1).section('(', 0, 0).toDouble();
      const double peak = logged[2 * file + 1].section(':', 1).section('(', 0, 0).toDouble();
      // The header stores levels as dB below full scale, so 10^(−dB/20) turns them back to linear:
      // 6.0206 dB gives 0.5. The tolerance grows with the value.
      QVERIFY2(std::fabs(rms - std::pow(10.0, -r->ctx.dRmsOffs / 20.0)) < 1e-3 * (1.0 + rms),
               qPrintable(logged[2 * file]));
      QVERIFY2(std::fabs(peak - std::pow(10.0, -r->ctx.dPeakOffs / 20.0)) < 1e-3 * (1.0 + peak),
               qPrintable(logged[2 * file + 1]));
      ++file;
    }
  }

  // Both files come from one open source, from its choice to the end of the
  // run: a source typed in (at 1 MHz, after one at 2 MHz was chosen) shows
  // its own figures before a run uses them, and a file made anew after its
  // choice is not what the run reads.
  // What is typed reaches the run with every digit it brings: no field
  // rounds it to fewer decimals on its way to the file.
  void fieldsKeepEveryDigit_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("value");
    QTest::newRow("offset") << "le_am_offset" << 0.1234567;
    QTest::newRow("amplitude") << "le_am_amplitude" << -0.7654321;
    // The clock carries a digit at 0.4 Hz, which the field must keep.
    QTest::newRow("clock") << "le_clockrate" << 122.8800004e6;
  }

  void fieldsKeepEveryDigit()
  {
    QFETCH(QString, name);
    QFETCH(double, value);
    DlgPolar dlg;
    // field looks up the numeric edit by name; the value must come back exactly, with no rounding
    // on the way.
    field(&dlg, qPrintable(name))->setVal(value);
    QCOMPARE(field(&dlg, qPrintable(name))->value(), value);
  }

  void oneSourceFromChoiceToRun_data()
  {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("written");
    QTest::addColumn<double>("clock");
    QTest::addColumn<int>("samples");
    // Columns give how the source is changed, which file prefix the outputs should carry, and the
    // clock and sample count they should hold.
    QTest::newRow("typed and entered") << "entered"
                                       << "other" << 1e6 << 4;
    QTest::newRow("typed, then Run") << "typed"
                                     << "other" << 1e6 << 4;
    QTest::newRow("made anew after its choice") << "remade"
                                                << "chosen" << 2e6 << 8;
  }

  void oneSourceFromChoiceToRun()
  {
    QFETCH(QString, change);
    QFETCH(QString, written);
    QFETCH(double, clock);
    QFETCH(int, samples);
    const QString chosen = path("chosen.wv");
    const QString other = path("other.wv");
    // The other source has 4 samples at 1 MHz and the chosen one 8 at 2 MHz, so each output shows
    // which file it came from.
    Source shorter = knownSource();
    shorter.samples.resize(4);
    shorter.markers = shorter.markers.mid(0, 4);
    QVERIFY(writeWv(chosen, knownSource(), 2e6));
    QVERIFY(writeWv(other, shorter, 1e6));
    DlgPolar dlg;
    QVERIFY(dlg.init(chosen));
    auto* source = child<QLineEdit>(dlg, "le_infile");
    // Clears earlier prompts, so the asked list below counts only this test's questions.
    ScriptedPrompts::current()->clear();
    if (change == "remade") {
      const QString made = path("made.wv");
      QVERIFY(writeWv(made, shorter, 1e6));
      // The chosen file is replaced on disk after init has read it; the run must notice the change
      // instead of converting the new content.
      QVERIFY(QFile::remove(chosen) && QFile::rename(made, chosen));
      // The figures shown are the chosen file's: the run refuses the other.
      TraceCapture log;
      run(dlg);
      QVERIFY(log.texts(TraceError).contains(SourceStamp::changedText(chosen)));
      QVERIFY(statusText(dlg).contains("Polar conversion failed"));
      // In this row written is "chosen", so no chosen_phase.wv may appear.
      QVERIFY(!QFile::exists(path(written + "_phase.wv")));
      return;
    } else if (change == "entered") {
      // Typing the other path and pressing Return loads it, so its figures are shown before any
      // run.
      source->selectAll();
      QTest::keyClicks(source, other);
      QTest::keyClick(source, Qt::Key_Return);
    } else {
      // Setting the text without Return leaves the old figures on screen. The run must then ask
      // once, stay on page 0 and write nothing.
      source->setText(other);
      run(dlg);
      QCOMPARE(child<QStackedWidget>(dlg, "sw_assist")->currentIndex(), 0);
      QCOMPARE(ScriptedPrompts::current()->asked.size(), 1);
      QVERIFY(ScriptedPrompts::current()->asked.first().text.startsWith(
          "The source field names " + other + ", whose figures were not shown"));
      QVERIFY(!QFile::exists(path("other_phase.wv")));
    }
    // Both rows that get here now show the other file's 1 MHz clock, and the clock field follows
    // it.
    QCOMPARE(child<QLabel>(dlg, "l_src_clock")->text(),
             formatWithSiPrefix(1e6, "Hz", ClockResolutionHz));
    QCOMPARE(child<QtNumericEdit>(dlg, "le_clockrate")->value(), 1e6);
    // This run converts the other file, giving other_*.wv files with 4 samples at 1 MHz.
    run(dlg);
    QVERIFY2(statusText(dlg).contains("Polar conversion completed"), qPrintable(statusText(dlg)));
    for (const QString& part : {QString("_phase.wv"), QString("_amplitude.wv")}) {
      auto result = readWv(path(written + part));
      QVERIFY(result->ok);
      QCOMPARE(result->ctx.dClock, clock);
      QCOMPARE(int(result->samples.size()), samples);
    }
  }

  void outputsKeepTheSourceFamily_data()
  {
    QTest::addColumn<WaveformFormat>("typeWord");
    QTest::addColumn<int>("format");
    // Each source family is paired with the iFormat its outputs must read back as.
    QTest::newRow("KVR") << WaveformFormat::Kvr << 2;
    QTest::newRow("PXN") << WaveformFormat::Pxn << 5;
  }

  void outputsKeepTheSourceFamily()
  {
    QFETCH(WaveformFormat, typeWord);
    // The enum's integer goes into the file name, so the two rows never share a file.
    const QString src = path(QString("family%1.wv").arg(int(typeWord)));
    QVERIFY(writeWv(src, knownSource(), 1e6, typeWord));
    DlgPolar dlg;
    QVERIFY(dlg.init(src));
    run(dlg);
    QVERIFY(statusText(dlg).contains("Polar conversion completed"));
    QTEST(int(readWv(path(QString("family%1_phase.wv").arg(int(typeWord))))->ctx.iFormat),
          "format");
    QTEST(int(readWv(path(QString("family%1_amplitude.wv").arg(int(typeWord))))->ctx.iFormat),
          "format");
  }

  // The clock field starts at 1 kHz and keeps six decimals; the files keep
  // the source's clock all the same, and the field shows it.
  void outputsKeepTheSourceClock_data()
  {
    QTest::addColumn<double>("clock");
    // 500 Hz is below the clock field's 1 kHz start; the second value has more decimals than the
    // field keeps.
    QTest::newRow("below the field's range") << 500.0;
    QTest::newRow("more digits than the field shows") << 12345678.901234;
  }

  void outputsKeepTheSourceClock()
  {
    QFETCH(double, clock);
    const QString src = path("slow.wv");
    QVERIFY(writeWv(src, knownSource(), clock));
    // The test compares with the clock the file actually holds, not the value requested, since the
    // stored value may differ slightly.
    const double written = readWv(src)->ctx.dClock;
    QVERIFY(std::fabs(written - clock) < 1e-3);
    DlgPolar dlg;
    QVERIFY(dlg.init(src));
    const double shown = child<QtNumericEdit>(dlg, "le_clockrate")->value();
    // The field only has to be close, within a relative 1e-6; the outputs below must match the
    // file exactly.
    QVERIFY2(std::fabs(shown - clock) < 1e-6 * clock, qPrintable(QString::number(shown)));
    run(dlg);
    QVERIFY2(statusText(dlg).contains("Polar conversion completed"), qPrintable(statusText(dlg)));
    // The outputs hold the source's stored clock bit for bit, not the field's rounded value.
    QCOMPARE(readWv(path("slow_phase.wv"))->ctx.dClock, written);
    QCOMPARE(readWv(path("slow_amplitude.wv"))->ctx.dClock, written);
  }

  // Braces would end or open a tag: they go, and nothing else of the text.
  void typedTextsLoseOnlyBraces_data()
  {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("brace pair") << "a{b}c"
                                << "abc";
    QTest::newRow("brace with text") << "a{bc"
                                     << "abc";
    // A lone closing brace is dropped as well, and the rest of the text stays.
    QTest::newRow("trailing brace") << "ab}"
                                    << "ab";
  }

  void typedTextsLoseOnlyBraces()
  {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    DlgPolar dlg;
    QVERIFY(dlg.init(m_source));
    child<QTextEdit>(dlg, "te_comment")->setPlainText(typed);
    child<QLineEdit>(dlg, "le_copyright")->setText(typed);
    run(dlg);
    QVERIFY2(statusText(dlg).contains("Polar conversion completed"), qPrintable(statusText(dlg)));
    for (const char* name : {"source_phase.wv", "source_amplitude.wv"}) {
      auto back = readWv(path(name));
      QCOMPARE(back->ctx.sComment, written);
      QCOMPARE(back->ctx.sCopyright, written);
    }
  }

  // Magnitudes above full scale give amplitudes beyond it, which the file
  // holds at full scale: the status page says how many, as the other tools
  // do; a source within full scale gives no such line.
  void clippedAmplitudesAreToldOnTheStatusPage_data()
  {
    QTest::addColumn<double>("magnitude");
    QTest::addColumn<int>("clipped");
    // With m = √2 the default mapping gives 2·1.414 − 1 ≈ 1.83, beyond full scale, for each of the
    // three changed samples, hence 3. With m = 1.0 it gives exactly 1, which is not counted.
    QTest::newRow("both parts at full scale") << std::sqrt(2.0) << 3;
    QTest::newRow("within full scale") << 1.0 << 0;
  }

  void clippedAmplitudesAreToldOnTheStatusPage()
  {
    QFETCH(double, magnitude);
    QFETCH(int, clipped);
    Source loud = knownSource();
    // Samples 1, 4 and 6 are replaced; their phases 0.25·k only keep them apart.
    for (int k : {1, 4, 6})
      loud.samples[k] = std::polar(magnitude, 0.25 * k);
    const QString src = path("loud.wv");
    QVERIFY(writeWv(src, loud, 1e6));
    DlgPolar dlg;
    QVERIFY(dlg.init(src));
    run(dlg);
    const QString status = statusText(dlg);
    QVERIFY2(status.endsWith("Polar conversion completed"), qPrintable(status));
    const QString told = QString("%1 samples exceed full scale and are clipped.").arg(clipped);
    QCOMPARE(status.contains(told), clipped > 0);
    // Checked a second time without the count, so no clipping line of any wording appears for a
    // source within full scale.
    QCOMPARE(status.contains("exceed full scale"), clipped > 0);
    auto amplitude = readWv(path("loud_amplitude.wv"));
    QVERIFY(amplitude->ok);
    // Sample 4 is at or above full scale in both rows, so its stored amplitude sits at the top of
    // the range.
    QCOMPARE(double(amplitude->samples[4].real()) > 0.9999, true);
  }

  void refusesBadSettings_data()
  {
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("ampFile");
    QTest::addColumn<QString>("message");
    const QString p = "refuse_phase.wv";
    const QString a = "refuse_amplitude.wv";
    // 0.5 ± 0.6 spans -0.1..1.1, above 1; -0.5 ± 0.6 spans -1.1..0.1, below -1. A negative
    // amplitude is judged by its size, so 0.5 and -0.6 also give -0.1..1.1.
    QTest::newRow("above full scale")
        << 0.5 << 0.6 << p << a << "Invalid amplitude level settings.";
    QTest::newRow("below full scale")
        << -0.5 << 0.6 << p << a << "Invalid amplitude level settings.";
    QTest::newRow("negative amplitude")
        << 0.5 << -0.6 << p << a << "Invalid amplitude level settings.";
    QTest::newRow("no phase name")
        << 0.0 << 1.0 << "" << a << "Output file name for phase is empty.";
    QTest::newRow("no amplitude name") << 0.0 << 1.0 << p << ""
                                       << "Output file name for amplitude is empty.";
    // Refused names include the source itself, a differently spelled path to it ("./source.wv"),
    // and the same name for both outputs.
    QTest::newRow("phase over source")
        << 0.0 << 1.0 << "source.wv" << a << "Phase file must differ from the source file.";
    QTest::newRow("amplitude over source") << 0.0 << 1.0 << p << "./source.wv"
                                           << "Amplitude file must differ from the source file.";
    QTest::newRow("same outputs") << 0.0 << 1.0 << p << p
                                  << "Amplitude file must differ from the phase file.";
  }

  void refusesBadSettings()
  {
    QFETCH(double, offset);
    QFETCH(double, amplitude);
    QFETCH(QString, phase);
    QFETCH(QString, ampFile);
    QFETCH(QString, message);
    // A snapshot of the source, to prove at the end that a refused run leaves it byte for byte
    // unchanged.
    const QByteArray before = readFile(m_source);
    DlgPolar dlg;
    QVERIFY(dlg.init(m_source));
    setLevels(dlg, offset, amplitude);
    // An empty name stays empty rather than becoming the folder's path.
    child<QLineEdit>(dlg, "le_outfile")->setText(phase.isEmpty() ? phase : path(phase));
    child<QLineEdit>(dlg, "le_outfile_2")->setText(ampFile.isEmpty() ? ampFile : path(ampFile));
    TraceCapture log;
    ScriptedPrompts::current()->clear();
    run(dlg);
    // Exactly one error is logged, and it is the row's message.
    QCOMPARE(log.texts(TraceError), QStringList() << message);
    // Told in the dialog, with the values where they are the reason.
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 1);
    const QString told = ScriptedPrompts::current()->asked.first().text;
    QVERIFY2(told.startsWith(message), qPrintable(told));
    // For level errors the second line gives the range offset ± |amplitude|: 0.5 and 0.6 give
    // "from -0.1 to 1.1".
    if (message.startsWith("Invalid"))
      QCOMPARE(told.section('\n', 1),
               QString("An offset of %1 and an amplitude of %2 give amplitude values from %3 to "
                       "%4; they must lie within -1 and 1.")
                   .arg(offset)
                   .arg(amplitude)
                   .arg(offset - std::fabs(amplitude))
                   .arg(offset + std::fabs(amplitude)));
    // A name that would overwrite data fails visibly on the status page too.
    QCOMPARE(statusText(dlg).contains("Polar conversion failed"), message.contains("must differ"));
    // No refusal may leave either output behind.
    QVERIFY(!QFile::exists(path("refuse_phase.wv")));
    QVERIFY(!QFile::exists(path("refuse_amplitude.wv")));
    QCOMPARE(readFile(m_source), before);
  }

  // Each output is replaced only when the user says so; a kept one stops
  // the run before anything is written.
  void replacesOutputsOnlyWhenAsked_data()
  {
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<bool>("written");
    // Answers are consumed in order, phase prompt first. A "No" to the phase ends the asking, so
    // that row queues one answer; the count check below relies on this.
    const int yes = int(QMessageBox::Yes);
    const int no = int(QMessageBox::No);
    QTest::newRow("both replaced") << QList<int>{yes, yes} << true;
    QTest::newRow("phase kept") << QList<int>{no} << false;
    QTest::newRow("amplitude kept") << QList<int>{yes, no} << false;
  }

  void replacesOutputsOnlyWhenAsked()
  {
    QFETCH(QList<int>, answers);
    QFETCH(bool, written);
    const QString phase = path("source_phase.wv");
    const QString amplitude = path("source_amplitude.wv");
    // The existing files hold plain text; a freshly written waveform starts with "{TYPE:", which
    // tells the two apart.
    QVERIFY(writeFile(phase, "earlier phase"));
    QVERIFY(writeFile(amplitude, "earlier amplitude"));
    DlgPolar dlg;
    QVERIFY(dlg.init(m_source));
    ScriptedPrompts::current()->clear();
    for (int answer : answers)
      ScriptedPrompts::current()->answer(answer);
    run(dlg);
    QCOMPARE(ScriptedPrompts::current()->asked.size(), answers.size());
    QCOMPARE(readFile(phase).startsWith("{TYPE:"), written);
    QCOMPARE(readFile(amplitude).startsWith("{TYPE:"), written);
    QCOMPARE(statusText(dlg).contains("Polar conversion completed"), written);
    // A "No" is no failure: the output page shows again.
    QVERIFY(!statusText(dlg).contains("Polar conversion failed"));
    // Page 2 is the output page; a declined replace leaves the wizard there instead of on the
    // status page.
    QCOMPARE(page(&dlg) == 2, !written);
  }

  // The outputs of a source without an extension get the ending the tools
  // look for.
  void sourceWithoutExtensionSurvives()
  {
    // A copy of the shared source under a name without an extension.
    const QString src = path("plain");
    QVERIFY(QFile::copy(m_source, src));
    const QByteArray before = readFile(src);
    DlgPolar dlg;
    QVERIFY(dlg.init(src));
    run(dlg);
    QVERIFY(statusText(dlg).contains("Polar conversion completed"));
    // The source stays unchanged although its outputs are written beside it.
    QCOMPARE(readFile(src), before);
    QCOMPARE(int(readWv(path("plain_phase.wv"))->samples.size()), 8);
    QCOMPARE(int(readWv(path("plain_amplitude.wv"))->samples.size()), 8);
  }

  // The two files are one result: a fault at any I/O call of either leaves
  // both old files (or none, where there were none) or both new ones.
  void outputsAreReplacedTogether_data()
  {
    QTest::addColumn<bool>("oldFiles");
    QTest::newRow("old files") << true;
    QTest::newRow("new files") << false;
  }

  void outputsAreReplacedTogether()
  {
    QFETCH(bool, oldFiles);
    // A mark whose removal fails is recorded there for the next start.
    QVERIFY(QDir().mkpath(path("temps")));
    // TempFolder points the run's temporary files at this folder for the rest of the test.
    const TempFolder temps(path("temps"));
    const QString phaseFile = path("pair/p.wv");
    const QString amplitudeFile = path("pair/a.wv");
    DlgPolar dlg;
    QVERIFY(dlg.init(m_source));
    child<QLineEdit>(dlg, "le_outfile")->setText(phaseFile);
    child<QLineEdit>(dlg, "le_outfile_2")->setText(amplitudeFile);
    // The output folder is made anew, so the reference run starts with no files in it.
    QDir(path("pair")).removeRecursively();
    QDir().mkpath(path("pair"));
    run(dlg);
    QVERIFY(statusText(dlg).contains("Polar conversion completed"));
    // The reference outputs with their dates masked; the runs under the sweep differ from them
    // only in time.
    const QByteArray newPhase = WvFixtures::dateMasked(readFile(phaseFile));
    const QByteArray newAmplitude = WvFixtures::dateMasked(readFile(amplitudeFile));

    QStringList warnings;
    // FaultSweep calls prepare and run for each fault it places in the pair folder, then
    // checkSuccess after a run that reports success. The sweep must report more than ten.
    FaultSweep sweep;
    sweep.folder = path("pair");
    sweep.prepare = [&] {
      if (oldFiles) {
        QVERIFY(writeFile(phaseFile, "old phase"));
        QVERIFY(writeFile(amplitudeFile, "old amplitude"));
      }
    };
    sweep.run = [&] {
      // Replacing the old files is what the user asked.
      ScriptedPrompts::current()->clear();
      ScriptedPrompts::current()->answer(int(QMessageBox::Yes));
      ScriptedPrompts::current()->answer(int(QMessageBox::Yes));
      TraceCapture log;
      run(dlg);
      warnings = log.texts(TraceWarning);
      const bool completed = statusText(dlg).contains("Polar conversion completed");
      const bool failed = statusText(dlg).contains("Polar conversion failed");
      // Both or neither status marker means an unclear ending; it is logged so the sweep's record
      // explains it.
      if (completed == failed)
        qWarning("The run ended neither way: %s", qPrintable(statusText(dlg)));
      return completed && !failed;
    };
    sweep.checkSuccess = [&] {
      QCOMPARE(WvFixtures::dateMasked(readFile(phaseFile)), newPhase);
      QCOMPARE(WvFixtures::dateMasked(readFile(amplitudeFile)), newAmplitude);
      // Only p.wv and a.wv may remain after success, apart from leftovers the warnings name.
      LeftoverFiles::onlyToldLeftover(path("pair"), {"p.wv", "a.wv"}, warnings);
    };
    // The error each failed run must log names one of the two output files.
    sweep.failureMessage = QRegularExpression("^Cannot write .*(p|a)\\.wv: .+\\.$");
    sweep.successLine = "Waveform file generated.";
    QVERIFY(sweep.sweep() > 10);
  }

  // The source stays open from its choice to the run: cut short in place
  // meanwhile, the run says that it changed and writes nothing.
  void sourceCutShortFailsTheRun()
  {
    const QString src = path("vanishing.wv");
    QVERIFY(writeWv(src, knownSource(), 1e6));
    DlgPolar dlg;
    QVERIFY(dlg.init(src));
    QFile cut(src);
    // The file is truncated to half its size in place, while the dialog still holds it open from
    // init.
    QVERIFY(cut.open(QIODevice::ReadWrite) && cut.resize(cut.size() / 2));
    cut.close();
    TraceCapture log;
    run(dlg);
    QVERIFY(log.texts(TraceError).contains(SourceStamp::changedText(src)));
    QVERIFY(statusText(dlg).contains("Polar conversion failed"));
    QVERIFY(!QFile::exists(path("vanishing_phase.wv")));
  }

  // With no source chosen, Run ends on the status page without a line of status or log.
  void emptySourceEndsQuietly()
  {
    DlgPolar dlg;
    TraceCapture log;
    run(dlg);
    QCOMPARE(child<QStackedWidget>(dlg, "sw_assist")->currentIndex(), 3);
    QVERIFY(statusText(dlg).isEmpty());
    QVERIFY(log.texts().isEmpty());
  }

  // Cancel ends the pass it meets at that pass's first look, with that
  // stage's own message: one given during a pass, and one given between two
  // passes (at the next step's show, while the job waits at its next look).
  // Neither file is written.
  void cancelEndsTheStageItMeets_data()
  {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("when");
    QTest::addColumn<QStringList>("errors");
    // Conversion and saving each have their own pair of messages; reading has a third pair, given
    // in its row.
    const QStringList converting{"*** Action aborted by user.",
                                 "Polar conversion of the waveform failed."};
    const QStringList saving{"Action aborted by user.", "Waveform generation failed."};
    QTest::newRow("reading") << "Reading waveform" << int(AtStep::AtNextLook)
                             << QStringList{"Action aborted by user.", "Reading failed."};
    QTest::newRow("between reading and converting")
        << "Converting" << int(AtStep::AtShow) << converting;
    QTest::newRow("converting") << "Converting" << int(AtStep::AtNextLook) << converting;
    QTest::newRow("between converting and the phase file")
        << "Saving Phase" << int(AtStep::AtShow) << saving;
    QTest::newRow("phase file") << "Saving Phase" << int(AtStep::AtNextLook) << saving;
    QTest::newRow("between the phase and the amplitude file")
        << "Saving Amplitude" << int(AtStep::AtShow) << saving;
  }

  void cancelEndsTheStageItMeets()
  {
    QFETCH(QString, shown);
    QFETCH(int, when);
    QFETCH(QStringList, errors);
    const QString src = path("long.wv");
    QVERIFY(writeLongWv(src, 100000));
    DlgPolar dlg;
    QVERIFY(dlg.init(src));
    // AtStep waits for the named stage text in te_result and calls cancelJob either when it shows
    // or at the job's next look, as the row selects.
    const AtStep user(child<QTextEdit>(dlg, "te_result"), shown, AtStep::When(when),
                      [&] { cancelJob(&dlg); });
    TraceCapture log;
    run(dlg);
    QVERIFY(user.happened());
    QCOMPARE(log.texts(TraceError), errors);
    QVERIFY(statusText(dlg).endsWith("Polar conversion failed"));
    QVERIFY(!QFile::exists(path("long_phase.wv")));
    QVERIFY(!QFile::exists(path("long_amplitude.wv")));
    // No progress dialog may remain as a child once the cancelled run has ended.
    QVERIFY(!dlg.findChild<QtProgressDialog*>());
  }

  // While the job runs every way into the window is held: Run, the
  // choosers and the way back take no click; the registry's invoke, Escape
  // and the close are refused. The run goes on and writes both files.
  void theHoldCoversEveryEntryDuringTheRun()
  {
    const QString other = path("other.wv");
    // The choosers are offered this file during the run; the source field must still name the
    // original afterwards.
    QVERIFY(writeWv(other, knownSource(), 1e6));
    DlgPolar dlg;
    QVERIFY(dlg.init(m_source));
    dlg.show();
    ScriptedPrompts::current()->clear();
    EntryAttempts entries;
    const AtStep user(child<QTextEdit>(dlg, "te_result"), "Converting", AtStep::AtNextLook, [&] {
      // At the conversion's next look every listed button is clicked, and the other entries are
      // tried, while the job runs.
      entries.make(&dlg, {"pb_create", "pb_in1", "pb_out", "pb_out_2", "pb_prev_3"}, other);
    });
    TraceCapture log;
    run(dlg);
    QVERIFY2(entries.allRefused(), qPrintable(entries.enabled.join(' ')));
    // Exactly three warnings with this text must be logged during the run.
    QCOMPARE(log.texts(TraceWarning)
                 .count("To Polar is at work; wait until it has ended, or cancel it."),
             3);
    QVERIFY(dlg.isVisible());
    QCOMPARE(child<QLineEdit>(dlg, "le_infile")->text(), m_source);
    QVERIFY(ScriptedPrompts::current()->asked.isEmpty());
    QVERIFY2(statusText(dlg).endsWith("Polar conversion completed"), qPrintable(statusText(dlg)));
    // A single "Reading waveform" shows that the refused Run click started no second run.
    QCOMPARE(statusText(dlg).count("Reading waveform"), 1);
    QVERIFY(QFile::exists(path("source_phase.wv")));
    QVERIFY(QFile::exists(path("source_amplitude.wv")));
  }

  // Each file's levels stand under its name on the status page, also when
  // the page shows them only after the job has gone on: here the page waits
  // in the conversion's show until the job has written both files.
  void statusStatesEachFilesOwnLevels()
  {
    const QString src = path("levels.wv");
    QVERIFY(writeWv(src, knownSource(), 1e6));
    DlgPolar dlg;
    QVERIFY(dlg.init(src));
    setLevels(dlg, 0.25, 0.5);
    const QString phaseFile = path("levels_phase.wv");
    const QString amplitudeFile = path("levels_amplitude.wv");
    ErrorSeen failed;
    const OnceShown converting(child<QTextEdit>(dlg, "te_result"), "Converting", [&] {
      // The GUI thread is held in the conversion's show until the amplitude file exists; the error
      // flag keeps a failed job from leaving this loop spinning for ever.
      while (!QFile::exists(amplitudeFile) && !failed.seen)
        QThread::yieldCurrentThread();
    });
    run(dlg);
    QVERIFY(converting.happened());
    const QString status = statusText(dlg);
    QVERIFY2(status.endsWith("Polar conversion completed"), qPrintable(status));
    // Builds the expected two lines for a file: its peak offset, then peak to RMS as the
    // difference rms − peak, both in dB.
    const auto levels = [](double peak, double rms) {
      return QString(" Peak Offset:\t%1 dB\n Peak/RMS:   \t%2 dB")
          .arg(LevelText::decibels(peak), LevelText::decibels(rms - peak));
    };
    const std::unique_ptr<WvReadBack> amplitude = readWv(amplitudeFile);
    QVERIFY(amplitude);
    // Far from the phase file's full scale, so that the two cannot pass for
    // each other.
    QVERIFY(amplitude->ctx.dPeakOffs > 1.0);
    // The phase file is at full scale, so both of its figures are 0 dB.
    QVERIFY2(status.contains("Saving Phase\n File:       \t" + phaseFile + "\n" + levels(0.0, 0.0)),
             qPrintable(status));
    QVERIFY2(status.contains("Saving Amplitude\n File:       \t" + amplitudeFile + "\n" +
                             levels(amplitude->ctx.dPeakOffs, amplitude->ctx.dRmsOffs)),
             qPrintable(status));
  }

  void fileButtonsAskThroughPrompts()
  {
    FilterPrompts prompts;
    // FilterPrompts replaces the prompt handler until it is restored below, so every chooser is
    // answered from its queue.
    PromptHandler* previous = UserPrompt::setHandler(&prompts);
    DlgPolar dlg;
    prompts.answer(m_source);
    child<QToolButton>(dlg, "pb_in1")->click();
    QCOMPARE(child<QLabel>(dlg, "l_src_clock")->text(),
             formatWithSiPrefix(2e6, "Hz", ClockResolutionHz));
    prompts.answer(path("chosen_phase.wv"));
    child<QToolButton>(dlg, "pb_out")->click();
    prompts.answer(path("chosen_amp.wv"));
    child<QToolButton>(dlg, "pb_out_2")->click();
    // No answer is queued for this click, so the chooser comes back cancelled and the name chosen
    // before stays.
    child<QToolButton>(dlg, "pb_out_2")->click(); // cancelled: the name stays
    UserPrompt::setHandler(previous);
    QCOMPARE(child<QLineEdit>(dlg, "le_outfile")->text(), path("chosen_phase.wv"));
    QCOMPARE(child<QLineEdit>(dlg, "le_outfile_2")->text(), path("chosen_amp.wv"));
    // Four questions: the source chooser, the phase chooser, and the amplitude chooser twice.
    QCOMPARE(prompts.asked.size(), 4);
    QCOMPARE(prompts.asked.at(0).kind, QString("open"));
    QCOMPARE(prompts.asked.at(1).title, QString("Select phase waveform file"));
    // The phase chooser is offered the name proposed from the source.
    QCOMPARE(prompts.asked.at(1).text, path("source_phase.wv"));
    QCOMPARE(prompts.asked.at(2).title, QString("Select amplitude waveform file"));
    // The source picker shows the only files the tool can read.
    for (const QString& filter : prompts.filters)
      QCOMPARE(filter, QString("Waveform File (*.wv)"));
  }

  void settingsRoundTrip()
  {
    // An INI file in the temporary folder, so the round trip touches no user settings.
    QSettings settings(path("polar.ini"), QSettings::IniFormat);
    {
      DlgPolar dlg;
      QVERIFY(dlg.init(m_source));
      dlg.writeSettings(settings);
    }
    QCOMPARE(settings.value("Polar/infile").toString(), m_source);
    DlgPolar restored;
    restored.readSettings(settings);
    QCOMPARE(child<QLineEdit>(restored, "le_infile")->text(), m_source);
    // readSettings restores the path but does not read the file, so the clock label keeps its
    // "---" placeholder.
    QCOMPARE(child<QLabel>(restored, "l_src_clock")->text(), QString("---"));

    QSettings empty(path("empty.ini"), QSettings::IniFormat);
    // Settings without the key clear the source field.
    restored.readSettings(empty);
    QVERIFY(child<QLineEdit>(restored, "le_infile")->text().isEmpty());
  }
};

// Creates the application and runs every private slot of TestDlgPolar in order.
ZINTARA_TEST_MAIN(TestDlgPolar)
#include "tst_dlgpolar.moc"
