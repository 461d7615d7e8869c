#include "composer/composerengine.h"
#include "composer/composersetup.h"
#include "composer/compositionplan.h"
#include "composer/dlgprogress.h"
#include "composer/pass2.h"
#include "composer/segmentfiles.h"
#include "core/memorybudget.h"
#include "core/vhfileio.h"
#include "core/waveformparams.h"
#include "core/wvinfo.h"
#include "core/wvsamples.h"
#include "tests/support/faultsweep.h"
#include "tests/support/filefixture.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testmain.h"

#include "tests/composer/composerfixtures.h"
#include "tests/core/tracecapture.h"
#include "tests/core/wvfixtures.h"
#include "tests/core/wvreadback.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextEdit>

#include <cmath>
#include <complex>
#include <functional>

namespace {

typedef std::complex<double> Iq;
const double Pi = 3.141592653589793;
const double Clock = 1e6;

// The parts of a read-back file that the checks compare. ok stays false when the file could not be
// read, and tagPeak starts at -1 so an unread tag never equals the 0 that the peak case expects.
struct Wave
{
  bool ok = false;
  double clock = 0.0;
  double tagPeak = -1.0;
  QString copyright;
  QVector<Iq> samples;
  QByteArray markers;
};

// Widens the float samples from readWv to double. On a failed read it returns the default Wave
// with ok false.
Wave readWave(const QString& path)
{
  Wave w;
  const std::unique_ptr<WvReadBack> r = readWv(path);
  if (!r->ok)
    return w;
  for (const std::complex<float>& x : r->samples)
    w.samples << Iq(x.real(), x.imag());
  w.markers = r->markers;
  w.clock = r->ctx.dClock;
  w.tagPeak = r->ctx.dTagPeakOffs;
  w.copyright = r->ctx.sCopyright;
  w.ok = true;
  return w;
}

// Largest magnitude in [from, to). A negative to means up to the end, and an empty range gives 0.
double peakOf(const QVector<Iq>& s, int from = 0, int to = -1)
{
  double p = 0.0;
  for (int k = from; k < (to < 0 ? s.size() : to); ++k)
    p = std::max(p, std::abs(s[k]));
  return p;
}

// A test waveform file: samples from gen(k), marker bytes from markOf(k).
QString writeMarkedSource(const QString& path, int n, double clock, std::function<Iq(int)> gen,
                          std::function<quint8(int)> markOf)
{
  // The marker clock is set to the sample clock and one marker byte goes with each sample. The
  // path comes back only when the file was written, so callers check isEmpty.
  WaveformParams p;
  p.dClock = p.dMarkerClock = clock;
  p.lSamples = n;
  for (int k = 0; k < n; ++k) {
    const Iq x = gen(k);
    p.listI << float(x.real());
    p.listQ << float(x.imag());
    p.listMarkers << markOf(k);
  }
  VhFileIO writer;
  return writer.createWaveform(&p, path, nullptr, nullptr, nullptr) ? path : QString();
}

// Marker bits that are on for the first half of every period (always without one).
std::function<quint8(int)> pulsed(quint8 mark, int period)
{
  // With period 40, the bits are on for k % 40 in 0..19 and off for 20..39.
  return [=](int k) { return period == 0 || k % period < period / 2 ? mark : quint8(0); };
}

QString writeSource(const QString& path, int n, double clock, std::function<Iq(int)> gen,
                    quint8 mark = 0, int period = 0)
{
  return writeMarkedSource(path, n, clock, gen, pulsed(mark, period));
}

std::function<Iq(int)> constant(double v)
{
  return [v](int) { return Iq(v, 0.0); };
}

std::function<Iq(int)> tone(double f, double clock, double amplitude)
{
  // The phase advances 2*Pi*f/clock per sample, so f is in Hz at that clock; a negative f turns
  // the other way.
  return [=](int k) { return std::polar(amplitude, 2.0 * Pi * f * k / clock); };
}

// Presses the status window's Cancel (or runs another action) as soon as the
// log shows a line holding the trigger text.
void onLogLine(ComposerEngine& engine, const QString& trigger, std::function<void()> action)
{
  // Watches the te_messages box of the status window. The shared flag makes the action run once,
  // although later lines change the text again. secondRunIsRefusedWhileOneRuns relies on the
  // action firing while run() has not yet returned.
  QTextEdit* log = engine.progressDialog()->findChild<QTextEdit*>("te_messages");
  auto fired = std::make_shared<bool>(false);
  QObject::connect(log, &QTextEdit::textChanged, log, [=] {
    if (!*fired && log->toPlainText().contains(trigger)) {
      *fired = true;
      action();
    }
  });
}

void pressCancel(ComposerEngine& engine)
{
  // Clicks the button itself, so the dialog's own Cancel handling runs.
  engine.progressDialog()->findChild<QPushButton*>("pb_cancel")->click();
}

} // namespace

class TestComposerEngine : public QObject
{
  Q_OBJECT

  QTemporaryDir m_sources;
  // Becomes TMPDIR in initTestCase, so every temporary store of a run lands here and cleanup can
  // require it empty.
  QTemporaryDir m_temp;
  QTemporaryDir m_out;

  // The output folder; most runs write out.wv here, and cleanup removes it.
  QString src(const QString& name) const { return m_sources.filePath(name); }
  QString target() const { return m_out.filePath("out.wv"); }

  ComposerSetup newSetup(qint64 total, double clock = Clock)
  {
    // The engine writes to target(); only the clock and length vary between setups.
    ComposerSetup s;
    s.target().sName = target();
    s.target().dUsrClk = clock;
    s.target().lSamples = total;
    return s;
  }

  ComposerSegment segment(const QString& file, qint64 at, int n, double clock = Clock)
  {
    // The segment uses its whole source from sample 0: lUsed equals n.
    return makeSegment(at, n, clock, file);
  }

  void addTrack(ComposerSetup& s, const QList<ComposerSegment>& segments)
  {
    s.addTrack();
    for (const ComposerSegment& seg : segments)
      s.track(s.trackCount() - 1)->appendSegment(seg);
  }

  bool runSetup(ComposerEngine& engine, const ComposerSetup& s)
  {
    engine.setSetup(s);
    return engine.run();
  }

