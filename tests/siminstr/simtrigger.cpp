#include "tests/siminstr/simtrigger.h"

#include "tests/siminstr/simcommandtable.h"
#include "tests/siminstr/siminstrument.h"

namespace {

const int IllegalValue = -224;

} // namespace

bool SimTrigger::set(const QByteArray& header, int after, const QString& action)
{
  clear();
  const QString kind = action.section(',', 0, 0).trimmed().toUpper();
  bool ok = after >= 0 && !header.isEmpty();
  if (kind == "DELAY") {
    bool number = false;
    m_delayMs = action.section(',', 1).trimmed().toInt(&number);
    ok = ok && number && m_delayMs > 0;
  } else if (kind == "PAUSE") {
    m_pause = true;
  } else if (kind == "HOLD") {
    m_hold = true;
  } else if (kind == "ERROR") {
    const QString code = action.section(',', 1, 1).trimmed();
    m_error = code + ",\"" + action.section(',', 2) + "\"";
    ok = ok && !code.isEmpty();
  } else {
    SimInstrument::Fault fault;
    m_fault = action;
    ok = ok && SimInstrument::parseFault(action, fault);
  }
  if (!ok) {
    clear();
    return false;
  }
  m_header = header.toUpper();
  if (m_header.startsWith(':'))
    m_header.remove(0, 1);
  m_after = after;
  return true;
}

QString SimTrigger::commandRan(const QByteArray& header)
{
  if (m_header.isEmpty() || m_armed || header != m_header)
    return QString();
  m_armed = true;
  const QString error = m_error;
  if (m_fault.isEmpty() && m_delayMs == 0 && !m_pause && !m_hold)
    clear(); // an error entry is all it does
  return error;
}

SimTrigger::Strike SimTrigger::replyReady()
{
  if (!m_armed)
    return Strike();
  if (m_after > 0) {
    --m_after;
    return Strike();
  }
  const Strike strike{m_fault, m_delayMs, m_pause, m_hold};
  clear();
  return strike;
}

namespace {

// ":SIM:TRIGGER 'MMEM:DEL',0,'STALL'" stalls the reply of the next message
// that deletes a file; ":SIM:TRIGGER 'MMEM:DEL',1,'GARBAGE'" garbles the
// reply after it (the error query); ":SIM:TRIGGER 'MMEM:DEL',0,'DELAY,1500'"
// answers it late; ":SIM:TRIGGER 'MMEM:DEL',0,'ERROR,-221,Settings conflict'"
// queues an entry with it; ":SIM:TRIGGER 'MMEM:DATA',0,'PAUSE'" stops the
// instrument at the first reply after an upload's data; ":SIM:TRIGGER
// '*IDN?',0,'HOLD'" holds that reply until ":SIM:STEP"; ":SIM:TRIGGER:CLEAR"
// forgets the trigger.
void addTriggerCommands(SimCommandTable& t)
{
  t.add("SIMulator:TRIGger", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    const QList<QByteArrayView> p = c.params();
    bool ok = p.size() == 3;
    const int after = ok ? SimCommand::text(p[1]).toInt(&ok) : 0;
    if (!ok || !i.trigger.set(SimCommand::text(p[0]).toLatin1(), after, SimCommand::text(p[2])))
      i.pushError(IllegalValue, "Illegal parameter value");
  });
  t.add("SIMulator:TRIGger:CLEar",
        [](SimInstrument& i, const SimCommand&, SimReply&) { i.trigger.clear(); });
}

SimRegistrar registrar(&addTriggerCommands);

} // namespace
