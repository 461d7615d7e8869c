// Faults of the mass memory that a test switches on while the instrument
// runs: a folder whose catalogue cannot be read, and a folder command that
// accepts a folder which is there already, as some instruments do.

#include "tests/siminstr/simcommandtable.h"
#include "tests/siminstr/siminstrument.h"

namespace {

// A folder as the catalogue looks it up: '/' between names, none at the end.
QString folderKey(QString folder)
{
  folder.replace('\\', '/');
  while (folder.size() > 1 && folder.endsWith('/'))
    folder.chop(1);
  return folder;
}

void addMassMemoryFaultCommands(SimCommandTable& t)
{
  // ":SIM:MMEM:CAT:FAIL '/var/user/big','D:\\x'" makes the catalogue query of
  // those folders fail with an error; an empty list lets all be read again.
  t.add("SIMulator:MMEMory:CATalog:FAIL", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    i.failingCatalogues.clear();
    for (QByteArrayView p : c.params())
      if (!SimCommand::text(p).isEmpty())
        i.failingCatalogues << folderKey(SimCommand::text(p));
  });
  // ":SIM:MMEM:MDIR:EXISTING 1": ":MMEM:MDIR" of a folder that exists
  // succeeds and leaves it as it is; 0 refuses it with an error again.
  t.add("SIMulator:MMEMory:MDIRectory:EXISTING",
        [](SimInstrument& i, const SimCommand& c, SimReply&) {
          i.existingFolderMade = SimCommand::text(c.args) == "1";
        });
}

SimRegistrar registrar(&addMassMemoryFaultCommands);

} // namespace
