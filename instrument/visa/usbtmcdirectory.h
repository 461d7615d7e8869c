#ifndef USBTMCDIRECTORY_H
#define USBTMCDIRECTORY_H

#include <string>
#include <vector>

// The USB-TMC devices the kernel's usbtmc driver has taken on: each node of
// the usbmisc class in sysfs with the ids of its USB device. The folders
// lie under ZVISA_USBTMC_ROOT when it is set (a simulated sysfs and device
// folder), else under "/".
struct UsbTmcDevice
{
  std::string node;
  unsigned vendorId = 0;
  unsigned productId = 0;
  std::string serial;
  int interfaceNumber = 0;

  std::string resourceName() const;
};

class UsbTmcDirectory
{
public:
  // In the order of the nodes' numbers; devices whose serial number cannot
  // go into a resource name are left out.
  static std::vector<UsbTmcDevice> devices();
};

#endif
