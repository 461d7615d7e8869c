/*
 * Turns a VISA resource name into a ResourceName: the text is split at each "::", the first
 * section must name a known interface and board, then an alias is tried before the name itself is
 * parsed as a link. Only TCPIP and USB names yield a link directly (socket, VXI-11, HiSLIP or
 * USB-TMC); GPIB and ASRL names reach one only through an alias. The interface type, number and
 * canonical text always come from the name as given, even when the link comes from an alias's
 * target.
 */
#include "instrument/visa/resourcename.h"

#include "instrument/visa/aliastable.h"
#include "instrument/visa/zvisa.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const unsigned short HislipPort = 4880;
const char* const DefaultVxiDevice = "inst0";

std::string upper(std::string s)
{
  for (char& c : s)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Always returns at least one section, so callers may read s[0]: "a::b" gives {"a","b"}, "a" gives
// {"a"}, and a trailing "::" gives an empty last section.
std::vector<std::string> sections(const std::string& text)
{
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find("::", from);
    out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos)
      return out;
    from = at + 2;
  }
}

bool allDigits(const std::string& text, size_t most)
{
  if (text.empty() || text.size() > most)
    return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c)))
      return false;
  return true;
}

// "GPIB0" -> interface GPIB, board 0; false when the prefix is not known.
bool interfaceOf(const std::string& first, unsigned short& type, unsigned short& number)
{
  static const struct
  {
    const char* prefix;
    unsigned short type;
  } kinds[] = {{"TCPIP", VI_INTF_TCPIP},
               {"GPIB", VI_INTF_GPIB},
               {"USB", VI_INTF_USB},
               {"ASRL", VI_INTF_ASRL}};
  const std::string u = upper(first);
  // No prefix begins another, so the first match is the only one; a match followed by non-digits,
  // such as "USBX", fails outright rather than trying the other prefixes.
  for (const auto& k : kinds) {
    const std::string p = k.prefix;
    if (u.compare(0, p.size(), p) != 0)
      continue;
    const std::string digits = u.substr(p.size());
    // Board digits are capped at four, so atoi's value fits an unsigned short.
    if (!digits.empty() && !allDigits(digits, 4))
      return false;
    type = k.type;
    number = digits.empty() ? 0 : (unsigned short)std::atoi(digits.c_str());
    return true;
  }
  return false;
}

bool parsePort(const std::string& text, unsigned short& port)
{
  // Five digits at most keep atol from overflowing; "0" and "65536" then fail the range check.
  if (!allDigits(text, 5))
    return false;
  const long v = std::atol(text.c_str());
  if (v < 1 || v > 65535)
    return false;
  port = (unsigned short)v;
  return true;
}

// A USB id: "0x1D5A" or decimal, at most 16 bits.
bool parseUsbId(const std::string& text, unsigned& id)
{
  const std::string u = upper(text);
  // A bare "0X" is not hex; it then fails as decimal because 'X' is no digit.
  const bool hex = u.size() > 2 && u.compare(0, 2, "0X") == 0;
  const std::string digits = hex ? u.substr(2) : u;
  // Five decimal digits can still exceed 16 bits, which the later check rejects: "65536" fails,
  // "65535" passes.
  if (digits.empty() || digits.size() > (hex ? 4u : 5u))
    return false;
  for (char c : digits)
    if (hex ? !std::isxdigit(static_cast<unsigned char>(c))
            : !std::isdigit(static_cast<unsigned char>(c)))
      return false;
  const unsigned long v = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
  if (v > 0xFFFF)
    return false;
  id = unsigned(v);
  return true;
}

// "hislip0" or "hislip0,4999"; false for any other device name.
bool parseHislip(const std::string& device, ResourceName& r)
{
  if (upper(device).compare(0, 6, "HISLIP") != 0)
    return false;
  const size_t comma = device.find(',');
  r.device = device.substr(0, comma);
  r.port = HislipPort;
  // "hislip0," has an empty port and fails; the device keeps its case as written.
  if (comma != std::string::npos && !parsePort(device.substr(comma + 1), r.port))
    return false;
  r.kind = ResourceName::Hislip;
  return true;
}

