// The analyzer import against the simulated analyzer on a loopback port:
// the SCPI conversation of a capture, its failures and abort, the preview,
// the file it writes and the guards that keep an unsaved capture.

#include "import/dlgspaimport.h"
#include "widgets/cwidgetbase.h"

#include "base/progressloop.h"
#include "core/memorybudget.h"
#include "core/siprefix.h"
#include "core/vhfileio.h"
#include "core/waveformsource.h"
#include "core/wvreadcontext.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "instrument/analyzercapture.h"
#include "instrument/instrrecord.h"
#include "instrument/visadevice.h"
#include "tests/core/tracecapture.h"
#include "tests/core/wvreadback.h"
#include "tests/import/holdprobe.h"
#include "tests/support/filefixture.h"
#include "tests/support/fullfolder.h"
#include "tests/support/iofault.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/siminstrumentprocess.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testmain.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The identity the simulator starts with; generatorIsNoAnalyzer changes it and puts this string
// back, so every later test talks to the same analyzer model as m_analyzer.
const char* AnalyzerIdn = "Varnholt,OMZ7,101234/007,1.20";
const double TwoPi = 6.283185307179586;
// The default capture length for prepare: the expected set-up command ends in ",0,4096", and the
// read-back checks compare sample counts against it.
const int Samples = 4096;

// The tone the simulated analyzer records, as it computes it.
std::complex<float> tone(double amplitude, double cycles, qint64 k)
{
  // Phase in radians grows by cycles per sample; with cycles 1/64 a full turn takes 64 samples, so
  // k = 16 is a quarter turn and gives (0, amplitude).
  const double phase = TwoPi * cycles * double(k);
  return {float(amplitude * std::cos(phase)), float(amplitude * std::sin(phase))};
}

// Opens the written waveform, measures its levels and reads every pair; any failure gives an empty
// vector, so a caller's size check catches failures of opening and of reading alike.
std::vector<std::complex<float>> readBack(const QString& path, WaveformSource& source)
{
  std::vector<std::complex<float>> samples;
  VhFileIO io;
  // The source is the caller's, so the caller can inspect source.facts() after the read.
  if (!io.openWaveform(&source, path) || !io.measureLevels(&source, 1))
    return samples;
  samples.resize(size_t(source.sampleCount()));
  if (!source.readPairs(0, source.sampleCount(), reinterpret_cast<float*>(samples.data())))
    samples.clear();
  return samples;
}

// The history with the sweep's repeated "*ESR?" polls (each followed by the
// query's error check) reduced to one.
QStringList collapsePolls(const QStringList& history)
{
  QStringList out;
  // Example: six entries *ESR?, SYST:ERR? three times over give one pair. The first pair is kept;
  // each later one finds "*ESR?" two entries back in out and is dropped. A poll after other
  // commands stays.
  for (int k = 0; k < history.size(); ++k) {
    // A poll is an "*ESR?" directly followed by its "SYST:ERR?" check; an "*ESR?" as the last
    // entry is no poll.
    const bool poll =
        history[k] == "*ESR?" && k + 1 < history.size() && history[k + 1] == "SYST:ERR?";
    if (poll && out.size() >= 2 && out[out.size() - 2] == "*ESR?") {
      // Together with the continue, this skips the poll and its check both.
      ++k;
      continue;
    }
    out << history[k];
  }
  return out;
}

// Lifts the protected widgets and slots of DlgSpaImport into public view, so the tests set fields
// and call steps directly instead of going through the window.
class Dialog : public DlgSpaImport
{
public:
  using DlgSpaImport::cb_close;
  using DlgSpaImport::cb_device;
  using DlgSpaImport::cb_input;
  using DlgSpaImport::cb_triggerslope;
  using DlgSpaImport::cb_triggersource;
  using DlgSpaImport::l_info;
  using DlgSpaImport::l_warn;
  using DlgSpaImport::le_clockrate;
  using DlgSpaImport::le_outfile;
  using DlgSpaImport::le_pretrigger;
  using DlgSpaImport::le_rbw;
  using DlgSpaImport::le_samplerate;
  using DlgSpaImport::le_samples;
  using DlgSpaImport::le_time;
  using DlgSpaImport::le_triggerlevel;
  using DlgSpaImport::pb_capture;
  using DlgSpaImport::pb_next_1;
  using DlgSpaImport::pb_next_2;
  using DlgSpaImport::rb_samples;
  using DlgSpaImport::rb_sc_auto;
  using DlgSpaImport::rb_sc_no;
  using DlgSpaImport::rb_sc_up;
  using DlgSpaImport::rb_time;
  using DlgSpaImport::slot_create;
  using DlgSpaImport::slot_next1;
  using DlgSpaImport::slot_next2;
  using DlgSpaImport::sw_assist;
  using DlgSpaImport::te_capture;
  using DlgSpaImport::te_comment;
  using DlgSpaImport::te_result;

  // The verdict of a capture ("Reading I/Q Data Complete.", "... Failed.", "User Break. ...") is
  // the log's last line.
  QString lastLogLine() const { return te_capture->toPlainText().split('\n').last(); }
};

// Serial and interface are fixed, so the chooser shows each offered record as "model, 101234,
// TCPIP", and its item data is the resource.
InstrRecord record(bool enabled, const QString& model, const QString& resource)
{
  InstrRecord r;
  r.en = enabled;
  r.model = model;
  r.serial = "101234";
  r.instr = resource;
  r.intf = "TCPIP";
  return r;
}

} // namespace

// Lets QList<InstrRecord> be the type of a QTest data column.
Q_DECLARE_METATYPE(QList<InstrRecord>)

class TestDlgSpaImport : public QObject
{
  Q_OBJECT

  SimInstrumentProcess m_sim;
  // The output folder for dialogs and settings files; it lives as long as the test object, across
  // all tests.
  QTemporaryDir m_dir;
  // Set in initTestCase to the simulator's resource; prepare hands out its address, so it must
  // outlive every dialog.
  InstrRecord m_analyzer;
  // Reset in cleanup, so each test starts with a new dialog and no held capture.
  std::unique_ptr<Dialog> m_dlg;

  // Everything the simulator received since the last clear, one command per line; clearing right
  // after the query keeps consecutive calls from seeing the same commands twice.
  QStringList takeHistory()
  {
    const QString all = QString::fromLatin1(m_sim.query(":SIM:HIST?"));
    m_sim.command(":SIM:HIST:CLEAR");
    // Splitting an empty reply would give one empty entry, so an empty history becomes an empty
    // list.
    return all.isEmpty() ? QStringList() : all.split('\n');
  }

  // The commands from the instrument selection on, polls collapsed.
  QStringList captureTraffic()
  {
    QStringList all = takeHistory();
    // Commands before the selection of the analyzer mode are the session's opening talk and are
    // dropped; without a selection the result is empty, which generatorIsNoAnalyzer relies on.
    const int first = int(all.indexOf("INST:SEL SAN"));
    return first < 0 ? QStringList() : collapsePolls(all.mid(first));
  }

  // A dialog on page 1 set for a capture of `samples` at 10 MHz.
  void prepare(int input = 0, int samples = Samples)
  {
    // Replaces any earlier dialog; storedSettingsOutsideTheirFormGiveTheDefaults repeats these
    // steps by hand because it reads settings before the page change.
    m_dlg = std::make_unique<Dialog>();
    QList<InstrRecord*> list{&m_analyzer};
    m_dlg->setInstrumentList(list);
    // A folder with a trailing slash, so the output gets the import's own name in m_dir (see
    // initNamesTheOutput).
    m_dlg->init(m_dir.path() + "/");
    m_dlg->cb_input->setCurrentIndex(input);
    // With 10 MHz for both rate and RBW, the set-up command the analyzer receives is "TRAC:IQ:SET
    // NORM,1e+07Hz,1e+07,IMM,POS,0,<samples>".
    m_dlg->le_samplerate->setVal(10e6);
    m_dlg->le_samples->setVal(samples);
    m_dlg->le_rbw->setVal(10e6);
    m_dlg->le_triggerlevel->setVal(-20.0);
    // Moves to the capture page, index 1, which the failure and init tests expect to stay shown.
    m_dlg->slot_next1();
  }

