/*
 * Lists the devices the usbtmc driver serves, as sysfs shows them. devices walks the usbmisc class
 * folder for entries named with the node prefix, and describe follows each entry's device link to
 * its USB interface folder and that folder's parent, the USB device, reading the interface number,
 * ids and serial. An entry is kept only when every attribute reads, fits its range and gives a
 * nameable serial; the kept ones are sorted by node number.
 */
#include "instrument/visa/usbtmcdirectory.h"

#include "instrument/visa/resourcename.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>

namespace {

const char* const ClassFolder = "/sys/class/usbmisc";
const char* const DeviceFolder = "/dev";
const char* const NodePrefix = "usbtmc";
// A sysfs attribute is one short line; more is no attribute.
const size_t MaxAttribute = 256;

std::string root()
{
  // Unset, the root is empty and the folders are the absolute ones.
  const char* r = std::getenv("ZVISA_USBTMC_ROOT");
  return r ? r : "";
}

// A file that cannot be opened reads nothing and gives false, as does one holding only white
// space; content past 255 bytes is cut, not refused.
bool readAttribute(const std::string& path, std::string& value)
{
  std::ifstream in(path);
  char buf[MaxAttribute] = {};
  in.read(buf, sizeof buf - 1);
  value.assign(buf, size_t(in.gcount()));
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
    value.pop_back();
  return !value.empty();
}

// Up to four hex digits with no sign or prefix: "1A" gives 26, "0x1A" fails at the x, and with
// most 0xFF "1FF" is refused.
bool readHex(const std::string& path, unsigned& value, unsigned most)
{
  std::string text;
  if (!readAttribute(path, text) || text.size() > 4)
    return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      return false;
  value = unsigned(std::strtoul(text.c_str(), nullptr, 16));
  return value <= most;
}

// A serial number becomes part of a resource name: printable, and no
// separator.
bool nameable(const std::string& serial)
{
  for (char c : serial)
    if (!std::isgraph(static_cast<unsigned char>(c)) || c == ':')
      return false;
  return !serial.empty();
}

bool describe(const std::string& classEntry, UsbTmcDevice& d)
{
  char resolved[PATH_MAX];
  if (!realpath((classEntry + "/device").c_str(), resolved))
    return false;
  const std::string interfaceFolder = resolved;
  const std::string usbDevice = interfaceFolder.substr(0, interfaceFolder.rfind('/'));
  unsigned number = 0;
  return readHex(interfaceFolder + "/bInterfaceNumber", number, 0xFF) &&
         (d.interfaceNumber = int(number), true) &&
         readHex(usbDevice + "/idVendor", d.vendorId, 0xFFFF) &&
         readHex(usbDevice + "/idProduct", d.productId, 0xFFFF) &&
         readAttribute(usbDevice + "/serial", d.serial) && nameable(d.serial);
}

// The digits after the last prefix: "/dev/usbtmc12" gives 12, and no digits give 0.
long nodeNumber(const std::string& node)
{
  return std::atol(node.c_str() + node.rfind(NodePrefix) +
                   std::char_traits<char>::length(NodePrefix));
}

} // namespace

std::string UsbTmcDevice::resourceName() const
{
  return ResourceName::usbName(vendorId, productId, serial, interfaceNumber);
}

std::vector<UsbTmcDevice> UsbTmcDirectory::devices()
{
  std::vector<UsbTmcDevice> found;
  const std::string base = root();
  const std::string classFolder = base + ClassFolder;
  DIR* dir = opendir(classFolder.c_str());
  if (!dir)
    return found;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.compare(0, std::char_traits<char>::length(NodePrefix), NodePrefix) != 0)
      continue;
    UsbTmcDevice d;
    d.node = base + DeviceFolder + "/" + name;
    if (describe(classFolder + "/" + name, d))
      found.push_back(d);
  }
  closedir(dir);
  // readdir gives no order; comparing numbers puts usbtmc2 before usbtmc10, which name order would
  // not.
  std::sort(found.begin(), found.end(), [](const UsbTmcDevice& a, const UsbTmcDevice& b) {
    return nodeNumber(a.node) < nodeNumber(b.node);
  });
  return found;
}
