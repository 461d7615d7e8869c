#include "resourcename.h"

#include "aliastable.h"
#include "zvisa.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace {

std::string upper(std::string s)
{
  for (char& c : s)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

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

// "GPIB0" -> interface GPIB, board 0; false when the prefix is not known.
bool interfaceOf(const std::string& first, unsigned short& type, unsigned short& number)
{
  static const struct { const char* prefix; unsigned short type; } kinds[] = {
    {"TCPIP", VI_INTF_TCPIP}, {"GPIB", VI_INTF_GPIB}, {"USB", VI_INTF_USB}, {"ASRL", VI_INTF_ASRL}};
  const std::string u = upper(first);
  for (const auto& k : kinds) {
    const std::string p = k.prefix;
    if (u.compare(0, p.size(), p) != 0)
      continue;
    const std::string digits = u.substr(p.size());
    for (char c : digits)
      if (!std::isdigit(static_cast<unsigned char>(c)))
        return false;
    if (digits.size() > 4)
      return false;
    type = k.type;
    number = digits.empty() ? 0 : (unsigned short)std::atoi(digits.c_str());
    return true;
  }
  return false;
}

bool parsePort(const std::string& text, unsigned short& port)
{
  if (text.empty() || text.size() > 5)
    return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c)))
      return false;
  const long v = std::atol(text.c_str());
  if (v < 1 || v > 65535)
    return false;
  port = (unsigned short)v;
  return true;
}

bool parseTcpip(const std::vector<std::string>& s, std::string& host, unsigned short& port)
{
  if (s.size() < 3 || s.size() > 4 || s[1].empty())
    return false;
  const std::string cls = upper(s.back());
  if (cls == "SOCKET")
    return s.size() == 4 && parsePort(s[2], port) && (host = s[1], true);
  if (cls != "INSTR")
    return false;
  host = s[1];
  port = 5025;
  return true;
}

} // namespace

ResourceName::Result ResourceName::parse(const std::string& text, const AliasTable& aliases,
                                         ResourceName& out)
{
  const std::vector<std::string> s = sections(text);
  ResourceName r;
  r.canonical = text;
  if (!interfaceOf(s[0], r.interfaceType, r.interfaceNumber) || s.size() < 2)
    return Invalid;
  if (r.interfaceType == VI_INTF_TCPIP && parseTcpip(s, r.host, r.port)) {
    out = r;
    return Valid;
  }
  std::string target;
  if (!aliases.lookup(text, target))
    return r.interfaceType == VI_INTF_TCPIP ? Invalid : NotFound;
  const std::vector<std::string> t = sections(target);
  unsigned short type = 0, number = 0;
  if (!interfaceOf(t[0], type, number) || type != VI_INTF_TCPIP || !parseTcpip(t, r.host, r.port))
    return NotFound;
  out = r;
  return Valid;
}