  // The target the composition gives on that many threads, without its date.
  bool runWithThreads(const ComposerSetup& s, int threads, QByteArray* bytes)
  {
    ComposerEngine engine;
    engine.setThreadLimit(threads);
    const bool ok = runSetup(engine, s);
    *bytes = WvFixtures::dateMasked(WvFixtures::readAll(target()));
    QFile::remove(target());
    return ok;
  }

  // A run that ended before reading any source, with the message in the
  // log and in its status window, and no target.
  void refusedBeforeAnyWork(ComposerEngine& engine, TraceCapture& capture, const QString& message)
  {
    QVERIFY(capture.texts(TraceError).contains(message));
    const QString log = engine.progressDialog()->logText();
    QVERIFY(log.contains(message));
    // "reading files" opens the first pass in the log, so its absence shows that no source was
    // read.
    QVERIFY(!log.contains("reading files"));
    QVERIFY(log.contains("Job Failed at "));
    QVERIFY(!QFile::exists(target()));
  }

  QStringList leftovers() const
  {
    // Hidden files count too, so dot-named temporaries are caught.
    return QDir(m_temp.path()).entryList(QDir::Files | QDir::Hidden);
  }

private slots:
  void initTestCase()
  {
    // Every temporary store of a run lands here, so leftovers can be seen.
    qputenv("TMPDIR", m_temp.path().toLocal8Bit());
    // Either form of the path is accepted, since QDir::tempPath may give the canonical one.
    QVERIFY(QDir::tempPath() == QDir(m_temp.path()).canonicalPath() ||
            QDir::tempPath() == m_temp.path());
    // a300.wv is 300 samples of 0.5 at 1 MHz with marker 0x01 on throughout. b100.wv is 100
    // samples at 2 MHz with marker 0x04.
    QVERIFY(!writeSource(src("a300.wv"), 300, Clock, constant(0.5), 0x01).isEmpty());
    QVERIFY(!writeSource(src("b100.wv"), 100, 2 * Clock, constant(0.5), 0x04).isEmpty());
  }

  void cleanup()
  {
    QFile::remove(target());
    // A test that leaves anything in m_temp fails here, after its own checks.
    QCOMPARE(leftovers(), QStringList());
  }

  void everyCallMayFail_data()
  {
    QTest::addColumn<qint64>("memoryLimit");
    QTest::newRow("sum held in memory") << qint64(0);
    QTest::newRow("sum held in files") << qint64(1);
  }

  // Each I/O call of a run failing in turn, on the output and on the
  // temporary stores: the run says so and leaves the folder as it was, or
  // its output is exact.
  void everyCallMayFail()
  {
    QFETCH(qint64, memoryLimit);
    // The scope guard resets the limit to 0 even when a check below returns early.
    MemoryBudget::setLimit(memoryLimit);
    const auto restore = qScopeGuard([] { MemoryBudget::setLimit(0); });
    ComposerSetup s = newSetup(400);
    addTrack(s, {segment(src("a300.wv"), 0, 300)});
    addTrack(s, {segment(src("b100.wv"), 300, 100, 2 * Clock)});
    QByteArray expected;
    // The expected bytes come from a run with the same setup and thread count before any fault is
    // injected.
    QVERIFY(runWithThreads(s, 2, &expected));
    QTemporaryDir root;
    const QString out = root.filePath("work/out.wv");
    const QString temps = root.filePath("work/temps");
    s.target().sName = out;
    FaultSweep sweep;
    sweep.folder = root.filePath("work");
    // Each pass recreates the temp folder and an old target, so a failed run can be checked for
    // leaving the folder as it was.
    sweep.prepare = [&] {
      QVERIFY(QDir().mkpath(temps));
      QVERIFY(writeFile(out, "old target"));
    };
    sweep.run = [&] {
      // TempFolder sends the run's temporaries into temps inside the swept folder.
      TempFolder folder(temps);
      ComposerEngine engine;
      engine.setThreadLimit(2);
      return runSetup(engine, s);
    };
    sweep.checkSuccess = [&] {
      QCOMPARE(WvFixtures::dateMasked(WvFixtures::readAll(out)), expected);
    };
    // Any non-empty message is accepted from a failed run.
    sweep.failureMessage = QRegularExpression(".");
    QVERIFY(sweep.sweep() > 3);
  }

  void logLinesAndWeightsOfTwoTracks()
  {
    ComposerSetup s = newSetup(400);
    addTrack(s, {segment(src("a300.wv"), 0, 300)});
    // b is at 2 MHz, so it is resampled, and its frequency offset makes the shifting pass run.
    ComposerSegment b = segment(src("b100.wv"), 300, 100, 2 * Clock);
    b.dFOfs = 1000.0;
    addTrack(s, {b});
    ComposerEngine engine;
    engine.setThreadLimit(1);
    QVERIFY(runSetup(engine, s));
    const QString log = engine.progressDialog()->logText();
    const QStringList expected = {
        "Composer Engine started at ",
        "reading files 2 Waveforms, 400 Input Samples",
        "  Processing Track 1, Segment 1 (75 %)",
        "  Processing Track 2, Segment 1 (25 %)",
        "Waiting for all reading files tasks to finish...",
        "All jobs finished.",
        "resampling 2 Waveforms, 400 Input Samples",
        "  Processing Track 1, Segment 1 (0 %)",
        "  Processing Track 2, Segment 1 (100 %)",
        "frequency shifting 2 Waveforms, 400 Input Samples",
        "Combining Waveforms",
        "  Will Create 400 Output Samples",
        "  Starting Track 1, Segment 1 for OUT-Sample 0",
        "  Starting Track 2, Segment 1 for OUT-Sample 300",
        "Rescaling Waveform Data",
        "Saving Final Waveform to " + target(),
        "Cleaning up 2 Temporary Files",
        "Job Completed at ",
    };
    // Each line is searched from the end of the previous match, so a line missing or out of order
    // fails with the whole log shown.
    int at = 0;
    for (const QString& line : expected) {
      const int found = log.indexOf(line, at);
      QVERIFY2(found >= 0, qPrintable("missing or out of order: " + line + "\n" + log));
      at = found + line.size();
    }
    QVERIFY(log.contains("Detected CPUs/Cores: "));
    QCOMPARE(engine.threadCount(), 1);
    QCOMPARE(engine.progressDialog()->overallProgress(), 100);
    QCOMPARE(engine.progressDialog()->taskProgress(), 100);
    const Wave w = readWave(target());
    QVERIFY(w.ok);
    QCOMPARE(w.samples.size(), 400);
    QCOMPARE(w.clock, Clock);
  }

