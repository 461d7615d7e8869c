/*
 * Plays a file in the instrument's arbitrary waveform generator. The path is converted to the
 * instrument's form, the file is selected with the baseband or the plain command form that the
 * model's table row decides, the generator is waited for, and only then is output switched on.
 * waitArbReady polls the operation condition about once a second for up to arbTimeoutS seconds,
 * letting events run every few milliseconds through pollWaiting, which holds m_waiting so that
 * commands sent meanwhile are refused.
 */
#include "instrument/visadevice.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "instrument/scpipath.h"

#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <QThread>

namespace {

// The wait checks its clocks this often; sleeping in between keeps the
// processor free while the instrument prepares a long waveform.
const int waitSliceMs = 5;
// A status query goes out only once more than this many milliseconds have passed since the last
// one; with 5 ms slices that is about 200 sleeps between queries.
const int pollPeriodMs = 1000;
// Taken as seconds by waitArbReady: the whole wait gives up after 100000 ms of elapsed time.
const int arbTimeoutS = 100;
// Pause between the generator reporting ready and switching output on.
const int settleBeforeStartMs = 250;

} // namespace

bool VisaDevice::playArbWaveform(QString sFile)
{
  // One Operation for the whole play; the nested write and query calls open their own, and the
  // abort flag is dropped only when this outermost one ends.
  const Operation operation(*this);
  // Empties the error queue so that the final check reports only what this play caused; its result
  // is not used.
  checkError();
  QString file;
  if (!ScpiPath::convert(sFile, pathSeparator(), file))
    return false;
  const bool baseband = hasBasebandArb();
  // The row's basebandArb decides the command tree (SOUR:BB:ARB or SOUR:WAV), and the wait asks
  // for MCOD progress only on baseband.
  if (baseband) {
    if (!write("SOUR:BB:ARB:WAV:SEL '" + file + "'"))
      return false;
    if (!waitArbReady(arbTimeoutS))
      return false;
    QThread::msleep(settleBeforeStartMs);
    // Carries *OPC?, so write reads the reply and succeeds only on a 1.
    if (!write("SOUR:BB:ARB:STAT ON; *OPC?"))
      return false;
    return checkError();
  }
  if (!write("SOUR:WAV:SEL '" + file + "'")) {
    checkError();
    return false;
  }
  if (!waitArbReady(arbTimeoutS))
    return false;
  QThread::msleep(settleBeforeStartMs);
  if (!write("SOUR:STAT ON; *OPC?")) {
    checkError();
    return false;
  }
  return checkError();
}

// The wait lets events run between its queries: a command they would send
// meanwhile (a second Run!, say) is refused rather than sent into the run.
bool VisaDevice::pollWaiting(ProgressLoop& loop, int percent)
{
  // The rollback restores the flag when poll returns, on every path out.
  const QScopedValueRollback<bool> held(m_waiting, true);
  return loop.poll(percent);
}

bool VisaDevice::waitArbReady(int iTimeout)
{
  // Drops a Cancel already pending on the link before the wait starts.
  m_link.dropCancel();
  if (iTimeout <= 0)
    return false;
  trace(TraceInfo, tr("Waiting for ARB..."));
  QElapsedTimer overall, poll;
  overall.start();
  poll.start();
  int progress = 0;
  emit ProgressUpdate(progress);
  ProgressLoop events(
      m_link.cancelFlag(), [this](int percent) { emit ProgressUpdate(percent); },
      tr("*** User break."));
  while (overall.elapsed() < qint64(iTimeout) * 1000) {
    QThread::msleep(waitSliceMs);
    if (!pollWaiting(events, progress))
      return false;
    if (poll.elapsed() <= pollPeriodMs)
      continue;
    // Without baseband progress the bar shows elapsed seconds: after 37 s it reads 37.
    progress = int(overall.elapsed() / 1000);
    QString reply;
    if (hasBasebandArb()) {
      if (!query("SOUR:BB:PROG:MCOD?", reply)) {
        trace(TraceError, tr("Cannot read MCOD progress."));
        checkError();
        return false;
      }
      progress = reply.toInt();
    }
    if (!query("STAT:OPER:COND?", reply)) {
      trace(TraceError, tr("Cannot read instrument status."));
      checkError();
      return false;
    }
    bool ok = false;
    const int condition = reply.toInt(&ok);
    if (!ok) {
      trace(TraceError, tr("Invalid instrument response."));
      return false;
    }
    // While the value-2 bit is set the wait goes on: a reply of 2 or 18 keeps polling, while 0 or
    // 16 ends it at 100 percent.
    if (!(condition & 2)) {
      emit ProgressUpdate(100);
      return true;
    }
    poll.restart();
  }
  trace(TraceError, tr("ARB did not get ready in time."));
  return false;
}
