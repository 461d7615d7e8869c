#ifndef RESOURCENAME_H
#define RESOURCENAME_H

#include <string>

class AliasTable;

// A VISA resource name reduced to what a TCP connection needs. Names are
// matched without regard to case; an alias (GPIB0::28::INSTR, USB0::...)
// keeps the interface type of its own name and takes the endpoint of the
// TCPIP name it stands for.
struct ResourceName
{
  std::string canonical; // as given, the name the session reports
  std::string host;
  unsigned short port = 0;
  unsigned short interfaceType = 0;
  unsigned short interfaceNumber = 0;

  enum Result { Valid, Invalid, NotFound };
  // NotFound: a well-formed name that leads to no endpoint (a GPIB or USB
  // name without an alias, or an alias that names no TCPIP resource).
  static Result parse(const std::string& text, const AliasTable& aliases, ResourceName& out);
};

#endif