  QString outFile(const QString& name) const { return m_dir.filePath(name); }

private slots:
  void initTestCase()
  {
    // Points the VISA layer at the simulator's library; it must be set before any dialog opens a
    // session.
    qputenv("ZINTARA_VISA_LIBRARY", SimInstrumentProcess::visaLibrary().toLocal8Bit());
    QVERIFY(m_dir.isValid());
    // One simulator process serves the whole class; init resets its state per test rather than
    // restarting it.
    QVERIFY(m_sim.start({"--idn", AnalyzerIdn}));
    m_analyzer = record(true, "OMZ7", m_sim.resource());
  }

  void init()
  {
    // Each simulator setting that some test changes is put back here, so one test's fault, sweep,
    // refusal or history does not leak into the next.
    QVERIFY(m_sim.command(":SIM:ANA:RESET"));
    QVERIFY(m_sim.command(":SIM:ANA:SWEEP 300"));
    QVERIFY(m_sim.command(":SIM:REFUSE ''"));
    QVERIFY(m_sim.command(":SIM:ERR:CLEAR"));
    QVERIFY(m_sim.command(":SIM:HIST:CLEAR"));
    // Scripted answers left over from an earlier test would otherwise answer this test's
    // questions.
    ScriptedPrompts::current()->clear();
  }

  void cleanup() { m_dlg.reset(); }

  void instrumentListOffersEnabledAnalyzersOnly_data()
  {
    QTest::addColumn<QList<InstrRecord>>("records");
    QTest::addColumn<int>("offered");
    QTest::newRow("empty") << QList<InstrRecord>{} << 0;
    // A disabled analyzer, a generator and a model that only contains the analyzer's name are each
    // offered nowhere; the match is on the model exactly.
    QTest::newRow("disabled analyzer") << QList<InstrRecord>{record(false, "OMZ7", "a")} << 0;
    QTest::newRow("generator") << QList<InstrRecord>{record(true, "KVR9", "g")} << 0;
    QTest::newRow("model only contains the name")
        << QList<InstrRecord>{record(true, "XOMZ7", "x")} << 0;
    // Only the enabled analyzer records "a" and "c" are offered, in list order.
    QTest::newRow("mixed") << QList<InstrRecord>{record(true, "KVR9", "g"),
                                                 record(true, "OMZ7", "a"),
                                                 record(false, "QEB3", "b"),
                                                 record(true, "QEB3", "c")}
                           << 2;
  }

  void instrumentListOffersEnabledAnalyzersOnly()
  {
    QFETCH(QList<InstrRecord>, records);
    QFETCH(int, offered);
    Dialog dlg;
    // A first list of one, so the second call must replace the chooser's entries; the empty row
    // shows that an empty list clears it.
    dlg.setInstrumentList({&m_analyzer});
    QList<InstrRecord*> list;
    // Pointers into the fetched copy, valid while records lives in this scope.
    for (InstrRecord& r : records)
      list << &r;
    dlg.setInstrumentList(list);
    QCOMPARE(dlg.cb_device->count(), offered);
    // Without a device, ">" is disabled and the warning is shown; with one, the reverse.
    QCOMPARE(dlg.pb_next_1->isEnabled(), offered > 0);
    QCOMPARE(dlg.l_warn->isHidden(), offered > 0);
    if (offered == 2) {
      QCOMPARE(dlg.cb_device->itemText(0), QString("OMZ7, 101234, TCPIP"));
      QCOMPARE(dlg.cb_device->itemData(0).toString(), QString("a"));
      QCOMPARE(dlg.cb_device->itemData(1).toString(), QString("c"));
    }
  }

  void sampleCountAndTimeAreCoupled()
  {
    Dialog dlg;
    dlg.le_samplerate->setVal(10e6);
    dlg.rb_time->setChecked(true);
    QVERIFY(dlg.le_time->isEnabled());
    QVERIFY(!dlg.le_samples->isEnabled());
    dlg.le_time->setVal(0.001);
    // 0.001 s at 10 MHz gives 10000 samples.
    QCOMPARE(dlg.le_samples->value(), 10000.0);

    dlg.rb_samples->setChecked(true);
    QVERIFY(!dlg.le_time->isEnabled());
    dlg.le_samples->setVal(32768);
    // In samples mode the time is derived: 32768 / 10e6 = 0.0032768 s.
    QVERIFY(std::fabs(dlg.le_time->value() - 0.0032768) < 1e-12);
    // A new sample rate derives the time again.
    dlg.le_samplerate->setVal(20e6);
    // 32768 / 20e6 = 0.0016384 s.
    QVERIFY(std::fabs(dlg.le_time->value() - 0.0016384) < 1e-12);
  }

  void rfCaptureSendsTheSequence()
  {
    prepare();
    // Before any capture ">>" is disabled.
    QVERIFY(!m_dlg->pb_next_2->isEnabled());
    m_dlg->captureData();
    // The full conversation of an RF capture as captureTraffic gives it, with the sweep's repeated
    // polls folded into one "*ESR?"/"SYST:ERR?" pair; the capture ends with the I/Q trace off and
    // continuous sweep on.
    const QStringList expected = {"INST:SEL SAN",
                                  "*OPC?",
                                  "TRAC:IQ:STAT ON",
                                  "*OPC?",
                                  "SYST:ERR?",
                                  "INP:SEL RF",
                                  "*OPC?",
                                  "SYST:ERR?",
                                  "SYST:ERR?",
                                  "SYST:ERR?",
                                  "TRAC:IQ:SET NORM,1e+07Hz,1e+07,IMM,POS,0,4096",
                                  "*OPC?",
                                  "SYST:ERR?",
                                  "TRACE:IQ:SRATE?",
                                  "SYST:ERR?",
                                  "UNIT:POW DBM",
                                  "*OPC?",
                                  "TRIG:LEV:IFP -20",
                                  "*OPC?",
                                  "FREQ:CENT?",
                                  "SYST:ERR?",
                                  "INP:ATT?",
                                  "SYST:ERR?",
                                  "DISP:TRAC:Y:RLEV?",
                                  "SYST:ERR?",
                                  "SYST:ERR?",
                                  "*CLS",
                                  "*ESE 1",
                                  "INIT:IMM",
                                  "*OPC",
                                  "*ESR?",
                                  "SYST:ERR?",
                                  "FORM REAL,32",
                                  "*OPC?",
                                  "TRAC:IQ:DATA:FORM IQP",
                                  "*OPC?",
                                  "TRAC:IQ:DATA:MEMORY?",
                                  "SYST:ERR?",
                                  "TRAC:IQ:STAT OFF",
                                  "*OPC?",
                                  "INIT:CONT ON",
                                  "*OPC?"};
    const QStringList traffic = captureTraffic();
    // The prefix is compared first, so a difference shows as a listed command; the size check then
    // catches commands sent after the expected ones.
    QCOMPARE(traffic.mid(0, expected.size()), expected);
    QCOMPARE(traffic.size(), expected.size());

    QCOMPARE(m_dlg->lastLogLine(), QString("Reading I/Q Data Complete."));
    // Success is logged in green; the tests below look for yellow "#c0c000" on a warning and red
    // "#c00000" on a failure.
    QVERIFY(m_dlg->te_capture->toHtml().contains("#00c000"));
    const QString log = m_dlg->te_capture->toPlainText();
    QVERIFY(log.contains("Capturing IQ Trace from Analyzer"));
    QVERIFY(log.contains("Opening instrument '" + m_sim.resource() + "'"));
    QVERIFY(log.contains("  Center Frequency:     \t" + formatWithSiPrefix(1e9, "Hz")));
    QVERIFY(log.contains("  Samples:              \t4096"));
    QVERIFY(log.contains("  Attenuation:          \t10 dB"));
    QVERIFY(log.contains("  Ref. Level:           \t-10 dB"));
    QVERIFY(m_dlg->hasCapture());
    QCOMPARE(m_dlg->capturedSamples(), qint64(Samples));
    // A fresh capture marks the window modified until it is written or discarded.
    QVERIFY(m_dlg->isWindowModified());
    QVERIFY(m_dlg->pb_next_2->isEnabled());
    // The clock field takes the rate the analyzer reports for the trace.
    QCOMPARE(m_dlg->le_clockrate->value(), 10e6);
    // The comment is built from the queried center frequency, the RBW field, the reference level
    // and the attenuation.
    QCOMPARE(m_dlg->te_comment->toPlainText(),
             QString("Center=1.0 GHz, RBW=10.0 MHz, Ref Level=-10 dBm, Atten=10 dB"));
    // The instrument is set back: I/Q trace off, continuous sweep on.
    QCOMPARE(m_sim.query(":SIM:ANA:STATE?"), QByteArray("0,1,RF,-20"));
  }

