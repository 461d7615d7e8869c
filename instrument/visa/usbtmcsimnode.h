#ifndef USBTMCSIMNODE_H
#define USBTMCSIMNODE_H

#include "instrument/visa/streamsocket.h"
#include "instrument/visa/usbtmcnode.h"

// A simulated device node: a local socket in the device folder, where the
// simulated instrument answers each of the driver's calls as the driver
// would. A call is a request (operation, argument, length, bytes) and its
// answer (result or -errno, flags, length, bytes), all words big-endian.
class UsbTmcSimNode : public UsbTmcNode
{
public:
  enum Operation : uint8_t {
    Write = 1,
    Read = 2,
    SetTimeout = 3,
    Clear = 4,
    ReadStb = 5,
    AbortRead = 6
  };
  static constexpr uint8_t EndFlag = 1;
  static constexpr size_t HeaderSize = 12;

  ViStatus connect(const std::string& path);

  ViStatus setTimeout(ViUInt32 ms) override;
  ViStatus write(const char* data, size_t n, bool end) override;
  ViStatus read(char* to, size_t n, size_t& got, bool& end) override;
  ViStatus clear() override;
  ViStatus readStatusByte(ViUInt8& stb) override;
  void abortRead() override;
  void followInterrupt(CallInterrupt& interrupt) override { m_socket.followInterrupt(interrupt); }

private:
  ViStatus call(Operation op, uint32_t argument, const char* data, size_t n, int32_t& result,
                uint8_t& flags, char* answer, size_t answerMax, size_t& answerSize);
  ViStatus simple(Operation op, uint32_t argument, int32_t& result);

  StreamSocket m_socket;
  ViUInt32 m_timeout = 2000;
};

#endif
