// The capture of one I/Q trace: the analyzer's conversation (AnalyzerCapture)
// step by step, told on the capture page, its samples taken into the
// dialog's temporary store and measured.

#include "import/dlgspaimport.h"

#include "base/progressloop.h"
#include "base/statusline.h"
#include "base/tracer.h"
#include "core/samplestore.h"
#include "core/siprefix.h"
#include "core/streamops.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "frame/stepnotice.h"
#include "instrument/analyzercapture.h"
#include "instrument/visadevice.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>

#include <cmath>

namespace {

const int BusyIntervalMs = 100;
// The finest step a frequency of the capture's comment tells apart, in Hz.
const double FrequencyResolution = 1e-3;

QString g(double value)
{
  return QString::asprintf("%g", value);
}

// A figure of the capture's comment as the analyzer gave it: every digit,
// not the six of "%g".
QString exact(double value)
{
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

void processEventsOnce()
{
  QCoreApplication::processEvents();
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
  const QString resource = cb_device->currentData(Qt::UserRole).toString();
  const Acquisition a = acquisition();
  if (!createTempBuffer(a.samples)) {
    pb_next_2->setEnabled(nextWasEnabled);
    return;
  }
  VisaDevice device;
  appendCapture(tr("Opening instrument '%1'").arg(resource.toHtmlEscaped()));
  processEventsOnce();

  Reported r;
  bool opened = false;
  bool ok = false;
  if (!device.open(resource)) {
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
  AnalyzerCapture capture(device, a);
  appendCapture(tr("Configuring instrument"));
  processEventsOnce();
  const bool configured = capture.configure(r);
  if (r.rfInputOnly)
    appendCapture("\n<font color=\"#C0C000\"><b>" + tr("Instrument only supports RF Input.") +
                  "</b></font>");
  if (!configured)
    return false;
  logSettings(a, r);

  appendCapture(tr("Starting Sweep"));
  processEventsOnce();
  if (!capture.startSweep())
    return false;

  QTimer timer;
  connect(&timer, &QTimer::timeout, this, qOverload<>(&DlgSpaImport::updtProgress));
  timer.start(BusyIntervalMs);
  m_busy->show();
  const bool swept = capture.waitForSweep([this] {
    processEventsOnce();
    return m_abort;
  });
  timer.disconnect(this);
  timer.stop();
  if (!swept)
    return false;
  // Data read after an abort are discarded at the end; the instrument is
  // still set back.
  if (!m_abort && (!readData(device, capture) || !measureLevels(capture, a.samples)))
    return false;
  return capture.restore();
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

bool DlgSpaImport::readData(VisaDevice& device, AnalyzerCapture& capture)
{
  appendCapture(tr("Reading Data"));
  processEventsOnce();
  if (!m_capture || !m_capture->clear())
    return false;
  const auto progress = connect(&device, &VisaDevice::ProgressUpdate, this,
                                qOverload<int>(&DlgSpaImport::updtProgress));
  const StepNotice notice(this);
  QStringList storeFailure;
  const bool ok = capture.readData([&](const float* pairs, qint64 count) {
    const int told = int(notice.errors().size());
    if (m_capture->appendPairs(pairs, count))
      return true;
    storeFailure = notice.errors().mid(told);
    return false;
  });
  disconnect(progress);
  // A store that fills its folder up says where and why on the page; the
  // instrument's own failures are told in the log.
  for (const QString& reason : std::as_const(storeFailure))
    appendCapture(reason.toHtmlEscaped());
  return ok;
}

bool DlgSpaImport::measureLevels(AnalyzerCapture& capture, qint64 samples)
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
  return capture.checkError();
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
