// The ARB in both command forms: selecting a waveform starts its
// preparation, during which bit 1 of the operation condition register is set
// and the multi-carrier progress counts up; it settles after a set number of
// looks at that register, so that what a wait sees does not hang on the
// speed of the machine. ":SIM:ARB" commands set that number and read what
// the ARB plays.

#include "tests/siminstr/simcommandtable.h"
#include "tests/siminstr/siminstrument.h"

#include <QFileInfo>

namespace {

struct ArbState
{
  int settleLooks = 0; // negative: never ready
  int fixedProgress = -1;
  QString condition; // a reply that replaces the register's, for faults
  QString selected;
  int looksSinceSelect = -1; // negative: nothing selected
  bool on = false;
};

ArbState& arb()
{
  static ArbState state;
  return state;
}

bool settling()
{
  const ArbState& a = arb();
  return a.looksSinceSelect >= 0 && (a.settleLooks < 0 || a.looksSinceSelect < a.settleLooks);
}

void select(SimInstrument& i, const SimCommand& c, SimReply&)
{
  const QString file = SimCommand::text(c.args);
  if (!QFileInfo(i.hostPath(file)).isFile()) {
    i.pushError(-256, "File name not found");
    return;
  }
  arb().selected = file;
  arb().on = false;
  arb().looksSinceSelect = 0;
}

void setState(SimInstrument& i, const SimCommand& c, SimReply&)
{
  const QString state = SimCommand::text(c.args).toUpper();
  if (state == "ON" || state == "1")
    arb().on = true;
  else if (state == "OFF" || state == "0")
    arb().on = false;
  else
    i.pushError(-224, "Illegal parameter value");
}

void progress(SimInstrument&, const SimCommand&, SimReply& out)
{
  const ArbState& a = arb();
  int percent = 100;
  if (a.fixedProgress >= 0)
    percent = a.fixedProgress;
  else if (settling())
    percent = a.settleLooks > 0 ? a.looksSinceSelect * 100 / a.settleLooks : 0;
  out.reply(QByteArray::number(percent));
}

void condition(SimInstrument&, const SimCommand&, SimReply& out)
{
  if (!arb().condition.isEmpty())
    out.reply(arb().condition.toLatin1());
  else
    out.reply(settling() ? "2" : "0");
  if (arb().looksSinceSelect >= 0)
    ++arb().looksSinceSelect;
}

void addArbCommands(SimCommandTable& t)
{
  t.add("[SOURce#]:BB:ARBitrary:WAVeform:SELect", &select);
  t.add("[SOURce#]:BB:ARBitrary:STATe", &setState);
  t.add("[SOURce#]:BB:PROGress:MCODer?", &progress);
  t.add("[SOURce#]:WAVeform:SELect", &select);
  t.add("[SOURce#]:STATe", &setState);
  t.add("STATus:OPERation:CONDition?", &condition);
  // ":SIM:ARB:SETTLE 2": the ARB is ready at the third look after a
  // selection; -1: never.
  t.add("SIMulator:ARB:SETTle", [](SimInstrument&, const SimCommand& c, SimReply&) {
    arb().settleLooks = SimCommand::text(c.args).toInt();
  });
  t.add("SIMulator:ARB:MCODer", [](SimInstrument&, const SimCommand& c, SimReply&) {
    arb().fixedProgress = SimCommand::text(c.args).toInt();
  });
  t.add("SIMulator:ARB:CONDition", [](SimInstrument&, const SimCommand& c, SimReply&) {
    arb().condition = SimCommand::text(c.args);
  });
  t.add("SIMulator:ARB:STATe", &setState);
  // "<on>,<selected waveform>"
  t.add("SIMulator:ARB:STATe?", [](SimInstrument&, const SimCommand&, SimReply& out) {
    out.reply(QByteArray(arb().on ? "1," : "0,") + arb().selected.toLatin1());
  });
}

SimRegistrar registrar(&addArbCommands);

} // namespace