  void emptyCompositionStepsThroughThePasses()
  {
    // A length of 0 with one empty track: no input stage reports samples, rescaling fails, and no
    // temporary file is made.
    ComposerSetup s = newSetup(0);
    addTrack(s, {});
    ComposerEngine engine;
    QVERIFY(!runSetup(engine, s));
    const QString log = engine.progressDialog()->logText();
    QVERIFY(!log.contains("Input Samples"));
    QVERIFY(log.contains("Rescaling failed"));
    QVERIFY(log.contains("Cleaning up 0 Temporary Files"));
    QVERIFY(!QFile::exists(target()));
  }

  void segmentAtTargetClockIsUntouchedByPass2()
  {
    // Pass2 is driven directly here, without an engine, on a source opened by hand.
    ComposerSetup s = newSetup(300);
    const ComposerSegment seg = segment(src("a300.wv"), 0, 300);
    SegmentFiles files;
    files.source = std::make_unique<WaveformSource>();
    VhFileIO reader;
    QVERIFY(reader.openWaveform(files.source.get(), seg.sName));
    bool ok = false;
    Pass2 task(nullptr, &s, &files, seg, 0, 0, &ok);
    task.start();
    QVERIFY(task.wait(30000));
    QVERIFY(ok);
    QCOMPARE(task.progress(), 100);
    // The segment keeps playing its source: no resampler was made for it.
    QVERIFY(!files.resampler);
    // samples() hands back the source reader itself when no resampler exists.
    QCOMPARE(files.samples(), static_cast<const SampleReader*>(files.source.get()));
  }

  // A multi-segment source is composed as any source; its segment table,
  // which no longer describes the samples, stays out and the log says so.
  void multiSegmentSourceIsToldWithoutItsTable()
  {
    WaveformParams p;
    p.dClock = p.dMarkerClock = Clock;
    p.lSamples = 300;
    for (int k = 0; k < 300; ++k) {
      p.listI << 0.5f;
      p.listQ << 0.0f;
      p.listMarkers << quint8(0);
    }
    const QString multi = src("multi300.wv");
    // The string written with the waveform gives it a two-entry segment table.
    QVERIFY(VhFileIO().createWaveform(&p, multi, nullptr, nullptr,
                                      "{MWV_SEGMENT_COUNT: 2}{MWV_SEGMENT_START: 0,100}"
                                      "{MWV_SEGMENT_LENGTH: 100,200}"));
    ComposerSetup s = newSetup(300);
    addTrack(s, {segment(multi, 0, 300)});
    TraceCapture capture;
    ComposerEngine engine;
    QVERIFY(runSetup(engine, s));
    QVERIFY(capture.texts(TraceWarning)
                .contains("The segment table of the multi-segment waveform '" + multi +
                          "' is left out of the composition."));
    WvInfo info;
    QVERIFY(VhFileIO::readInformation(target(), &info));
    // The table is absent from the target's information.
    QVERIFY(info.segments.isEmpty());
  }

  void changedSourceFailsPass1_data()
  {
    QTest::addColumn<double>("clock");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QString>("message");
    // The setup states a clock 1 mHz off or one sample fewer than the file holds, so pass 1 finds
    // the mismatch when it opens a300.wv.
    QTest::newRow("clock") << Clock + 1e-3 << 300
                           << "Waveform clock rate in file '%1' does not match setup.";
    QTest::newRow("length") << Clock << 299 << "Sample count in file '%1' does not match setup.";
  }

  void changedSourceFailsPass1()
  {
    QFETCH(double, clock);
    QFETCH(int, samples);
    QFETCH(QString, message);
    ComposerSetup s = newSetup(300);
    addTrack(s, {segment(src("a300.wv"), 0, samples, clock)});
    TraceCapture capture;
    ComposerEngine engine;
    QVERIFY(!runSetup(engine, s));
    QVERIFY(capture.texts(TraceError).contains(message.arg(src("a300.wv"))));
    const QString log = engine.progressDialog()->logText();
    QVERIFY(log.contains("reading files failed for track 1, segment 1."));
    QVERIFY(!log.contains("resampling 1 Waveforms"));
    QVERIFY(!log.contains("Combining Waveforms"));
    // A failed run reads as failed: the overall bar stays where it stopped,
    // and its closing line is no completion.
    QVERIFY(engine.progressDialog()->overallProgress() < 100);
    QVERIFY(!log.contains("Job Completed at "));
    QVERIFY(log.contains("Job Failed at "));
    QVERIFY(log.contains("Cleaning up"));
    QVERIFY(!QFile::exists(target()));
  }

  void unplayableSegmentIsNamed_data()
  {
    QTest::addColumn<qint64>("used");
    QTest::addColumn<double>("sourceClock");
    QTest::addColumn<double>("targetClock");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no used samples")
        << qint64(0) << 2 * Clock << Clock << "it uses no sample of its source.";
    QTest::newRow("less than a target sample")
        << qint64(1) << 2 * Clock << 1e5
        << "its 1 used samples at 2000000 Hz last less than one sample at the target clock rate "
           "of 100000 Hz.";
    QTest::newRow("no clock") << qint64(100) << 0.0 << Clock << "its clock rate is not above zero.";
    // 100 samples at 30 MHz become about 3.3 at 1 MHz, which rounds to the 3 in the expected text.
    QTest::newRow("beyond the resampler's reach")
        << qint64(100) << 30 * Clock << Clock
        << "its 100 samples at 30000000 Hz become 3 at the target clock rate of 1000000 Hz: the "
           "resampler's filter of 21 taps would pass over source samples between them.";
  }

