// The common commands and the system error queue.

#include "tests/siminstr/simcommandtable.h"
#include "tests/siminstr/siminstrument.h"

namespace {

void addCommonCommands(SimCommandTable& t)
{
  // The identity and option strings are whatever the instrument holds, sent as Latin-1.
  t.add("*IDN?",
        [](SimInstrument& i, const SimCommand&, SimReply& out) { out.reply(i.idn.toLatin1()); });
  t.add("*OPT?", [](SimInstrument& i, const SimCommand&, SimReply& out) {
    out.reply(i.options.toLatin1());
  });
  // The query always answers "1" at once.
  t.add("*OPC?", [](SimInstrument&, const SimCommand&, SimReply& out) { out.reply("1"); });
  // *OPC only sets opcArmed; *CLS clears it again together with the error queue.
  t.add("*OPC", [](SimInstrument& i, const SimCommand&, SimReply&) { i.opcArmed = true; });
  // *WAI and *RST are accepted and change nothing.
  t.add("*WAI", [](SimInstrument&, const SimCommand&, SimReply&) {});
  t.add("*RST", [](SimInstrument&, const SimCommand&, SimReply&) {});
  t.add("*CLS", [](SimInstrument& i, const SimCommand&, SimReply&) {
    i.clearErrors();
    i.opcArmed = false;
  });
  t.add("SYSTem:ERRor[:NEXT]?", [](SimInstrument& i, const SimCommand&, SimReply& out) {
    // One queue entry is popped for each query; "[:NEXT]" lets both header forms reach this
    // handler.
    out.reply(i.popError().toLatin1());
  });
  t.add("SYSTem:COMMunicate:GPIB:LTERminator",
        [](SimInstrument& i, const SimCommand& c, SimReply&) {
          // STAN, STANDARD and EOI are accepted in any case and change nothing; any other mode
          // only queues -224.
          const QString mode = SimCommand::text(c.args).toUpper();
          if (mode != "STAN" && mode != "STANDARD" && mode != "EOI")
            i.pushError(-224, "Illegal parameter value");
        });
}

SimRegistrar registrar(&addCommonCommands);

} // namespace
