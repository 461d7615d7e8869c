// The capture of one I/Q trace: the analyzer is configured, one sweep is
// started and waited for, and its samples are read as a binary block into
// the dialog's temporary store and measured.

#include "import/dlgspaimport.h"

#include "base/progressloop.h"
#include "base/statusline.h"
#include "base/tracer.h"
#include "base/untrustedtext.h"
#include "core/samplestore.h"
#include "core/siprefix.h"
#include "core/streamops.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "frame/stepnotice.h"
#include "instrument/visadevice.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

const int BusyIntervalMs = 100;
// The sweep is polled with "*ESR?" every WaitRounds x WaitSliceMs; within a
// slice the abort button is seen.
const int WaitRounds = 25;
const int WaitSliceMs = 10;
const int BytesPerSample = 8;
const int RfOnlyError = -200;
// The finest step a frequency of the capture's comment tells apart, in Hz.
const double FrequencyResolution = 1e-3;
const char* const TriggerSources[] = {"IMM", "EXT", "IFP"};
const char* const TriggerSlopes[] = {"POS", "NEG"};
const char* const InputCommands[] = {"INP:SEL RF; *OPC?", "INP:SEL AIQ; *OPC?",
                                     "INP:SEL DIQ; *OPC?"};

QString g(double value)
{
  return QString::asprintf("%g", value);
}

// A number for a command as the user gave it: every digit it holds, not
// the six of "%g".
QString exact(double value)
{
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

void processEventsOnce()
{
  QCoreApplication::processEvents();
}

template <typename T> T pick(const T* table, int count, int index)
{
  return table[qBound(0, index, count - 1)];
}

} // namespace

void DlgSpaImport::appendCapture(const QString& html)
{
  // Each call is a paragraph of its own; line feeds and tabs stay as written.
  QString fragment = html;
  fragment.replace("\n", "<br>");
  te_capture->append("<span style=\"white-space:pre-wrap\">" + fragment + "</span>");
}

DlgSpaImport::Acquisition DlgSpaImport::acquisition() const
{
  Acquisition a;
  a.resource = cb_device->currentData(Qt::UserRole).toString();
  a.input = cb_input->currentIndex();
  a.sampleRate = le_samplerate->value();
  a.samples = qint64(std::llround(le_samples->value()));
  a.rbw = le_rbw->value();
  a.pretrigger = qint64(std::llround(le_pretrigger->value()));
  a.triggerSource = cb_triggersource->currentIndex();
  a.triggerSlope = cb_triggerslope->currentIndex();
  a.triggerLevel = le_triggerlevel->value();
  return a;
}

void DlgSpaImport::abortCapture()
{
  m_abort = true;
}

void DlgSpaImport::updtProgress()
{
  m_busy->updateAngle();
  processEventsOnce();
}

void DlgSpaImport::updtProgress(int percent)
{
  Q_UNUSED(percent);
  updtProgress();
}

void DlgSpaImport::captureData()
{
  // A new capture replaces the one held: an unsaved one only when the user
  // says so.
  if (isWindowModified() && !askToSave())
    return;
  // Read before the job holds the controls.
  const bool nextWasEnabled = pb_next_2->isEnabled();
  const Job job(this);
  pb_next_2->setEnabled(false);

  // A flag left from an earlier capture must not turn this one into a user break.
  m_abort = false;
  te_capture->clear();
  setWindowModified(false);
  appendCapture("\n<b>" + tr("Capturing IQ Trace from Analyzer") + "</b>\n");
  const Acquisition a = acquisition();
  if (!createTempBuffer(a.samples)) {
    pb_next_2->setEnabled(nextWasEnabled);
    return;
  }
  VisaDevice device;
  appendCapture(tr("Opening instrument '%1'").arg(a.resource.toHtmlEscaped()));
  processEventsOnce();

  Reported r;
  bool opened = false;
  bool ok = false;
  if (!device.open(a.resource)) {
    releaseTempBuffer();
    appendCapture(StatusLine::failure(tr("Cannot Open Device")));
  } else if (!device.isAnalyzer()) {
    releaseTempBuffer();
    device.close();
    appendCapture(StatusLine::failure(tr("The Selected Device is not a Spectrum Analyzer.")));
  } else {
    opened = true;
    ok = runCapture(device, a, r);
  }
  if (opened) {
    device.close();
    finishCapture(ok, a, r);
  }
  pb_next_2->setEnabled(nextWasEnabled || (opened && ok && !m_abort && hasCapture()));
}

