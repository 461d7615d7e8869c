/*
 * Assembles ONC RPC reply records from a byte stream, and writes and checks the message headers
 * around them. feed() runs a state machine: four bytes of record mark, then that fragment's bytes,
 * repeating until a fragment flagged last is complete. A fragment that would carry the record past
 * its limit is refused before any of its bytes are stored. room() and filled() let a reader write
 * fragment bytes straight into the record's storage instead of passing them through feed().
 * RpcReply::call writes a call header with no credentials, and parse checks a reply against the
 * call's transaction id and finds where the results begin.
 */
#include "instrument/visa/rpcrecord.h"

#include "instrument/visa/bigendian.h"
#include "instrument/visa/xdr.h"

#include <algorithm>
#include <cstring>

namespace {

const uint32_t LastFragment = 0x80000000u;
const uint32_t RpcVersion = 2;
const uint32_t Call = 0;
const uint32_t Reply = 1;
const uint32_t MsgAccepted = 0;
const uint32_t MsgDenied = 1;
const uint32_t AuthNone = 0;
const size_t MaxAuthBody = 400; // the protocol's own bound

const char* acceptText(uint32_t status)
{
  switch (status) {
  case 1:
    return "the program is not available";
  case 2:
    return "the program version is not supported";
  case 3:
    return "the procedure is not available";
  case 4:
    return "the arguments could not be decoded";
  case 5:
    return "a system error on the server";
  default:
    return "an unknown acceptance status";
  }
}

} // namespace

// The bytes kept from an earlier record stay as room for the next one, so
// that filling it costs no clearing.
void RpcRecord::reset()
{
  m_state = Mark;
  m_markBytes = 0;
  m_last = false;
  m_fragmentLeft = 0;
  m_fragmentSize = 0;
  m_size = 0;
  m_error.clear();
}

void RpcRecord::mark(char* to, uint32_t n)
{
  // The top bit marks every record written here as a single, last fragment, so n must fit in 31
  // bits or it would merge into the flag.
  BigEndian::put32(to, n | LastFragment);
}

std::string RpcRecord::progress() const
{
  if (m_state == Fragment)
    return "after " + std::to_string(m_fragmentSize - m_fragmentLeft) + " of " +
           std::to_string(m_fragmentSize) + " bytes of a fragment";
  // Neither part of a mark nor any record bytes have come, so the peer stopped between records.
  if (m_markBytes == 0 && m_size == 0)
    return "before its reply";
  return "inside a record mark";
}

bool RpcRecord::readMark(const char* from, size_t& fragmentSize)
{
  const uint32_t word = BigEndian::get32(from);
  fragmentSize = word & ~LastFragment;
  return (word & LastFragment) != 0;
}

size_t RpcRecord::feed(const char* data, size_t n)
{
  size_t used = 0;
  while (used < n && m_state != Complete && m_state != Failed) {
    if (m_state == Mark) {
      m_mark[m_markBytes++] = data[used++];
      if (m_markBytes < 4)
        continue;
      m_markBytes = 0;
      m_last = readMark(m_mark, m_fragmentSize);
      m_fragmentLeft = m_fragmentSize;
      // Compared against the room left rather than as m_size plus the fragment, so the sum cannot
      // overflow. With a limit of 1000 and 900 bytes held, a fragment of 101 bytes is refused
      // before any of it is stored.
      if (m_fragmentSize > m_max - m_size) {
        m_state = Failed;
        m_error = "a record fragment of " + std::to_string(m_fragmentSize) + " bytes exceeds the " +
                  std::to_string(m_max) + " bytes a reply may have";
        return used;
      }
      m_state = Fragment;
      // An empty fragment has nothing to copy, so advance(0) settles it at once: complete if it
      // was the last, else back to reading a mark.
      if (m_fragmentLeft == 0)
        advance(0);
    } else {
      // Never takes past the fragment's end, so bytes after it wait for the next mark or the next
      // record.
      const size_t take = std::min(m_fragmentLeft, n - used);
      std::memcpy(grow(take), data + used, take);
      used += take;
      advance(take);
    }
  }
  return used;
}

char* RpcRecord::grow(size_t n)
{
  // Only ever grows: bytes past m_size left from an earlier record are overwritten, not cleared.
  if (m_bytes.size() < m_size + n)
    m_bytes.resize(m_size + n);
  return m_bytes.data() + m_size;
}

char* RpcRecord::room(size_t& n)
{
  n = m_state == Fragment ? m_fragmentLeft : 0;
  return grow(n);
}

void RpcRecord::filled(size_t n)
{
  // Clamped to what the fragment still needs, so an over-reported count cannot run past its end;
  // ignored outside a fragment.
  if (m_state == Fragment)
    advance(std::min(n, m_fragmentLeft));
}

void RpcRecord::advance(size_t n)
{
  m_size += n;
  m_fragmentLeft -= n;
  if (m_fragmentLeft > 0)
    return;
  m_state = m_last ? Complete : Mark;
  // Trimmed at completion so that bytes() holds exactly the record.
  if (m_state == Complete)
    m_bytes.resize(m_size);
}

void RpcReply::call(std::vector<char>& out, uint32_t xid, uint32_t program, uint32_t version,
                    uint32_t procedure)
{
  // Transaction id, message type, RPC version, program, version and procedure, then credentials
  // and verifier, each as an AUTH_NONE flavour with an empty body.
  XdrWriter(out)
      .u32(xid)
      .u32(Call)
      .u32(RpcVersion)
      .u32(program)
      .u32(version)
      .u32(procedure)
      .u32(AuthNone)
      .u32(0)
      .u32(AuthNone)
      .u32(0);
}

bool RpcReply::parse(const char* record, size_t n, uint32_t xid, size_t& resultsAt,
                     std::string& why)
{
  XdrReader in(record, n);
  const uint32_t replyXid = in.u32();
  const uint32_t type = in.u32();
  const uint32_t stat = in.u32();
  if (!in.ok()) {
    why = "an RPC reply of " + std::to_string(n) + " bytes is too short for its header";
    return false;
  }
  if (type != Reply) {
    why = "the RPC message is no reply";
    return false;
  }
  // The type is checked before the id, so a message that is no reply gets that reason whatever its
  // id.
  if (replyXid != xid) {
    why = "the RPC reply's transaction id " + std::to_string(replyXid) + " is not the call's " +
          std::to_string(xid);
    return false;
  }
  if (stat == MsgDenied) {
    // A reject status of 0 is reported as a version mismatch; any other value is reported as an
    // authentication error.
    const uint32_t reject = in.u32();
    why = reject == 0 ? "the server refused the call: RPC version mismatch"
                      : "the server refused the call: authentication error";
    return false;
  }
  if (stat != MsgAccepted) {
    why = "the RPC reply has an unknown reply status " + std::to_string(stat);
    return false;
  }
  in.u32(); // verifier flavour
  in.skipOpaque(MaxAuthBody);
  const uint32_t accept = in.u32();
  if (!in.ok()) {
    why = "the RPC reply's header is cut short";
    return false;
  }
  if (accept != 0) {
    why = std::string("the server did not run the call: ") + acceptText(accept);
    return false;
  }
  // The results follow the accept status word. With an empty verifier that is six words, so
  // resultsAt is 24.
  resultsAt = in.offset();
  return true;
}