  // A segment the run cannot place is named with the reason before any
  // source is read, in the status window and the log.
  void unplayableSegmentIsNamed()
  {
    QFETCH(qint64, used);
    QFETCH(double, sourceClock);
    QFETCH(double, targetClock);
    QFETCH(QString, reason);
    ComposerSetup s = newSetup(500, targetClock);
    // The bad segment goes second on track 1 after a playable one, so the message must name
    // segment 2.
    ComposerSegment bad = segment(src("b100.wv"), 400, 100, sourceClock);
    bad.lUsed = used;
    addTrack(s, {segment(src("a300.wv"), 0, 300), bad});
    TraceCapture capture;
    ComposerEngine engine;
    QVERIFY(!runSetup(engine, s));
    refusedBeforeAnyWork(engine, capture, "Segment 2 in track 1 cannot be played: " + reason);
    // Left out of the run, the same track plays.
    s.track(0)->removeSegment(1);
    QVERIFY(runSetup(engine, s));
  }

  // A target clock that no reader would take back is refused before any
  // source is read, with the value and the limits; at the limit it runs.
  void targetClockNoFileCanStateIsRefused_data()
  {
    QTest::addColumn<double>("targetClock");
    QTest::addColumn<QString>("shown");
    QTest::newRow("800 MHz") << 8e8 << "800000000";
    QTest::newRow("0.0005 Hz") << 0.0005 << "0.0005";
    QTest::newRow("600 MHz") << 6e8 << QString();
  }

  void targetClockNoFileCanStateIsRefused()
  {
    QFETCH(double, targetClock);
    QFETCH(QString, shown);
    // The length scales with the clock, so the 300 source samples fill the target at every row; at
    // 600 MHz that is 180000 samples.
    ComposerSetup s = newSetup(qint64(300 * targetClock / Clock), targetClock);
    addTrack(s, {segment(src("a300.wv"), 0, 300)});
    TraceCapture capture;
    ComposerEngine engine;
    const bool written = runSetup(engine, s);
    if (shown.isEmpty()) {
      QVERIFY(written);
      QCOMPARE(readWave(target()).clock, targetClock);
      return;
    }
    QVERIFY(!written);
    refusedBeforeAnyWork(engine, capture,
                         "*** The clock rate " + shown +
                             " Hz lies outside what a waveform file can state: above 0.001 Hz and "
                             "at most 600 MHz.");
  }

  // A job that fails says why in its status window, not only in the main
  // log: a target longer than a waveform holds is refused before any
  // source is read, and a source changed since it was placed is named.
  void failedJobSaysWhyInItsWindow_data()
  {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QString>("reason");
    QTest::newRow("target beyond a waveform")
        << qint64(3000000000) << 300
        << "*** The target is 3000000000 samples long: a waveform holds at most 2147483647 "
           "samples.";
    QTest::newRow("source changed")
        << qint64(300) << 299 << "Sample count in file '%1' does not match setup.";
  }

  void failedJobSaysWhyInItsWindow()
  {
    QFETCH(qint64, total);
    QFETCH(int, samples);
    QFETCH(QString, reason);
    ComposerSetup s = newSetup(total);
    addTrack(s, {segment(src("a300.wv"), 0, samples)});
    TraceCapture capture;
    ComposerEngine engine;
    QVERIFY(!runSetup(engine, s));
    const QString log = engine.progressDialog()->logText();
    const QString because = reason.arg(src("a300.wv"));
    QVERIFY2(log.contains(because), qPrintable(log));
    QVERIFY(log.indexOf(because) < log.indexOf("Job Failed at "));
    QCOMPARE(log.count(because), 1);
    QVERIFY(!QFile::exists(target()));
  }

  void planNamesAMissingStore()
  {
    ComposerSetup s = newSetup(300);
    addTrack(s, {segment(src("a300.wv"), 0, 300)});
    // An empty map of stores, so the plan has no buffer for the only segment.
    const std::map<int, SegmentFiles> none;
    CompositionPlan plan(s, none);
    QVERIFY(!plan.build());
    QCOMPARE(plan.failure(),
             QString("Cannot create buffer for data stream for track 1, segment 1."));
  }

  void combine_data()
  {
    QTest::addColumn<QString>("name");
    QTest::newRow("attenuation 6 dB") << "attenuate";
    QTest::newRow("amplification 6 dB") << "amplify";
    QTest::newRow("fade-out code 0") << "fadeout";
    QTest::newRow("wrap-around") << "wrap";
    QTest::newRow("wrapped fade-in goes on over the loop's seam") << "wrapfade";
    QTest::newRow("no copyright the user never typed") << "copyright";
    QTest::newRow("Cancel ends with the run") << "cancel";
    QTest::newRow("target named like markup") << "markupname";
    QTest::newRow("markers") << "markers";
    QTest::newRow("normalised peak") << "peak";
    QTest::newRow("no target samples") << "empty";
    QTest::newRow("silent output") << "silent";
  }

