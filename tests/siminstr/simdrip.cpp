// What a test asks of a reply that is let out in pieces (the TRICKLE fault):
// whether it is still coming, so that a read that ended early shows so
// whatever the time it took.

#include "tests/siminstr/simcommandtable.h"
#include "tests/siminstr/siminstrument.h"

namespace {

void addDripCommands(SimCommandTable& t)
{
  // The replies of all links that are still being let out in pieces.
  t.add("SIMulator:TRICkling?", [](SimInstrument& i, const SimCommand&, SimReply& out) {
    out.reply(QByteArray::number(i.trickling));
  });
}

SimRegistrar registrar(&addDripCommands);

} // namespace
