#ifndef VXI11SESSION_H
#define VXI11SESSION_H

#include "instrument/visa/fetchedbytes.h"
#include "instrument/visa/rpcchannel.h"
#include "instrument/visa/session.h"
#include "instrument/visa/xdr.h"

#include <vector>

// A session over VXI-11: the core channel's link to a device (found
// through the host's port mapper), the abort channel for a read that
// outlives its time-out. Writes go out at once in fragments of the link's
// largest size, END on the last one only, each answered while the next
// goes out; reads fetch ahead and hand out what the caller asks for.
class Vxi11Session : public Session
{
public:
  explicit Vxi11Session(const ResourceName& resource);
  ~Vxi11Session() override;

  ViStatus connect() override;
  ViStatus clear() override;
  ViStatus read(ViBuf buf, ViUInt32 count, ViUInt32& returned) override;
  ViStatus write(const char* data, size_t count, ViUInt32& returned) override;
  ViStatus readStatusByte(ViUInt16& status) override;

  // The port mapper's port: 111, or ZVISA_PORTMAPPER_PORT where the
  // simulated instrument serves it.
  static unsigned short portMapperPort();

private:
  ViStatus corePort(unsigned short& port, long long until);
  ViStatus createLink(long long until);
  ViStatus call(uint32_t procedure, const std::vector<char>& args, const char* data, size_t n,
                long long until, std::vector<char>& reply, XdrReader& results);
  ViStatus send(uint32_t procedure, const std::vector<char>& args, const char* data, size_t n,
                long long until);
  ViStatus receive(uint32_t procedure, long long until, std::vector<char>& reply,
                   XdrReader& results, RpcChannel::OpaqueTarget* target = nullptr);
  void drop();
  void reset(const std::string& why);
  ViStatus notOpen();
  ViStatus broken(ViStatus status, const std::string& why);
  ViStatus deviceError(uint32_t code, const char* operation);
  ViStatus genericCall(uint32_t procedure, const char* operation, long long until, uint32_t* value);
  ViStatus deviceWrite(const char* data, size_t n, bool end, ViUInt32& returned);
  ViStatus confirmWrite(size_t chunk, long long until);
  ViStatus sendRead(long long until, size_t ask);
  static bool readResults(XdrReader results, uint32_t& error, uint32_t& reason, const char*& data,
                          size_t& n);
  static bool readHead(XdrReader& results, uint32_t& error, uint32_t& reason);
  bool goesOn(uint32_t reason);
  size_t nextAsk(size_t roomLeft) const;
  ViStatus settleRead(long long until);
  ViStatus fetch(long long until, char* room, size_t roomSize, size_t& direct);
  ViStatus abortRead(std::vector<char>& reply, size_t& resultsAt);
  void destroyLink();
  void discardInput();

  RpcChannel m_core;
  RpcChannel m_abort;
  uint32_t m_link = 0;
  uint32_t m_abortPort = 0; // as the instrument named it
  size_t m_fragment = 1024;
  size_t m_request = 0;   // what the next read asks for at most
  size_t m_asked = 0;     // what the last read sent asked for
  FetchedBytes m_fetched; // the last read's reply, its data held
  std::vector<char> m_settled;
  bool m_readPending = false; // a read sent ahead, its reply not received yet
  uint32_t m_reason = 0;      // why the last fetch ended
  std::string m_resetWhy;     // why the link was closed under its caller
};

#endif
