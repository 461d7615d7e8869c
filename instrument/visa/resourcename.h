#ifndef RESOURCENAME_H
#define RESOURCENAME_H

#include <string>

class AliasTable;

// A VISA resource name reduced to what a link needs, matched without
// regard to case:
//   TCPIP[n]::host::port::SOCKET            raw SCPI socket
//   TCPIP[n]::host[::device]::INSTR         VXI-11 (device inst0, or gpib0,28 on a gateway)
//   TCPIP[n]::host::hislip0[,port]::INSTR   HiSLIP (port 4880)
//   USB[n]::vid::pid::serial[::interface]::INSTR   USB-TMC
// An alias (GPIB0::28::INSTR, ...) keeps the interface type of its own name
// and takes the link of the name it stands for.
struct ResourceName
{
  // NoLink until a parse names the link: a name read without one opens
  // nothing rather than some default link.
  enum Kind { NoLink, Socket, Vxi11, Hislip, UsbTmc };

  std::string canonical; // as given, the name the session reports
  Kind kind = NoLink;
  std::string host;
  // Of a socket or a HiSLIP server; 0 where the link asks the host's port
  // mapper (VXI-11) or is no TCP connection.
  unsigned short port = 0;
  std::string device;    // the VXI-11 device or the HiSLIP sub-address
  unsigned vendorId = 0; // USB
  unsigned productId = 0;
  std::string serial;
  int usbInterface = -1; // -1: the first USB-TMC interface
  unsigned short interfaceType = 0;
  unsigned short interfaceNumber = 0;

  enum Result { Valid, Invalid, NotFound };
  // NotFound: a well-formed name that leads to no link (a GPIB name without
  // an alias, or an alias that names no resource of ours).
  static Result parse(const std::string& text, const AliasTable& aliases, ResourceName& out);
  // The name a USB-TMC device is found by.
  static std::string usbName(unsigned vendorId, unsigned productId, const std::string& serial,
                             int usbInterface);
};

#endif