bool DlgSpaImport::runCapture(VisaDevice& device, const Acquisition& a, Reported& r)
{
  device.checkError(); // empties the error queue; what it held does not matter
  appendCapture(tr("Configuring instrument"));
  processEventsOnce();
  if (!configure(device, a, r))
    return false;
  logSettings(a, r);

  appendCapture(tr("Starting Sweep"));
  processEventsOnce();
  for (const char* command : {"*CLS", "*ESE 1", "INIT:IMM", "*OPC"})
    if (!device.write(command))
      return false;

  QTimer timer;
  connect(&timer, &QTimer::timeout, this, qOverload<>(&DlgSpaImport::updtProgress));
  timer.start(BusyIntervalMs);
  m_busy->show();
  const bool swept = sweep(device);
  timer.disconnect(this);
  timer.stop();
  if (!swept)
    return false;
  // Data read after an abort are discarded at the end; the instrument is
  // still set back.
  if (!m_abort && (!readData(device, a.samples) || !measureLevels(device, a.samples)))
    return false;
  return restoreInstrument(device);
}

bool DlgSpaImport::configure(VisaDevice& device, const Acquisition& a, Reported& r)
{
  if (!device.write("INST:SEL SAN; *OPC?") || !device.write("TRAC:IQ:STAT ON; *OPC?") ||
      !device.checkError())
    return false;
  if (!selectInput(device, a.input))
    return false;
  const QString setup = QString("TRAC:IQ:SET NORM,%1Hz,%2,%3,%4,%5,%6; *OPC?")
                            .arg(exact(a.rbw), exact(a.sampleRate),
                                 QLatin1String(pick(TriggerSources, 3, a.triggerSource)),
                                 QLatin1String(pick(TriggerSlopes, 2, a.triggerSlope)))
                            .arg(a.pretrigger)
                            .arg(a.samples);
  if (!device.write(setup) || !device.checkError())
    return false;
  if (!queryNumber(device, "TRACE:IQ:SRATE?", r.sampleRate))
    return false;
  // The waveform's clock: a rate of no samples is none.
  if (!(r.sampleRate > 0.0))
    return traceFailure(tr("The analyzer reports a sample rate of %1 Hz.").arg(r.sampleRate));
  if (a.input != 0)
    return true;
  return device.write("UNIT:POW DBM; *OPC?") &&
         device.write(QString("TRIG:LEV:IFP %1; *OPC?").arg(exact(a.triggerLevel))) &&
         queryNumber(device, "FREQ:CENT?", r.centre) &&
         queryNumber(device, "INP:ATT?", r.attenuation) &&
         queryNumber(device, "DISP:TRAC:Y:RLEV?", r.refLevel) && device.checkError();
}

bool DlgSpaImport::selectInput(VisaDevice& device, int input)
{
  QString reply;
  if (!device.write(pick(InputCommands, 3, input)) || !device.query("SYST:ERR?", reply))
    return false;
  const int code = reply.section(',', 0, 0).toInt();
  if (code == RfOnlyError)
    appendCapture("\n<font color=\"#C0C000\"><b>" + tr("Instrument only supports RF Input.") +
                  "</b></font>");
  else if (code != 0)
    return false;
  return device.checkError();
}

bool DlgSpaImport::queryNumber(VisaDevice& device, const QString& command, double& value)
{
  QString reply;
  if (!device.query(command, reply))
    return false;
  // An answer that is no number is no figure of the capture, never a 0.
  bool ok = false;
  value = reply.trimmed().toDouble(&ok);
  if (ok && std::isfinite(value))
    return true;
  return traceFailure(tr("The analyzer's answer '%1' to %2 is no number.")
                          .arg(UntrustedText::excerpt(reply), command));
}

void DlgSpaImport::logSettings(const Acquisition& a, const Reported& r)
{
  appendCapture(tr("  Center Frequency:     \t%1").arg(formatWithSiPrefix(r.centre, "Hz")));
  appendCapture(tr("  Resolution Bandwidth: \t%1").arg(formatWithSiPrefix(a.rbw, "Hz")));
  appendCapture(tr("  Sample Rate:          \t%1").arg(formatWithSiPrefix(r.sampleRate, "Hz")));
  appendCapture(tr("  Samples:              \t%1").arg(a.samples));
  appendCapture(tr("  Attenuation:          \t%1 dB").arg(g(r.attenuation)));
  appendCapture(tr("  Ref. Level:           \t%1 dB").arg(g(r.refLevel)));
}

// Waits for the operation-complete bit of the sweep; there is no overall
// limit, each query is bounded by the session's time-out. An abort sends
// "ABORT", and the result is whether it was accepted.
bool DlgSpaImport::sweep(VisaDevice& device)
{
  for (;;) {
    QString reply;
    if (!device.query("*ESR?", reply))
      return false;
    if (reply.toUInt() & 1u)
      return true;
    for (int round = 0; round < WaitRounds; ++round) {
      QThread::msleep(WaitSliceMs);
      processEventsOnce();
      if (m_abort)
        return device.write("ABORT");
    }
  }
}

