#ifndef USBTMCSESSION_H
#define USBTMCSESSION_H

#include "session.h"
#include "usbtmcnode.h"

#include <memory>

// A session with a USB-TMC device through the node the kernel's driver
// gives it, found by vendor, product, serial number and interface.
class UsbTmcSession : public Session
{
public:
  explicit UsbTmcSession(const ResourceName& resource) : Session(resource) {}

  ViStatus connect() override;
  ViStatus clear() override;
  ViStatus read(ViBuf buf, ViUInt32 count, ViUInt32& returned) override;
  ViStatus write(const char* data, size_t count, ViUInt32& returned) override;
  ViStatus readStatusByte(ViUInt16& status) override;

private:
  ViStatus ready();

  std::unique_ptr<UsbTmcNode> m_node;
  ViUInt32 m_nodeTimeout = 0; // as the node has it; 0 before it was set
};

#endif