  void peakLevelOffsetIsAnAmplitude()
  {
    // Amplitude 0.1 at 1/64 cycle per sample, so the peak offset is 20 × log10(1 / 0.1) = 20 dB,
    // by the same formula knownToneIsWrittenAsAWaveform checks.
    QVERIFY(m_sim.command(":SIM:ANA:TONE 0.1,0.015625"));
    prepare();
    m_dlg->captureData();
    const QString log = m_dlg->te_capture->toPlainText();
    const int at = int(log.indexOf("Peak Level Offset:"));
    QVERIFY(at >= 0);
    // Takes the field after the first tab of the "Peak Level Offset:" line, then its first
    // space-separated word, which is the number.
    const double offset = log.mid(at).section('\t', 1).section(' ', 0, 0).toDouble();
    QVERIFY2(std::fabs(offset - 20.0) < 1e-3, qPrintable(QString::number(offset)));
  }

  void iqInputsSkipTheRfCommands_data()
  {
    QTest::addColumn<int>("input");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("comment");
    // Input index 1 is the analog I/Q input and 2 the digital one; only the analog comment names
    // the RBW.
    QTest::newRow("analog") << 1 << "INP:SEL AIQ"
                            << "Analog Input, RBW=10.0 MHz";
    QTest::newRow("digital") << 2 << "INP:SEL DIQ"
                             << "Digital Input";
  }

  void iqInputsSkipTheRfCommands()
  {
    QFETCH(int, input);
    QFETCH(QString, command);
    QFETCH(QString, comment);
    prepare(input);
    m_dlg->captureData();
    const QStringList traffic = captureTraffic();
    QVERIFY(traffic.contains(command));
    // The prefix check counts both query and setting forms of each RF-only command.
    for (const char* rfOnly :
         {"UNIT:POW", "TRIG:LEV:IFP", "FREQ:CENT?", "INP:ATT?", "DISP:TRAC:Y:RLEV?"})
      for (const QString& sent : traffic)
        QVERIFY2(!sent.startsWith(rfOnly), qPrintable(sent));
    const int srate = int(traffic.indexOf("TRACE:IQ:SRATE?"));
    // Without the RF commands the sample-rate query and its error check are followed directly by
    // "*CLS".
    QCOMPARE(traffic.mid(srate, 3), QStringList({"TRACE:IQ:SRATE?", "SYST:ERR?", "*CLS"}));
    const QString log = m_dlg->te_capture->toPlainText();
    // Center, attenuation and reference level are never queried on these inputs and are logged as
    // 0.
    QVERIFY(log.contains("  Center Frequency:     \t" + formatWithSiPrefix(0.0, "Hz")));
    QVERIFY(log.contains("  Attenuation:          \t0 dB"));
    QVERIFY(log.contains("  Ref. Level:           \t0 dB"));
    QCOMPARE(m_dlg->lastLogLine(), QString("Reading I/Q Data Complete."));
    QCOMPARE(m_dlg->te_comment->toPlainText(), comment);
  }

  void rfOnlyInstrumentWarnsAndGoesOn()
  {
    // The simulator then accepts only the RF input; the capture on the analog input is still
    // expected to complete, with a yellow warning.
    QVERIFY(m_sim.command(":SIM:ANA:RFONLY 1"));
    prepare(1);
    m_dlg->captureData();
    QVERIFY(m_dlg->te_capture->toPlainText().contains("Instrument only supports RF Input."));
    QVERIFY(m_dlg->te_capture->toHtml().contains("#c0c000"));
    QCOMPARE(m_dlg->lastLogLine(), QString("Reading I/Q Data Complete."));
    QVERIFY(m_dlg->hasCapture());
  }

  void failuresDiscardTheCapture_data()
  {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("error");
    // The refused set-up command makes the instrument report an error, whose number the trace text
    // must carry.
    QTest::newRow("refused set-up") << ":SIM:REFUSE 'TRAC:IQ:SET'"
                                    << "Instrument reports '-113";
    QTest::newRow("block longer than asked") << ":SIM:ANA:EXTRA 1"
                                             << "Data buffer too small.";
    // One sample fewer than asked: 4095 of 4096.
    QTest::newRow("block shorter than asked")
        << ":SIM:ANA:EXTRA -1"
        << "The data block holds 4095 of 4096 requested samples.";
    QTest::newRow("sample not a number") << ":SIM:ANA:NAN 3"
                                         << "not finite numbers";
    QTest::newRow("input error other than -200") << ":SIM:ANA:INP:ERR -221"
                                                 << "-221";
    // The session's time-out ends the wait for the rest of the block.
    QTest::newRow("block stalls") << ":SIM:ANA:STALL 1000"
                                  << "Reading failed.";
  }

  void failuresDiscardTheCapture()
  {
    QFETCH(QString, setup);
    QFETCH(QString, error);
    // An earlier capture enabled ">>"; a failed one leaves it so.
    prepare();
    // The first capture succeeds, so its ">>" state and held capture are what the failed one must
    // handle.
    m_dlg->captureData();
    QVERIFY(m_dlg->pb_next_2->isEnabled());
    QVERIFY(m_sim.command(setup));
    TraceCapture traces;
    // The second capture asks before dropping the held unsaved one; Discard lets it run.
    ScriptedPrompts::current()->answer(int(QMessageBox::Discard));
    m_dlg->captureData();
    QCOMPARE(m_dlg->lastLogLine(), QString("Reading I/Q Data Failed."));
    QVERIFY(m_dlg->te_capture->toHtml().contains("#c00000"));
    QVERIFY(!m_dlg->hasCapture());
    QVERIFY(!m_dlg->isWindowModified());
    QVERIFY(m_dlg->pb_next_2->isEnabled());
    QVERIFY(m_dlg->pb_capture->isEnabled());
    // TraceCapture collects the trace messages issued while it lives; at least one must carry the
    // row's error text.
    QVERIFY(traces.texts().filter(error).size() > 0);
    // Without a capture ">>" does nothing.
    m_dlg->slot_next2();
    QCOMPARE(m_dlg->sw_assist->currentIndex(), 1);
  }