  void combine()
  {
    QFETCH(QString, name);
    // The ramp runs from 1/50 up to 1.0, so normalisation leaves it unscaled.
    QVERIFY(!writeSource(src("ramp50.wv"), 50, Clock, [](int k) {
               return Iq((k + 1) / 50.0, 0.0);
             }).isEmpty());
    QVERIFY(!writeSource(src("zero100.wv"), 100, Clock, constant(0.0)).isEmpty());
    QVERIFY(!writeSource(src("c100m2.wv"), 100, Clock, constant(0.5), 0x02, 20).isEmpty());
    QVERIFY(!writeSource(src("m1.wv"), 300, Clock, constant(0.5), 0x01, 20).isEmpty());
    QVERIFY(!writeSource(src("m4.wv"), 300, Clock, constant(0.1), 0x04, 20).isEmpty());
    // By default, a plays output 0..299 and b plays 300..599, both from the 0.5 constant.
    ComposerSetup s = newSetup(600);
    ComposerSegment a = segment(src("a300.wv"), 0, 300);
    ComposerSegment b = segment(src("a300.wv"), 300, 300);
    ComposerEngine engine;
    bool expectFile = true;
    if (name == "attenuate" || name == "amplify") {
      // A level offset of 6 dB lowers b; -6 raises it. Each sits on its own track.
      b.dLOfs = name == "attenuate" ? 6.0 : -6.0;
      addTrack(s, {a});
      addTrack(s, {b});
    } else if (name == "fadeout") {
      // 10 microseconds at 1 MHz make the fade cover the last 10 samples, 290..299.
      a.dFadeOut = 10.0 / Clock;
      addTrack(s, {a});
      s.target().lSamples = 300;
    } else if (name == "wrap") {
      ComposerSegment r = segment(src("ramp50.wv"), 80, 50);
      r.bWrap = true;
      addTrack(s, {r});
      s.target().lSamples = 100;
    } else if (name == "wrapfade") {
      // 50 samples from output 80 on, a linear fade-in over their first 40.
      ComposerSegment r = segment(src("c100m2.wv"), 80, 50);
      // Only 50 of the 100 source samples are used (segment() set lUsed to 50); lSamples says the
      // file holds 100.
      r.lSamples = 100;
      r.bWrap = true;
      r.dFadeIn = 40.0 / Clock;
      addTrack(s, {r});
      s.target().lSamples = 100;
    } else if (name == "markupname") {
      addTrack(s, {a});
      s.target().lSamples = 300;
      // The name holds markup characters, '<', '>' and '&'.
      s.target().sName = m_out.filePath("take <b>2 R&D.wv");
    } else if (name == "copyright" || name == "cancel") {
      addTrack(s, {a});
      s.target().lSamples = 300;
    } else if (name == "markers") {
      ComposerSegment m = segment(src("m1.wv"), 0, 300);
      m.bMkr = true;
      // c sets marker 0x02, but its bMkr is false, so its bits must not reach the output.
      ComposerSegment c = segment(src("c100m2.wv"), 0, 100);
      ComposerSegment d = segment(src("m4.wv"), 0, 300);
      d.bMkr = true;
      addTrack(s, {m});
      addTrack(s, {c});
      addTrack(s, {d});
      s.target().lSamples = 300;
    } else if (name == "peak") {
      // a is 3 dB lower than b, so the peak comes from b and is normalised to 1.
      a.dLOfs = 3.0;
      addTrack(s, {a});
      addTrack(s, {b});
    } else if (name == "empty") {
      addTrack(s, {a});
      s.target().lSamples = 0;
      expectFile = false;
    } else if (name == "silent") {
      // Placed after the end and not wrapping: nothing covers the output.
      addTrack(s, {segment(src("zero100.wv"), 1000, 100)});
      s.target().lSamples = 100;
    }
    QPushButton* cancel = engine.progressDialog()->findChild<QPushButton*>("pb_cancel");
    bool cancelWhileRunning = false;
    // Records whether Cancel is enabled at the moment combining starts.
    onLogLine(engine, "Combining Waveforms", [&] { cancelWhileRunning = cancel->isEnabled(); });
    TraceCapture capture;
    QCOMPARE(runSetup(engine, s), expectFile);
    const QString written = s.target().sName;
    // The markup-named target lies outside target(), which cleanup removes, so it is deleted here.
    const auto removeOther = qScopeGuard([&] {
      if (written != target())
        QFile::remove(written);
    });
    QCOMPARE(QFile::exists(written), expectFile);
    if (!expectFile) {
      QVERIFY(engine.progressDialog()->logText().contains("Rescaling failed"));
      return;
    }
    const Wave w = readWave(written);
    QVERIFY(w.ok);
    const QVector<Iq>& o = w.samples;
    if (name == "attenuate" || name == "amplify") {
      const double expected = std::pow(10.0, (name == "attenuate" ? -6.0 : 6.0) / 20.0);
      // A 6 dB ratio is 10^(6/20), about 1.995, and its inverse about 0.501; both the formula and
      // the rounded value are checked.
      QVERIFY(std::abs(o[450].real() / o[150].real() - expected) < 2e-3);
      QVERIFY(std::abs(o[450].real() / o[150].real() - (name == "attenuate" ? 0.501 : 1.995)) <
              3e-3);
    } else if (name == "fadeout") {
      // The fade factor is (300 - k) / 10: 1 at 290 and 0.1 at 299, while 289 lies before the
      // fade.
      QVERIFY(std::abs(o[289].real() - 1.0) < 1e-4);
      QVERIFY(std::abs(o[290].real() - 1.0) < 1e-4);
      QVERIFY(std::abs(o[299].real() - 0.1) < 1e-4);
    } else if (name == "wrap") {
      // Output 80..99 carry source 0..19; output 0..29 continue from source 20.
      QVERIFY(std::abs(o[80].real() - 1.0 / 50.0) < 1e-4);
      QVERIFY(std::abs(o[99].real() - 20.0 / 50.0) < 1e-4);
      // Output 0 carries source sample 20, whose value is 21/50; output 29 carries source 49, at
      // 1.0.
      QVERIFY(std::abs(o[0].real() - 21.0 / 50.0) < 1e-4);
      QVERIFY(std::abs(o[29].real() - 1.0) < 1e-4);
      // Silence, as the 16-bit words hold it.
      QVERIFY(std::abs(o[30]) < 1e-4);
      QVERIFY(std::abs(o[79]) < 1e-4);
      QVERIFY(
          engine.progressDialog()->logText().contains("(Start reading from file at sample 20)"));
    } else if (name == "wrapfade") {
      // The loop plays output 80..99, then 0..29: the fade's factor k / 40
      // at the segment's sample k, once.
      QVERIFY(std::abs(o[80].real()) < 1e-4);
      // The 0.5 constant is normalised to 1, so each output equals its fade factor. Output 99 is
      // segment sample 19, and output 0 is sample 20.
      QVERIFY(std::abs(o[99].real() - 19.0 / 40.0) < 1e-4);
      QVERIFY2(std::abs(o[0].real() - 20.0 / 40.0) < 1e-4,
               qPrintable(QString::number(o[0].real())));
      // Output 19 is sample 39, the last inside the fade, so output 29 is at full level.
      QVERIFY(std::abs(o[19].real() - 39.0 / 40.0) < 1e-4);
      QVERIFY(std::abs(o[29].real() - 1.0) < 1e-4);
    } else if (name == "markupname") {
      // The status names the file as it is called, not as markup.
      QVERIFY2(engine.progressDialog()->logText().contains("Saving Final Waveform to " + written),
               qPrintable(engine.progressDialog()->logText()));
    } else if (name == "copyright") {
      QVERIFY2(w.copyright.isEmpty(), qPrintable(w.copyright));
    } else if (name == "cancel") {
      QVERIFY(cancelWhileRunning);
      // Once the run has ended, Cancel is disabled again.
      QVERIFY(!cancel->isEnabled());
    } else if (name == "markers") {
      // With period 20, bits are on for k % 20 below 10. At 5, 85 and 289 both m1's 0x01 and m4's
      // 0x04 are on, giving 0x05; at 15 both are off.
      QCOMPARE(int(w.markers[5]), 0x05);
      QCOMPARE(int(w.markers[15]), 0x00);
      QCOMPARE(int(w.markers[85]), 0x05);
      QCOMPARE(int(w.markers[289]), 0x05);
    } else if (name == "peak") {
      QVERIFY(std::abs(peakOf(o) - 1.0) < 1e-4);
      // The peak already sits at full scale, so the written peak offset is 0.
      QCOMPARE(w.tagPeak, 0.0);
    } else if (name == "silent") {
      QVERIFY(peakOf(o) < 1e-4);
      // A silent output is written without scaling, and a warning says so.
      QVERIFY(capture.texts(TraceWarning)
                  .contains("The composition is silent; the waveform is written unscaled."));
    }
  }

