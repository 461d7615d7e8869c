#ifndef USBTMCSESSION_H
#define USBTMCSESSION_H

#include "instrument/visa/fetchedbytes.h"
#include "instrument/visa/session.h"
#include "instrument/visa/usbtmcnode.h"

#include <memory>

// A session with a USB-TMC device through the node the kernel's driver
// gives it, found by vendor, product, serial number and interface. A small
// read asks the device for a large part of its message and hands it out
// in the caller's pieces; a large one takes the device's bytes straight.
class UsbTmcSession : public Session
{
public:
  explicit UsbTmcSession(const ResourceName& resource)
      : Session(resource)
  {
  }

  ViStatus connect() override;
  ViStatus clear() override;
  ViStatus read(ViBuf buf, ViUInt32 count, ViUInt32& returned) override;
  ViStatus write(const char* data, size_t count, ViUInt32& returned) override;
  ViStatus readStatusByte(ViUInt16& status) override;

private:
  ViStatus ready();
  ViStatus fetch(char* to, size_t n, size_t& got, bool& end);
  void discardInput();

  std::unique_ptr<UsbTmcNode> m_node;
  ViUInt32 m_nodeTimeout = 0; // as the node has it; 0 before it was set
  FetchedBytes m_fetched;
  bool m_fetchedEnd = false; // the message ends with the last of them
};

#endif