  void abortDuringTheSweep()
  {
    QVERIFY(m_sim.command(":SIM:ANA:SWEEP -1"));
    prepare();
    // Each starts at the opposite of the expected value, so checks fail if the watcher never got
    // to read them.
    bool captureEnabled = true;
    bool closeEnabled = true;
    bool closed = true;
    int page = -1;
    m_dlg->show();
    // Acts once the sweep runs, which its busy wheel shows, whenever that
    // is on a busy machine.
    QTimer watcher;
    bool acted = false;
    // The dialog is the connection's context, and the 1 ms timer fires only while captureData's
    // own loop processes events.
    connect(&watcher, &QTimer::timeout, m_dlg.get(), [&] {
      // Waits for the progress wheel, which shows once the sweep is running; acted keeps the
      // actions to one pass.
      if (acted || !m_dlg->findChild<QtProgressWidget*>()->isVisible())
        return;
      acted = true;
      captureEnabled = m_dlg->pb_capture->isEnabled();
      closeEnabled = m_dlg->cb_close->isEnabled();
      // A second capture inside the first never runs, a new selection
      // leaves the running one alone, closing the window is refused, and
      // the capture's own Abort stays usable.
      m_dlg->pb_capture->click();
      // Invoking the tool with another file is refused while the capture runs.
      QVERIFY(!m_dlg->invoke(outFile("other.wv")));
      page = m_dlg->sw_assist->currentIndex();
      closed = m_dlg->close();
      m_dlg->findChild<QPushButton*>("pb_abort")->click();
    });
    // A 1 ms interval, so the watcher notices the sweep soon after the wheel appears.
    watcher.start(1);
    m_dlg->captureData();
    watcher.stop();
    QVERIFY(acted);
    QVERIFY(!captureEnabled);
    QVERIFY(!closeEnabled);
    QVERIFY(!closed);
    QCOMPARE(page, 1);
    QVERIFY(m_dlg->isVisible());
    QVERIFY(m_dlg->pb_capture->isEnabled());
    QCOMPARE(m_dlg->lastLogLine(), QString("User Break. No Data Captured."));
    QVERIFY(!m_dlg->hasCapture());
    QVERIFY(!m_dlg->isWindowModified());
    const QStringList traffic = captureTraffic();
    // One selection only: the inner Capture click started no second capture.
    QCOMPARE(traffic.count("INST:SEL SAN"), 1);
    const int abort = int(traffic.indexOf("ABORT"));
    QVERIFY(abort > 0);
    // After the abort only the restoring commands follow, and the data are never read.
    QCOMPARE(traffic.mid(abort + 1),
             QStringList({"TRAC:IQ:STAT OFF", "*OPC?", "INIT:CONT ON", "*OPC?"}));
    QVERIFY(!traffic.contains("TRAC:IQ:DATA:MEMORY?"));
  }