bool parseTcpip(const std::vector<std::string>& s, ResourceName& r)
{
  // Three sections means host and class only, so INSTR falls back to inst0; SOCKET needs the
  // fourth section for its port.
  if (s.size() < 3 || s.size() > 4 || s[1].empty())
    return false;
  r.host = s[1];
  const std::string cls = upper(s.back());
  if (cls == "SOCKET") {
    r.kind = ResourceName::Socket;
    return s.size() == 4 && parsePort(s[2], r.port);
  }
  if (cls != "INSTR")
    return false;
  const std::string device = s.size() == 4 ? s[2] : DefaultVxiDevice;
  if (device.empty())
    return false;
  // A HiSLIP device is checked before the VXI-11 fallback, so any other device name, such as
  // "gpib0,28", is taken as VXI-11.
  if (upper(device).compare(0, 6, "HISLIP") == 0)
    return parseHislip(device, r);
  r.kind = ResourceName::Vxi11;
  r.device = device;
  return true;
}

bool parseUsb(const std::vector<std::string>& s, ResourceName& r)
{
  if ((s.size() != 5 && s.size() != 6) || upper(s.back()) != "INSTR" || s[3].empty())
    return false;
  if (!parseUsbId(s[1], r.vendorId) || !parseUsbId(s[2], r.productId))
    return false;
  r.serial = s[3];
  r.usbInterface = -1;
  if (s.size() == 6) {
    // An interface number has at most three digits.
    if (!allDigits(s[4], 3))
      return false;
    r.usbInterface = std::atoi(s[4].c_str());
  }
  r.kind = ResourceName::UsbTmc;
  return true;
}

// The link of a name that is no alias; false when the name has none.
bool parseLink(const std::string& text, ResourceName& r)
{
  const std::vector<std::string> s = sections(text);
  unsigned short type = 0, number = 0;
  if (!interfaceOf(s[0], type, number))
    return false;
  if (type == VI_INTF_TCPIP)
    return parseTcpip(s, r);
  if (type == VI_INTF_USB)
    return parseUsb(s, r);
  return false;
}

} // namespace

std::string ResourceName::usbName(unsigned vendorId, unsigned productId, const std::string& serial,
                                  int usbInterface)
{
  char ids[32];
  std::snprintf(ids, sizeof ids, "USB0::0x%04X::0x%04X::", vendorId & 0xFFFF, productId & 0xFFFF);
  std::string name = ids + serial;
  // Interface 0 and -1 are both left out, so usbName(0x1234, 0xAB, "S1", 2) gives
  // "USB0::0x1234::0x00AB::S1::2::INSTR".
  if (usbInterface > 0)
    name += "::" + std::to_string(usbInterface);
  return name + "::INSTR";
}

ResourceName::Result ResourceName::parse(const std::string& text, const AliasTable& aliases,
                                         ResourceName& out)
{
  const std::vector<std::string> s = sections(text);
  ResourceName r;
  r.canonical = text;
  // A lone interface section such as "TCPIP0" is Invalid.
  if (!interfaceOf(s[0], r.interfaceType, r.interfaceNumber) || s.size() < 2)
    return Invalid;
  std::string target;
  if (aliases.lookup(text, target)) {
    // An alias whose target yields no link is NotFound, not Invalid.
    if (!parseLink(target, r))
      return NotFound;
    out = r;
    return Valid;
  }
  if (parseLink(text, r)) {
    out = r;
    return Valid;
  }
  // A malformed TCPIP or USB name is Invalid; a well-formed GPIB or ASRL name with no alias is
  // NotFound.
  return r.interfaceType == VI_INTF_TCPIP || r.interfaceType == VI_INTF_USB ? Invalid : NotFound;
}
