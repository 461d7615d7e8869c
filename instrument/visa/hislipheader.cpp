/*
 * Converts between the 16-byte message header and its fields, and words the codes of FatalError
 * and Error messages for logs. parse expects at least Size bytes at its input and checks only the
 * prologue and the payload bound.
 */
#include "instrument/visa/hislipheader.h"

#include "instrument/visa/bigendian.h"

HislipHeader::Result HislipHeader::parse(const char* bytes, uint64_t maxPayload, HislipHeader& out)
{
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  // Type, control and parameter are taken as they come. out is filled even when TooLarge is
  // returned, so the caller can report the refused length.
  if (p[0] != 'H' || p[1] != 'S')
    return NoPrologue;
  out.type = p[2];
  out.control = p[3];
  out.parameter = BigEndian::get32(bytes + 4);
  out.length = BigEndian::get64(bytes + 8);
  return out.length > maxPayload ? TooLarge : Valid;
}

void HislipHeader::encode(char* to) const
{
  to[0] = 'H';
  to[1] = 'S';
  to[2] = char(type);
  to[3] = char(control);
  BigEndian::put32(to + 4, parameter);
  BigEndian::put64(to + 8, length);
}

std::string HislipHeader::fatalText(uint8_t code)
{
  static const char* const texts[] = {"unidentified error",
                                      "poorly formed message header",
                                      "attempt to use the connection without both channels",
                                      "invalid initialization sequence",
                                      "too many clients",
                                      "secure connection failed"};
  // A code past the six entries is device-defined: fatalText(7) gives "fatal error 7
  // (device-defined error)".
  const std::string what =
      code < sizeof texts / sizeof *texts ? texts[code] : "device-defined error";
  return "fatal error " + std::to_string(code) + " (" + what + ")";
}

std::string HislipHeader::errorText(uint8_t code)
{
  static const char* const texts[] = {"unidentified error", "unrecognized message type",
                                      "unrecognized control code",
                                      "unrecognized vendor-defined message", "message too large"};
  // Five entries here, so errorText(5) already falls to "device-defined error".
  const std::string what =
      code < sizeof texts / sizeof *texts ? texts[code] : "device-defined error";
  return "error " + std::to_string(code) + " (" + what + ")";
}