  // An Abort given while the analyzer is set up ends the capture at the
  // sweep: none is read, and the instrument is set back.
  void abortWhileConfiguringStopsTheCapture()
  {
    QVERIFY(m_sim.command(":SIM:ANA:SWEEP 0"));
    prepare();
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, m_dlg.get(), [this] {
      // Aborts as soon as the log shows the configuring step, before the sweep starts.
      if (m_dlg->te_capture->toPlainText().contains("Configuring instrument"))
        m_dlg->abortCapture();
    });
    watcher.start(1);
    m_dlg->captureData();
    watcher.stop();
    QCOMPARE(m_dlg->lastLogLine(), QString("User Break. No Data Captured."));
    QVERIFY(!m_dlg->hasCapture());
    const QStringList traffic = captureTraffic();
    QVERIFY(!traffic.contains("TRAC:IQ:DATA:MEMORY?"));
    // The last four commands restore the instrument, as after a sweep abort.
    QCOMPARE(traffic.mid(traffic.size() - 4),
             QStringList({"TRAC:IQ:STAT OFF", "*OPC?", "INIT:CONT ON", "*OPC?"}));
  }

  void abortWhileReadingStillRestoresAndDiscards()
  {
    // 200000 samples, so the transfer lasts long enough for the watcher to see "Reading Data" and
    // abort during it.
    prepare(0, 200000);
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, m_dlg.get(), [this] {
      if (m_dlg->te_capture->toPlainText().contains("Reading Data"))
        m_dlg->abortCapture();
    });
    watcher.start(1);
    m_dlg->captureData();
    watcher.stop();
    QCOMPARE(m_dlg->lastLogLine(), QString("User Break. No Data Captured."));
    QVERIFY(!m_dlg->hasCapture());
    const QStringList traffic = captureTraffic();
    // The sweep had finished, so no ABORT is sent; the read was started and the restore still
    // follows it.
    QVERIFY(!traffic.contains("ABORT"));
    const int read = int(traffic.indexOf("TRAC:IQ:DATA:MEMORY?"));
    QVERIFY(read > 0);
    QCOMPARE(traffic.mid(traffic.size() - 4),
             QStringList({"TRAC:IQ:STAT OFF", "*OPC?", "INIT:CONT ON", "*OPC?"}));
  }

  void unopenedDeviceSendsNothing()
  {
    Dialog dlg;
    // A port nothing listens on, so opening fails before any command is sent; this dialog is never
    // prepared.
    InstrRecord closed =
        record(true, "OMZ7",
               QString("TCPIP::127.0.0.1::%1::SOCKET").arg(SimInstrumentProcess::closedPort()));
    dlg.setInstrumentList({&closed});
    dlg.captureData();
    QCOMPARE(dlg.lastLogLine(), QString("Cannot Open Device"));
    QVERIFY(!dlg.hasCapture());
  }

  void generatorIsNoAnalyzer()
  {
    QVERIFY(m_sim.command(":SIM:IDN 'Varnholt,KVR9,1234.5678K02/100123,2.10'"));
    prepare();
    m_dlg->captureData();
    // Put back before any check, so a failing check cannot leave the generator's identity for the
    // following tests.
    QVERIFY(m_sim.command(QString(":SIM:IDN '%1'").arg(AnalyzerIdn)));
    QCOMPARE(m_dlg->lastLogLine(), QString("The Selected Device is not a Spectrum Analyzer."));
    QVERIFY(!m_dlg->hasCapture());
    // The identity is checked before the analyzer mode is selected, so captureTraffic finds no
    // selection and gives nothing.
    QVERIFY(captureTraffic().isEmpty());
  }

  void knownToneIsWrittenAsAWaveform_data()
  {
    QTest::addColumn<int>("scaling");
    QTest::addColumn<double>("gain");
    // Without scaling the tone keeps amplitude 0.5; full auto scales its peak to 1.0, a gain of 2.
    QTest::newRow("no scaling") << 0 << 1.0;
    QTest::newRow("full auto") << 2 << 2.0;
  }

  void knownToneIsWrittenAsAWaveform()
  {
    QFETCH(int, scaling);
    QFETCH(double, gain);
    prepare();
    m_dlg->captureData();
    QVERIFY(m_dlg->hasCapture());
    (scaling == 0 ? m_dlg->rb_sc_no : m_dlg->rb_sc_auto)->setChecked(true);
    const QString out = outFile(QString("tone%1.wv").arg(scaling));
    m_dlg->le_outfile->setText(out);
    // The braces are not kept: the comment read back ends in " x".
    m_dlg->te_comment->setPlainText(m_dlg->te_comment->toPlainText() + " {x}");
    m_dlg->slot_create();
    QVERIFY2(m_dlg->te_result->toPlainText().endsWith("Waveform File Created"),
             qPrintable(m_dlg->te_result->toPlainText()));
    // Writing the file hands over the capture: none is held and the window is no longer modified.
    QVERIFY(!m_dlg->hasCapture());
    QVERIFY(!m_dlg->isWindowModified());

    WaveformSource source;
    const std::vector<std::complex<float>> samples = readBack(out, source);
    const WvReadContext& ctx = source.facts();
    QCOMPARE(int(samples.size()), Samples);
    QCOMPARE(ctx.dClock, 10e6);
    QCOMPARE(ctx.sComment,
             QString("Center=1.0 GHz, RBW=10.0 MHz, Ref Level=-10 dBm, Atten=10 dB x"));
    for (int k = 0; k < Samples; ++k) {
      const std::complex<float> want = tone(0.5, 1.0 / 64.0, k) * float(gain);
      // A tolerance of two 16-bit codes.
      QVERIFY2(std::abs(samples[size_t(k)] - want) < 2.0f / 32767.0f,
               qPrintable(QString::number(k)));
    }
    // The peak offset describes the written samples: 20 × log10(1 / 0.5) ≈ 6.02 dB unscaled, 0 dB
    // at gain 2.
    QVERIFY(std::fabs(ctx.dTagPeakOffs - 20.0 * std::log10(1.0 / (0.5 * gain))) < 1e-3);

    // The capture went with the file: another Run only says so.
    TraceCapture traces;
    m_dlg->slot_create();
    // A second Run has nothing to write and traces only that error.
    QCOMPARE(traces.texts(TraceError), QStringList({"No data available for preview."}));
  }

  // Without scaling, a capture beyond full scale is clipped before its
  // levels are taken: the level tag describes the samples in the file, and
  // the status says that samples were clipped. The capture stays as
  // recorded until then.
  void unscaledCaptureBeyondFullScaleIsClippedAndTagged()
  {
    // Amplitude 1.5, half again beyond full scale 1.0.
    QVERIFY(m_sim.command(":SIM:ANA:TONE 1.5,0.015625"));
    prepare();
    m_dlg->captureData();
    QVERIFY(m_dlg->hasCapture());
    m_dlg->rb_sc_no->setChecked(true);
    const QString out = outFile("clipped.wv");
    m_dlg->le_outfile->setText(out);
    TraceCapture traces;
    m_dlg->slot_create();
    const QString status = m_dlg->te_result->toPlainText();
    // The status begins with a Clipping heading ahead of the usual lines.
    QVERIFY2(status.startsWith("\nClipping\n"), qPrintable(status));
    QVERIFY2(status.contains(" samples clipped at full scale"), qPrintable(status));
    QVERIFY(status.endsWith("Waveform File Created"));
    QCOMPARE(traces.texts(TraceError), QStringList());

    const auto r = readWv(out);
    QVERIFY(r->ok);
    QCOMPARE(int(r->samples.size()), Samples);
    for (int k = 0; k < Samples; ++k) {
      const std::complex<float> t = tone(1.5, 1.0 / 64.0, k);
      const std::complex<float> want(qBound(-1.0f, t.real(), 1.0f), qBound(-1.0f, t.imag(), 1.0f));
      QVERIFY2(std::abs(r->samples[size_t(k)] - want) < 2.0f / 32767.0f,
               qPrintable(QString::number(k)));
    }
    // The level tag must agree with the clipped samples; on failure the message prints the RMS
    // offset tag.
    QVERIFY2(tagMatchesSamples(*r), qPrintable(QString::number(r->ctx.dTagRmsOffs)));
  }

  // A Cancel given while the statistics are shown, before the file is
  // written, reaches the writer: nothing is written and the capture stays.
  // It was lost, and the file written as created.
  void cancelBeforeTheWriteWritesNothing_data()
  {
    QTest::addColumn<int>("scaling");
    QTest::newRow("no scaling") << 0;
    QTest::newRow("full auto") << 2;
  }

  void cancelBeforeTheWriteWritesNothing()
  {
    QFETCH(int, scaling);
    prepare();
    m_dlg->captureData();
    QVERIFY(m_dlg->hasCapture());
    (scaling == 0 ? m_dlg->rb_sc_no : m_dlg->rb_sc_auto)->setChecked(true);
    const QString out = outFile(QString("cancelled%1.wv").arg(scaling));
    m_dlg->le_outfile->setText(out);
    // The user's Cancel, at the first look of the job after the heading was
    // shown: the job goes on meanwhile on a thread of its own.
    bool cancelled = false;
    // The hook runs on each pass of the progress loop; the flag keeps the Cancel to one, and
    // waiting for "Saving file" puts it after the heading but before the write.
    ProgressLoop::setEventHook([&] {
      auto* progress = m_dlg->findChild<QtProgressDialog*>();
      if (!cancelled && progress && m_dlg->te_result->toPlainText().contains("Saving file")) {
        cancelled = true;
        emit progress->canceled();
      }
    });
    TraceCapture traces;
    m_dlg->slot_create();
    // The hook captures locals by reference, so it must be removed before this function can
    // return.
    ProgressLoop::setEventHook(nullptr);
    QVERIFY(cancelled);
    QVERIFY2(m_dlg->te_result->toPlainText().endsWith("Creation failed"),
             qPrintable(m_dlg->te_result->toPlainText()));
    QVERIFY(traces.texts(TraceError).contains("Waveform generation failed."));
    // No partial file is left behind.
    QVERIFY(!QFile::exists(out));
    QVERIFY(m_dlg->hasCapture());
  }

  // While the capture is written on the job's thread, the hold covers every
  // way into the window: its buttons (Run, Capture, the scaling; Abort,
  // which only a capture heeds, stays usable), the tool invoked again, its
  // close and Escape start nothing and ask nothing, and the status page
  // stays. A second capture's write too, whose "<<" the first one left
  // disabled: enabled as the run began, it was usable.
  void theHoldCoversTheWindowWhileTheCaptureIsWritten()
  {
    prepare();
    m_dlg->show();
    // Two rounds: the second capture's write must be held as well, after the first write changed
    // the window's buttons.
    for (const char* name : {"first.wv", "second.wv"}) {
      m_dlg->captureData();
      QVERIFY(m_dlg->hasCapture());
      // The output page, where "pb_create" is the Run button.
      m_dlg->showPage3();
      const QString out = outFile(name);
      m_dlg->le_outfile->setText(out);
      // Cleared, so asked afterwards shows only questions raised during this Run.
      ScriptedPrompts::current()->clear();
      {
        // Scoped, so the probe's destructor removes its event hook before the next round.
        HoldProbe user(m_dlg.get(), "Saving file", m_dir.path() + "/");
        QTest::mouseClick(m_dlg->findChild<QPushButton*>("pb_create"), Qt::LeftButton);
        // One visit means the probe acted once at "Saving file"; secondRun false means nothing it
        // did started another loop.
        QCOMPARE(user.visits, 1);
        QVERIFY(!user.secondRun);
        QVERIFY2(user.held, name);
      }
      QVERIFY(ScriptedPrompts::current()->asked.isEmpty());
      QVERIFY2(m_dlg->te_result->toPlainText().endsWith("Waveform File Created"),
               qPrintable(m_dlg->te_result->toPlainText()));
      QVERIFY(!m_dlg->hasCapture());
      QCOMPARE(int(readWv(out)->samples.size()), Samples);
    }
  }

  void failedRunKeepsTheCapture_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("line");
    // Why the write failed, on the page above the verdict.
    QTest::addColumn<QString>("reason");
    // An empty line and reason pass every endsWith and contains check, so this row checks only the
    // page and the kept capture.
    QTest::newRow("empty-name") << QString() << 0 << QString() << QString();
    // FullFolder makes "full" a folder without space, so the write fails with this system error.
    QTest::newRow("disk-full") << "full/x.wv" << 0 << "Creation failed"
                               << "No space left on device";
    // A "No" is no failure: the output page shows again, nothing aborted.
    QTest::newRow("overwrite-declined") << "exists.wv" << int(QMessageBox::No) << "" << QString();
  }

  void failedRunKeepsTheCapture()
  {
    QFETCH(QString, name);
    QFETCH(int, answer);
    QFETCH(QString, line);
    QFETCH(QString, reason);
    // Its content "keep" is compared at the end to show no row overwrote it.
    QVERIFY(writeFile(outFile("exists.wv"), "keep"));
    std::unique_ptr<FullFolder> full;
    if (name.startsWith("full/"))
      full = std::make_unique<FullFolder>(outFile("full"));
    prepare();
    m_dlg->captureData();
    m_dlg->le_outfile->setText(name.isEmpty() ? QString() : outFile(name));
    // 0 means the row expects no question.
    if (answer)
      ScriptedPrompts::current()->answer(answer);
    m_dlg->slot_create();
    // A declined overwrite shows the output page again (3); a failure shows the status page (4).
    QCOMPARE(m_dlg->sw_assist->currentIndex(), answer == QMessageBox::No ? 3 : 4);
    QVERIFY(m_dlg->te_result->toPlainText().endsWith(line));
    QVERIFY2(m_dlg->te_result->toPlainText().contains(reason),
             qPrintable(m_dlg->te_result->toPlainText()));
    QVERIFY(m_dlg->hasCapture());
    QVERIFY(m_dlg->isWindowModified());
    QCOMPARE(readFile(outFile("exists.wv")), QByteArray("keep"));

    // The close guard stays after a failed save: Save fails again, the
    // dialog stays open with its capture.
    m_dlg->show();
    // Save at the close question, then the row's own answer if the save asks about overwriting
    // again.
    ScriptedPrompts::current()->answer(int(QMessageBox::Save));
    if (answer)
      ScriptedPrompts::current()->answer(answer);
    // The save fails again, so the close is refused.
    QVERIFY(!m_dlg->close());
    QVERIFY(m_dlg->isVisible());
    QVERIFY(m_dlg->hasCapture());

    // The repeated Run writes the very capture.
    full.reset();
    // The data tag in the name gives each row a new file rather than "exists.wv".
    const QString second = outFile(QString("second-%1.wv").arg(QTest::currentDataTag()));
    m_dlg->le_outfile->setText(second);
    m_dlg->rb_sc_no->setChecked(true);
    m_dlg->slot_create();
    WaveformSource source;
    const std::vector<std::complex<float>> samples = readBack(second, source);
    QCOMPARE(int(samples.size()), Samples);
    // Sample 5 is compared with the unscaled tone, since no scaling is selected.
    QVERIFY(std::abs(samples[5] - tone(0.5, 1.0 / 64.0, 5)) < 2.0f / 32767.0f);
    QVERIFY(!m_dlg->isWindowModified());
  }

  // The window's close and Escape ask the same question.
  void closeGuard_data()
  {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<bool>("closes");
    // Cancel keeps the window and its capture; Discard closes it and drops the capture.
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << false;
    QTest::newRow("discard") << int(QMessageBox::Discard) << false << true;
    QTest::newRow("Escape, cancel") << int(QMessageBox::Cancel) << true << false;
    QTest::newRow("Escape, discard") << int(QMessageBox::Discard) << true << true;
  }

  void closeGuard()
  {
    QFETCH(int, answer);
    QFETCH(bool, escape);
    QFETCH(bool, closes);
    prepare();
    m_dlg->captureData();
    m_dlg->show();
    ScriptedPrompts::current()->answer(answer);
    // Escape goes through the key; otherwise close() returns whether the window closed.
    if (escape)
      QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    else
      QCOMPARE(m_dlg->close(), closes);
    QCOMPARE(m_dlg->isVisible(), !closes);
    const QList<ScriptedPrompts::Asked> asked = ScriptedPrompts::current()->asked;
    // Exactly one question, whether it came from close or from Escape.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QString("Spectrum Analyzer Import"));
    QCOMPARE(asked[0].parent, m_dlg.get());
    QCOMPARE(
        asked[0].text,
        QString(
            "Data was captured from the Spectrum Analyzer.\nDo you want to save your changes?"));
    QCOMPARE(m_dlg->hasCapture(), !closes);
    QCOMPARE(m_dlg->isWindowModified(), !closes);
  }

  void initAsksBeforeDroppingACapture()
  {
    prepare();
    m_dlg->captureData();
    ScriptedPrompts::current()->answer(int(QMessageBox::Cancel));
    // init succeeds even when Cancel keeps the capture; the capture page stays shown.
    QVERIFY(m_dlg->init(outFile("other.wv")));
    QVERIFY(m_dlg->hasCapture());
    QCOMPARE(m_dlg->sw_assist->currentIndex(), 1);
    ScriptedPrompts::current()->answer(int(QMessageBox::Discard));
    QVERIFY(m_dlg->init(outFile("other.wv")));
    QVERIFY(!m_dlg->hasCapture());
    QVERIFY(!m_dlg->isWindowModified());
    // After Discard, init starts over on page 0.
    QCOMPARE(m_dlg->sw_assist->currentIndex(), 0);
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 2);
    // Nothing held: no question, and closing asks nothing either.
    m_dlg->show();
    QVERIFY(m_dlg->close());
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 2);
  }

  // A capture's samples need a store before the analyzer is asked for them:
  // held in memory where they fit, they need no temporary folder; in files
  // that cannot be made there, nothing is asked of the analyzer and the
  // page says why, with the folder and the reason.
  void captureNeedsAStoreFirst_data()
  {
    QTest::addColumn<bool>("inFiles");
    QTest::newRow("in memory") << false;
    QTest::newRow("in files") << true;
  }

  void captureNeedsAStoreFirst()
  {
    QFETCH(bool, inFiles);
    QTemporaryDir temps;
    // TempFolder sends temporary stores into temps for this test.
    const TempFolder folder(temps.path());
    // A limit of 1 forces the samples into files; the scope guard puts 0 back for the other tests
    // even when a check fails.
    MemoryBudget::setLimit(inFiles ? 1 : 0);
    const auto restore = qScopeGuard([] { MemoryBudget::setLimit(0); });
    prepare();
    {
      // The folder is full only during the capture and is freed before the checks.
      const FullFolder full(temps.path());
      m_dlg->captureData();
    }
    if (!inFiles) {
      QCOMPARE(m_dlg->lastLogLine(), QString("Reading I/Q Data Complete."));
      QVERIFY(m_dlg->hasCapture());
      return;
    }
    QCOMPARE(m_dlg->lastLogLine(), "Cannot create temporary data buffer in " +
                                       QDir::toNativeSeparators(temps.path()) +
                                       ": No space left on device.");
    QVERIFY(m_dlg->te_capture->toHtml().contains("#c00000"));
    // Not even the identity is asked once the store cannot be made.
    QVERIFY(!takeHistory().contains("*IDN?"));
    QVERIFY(!m_dlg->hasCapture());
    QVERIFY(!m_dlg->isWindowModified());
    // Without a capture ">>" stays disabled.
    QVERIFY(!m_dlg->pb_next_2->isEnabled());
  }

  // A temporary folder that fills up while the samples arrive: the page
  // says where and why before the capture's failure.
  void storeThatFillsUpSaysWhy()
  {
    QTemporaryDir temps;
    const TempFolder folder(temps.path());
    MemoryBudget::setLimit(1);
    const auto restore = qScopeGuard([] { MemoryBudget::setLimit(0); });
    prepare();
    // The store's first write (its header) passes, the samples' fail.
    IoFault::arm(QFile::encodeName(temps.path()).constData(), 2, IoFault::Kind::Full);
    m_dlg->captureData();
    // Disarmed right after the capture, so no later write in this test meets the fault.
    IoFault::disarm();
    // Empty lines skipped, so the last two lines are the store's error and the verdict.
    const QStringList lines = m_dlg->te_capture->toPlainText().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.mid(lines.size() - 2),
             QStringList({"*** Cannot write temporary data in " +
                              QDir::toNativeSeparators(temps.path()) + ": No space left on device.",
                          "Reading I/Q Data Failed."}));
    QVERIFY(!m_dlg->hasCapture());
  }

  void previewShowsTheCapturedHead_data()
  {
    QTest::addColumn<int>("samples");
    QTest::addColumn<QString>("info");
    // A long capture shows only its first 10240 samples; a short one shows them all.
    QTest::newRow("long") << 32768 << "Showing 10240 of 32768 Samples";
    QTest::newRow("short") << 5000 << "Showing 5000 of 5000 Samples";
  }

  void previewShowsTheCapturedHead()
  {
    QFETCH(int, samples);
    QFETCH(QString, info);
    prepare(0, samples);
    m_dlg->captureData();
    m_dlg->slot_next2();
    QCOMPARE(m_dlg->sw_assist->currentIndex(), 2);
    QCOMPARE(m_dlg->l_info->text(), info);
  }

  void previewScalingUsesTheCapturedPeak()
  {
    // A tone of amplitude 2, so the captured peak is 2.
    QVERIFY(m_sim.command(":SIM:ANA:TONE 2,0.125"));
    prepare(0, 1000);
    m_dlg->captureData();
    // Mode 0 clips each component: 2.0 → 1, -1.5 → -1, 0.5 stays. Modes 1 and 2 divide by the
    // captured peak of 2: 2.0 → 1.0, 0.25 → 0.125.
    const QList<IQData> in = {{2.0, -1.5}, {0.5, 0.25}};
    const QList<IQData> clipped = m_dlg->scaleData(0, in);
    QCOMPARE(clipped[0].i, 1.0);
    QCOMPARE(clipped[0].q, -1.0);
    QCOMPARE(clipped[1].i, 0.5);
    for (int mode : {1, 2}) {
      const QList<IQData> scaled = m_dlg->scaleData(mode, in);
      QVERIFY(std::fabs(scaled[0].i - 1.0) < 1e-6);
      QVERIFY(std::fabs(scaled[1].q - 0.125) < 1e-6);
    }
  }

  void blockFloatsAreLeastSignificantByteFirst()
  {
    // 1.5f and -2.0f as the analyzer sends them.
    char bytes[8] = {0x00, 0x00, char(0xC0), 0x3F, 0x00, 0x00, 0x00, char(0xC0)};
    // Converts the two floats in place to host order, so the memcpy can read them as floats.
    AnalyzerCapture::littleEndianToHost(bytes, 2);
    float values[2];
    std::memcpy(values, bytes, sizeof values);
    QCOMPARE(values[0], 1.5f);
    QCOMPARE(values[1], -2.0f);
  }

  void settingsDefaultsAndRoundTrip()
  {
    QSettings empty(m_dir.filePath("empty.ini"), QSettings::IniFormat);
    Dialog dlg;
    // An empty settings file gives every field its default.
    dlg.readSettings(empty);
    QCOMPARE(dlg.le_samplerate->value(), 1e6);
    QCOMPARE(dlg.le_samples->value(), 32768.0);
    QCOMPARE(dlg.le_rbw->value(), 10e6);
    QCOMPARE(dlg.le_pretrigger->value(), 0.0);
    QCOMPARE(dlg.cb_triggersource->currentIndex(), 0);
    QCOMPARE(dlg.cb_triggerslope->currentIndex(), 0);
    QCOMPARE(dlg.le_triggerlevel->value(), -20.0);
    QCOMPARE(dlg.le_clockrate->value(), 1e8);
    QVERIFY(dlg.rb_sc_auto->isChecked());
    QVERIFY(dlg.rb_samples->isChecked());
    // In samples mode the time is derived: 32768 / 1e6 = 0.032768 s.
    QVERIFY(std::fabs(dlg.le_time->value() - 0.032768) < 1e-12);

    QSettings stored(m_dir.filePath("stored.ini"), QSettings::IniFormat);
    // A stored scaling of 2 selects the up-scaling button, and the other keys keep what was set
    // before.
    stored.setValue("SpaImport/scaling", 2);
    stored.setValue("SpaImport/samplerate", 40e6);
    dlg.readSettings(stored);
    QVERIFY(dlg.rb_sc_up->isChecked());
    QCOMPARE(dlg.le_samplerate->value(), 40e6);

    dlg.cb_input->setCurrentIndex(2);
    dlg.le_outfile->setText("/x/y.wv");
    // The markup is stored and read back as plain text.
    dlg.te_comment->setPlainText("<b>kept</b>");
    dlg.le_pretrigger->setVal(-12);
    dlg.writeSettings(stored);
    Dialog back;
    back.readSettings(stored);
    QCOMPARE(back.cb_input->currentIndex(), 2);
    QCOMPARE(back.le_outfile->text(), QString("/x/y.wv"));
    QCOMPARE(back.te_comment->toPlainText(), QString("<b>kept</b>"));
    QCOMPARE(back.le_pretrigger->value(), -12.0);
    QVERIFY(back.rb_sc_up->isChecked());
    // The title follows the output file; "[*]" is where Qt shows the modified mark.
    QCOMPARE(back.windowTitle(), QString("/x/y.wv[*] - Import From Analyzer"));
  }

  // The numbers of the set-up reach the analyzer with every digit the
  // fields hold, where "%g" sent six (12.345678 MHz went as 1.23457e+07),
  // and the capture's comment keeps them whole.
  void setUpSendsTheFieldsExactly()
  {
    prepare();
    // 12345678 has eight significant digits, so it only arrives whole if every digit is sent.
    m_dlg->le_samplerate->setVal(12345678.0);
    m_dlg->le_rbw->setVal(1234567.0);
    m_dlg->le_triggerlevel->setVal(-20.5);
    m_dlg->captureData();
    const QStringList traffic = captureTraffic();
    QVERIFY2(traffic.contains("TRAC:IQ:SET NORM,1234567Hz,12345678,IMM,POS,0,4096"),
             qPrintable(traffic.join('|')));
    QVERIFY(traffic.contains("TRIG:LEV:IFP -20.5"));
    // The clock is the rate the analyzer reports back, here the one that was set.
    QCOMPARE(m_dlg->le_clockrate->value(), 12345678.0);
    // The file's comment keeps the figures whole too, where it kept three decimals.
    QCOMPARE(m_dlg->te_comment->toPlainText(),
             QString("Center=1.0 GHz, RBW=1.234567 MHz, Ref Level=-10 dBm, Atten=10 dB"));
  }

  // The sample rate the analyzer reports is the waveform's clock: an
  // answer that is no number or no rate fails the capture, where it gave a
  // clock of 0 that the field held at 1 kHz; one beyond what a waveform
  // file states is told with the limit the field holds.
  void reportedSampleRate_data()
  {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<double>("clock");
    QTest::newRow("no number") << "fast"
                               << "The analyzer's answer 'fast' to TRACE:IQ:SRATE? is no number."
                               << 0.0;
    QTest::newRow("no rate") << "0"
                             << "The analyzer reports a sample rate of 0 Hz." << 0.0;
    // 7e8 is beyond what a file states, so the clock is held at 600e6 and one question tells it;
    // 500 is below the field's least and stays 500.
    QTest::newRow("beyond a file's clock") << "7e8" << QString() << 600e6;
    QTest::newRow("below the field's least") << "500" << QString() << 500.0;
  }

  void reportedSampleRate()
  {
    QFETCH(QString, answer);
    QFETCH(QString, failure);
    QFETCH(double, clock);
    QVERIFY(m_sim.command(":SIM:ANA:SRATE " + answer.toLatin1()));
    prepare();
    TraceCapture traces;
    // Cleared, so asked counts only this capture's question.
    ScriptedPrompts::current()->clear();
    m_dlg->captureData();
    if (!failure.isEmpty()) {
      QCOMPARE(m_dlg->lastLogLine(), QString("Reading I/Q Data Failed."));
      QVERIFY2(traces.texts(TraceError).contains(failure),
               qPrintable(traces.texts(TraceError).join('|')));
      return;
    }
    QCOMPARE(m_dlg->lastLogLine(), QString("Reading I/Q Data Complete."));
    QCOMPARE(m_dlg->le_clockrate->value(), clock);
    // A question comes only when the clock was held at the limit.
    QCOMPARE(ScriptedPrompts::current()->asked.size(), clock < 600e6 ? 0 : 1);
  }

  // A new capture over one held unsaved asks first: Cancel keeps it and
  // asks nothing of the analyzer, Discard captures anew. It was dropped.
  void captureOverAnUnsavedOneAsks()
  {
    prepare();
    m_dlg->captureData();
    QVERIFY(m_dlg->isWindowModified());
    // Emptied, so the Cancel check sees only traffic from the refused capture.
    takeHistory();
    ScriptedPrompts& prompts = *ScriptedPrompts::current();
    prompts.clear();
    prompts.answer(int(QMessageBox::Cancel));
    m_dlg->captureData();
    QCOMPARE(prompts.titles(), QStringList{"Spectrum Analyzer Import"});
    QVERIFY(m_dlg->hasCapture());
    QVERIFY(m_dlg->isWindowModified());
    // After Cancel nothing at all was sent.
    QVERIFY(takeHistory().isEmpty());
    prompts.answer(int(QMessageBox::Discard));
    m_dlg->captureData();
    // After Discard a whole capture runs, its sweep start included.
    QVERIFY(captureTraffic().contains("INIT:IMM"));
    QVERIFY(m_dlg->hasCapture());
  }

  // In time mode a count beyond what a capture takes is held at the limit,
  // told, and the time shows what is recorded; the count of a capture is
  // never shown as a time cut to the field's limits.
  void timeBeyondTheCaptureIsTold()
  {
    Dialog dlg;
    dlg.le_samplerate->setVal(326e6);
    dlg.rb_time->setChecked(true);
    ScriptedPrompts& prompts = *ScriptedPrompts::current();
    prompts.clear();
    // 1 s at 326 MHz asks for 326000000 samples, more than the 209715200 a capture takes; the
    // count is held there, and one question names the asked count.
    dlg.le_time->setVal(1.0);
    QCOMPARE(dlg.le_samples->value(), 209715200.0);
    QCOMPARE(prompts.asked.size(), 1);
    QVERIFY2(prompts.asked.first().text.contains("326000000 samples"),
             qPrintable(prompts.asked.first().text));
    // The time shows what is recorded: 209715200 / 326e6 ≈ 0.6433 s.
    QVERIFY(std::fabs(dlg.le_time->value() - 209715200 / 326e6) < 1e-9);
    dlg.rb_samples->setChecked(true);
    dlg.le_samplerate->setVal(10000.0);
    // In samples mode a new rate recomputes the time from the held count: 209715200 / 10000 =
    // 20971.52 s, shown whole.
    QVERIFY(std::fabs(dlg.le_time->value() - 20971.52) < 1e-9);
  }

  // A stored setting outside its form's range or list gives the default
  // and a warning that names it, so the form shows what the capture sends:
  // a trigger source of 42 showed an empty chooser and sent the first one.
  void storedSettingsOutsideTheirFormGiveTheDefaults()
  {
    QSettings stored(m_dir.filePath("outside.ini"), QSettings::IniFormat);
    // Ten entries, each outside its form's range or list or of the wrong type; each must give its
    // own warning.
    const QList<QPair<QString, QVariant>> outside = {
        {"input", 3},          {"samplerate", 400e6}, {"samples", 50},  {"rbw", "wide"},
        {"pretrigger", 65024}, {"trgsrc", 42},        {"trgslope", -1}, {"trglevel", 31},
        {"scaling", 3},        {"clock", 1e12}};
    for (const auto& entry : outside)
      stored.setValue("SpaImport/" + entry.first, entry.second);
    m_dlg = std::make_unique<Dialog>();
    QList<InstrRecord*> list{&m_analyzer};
    m_dlg->setInstrumentList(list);
    m_dlg->init(m_dir.path() + "/");
    TraceCapture capture;
    m_dlg->readSettings(stored);
    const QStringList warnings = capture.texts(TraceWarning);
    // One warning per entry, and each names its key with "=".
    QCOMPARE(warnings.size(), outside.size());
    for (const auto& entry : outside)
      QVERIFY2(warnings.join('\n').contains("SpaImport/" + entry.first + "="),
               qPrintable(entry.first));
    QCOMPARE(m_dlg->cb_input->currentText(), QString("RF"));
    QCOMPARE(m_dlg->cb_triggersource->currentText(), QString("Immediate"));
    QCOMPARE(m_dlg->cb_triggerslope->currentText(), QString("Positive"));
    QCOMPARE(m_dlg->le_samplerate->value(), 1e6);
    QCOMPARE(m_dlg->le_samples->value(), 32768.0);
    QCOMPARE(m_dlg->le_rbw->value(), 10e6);
    QCOMPARE(m_dlg->le_pretrigger->value(), 0.0);
    QCOMPARE(m_dlg->le_triggerlevel->value(), -20.0);
    QVERIFY(m_dlg->rb_sc_auto->isChecked());
    QCOMPARE(m_dlg->le_clockrate->value(), 1e8);
    m_dlg->slot_next1();
    m_dlg->captureData();
    // The defaults reach the analyzer: rate 1e+06 and 32768 samples.
    QVERIFY(captureTraffic().contains("TRAC:IQ:SET NORM,1e+07Hz,1e+06,IMM,POS,0,32768"));
  }

  // The output is a name of the import's own in the selected folder: a
  // selected file only says where, and its own name is never proposed. A
  // name the user gave in that folder stays.
  void initNamesTheOutput()
  {
    Dialog dlg;
    // A selected file only gives the folder; the name is imported.wv, whatever the case of the
    // selected file's suffix.
    QVERIFY(dlg.init("/data/sig.WV"));
    QCOMPARE(dlg.le_outfile->text(), QString("/data/imported.wv"));
    QCOMPARE(dlg.windowTitle(), QString("/data/imported.wv[*] - Import From Analyzer"));
    dlg.le_outfile->setText("/data/sig.wv");
    // A user's name equal to the selected file is replaced as well.
    QVERIFY(dlg.init("/data/sig.wv"));
    QCOMPARE(dlg.le_outfile->text(), QString("/data/imported.wv"));
    dlg.le_outfile->setText("/other/x.wv");
    // A name in another folder is replaced.
    dlg.init("/data/");
    QCOMPARE(dlg.le_outfile->text(), QString("/data/imported.wv"));
    dlg.le_outfile->setText("/data/x.wv");
    // A name the user gave in the selected folder stays.
    dlg.init("/data/");
    QCOMPARE(dlg.le_outfile->text(), QString("/data/x.wv"));
    // A file in the same folder keeps that name too.
    dlg.init("/data/readme.txt");
    QCOMPARE(dlg.le_outfile->text(), QString("/data/x.wv"));
  }

private:
};

// The moc include below provides the class's Q_OBJECT metadata, which the test runner needs.
ZINTARA_TEST_MAIN(TestDlgSpaImport)
#include "tst_dlgspaimport.moc"
