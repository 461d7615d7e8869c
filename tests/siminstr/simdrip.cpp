// What a test asks of a reply that is let out in pieces (the TRICKLE fault):
// whether it is still coming, so that a read that ended early shows so
// whatever the time it took; and the pace that moves it, and the intake
// and held replies, on the test's word.

#include "tests/siminstr/simcommandtable.h"
#include "tests/siminstr/siminstrument.h"

namespace {

void addDripCommands(SimCommandTable& t)
{
  // The replies of all links that are still being let out in pieces.
  t.add("SIMulator:TRICkling?", [](SimInstrument& i, const SimCommand&, SimReply& out) {
    out.reply(QByteArray::number(i.trickling));
  });
  // How many replies a fault has stalled, dropped or cut short since the
  // start: a test acts once the one it set has struck.
  t.add("SIMulator:CUT?", [](SimInstrument& i, const SimCommand&, SimReply& out) {
    out.reply(QByteArray::number(i.cutReplies));
  });
  // ":SIM:PACE 1": the trickle, the intake and held replies move on only
  // at ":SIM:STEP", one piece each; ":SIM:PACE 0" lets all go on by time.
  t.add("SIMulator:PACE", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    i.paced = SimCommand::text(c.args) == "1";
    while (!i.paced && i.step() > 0) {
    }
  });
  t.add("SIMulator:STEP", [](SimInstrument& i, const SimCommand&, SimReply&) { i.step(); });
  // How many steps wait for the test's word.
  t.add("SIMulator:STEP?", [](SimInstrument& i, const SimCommand&, SimReply& out) {
    out.reply(QByteArray::number(i.stepsWaiting()));
  });
}

SimRegistrar registrar(&addDripCommands);

} // namespace