  void markersSurviveTheRoundTrip_data()
  {
    QTest::addColumn<int>("steady");
    QTest::addColumn<int>("pulsing");
    QTest::addColumn<double>("clock");
    for (int bit = 0; bit < 4; ++bit)
      QTest::addRow("marker %d on throughout", bit + 1) << (1 << bit) << 0 << Clock;
    QTest::newRow("markers 2 and 4 on throughout") << 0x0A << 0 << Clock;
    QTest::newRow("all on throughout") << 0x0F << 0 << Clock;
    QTest::newRow("marker 1 on, marker 2 pulsing") << 0x01 << 0x02 << Clock;
    QTest::newRow("marker 3 on, markers 1 and 4 pulsing") << 0x04 << 0x09 << Clock;
    QTest::newRow("marker 2 on, resampled") << 0x02 << 0 << 2 * Clock;
    QTest::newRow("marker 4 on, resampled") << 0x08 << 0 << 0.5 * Clock;
  }

  // A source's marker bits, steady from the first sample or switching, come
  // out of the composer unchanged, the last stretch included.
  void markersSurviveTheRoundTrip()
  {
    QFETCH(int, steady);
    QFETCH(int, pulsing);
    QFETCH(double, clock);
    const int n = 300;
    const int period = 40;
    // The source is long enough to cover all 300 target samples: 600 samples at 2 MHz and 150 at
    // 500 kHz.
    const int sourceSamples = int(n * clock / Clock);
    const std::function<quint8(int)> pulses = pulsed(quint8(pulsing), period);
    const auto markOf = [&](int k) { return quint8(steady | pulses(k)); };
    QVERIFY(!writeMarkedSource(src("marked.wv"), sourceSamples, clock, constant(0.5), markOf)
                 .isEmpty());
    const std::unique_ptr<WvReadBack> source = readWv(src("marked.wv"));
    QVERIFY(source->ok);
    // The source file is checked first, so a fault in writing it is not blamed on the composer.
    for (int k = 0; k < sourceSamples; ++k)
      QVERIFY2(quint8(source->markers[k]) == markOf(k),
               qPrintable(QString("source sample %1").arg(k)));

    ComposerSetup s = newSetup(n);
    ComposerSegment seg = segment(src("marked.wv"), 0, sourceSamples, clock);
    seg.bMkr = true;
    addTrack(s, {seg});
    ComposerEngine engine;
    QVERIFY(runSetup(engine, s));
    const Wave w = readWave(target());
    QVERIFY(w.ok);
    QCOMPARE(w.markers.size(), n);
    for (int k = 0; k < n; ++k)
      QVERIFY2(
          quint8(w.markers[k]) == markOf(k),
          qPrintable(QString("target sample %1: 0x%2").arg(k).arg(quint8(w.markers[k]), 0, 16)));
  }

  void silenceKeepsTheFilesZeroWord_data()
  {
    QTest::addColumn<double>("level");
    QTest::addColumn<int>("word");
    // A written 0.0 is word 0, which reads back as half a step below zero;
    // normalising scales that reading with the rest, by 1/level.
    QTest::newRow("full scale") << 1.0 << 0;
    QTest::newRow("half scale, twice") << 0.5 << 0;
    QTest::newRow("quarter scale, four times") << 0.25 << -1;
  }

  // The combiner adds no offset and no rounding bias of its own: a silent
  // stretch of a source comes out as the same word the file format gives
  // the normalised reading of the source's zero.
  void silenceKeepsTheFilesZeroWord()
  {
    QFETCH(double, level);
    QFETCH(int, word);
    QVERIFY(!writeSource(src("halfsilent.wv"), 200, Clock, [=](int k) {
               return Iq(k < 100 ? level : 0.0, 0.0);
             }).isEmpty());
    ComposerSetup s = newSetup(200);
    addTrack(s, {segment(src("halfsilent.wv"), 0, 200)});
    ComposerEngine engine;
    QVERIFY(runSetup(engine, s));
    const Wave w = readWave(target());
    QVERIFY(w.ok);
    // The non-zero first half is normalised to 1.0, which fixes the scale that the silent half
    // shares.
    QVERIFY(std::abs(w.samples[50].real() - 1.0) < 1e-4);
    const double zero = WvSamples::decodeKvr(qint16(word));
    for (int k = 100; k < 200; ++k) {
      QCOMPARE(w.samples[k].real(), zero);
      QCOMPARE(w.samples[k].imag(), zero);
    }
  }

