#include "instrument/analyzercapture.h"

#include "base/tracer.h"
#include "base/untrustedtext.h"
#include "instrument/visadevice.h"

#include <QByteArray>
#include <QLocale>
#include <QThread>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The sweep is polled with "*ESR?" every WaitRounds x WaitSliceMs; within a
// slice the caller's abort is seen.
const int WaitRounds = 25;
const int WaitSliceMs = 10;
const int BytesPerSample = 8;
const int RfOnlyError = -200;
const char* const TriggerSources[] = {"IMM", "EXT", "IFP"};
const char* const TriggerSlopes[] = {"POS", "NEG"};
const char* const InputCommands[] = {"INP:SEL RF; *OPC?", "INP:SEL AIQ; *OPC?",
                                     "INP:SEL DIQ; *OPC?"};

// A number for a command as the user gave it: every digit it holds, not
// the six of "%g".
QString exact(double value)
{
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

template <typename T> T pick(const T* table, int count, int index)
{
  return table[qBound(0, index, count - 1)];
}

} // namespace

bool AnalyzerCapture::configure(Reported& r)
{
  m_device.checkError(); // empties the error queue; what it held does not matter
  if (!m_device.write("INST:SEL SAN; *OPC?") || !m_device.write("TRAC:IQ:STAT ON; *OPC?") ||
      !m_device.checkError())
    return false;
  if (!selectInput(r))
    return false;
  const Settings& a = m_settings;
  const QString setup = QString("TRAC:IQ:SET NORM,%1Hz,%2,%3,%4,%5,%6; *OPC?")
                            .arg(exact(a.rbw), exact(a.sampleRate),
                                 QLatin1String(pick(TriggerSources, 3, a.triggerSource)),
                                 QLatin1String(pick(TriggerSlopes, 2, a.triggerSlope)))
                            .arg(a.pretrigger)
                            .arg(a.samples);
  if (!m_device.write(setup) || !m_device.checkError())
    return false;
  if (!queryNumber("TRACE:IQ:SRATE?", r.sampleRate))
    return false;
  // The waveform's clock: a rate of no samples is none.
  if (!(r.sampleRate > 0.0))
    return traceFailure(tr("The analyzer reports a sample rate of %1 Hz.").arg(r.sampleRate));
  if (a.input != 0)
    return true;
  return m_device.write("UNIT:POW DBM; *OPC?") &&
         m_device.write(QString("TRIG:LEV:IFP %1; *OPC?").arg(exact(a.triggerLevel))) &&
         queryNumber("FREQ:CENT?", r.centre) && queryNumber("INP:ATT?", r.attenuation) &&
         queryNumber("DISP:TRAC:Y:RLEV?", r.refLevel) && m_device.checkError();
}

bool AnalyzerCapture::selectInput(Reported& r)
{
  QString reply;
  if (!m_device.write(pick(InputCommands, 3, m_settings.input)) ||
      !m_device.query("SYST:ERR?", reply))
    return false;
  const int code = reply.section(',', 0, 0).toInt();
  if (code == RfOnlyError)
    r.rfInputOnly = true;
  else if (code != 0)
    return false;
  return m_device.checkError();
}

bool AnalyzerCapture::queryNumber(const QString& command, double& value)
{
  QString reply;
  if (!m_device.query(command, reply))
    return false;
  // An answer that is no number is no figure of the capture, never a 0.
  bool ok = false;
  value = reply.trimmed().toDouble(&ok);
  if (ok && std::isfinite(value))
    return true;
  return traceFailure(tr("The analyzer's answer '%1' to %2 is no number.")
                          .arg(UntrustedText::excerpt(reply), command));
}

bool AnalyzerCapture::startSweep()
{
  for (const char* command : {"*CLS", "*ESE 1", "INIT:IMM", "*OPC"})
    if (!m_device.write(command))
      return false;
  return true;
}

// There is no overall limit: each query is bounded by the session's time-out.
bool AnalyzerCapture::waitForSweep(const std::function<bool()>& aborted)
{
  for (;;) {
    QString reply;
    if (!m_device.query("*ESR?", reply))
      return false;
    if (reply.toUInt() & 1u)
      return true;
    for (int round = 0; round < WaitRounds; ++round) {
      QThread::msleep(WaitSliceMs);
      if (aborted())
        return m_device.write("ABORT");
    }
  }
}

// The block holds the analyzer's floats least significant byte first; the
// sink takes the host's floats.
bool AnalyzerCapture::readData(const PairSink& sink)
{
  if (!m_device.write("FORM REAL,32; *OPC?") || !m_device.write("TRAC:IQ:DATA:FORM IQP; *OPC?") ||
      !m_device.write("TRAC:IQ:DATA:MEMORY?"))
    return false;
  // The block's bytes arrive in pieces of any length; whole pairs go on as
  // they complete.
  const qint64 samples = m_settings.samples;
  qint64 taken = 0;
  QByteArray pending;
  std::vector<char> pairs;
  const bool ok = m_device.readBinaryBlock(
      [&](const char* bytes, int count) {
        pending.append(bytes, count);
        const qint64 whole = qMin<qint64>(pending.size() / BytesPerSample, samples - taken);
        if (whole <= 0)
          return true;
        pairs.assign(pending.constData(), pending.constData() + whole * BytesPerSample);
        littleEndianToHost(pairs.data(), 2 * whole);
        pending.remove(0, int(whole * BytesPerSample));
        if (!sink(reinterpret_cast<const float*>(pairs.data()), whole))
          return false;
        taken += whole;
        return true;
      },
      int(samples * BytesPerSample));
  if (!ok)
    return false;
  // A block may announce fewer bytes than asked for: the capture would then
  // miss its last samples.
  if (taken < samples) {
    trace(TraceError,
          tr("The data block holds %1 of %2 requested samples.").arg(taken).arg(samples));
    return false;
  }
  return true;
}

bool AnalyzerCapture::checkError()
{
  return m_device.checkError();
}

bool AnalyzerCapture::restore()
{
  return m_device.write("TRAC:IQ:STAT OFF; *OPC?") && m_device.write("INIT:CONT ON; *OPC?");
}

void AnalyzerCapture::littleEndianToHost(char* bytes, qint64 words)
{
  for (qint64 k = 0; k < words; ++k) {
    const quint32 word = qFromLittleEndian<quint32>(bytes + 4 * k);
    std::memcpy(bytes + 4 * k, &word, sizeof word);
  }
}