bool DlgSpaImport::readData(VisaDevice& device, qint64 samples)
{
  appendCapture(tr("Reading Data"));
  processEventsOnce();
  if (!m_capture || !device.write("FORM REAL,32; *OPC?") ||
      !device.write("TRAC:IQ:DATA:FORM IQP; *OPC?") || !device.write("TRAC:IQ:DATA:MEMORY?"))
    return false;
  const auto progress = connect(&device, &VisaDevice::ProgressUpdate, this,
                                qOverload<int>(&DlgSpaImport::updtProgress));
  // The block's bytes arrive in pieces of any length; whole pairs go into
  // the capture in the host's order as they complete.
  if (!m_capture->clear())
    return false;
  const StepNotice notice(this);
  QStringList storeFailure;
  QByteArray pending;
  std::vector<char> pairs;
  const bool ok = device.readBinaryBlock(
      [&](const char* bytes, int count) {
        pending.append(bytes, count);
        const qint64 whole =
            qMin<qint64>(pending.size() / BytesPerSample, samples - m_capture->sampleCount());
        if (whole <= 0)
          return true;
        pairs.assign(pending.constData(), pending.constData() + whole * BytesPerSample);
        littleEndianToHost(pairs.data(), 2 * whole);
        pending.remove(0, int(whole * BytesPerSample));
        const int told = int(notice.errors().size());
        if (m_capture->appendPairs(reinterpret_cast<const float*>(pairs.data()), whole))
          return true;
        storeFailure = notice.errors().mid(told);
        return false;
      },
      int(samples * BytesPerSample));
  disconnect(progress);
  // A store that fills its folder up says where and why on the page; the
  // instrument's own failures are told in the log.
  for (const QString& reason : std::as_const(storeFailure))
    appendCapture(reason.toHtmlEscaped());
  if (!ok)
    return false;
  // A block may announce fewer bytes than asked for: the capture would then
  // miss its last samples, and only the level scan would stumble on them.
  if (m_capture->sampleCount() < samples) {
    trace(TraceError, tr("The data block holds %1 of %2 requested samples.")
                          .arg(m_capture->sampleCount())
                          .arg(samples));
    return false;
  }
  return true;
}

void DlgSpaImport::littleEndianToHost(char* bytes, qint64 words)
{
  for (qint64 k = 0; k < words; ++k) {
    const quint32 word = qFromLittleEndian<quint32>(bytes + 4 * k);
    std::memcpy(bytes + 4 * k, &word, sizeof word);
  }
}

// The block holds the instrument's floats least significant byte first; the
// store and all its readers hold the host's floats.
bool DlgSpaImport::measureLevels(VisaDevice& device, qint64 samples)
{
  appendCapture(tr("Analyzing Data"));
  processEventsOnce();
  StreamOps meter;
  const auto progress = connect(&meter, &StreamOps::ProgressUpdate, this,
                                qOverload<int>(&DlgSpaImport::updtProgress));
  const bool measured = meter.peakRms(samples, m_capture.get(), &m_peak, &m_rms);
  disconnect(progress);
  if (!measured)
    return false;
  // A sample that is no finite number would put NaN level offsets into
  // the file's header.
  if (!std::isfinite(m_peak) || !std::isfinite(m_rms)) {
    trace(TraceError, tr("The captured data hold samples that are not finite numbers."));
    return false;
  }
  // An amplitude, like every level of the system.
  appendCapture(tr("  Peak Level Offset:    \t%1 dB").arg(g(-20.0 * std::log10(m_peak + 1e-30))));
  return device.checkError();
}

bool DlgSpaImport::restoreInstrument(VisaDevice& device)
{
  return device.write("TRAC:IQ:STAT OFF; *OPC?") && device.write("INIT:CONT ON; *OPC?");
}

QString DlgSpaImport::captureComment(const Acquisition& a, const Reported& r) const
{
  // The file keeps the figures as they are, not cut to a read-out's digits.
  auto hz = [](double value) { return formatWithSiPrefix(value, "Hz", FrequencyResolution); };
  switch (a.input) {
  case 0:
    return tr("Center=%1, RBW=%2, Ref Level=%3 dBm, Atten=%4 dB")
        .arg(hz(r.centre), hz(a.rbw), exact(r.refLevel), exact(r.attenuation));
  case 1:
    return tr("Analog Input, RBW=%1").arg(hz(a.rbw));
  default:
    return tr("Digital Input");
  }
}

void DlgSpaImport::finishCapture(bool ok, const Acquisition& a, const Reported& r)
{
  m_busy->hide();
  if (m_abort) {
    releaseTempBuffer();
    appendCapture(StatusLine::failure(tr("User Break. No Data Captured.")));
  } else if (!ok || !hasCapture()) {
    releaseTempBuffer();
    appendCapture(StatusLine::failure(tr("Reading I/Q Data Failed.")));
  } else {
    appendCapture(StatusLine::success(tr("Reading I/Q Data Complete.")));
    showFileClock(r.sampleRate);
    te_comment->setPlainText(captureComment(a, r));
    m_samples = a.samples;
    setWindowModified(true);
  }
}
