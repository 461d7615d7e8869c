#ifndef VISAENTRYPOINTS_H
#define VISAENTRYPOINTS_H

#include "instrument/visa/zvisa.h"

class QLibrary;

// The VISA library's functions, resolved once when it is loaded; a missing
// one stays null and fails each operation that needs it. Only the session's
// own classes (VisaDevice and the rooms it uses) take them.
struct VisaEntryPoints
{
  decltype(&viOpenDefaultRM) openDefaultRM = nullptr;
  decltype(&viOpen) open = nullptr;
  decltype(&viClose) close = nullptr;
  decltype(&viClear) clear = nullptr;
  decltype(&viRead) read = nullptr;
  decltype(&viWrite) write = nullptr;
  decltype(&viPrintf) printf = nullptr;
  decltype(&viSetAttribute) setAttribute = nullptr;
  decltype(&viGetAttribute) getAttribute = nullptr;
  decltype(&viSetBuf) setBuf = nullptr;
  decltype(&viFindRsrc) findRsrc = nullptr;
  decltype(&viFindNext) findNext = nullptr;
  decltype(&viStatusDesc) statusDesc = nullptr;
  decltype(&viGpibControlREN) gpibControlRen = nullptr;
  // The one reader of resource names; without it (or without our own
  // endpoint call, on a platform's library) no LAN port is probed before
  // an open.
  decltype(&viParseRsrc) parseRsrc = nullptr;
  decltype(&zviParseRsrcEndpoint) parseRsrcEndpoint = nullptr;
  // Optional: without it a read runs until its own time-out.
  decltype(&viTerminate) terminate = nullptr;

  void resolve(QLibrary& library);
  // The functions of the library loaded now.
  static VisaEntryPoints& loaded();
};

#endif
