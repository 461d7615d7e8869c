#include "instrument/arbplayback.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "instrument/instrumentsession.h"
#include "instrument/scpipath.h"
#include "instrument/visalink.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

// The wait checks its clocks this often; sleeping in between keeps the
// processor free while the instrument prepares a long waveform.
const int waitSliceMs = 5;
const int pollPeriodMs = 1000;
const int arbTimeoutS = 100;
const int settleBeforeStartMs = 250;

} // namespace

bool ArbPlayback::play(const QString& path)
{
  InstrumentSession& d = m_session;
  const InstrumentSession::Operation operation(d);
  d.checkError();
  QString file;
  if (!ScpiPath::convert(path, d.pathSeparator(), file))
    return false;
  const bool baseband = d.hasBasebandArb();
  if (baseband) {
    if (!d.write("SOUR:BB:ARB:WAV:SEL '" + file + "'"))
      return false;
    if (!waitReady(arbTimeoutS))
      return false;
    QThread::msleep(settleBeforeStartMs);
    if (!d.write("SOUR:BB:ARB:STAT ON; *OPC?"))
      return false;
    return d.checkError();
  }
  if (!d.write("SOUR:WAV:SEL '" + file + "'")) {
    d.checkError();
    return false;
  }
  if (!waitReady(arbTimeoutS))
    return false;
  QThread::msleep(settleBeforeStartMs);
  if (!d.write("SOUR:STAT ON; *OPC?")) {
    d.checkError();
    return false;
  }
  return d.checkError();
}

// The wait lets events run between its queries: a command they would send
// meanwhile (a second Run!, say) is refused rather than sent into the run.
bool ArbPlayback::poll(ProgressLoop& loop, int percent)
{
  return m_session.link().runEvents(loop, percent);
}

// A query of the wait; one that fails is logged with what it was for, and
// the error queue read.
bool ArbPlayback::ask(const QString& command, const QString& purpose, QString& reply)
{
  if (m_session.query(command, reply, false))
    return true;
  trace(TraceError, purpose);
  m_session.checkError();
  return false;
}

bool ArbPlayback::waitReady(int timeoutS)
{
  if (timeoutS <= 0)
    return false;
  trace(TraceInfo, tr("Waiting for ARB..."));
  QElapsedTimer overall, sincePoll;
  overall.start();
  sincePoll.start();
  int progress = 0;
  m_session.reportProgress(progress);
  ProgressLoop events = m_session.progressLoop(tr("*** User break."));
  while (overall.elapsed() < qint64(timeoutS) * 1000) {
    QThread::msleep(waitSliceMs);
    if (!poll(events, progress))
      return false;
    if (sincePoll.elapsed() <= pollPeriodMs)
      continue;
    progress = int(overall.elapsed() / 1000);
    QString reply;
    // The baseband ARB tells its own progress.
    if (m_session.hasBasebandArb()) {
      if (!ask("SOUR:BB:PROG:MCOD?", tr("Cannot read MCOD progress."), reply))
        return false;
      progress = reply.toInt();
    }
    if (!ask("STAT:OPER:COND?", tr("Cannot read instrument status."), reply))
      return false;
    bool ok = false;
    const int condition = reply.toInt(&ok);
    if (!ok) {
      trace(TraceError, tr("Invalid instrument response."));
      return false;
    }
    if (!(condition & 2)) {
      m_session.reportProgress(100);
      return true;
    }
    sincePoll.restart();
  }
  trace(TraceError, tr("ARB did not get ready in time."));
  return false;
}
