#ifndef HISLIPHEADER_H
#define HISLIPHEADER_H

#include <cstddef>
#include <cstdint>
#include <string>

// The 16-byte header of every HiSLIP message: the prologue "HS", the
// message type, a control code, a 32-bit parameter and the 64-bit payload
// length, big-endian.
struct HislipHeader
{
  enum Type : uint8_t {
    Initialize = 0,
    InitializeResponse = 1,
    FatalError = 2,
    Error = 3,
    Data = 6,
    DataEnd = 7,
    DeviceClearComplete = 8,
    DeviceClearAcknowledge = 9,
    Interrupted = 13,
    AsyncInterrupted = 14,
    AsyncMaximumMessageSize = 15,
    AsyncMaximumMessageSizeResponse = 16,
    AsyncInitialize = 17,
    AsyncInitializeResponse = 18,
    AsyncDeviceClear = 19,
    AsyncServiceRequest = 20,
    AsyncStatusQuery = 21,
    AsyncStatusResponse = 22,
    AsyncDeviceClearAcknowledge = 23
  };
  // Codes of FatalError and Error.
  enum Fatal : uint8_t { PoorlyFormedHeader = 1 };
  enum NonFatal : uint8_t { UnrecognizedMessageType = 1 };
  static const size_t Size = 16;

  uint8_t type = 0;
  uint8_t control = 0;
  uint32_t parameter = 0;
  uint64_t length = 0;

  enum Result { Valid, NoPrologue, TooLarge };
  // Reads Size bytes; a payload above maxPayload is refused.
  static Result parse(const char* bytes, uint64_t maxPayload, HislipHeader& out);
  // Puts the header's Size bytes at to.
  void encode(char* to) const;
  // "fatal error 3 (invalid initialization sequence)", "error 1 (...)".
  static std::string fatalText(uint8_t code);
  static std::string errorText(uint8_t code);
};

#endif