  void resampledToneKeepsFrequencyLevelAndStart()
  {
    const double f = 50e3;
    const double other = 1.5 * Clock;
    QVERIFY(!writeSource(src("tone1.wv"), 2000, Clock, tone(f, Clock, 0.5)).isEmpty());
    QVERIFY(!writeSource(src("tone15.wv"), 3000, other, tone(f, other, 0.5)).isEmpty());
    ComposerSetup s = newSetup(4000);
    ComposerSegment near = segment(src("tone15.wv"), 2000, 3000, other);
    // Three source samples in: two at the target clock.
    near.lStart = 3;
    near.lUsed = 3000 - 3;
    addTrack(s, {segment(src("tone1.wv"), 0, 2000), near});
    ComposerEngine engine;
    QVERIFY(runSetup(engine, s));
    const Wave w = readWave(target());
    QVERIFY(w.ok);
    const QVector<Iq>& o = w.samples;
    // Samples 100 from each edge are left out of both ranges, so only the steady middle of each
    // segment is compared.
    const double reference = peakOf(o, 100, 1900);
    const double resampled = peakOf(o, 2100, 3900);
    // The resampled level must stay within 0.05 dB of the 1 MHz reference.
    QVERIFY2(std::abs(20.0 * std::log10(resampled / reference)) < 0.05,
             qPrintable(QString::number(20.0 * std::log10(resampled / reference))));
    // At 1 MHz, a 50 kHz tone turns by 2*Pi*0.05 per output sample, checked at every 97th sample.
    const double step = 2.0 * Pi * f / Clock;
    for (int k = 2100; k < 3900; k += 97)
      QVERIFY(std::abs(std::arg(o[k + 1] / o[k]) - step) < 1e-3);
    // The first resampled sample is the tone at source sample 3.
    const double phase = std::arg(o[2000] / std::polar(1.0, 2.0 * Pi * f * 3 / other));
    QVERIFY2(std::abs(phase) < 0.01, qPrintable(QString::number(phase)));
  }

  // Refused with its reason before any source is read, not after reading.
  void downsamplingBeyondTheLimitFails()
  {
    QVERIFY(!writeSource(src("fast.wv"), 3000, 30 * Clock, constant(0.5)).isEmpty());
    ComposerSetup s = newSetup(100);
    addTrack(s, {segment(src("fast.wv"), 0, 3000, 30 * Clock)});
    TraceCapture capture;
    ComposerEngine engine;
    QVERIFY(!runSetup(engine, s));
    refusedBeforeAnyWork(engine, capture,
                         "Segment 1 in track 1 cannot be played: its 3000 samples at 30000000 Hz "
                         "become 100 at the target clock rate of 1000000 Hz: the resampler's "
                         "filter of 21 taps would pass over source samples between them.");
    // The refusal comes from the plan; no reading error is logged.
    QVERIFY(!capture.texts(TraceError).contains("*** Missed input sample."));
  }

  // A segment resampled from a source of 1, 2, a few or kernel-length
  // samples keeps its shape to its edges, as the instrument plays its
  // source in a loop: a constant the level of one at the target clock, a
  // tone its frequency and amplitude.
  void shortSegmentsKeepTheirShape_data()
  {
    QTest::addColumn<int>("samples");
    QTest::addColumn<double>("sourceClock");
    QTest::addColumn<bool>("isTone");
    QTest::newRow("1-sample constant, up 40") << 1 << Clock / 40 << false;
    QTest::newRow("2-sample constant, up 8") << 2 << Clock / 8 << false;
    QTest::newRow("8-sample tone, up 2.5") << 8 << Clock / 2.5 << true;
    QTest::newRow("kernel-long tone, from 700 kHz") << 21 << 0.7 * Clock << true;
    QTest::newRow("kernel-long constant, down 0.8") << 21 << Clock / 0.8 << false;
  }

  void shortSegmentsKeepTheirShape()
  {
    QFETCH(int, samples);
    QFETCH(double, sourceClock);
    QFETCH(bool, isTone);
    QVERIFY(!writeSource(src("reference.wv"), 200, Clock, constant(0.5)).isEmpty());
    const auto shape = [&](int k) {
      return isTone ? std::polar(0.5, 2.0 * Pi * k / samples) : Iq(0.5, 0.0);
    };
    QVERIFY(!writeSource(src("short.wv"), samples, sourceClock, shape).isEmpty());
    // One sample at 25 kHz fills 40 output samples; 21 samples at 700 kHz fill 30.
    const int outputs = int(std::lround(samples * Clock / sourceClock));
    ComposerSetup s = newSetup(300 + outputs);
    addTrack(s, {segment(src("reference.wv"), 0, 200),
                 segment(src("short.wv"), 300, samples, sourceClock)});
    ComposerEngine engine;
    TraceCapture capture;
    QVERIFY2(runSetup(engine, s), qPrintable(capture.texts(TraceError).join('\n')));
    const Wave w = readWave(target());
    QVERIFY(w.ok);
    // Output 100 lies in the reference segment, giving the 0.5 constant's level after
    // normalisation.
    const Iq level = w.samples[100];
    for (int j = 0; j < outputs; ++j) {
      const Iq y = w.samples[300 + j];
      // A tone makes one turn over samples source samples, so at output j the phase is
      // 2*Pi*j*sourceClock/Clock/samples.
      const Iq expected =
          isTone ? std::polar(std::abs(level), 2.0 * Pi * j * sourceClock / Clock / samples)
                 : level;
      // Each output must be within 0.2 % of the level, the segment's edges included.
      QVERIFY2(std::abs(y - expected) < 2e-3 * std::abs(level),
               qPrintable(QString("output %1: (%2, %3)").arg(j).arg(y.real()).arg(y.imag())));
    }
  }

  void cancelLeavesNothing_data()
  {
    QTest::addColumn<QString>("trigger");
    QTest::newRow("pass 1 starting") << "  Processing Track 1, Segment 1";
    QTest::newRow("pass 1 running") << "Waiting for all reading files tasks";
    QTest::newRow("pass 2") << "Waiting for all resampling tasks";
    QTest::newRow("pass 3") << "Waiting for all frequency shifting tasks";
    QTest::newRow("combining") << "Combining Waveforms";
    QTest::newRow("rescaling") << "Rescaling Waveform Data";
    QTest::newRow("writing") << "Saving Final Waveform";
  }

