#ifndef USBTMCNODE_H
#define USBTMCNODE_H

#include "instrument/visa/zvisa.h"

#include <memory>
#include <string>

class CallInterrupt;

// The device node of a USB-TMC device: the Linux usbtmc driver's read,
// write and control calls. A read returns what one message has up to the
// count asked for; `end` tells that the message ended there.
class UsbTmcNode
{
public:
  virtual ~UsbTmcNode() = default;
  // The driver's character device, or the simulated instrument's socket
  // standing in its place.
  static std::unique_ptr<UsbTmcNode> open(const std::string& path, ViStatus& status);

  virtual ViStatus setTimeout(ViUInt32 ms) = 0;
  virtual ViStatus write(const char* data, size_t n, bool end) = 0;
  virtual ViStatus read(char* to, size_t n, size_t& got, bool& end) = 0;
  virtual ViStatus clear() = 0;
  virtual ViStatus readStatusByte(ViUInt8& stb) = 0;
  // Ends a read transfer that timed out, so that its data cannot arrive
  // in the next one.
  virtual void abortRead() = 0;
  // A node whose waits another thread can end: the session's interrupt.
  virtual void followInterrupt(CallInterrupt&) {}
};

#endif
