// Replies of ":MMEM:CAT?": every entry and name read from arbitrary text.
#include "base/tracer.h"
#include "instrument/mmemcatalogue.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
  static const bool quiet = (setTraceMask(0), true);
  Q_UNUSED(quiet);
  const QString reply = QString::fromLatin1(reinterpret_cast<const char*>(bytes), qsizetype(size));
  QList<RemoteFileEntry> list;
  MmemCatalogue::entries(reply, 1000, list);
  for (const RemoteFileEntry& e : list)
    if (e.size < 0 || e.name.isEmpty() || e.name.contains('/') || e.name.contains('\\') ||
        e.name == QLatin1String(".") || e.name == QLatin1String(".."))
      __builtin_trap(); // the parser promised to leave such entries out
  MmemCatalogue::fileNames(reply);
  return 0;
}