  void cancelLeavesNothing()
  {
    QFETCH(QString, trigger);
    const int n = 400000;
    // The 400000-sample source is written once and reused by later rows.
    if (!QFile::exists(src("long.wv")))
      QVERIFY(!writeSource(src("long.wv"), n, 2 * Clock, tone(1e4, 2 * Clock, 0.5)).isEmpty());
    // An old target is written first, so the check can show that a cancelled run leaves it byte
    // for byte.
    QVERIFY(!writeSource(target(), 10, Clock, constant(0.5)).isEmpty());
    const QByteArray old = WvFixtures::readAll(target());
    ComposerSetup s = newSetup(n / 2);
    ComposerSegment seg = segment(src("long.wv"), 0, n, 2 * Clock);
    // The frequency offset makes the shifting pass run, and the three segments give each pass
    // several tasks to cancel.
    seg.dFOfs = 2000.0;
    addTrack(s, {seg, seg});
    addTrack(s, {seg});
    TraceCapture capture;
    ComposerEngine engine;
    onLogLine(engine, trigger, [&] { pressCancel(engine); });
    QVERIFY(!runSetup(engine, s));
    QVERIFY(capture.texts(TraceError).join('\n').contains("Action aborted by user."));
    // After Cancel, the old target is unchanged and no temporary remains.
    QCOMPARE(WvFixtures::readAll(target()), old);
    QCOMPARE(leftovers(), QStringList());
    QVERIFY(engine.progressDialog()->logText().contains("Job Failed at "));
  }

  void sameBytesWithOneAndEightThreads()
  {
    QVERIFY(!writeSource(src("t2.wv"), 5000, 2 * Clock, tone(3e4, 2 * Clock, 0.7), 0x01).isEmpty());
    QVERIFY(!writeSource(src("t07.wv"), 1400, 0.7 * Clock, tone(-2e4, 0.7 * Clock, 0.4), 0x02)
                 .isEmpty());
    ComposerSetup s = newSetup(6000);
    ComposerSegment a = segment(src("t2.wv"), 0, 5000, 2 * Clock);
    a.dFOfs = 1500.0;
    a.bMkr = true;
    ComposerSegment b = segment(src("t07.wv"), 2600, 1400, 0.7 * Clock);
    b.dFadeIn = 100e-6;
    // The rows vary the fade code to a non-default value.
    b.iFadeIn = 1;
    ComposerSegment c = segment(src("a300.wv"), 5900, 300);
    c.bWrap = true;
    c.bMkr = true;
    ComposerSegment d = segment(src("b100.wv"), 100, 100, 2 * Clock);
    d.dFOfs = -3000.0;
    addTrack(s, {a, b});
    addTrack(s, {c, d});
    // Segments overlap across tracks, one wraps past the end, and several are resampled or
    // shifted.
    addTrack(s, {b, segment(src("t2.wv"), 3000, 5000, 2 * Clock)});
    QByteArray bytes[2];
    QVERIFY(runWithThreads(s, 1, &bytes[0]) && runWithThreads(s, 8, &bytes[1]));
    // The size check keeps two empty or truncated readings from comparing equal.
    QVERIFY(bytes[0].size() > 6000 * 4);
    QVERIFY(bytes[0] == bytes[1]);
  }

  // Output blocks are summed on every thread: across many blocks, with
  // segments that overlap, wrap, fade, shift and resample, the file is the
  // same with one thread as with eight.
  void sameBytesOverManyBlocks()
  {
    QVERIFY(!writeSource(src("m2.wv"), 90000, 2 * Clock, tone(3e4, 2 * Clock, 0.6), 0x01, 999)
                 .isEmpty());
    QVERIFY(!writeSource(src("m07.wv"), 60000, 0.7 * Clock, tone(-2e4, 0.7 * Clock, 0.4), 0x02, 77)
                 .isEmpty());
    QVERIFY(!writeSource(src("m1.wv"), 70000, Clock, tone(1e3, Clock, 0.3), 0x04, 5000).isEmpty());
    ComposerSetup s = newSetup(300000);
    ComposerSegment a = segment(src("m2.wv"), 0, 90000, 2 * Clock);
    a.dFOfs = 1500.0;
    a.bMkr = true;
    a.dFadeIn = 10e-3;
    a.iFadeIn = 1;
    ComposerSegment b = segment(src("m07.wv"), 40000, 60000, 0.7 * Clock);
    b.dFadeOut = 20e-3;
    b.iFadeOut = 2;
    b.dLOfs = 2.0;
    ComposerSegment c = segment(src("m1.wv"), 260000, 70000);
    c.bWrap = true;
    c.bMkr = true;
    c.dFOfs = -3000.0;
    ComposerSegment d = segment(src("m1.wv"), 120000, 70000);
    addTrack(s, {a, segment(src("m2.wv"), 150000, 90000, 2 * Clock)});
    addTrack(s, {b, c});
    addTrack(s, {d});
    QByteArray bytes[2];
    QVERIFY(runWithThreads(s, 1, &bytes[0]) && runWithThreads(s, 8, &bytes[1]));
    QVERIFY(bytes[0].size() > 300000 * 4);
    QVERIFY(bytes[0] == bytes[1]);
  }

  void secondRunIsRefusedWhileOneRuns()
  {
    ComposerSetup s = newSetup(300);
    addTrack(s, {segment(src("a300.wv"), 0, 300)});
    ComposerEngine engine;
    engine.setSetup(s);
    TraceCapture capture;
    bool inner = true;
    // The second run() is started from inside the first, once combining begins.
    onLogLine(engine, "Combining Waveforms", [&] { inner = engine.run(); });
    QVERIFY(engine.run());
    // The inner call is refused and logged, while the outer run completes and writes the target.
    QVERIFY(!inner);
    QVERIFY(capture.texts(TraceError).contains("The composer is already running."));
    QVERIFY(!engine.isRunning());
    QVERIFY(readWave(target()).ok);
  }

  void statusWindowGoesWithItsOwner()
  {
    QPointer<DlgProgress> alone;
    {
      ComposerEngine engine;
      alone = engine.progressDialog();
      QVERIFY(alone);
    }
    // Without an owner, the status window is deleted with its engine.
    QVERIFY(!alone);
    auto owner = std::make_unique<QWidget>();
    ComposerEngine* engine = new ComposerEngine(owner.get());
    QPointer<DlgProgress> child = engine->progressDialog();
    // With an owner, the window stays a top-level window and is deleted along with the owner.
    QVERIFY(child->isWindow());
    owner.reset();
    QVERIFY(!child);
  }
};

ZINTARA_TEST_MAIN(TestComposerEngine)
#include "tst_composerengine.moc"
