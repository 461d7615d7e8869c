/*
 * Fills a table of function pointers by looking up each VISA function by its exported name in a
 * loaded QLibrary. A name the library does not export leaves its pointer null, because
 * QLibrary::resolve() returns null then. loaded() hands out one process-wide table, so one
 * resolve() is seen by every holder of that reference.
 */
#include "instrument/visaentrypoints.h"

#include <QLibrary>

namespace {

template <typename F> void resolveInto(QLibrary& library, F& function, const char* name)
{
  // F is deduced from the field, so the untyped address is cast to that field's exact
  // function-pointer type.
  function = reinterpret_cast<F>(library.resolve(name));
}

} // namespace

void VisaEntryPoints::resolve(QLibrary& library)
{
  resolveInto(library, openDefaultRM, "viOpenDefaultRM");
  resolveInto(library, open, "viOpen");
  resolveInto(library, close, "viClose");
  resolveInto(library, clear, "viClear");
  resolveInto(library, read, "viRead");
  resolveInto(library, write, "viWrite");
  resolveInto(library, printf, "viPrintf");
  resolveInto(library, setAttribute, "viSetAttribute");
  resolveInto(library, getAttribute, "viGetAttribute");
  resolveInto(library, setBuf, "viSetBuf");
  resolveInto(library, findRsrc, "viFindRsrc");
  resolveInto(library, findNext, "viFindNext");
  resolveInto(library, statusDesc, "viStatusDesc");
  resolveInto(library, gpibControlRen, "viGpibControlREN");
  resolveInto(library, parseRsrc, "viParseRsrc");
  resolveInto(library, parseRsrcEndpoint, "zviParseRsrcEndpoint");
  resolveInto(library, terminate, "viTerminate");
}

VisaEntryPoints& VisaEntryPoints::loaded()
{
  // A function-local static, built on the first call, so holders in other files bind to it
  // whatever their initialization order.
  static VisaEntryPoints functions;
  return functions;
}
