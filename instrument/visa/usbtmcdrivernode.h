#ifndef USBTMCDRIVERNODE_H
#define USBTMCDRIVERNODE_H

#include "instrument/visa/usbtmcnode.h"

// A node of the kernel's usbtmc driver: its own time-out bounds every
// call, END on a write is its end-of-message flag.
class UsbTmcDriverNode : public UsbTmcNode
{
public:
  explicit UsbTmcDriverNode(int fd)
      : m_fd(fd)
  {
  }
  ~UsbTmcDriverNode() override;

  ViStatus setTimeout(ViUInt32 ms) override;
  ViStatus write(const char* data, size_t n, bool end) override;
  ViStatus read(char* to, size_t n, size_t& got, bool& end) override;
  ViStatus clear() override;
  ViStatus readStatusByte(ViUInt8& stb) override;
  void abortRead() override;

private:
  static ViStatus fromErrno(int error);

  int m_fd;
  int m_endOfMessage = -1; // the driver's flag as last set, -1 unknown
};

#endif
