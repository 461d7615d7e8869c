#ifndef RPCRECORD_H
#define RPCRECORD_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ONC RPC over TCP: records made of fragments, each led by a word whose top
// bit marks the last fragment and whose other 31 bits give its length.
// The assembler takes bytes as they arrive, or lets a reader fill a
// fragment's bytes in place, and refuses a record larger than its limit
// before holding its bytes.
class RpcRecord
{
public:
  explicit RpcRecord(size_t maxBytes)
      : m_max(maxBytes)
  {
  }

  // Takes bytes of the stream; returns how many belong to the record being
  // assembled (it stops at its end, or at a refusal).
  size_t feed(const char* data, size_t n);
  // Where the rest of the fragment being assembled goes, n bytes of it, for
  // a reader that puts them there itself and then tells filled() how many
  // it put; none (n = 0) outside of a fragment.
  char* room(size_t& n);
  void filled(size_t n);
  bool complete() const { return m_state == Complete; }
  // Some of a record came, not yet all of it.
  bool started() const { return m_state == Fragment || m_markBytes > 0 || m_size > 0; }
  bool failed() const { return m_state == Failed; }
  // The largest record it takes.
  size_t limit() const { return m_max; }
  const std::string& error() const { return m_error; }
  // The record's bytes; valid once complete. A caller may swap them out:
  // the assembler then fills the vector it gets in return, which need not
  // be empty.
  std::vector<char>& bytes() { return m_bytes; }
  // Where a record cut off by the peer stopped: fragment bytes received
  // and announced.
  std::string progress() const;
  void reset();

  // A record mark for a last fragment of n bytes.
  static void mark(char* to, uint32_t n);
  // What a record mark says: the fragment's size, and true when it is the
  // last one.
  static bool readMark(const char* from, size_t& fragmentSize);

private:
  enum State { Mark, Fragment, Complete, Failed };

  char* grow(size_t n);
  void advance(size_t n);

  size_t m_max;
  State m_state = Mark;
  char m_mark[4] = {};
  size_t m_markBytes = 0;
  bool m_last = false;
  size_t m_fragmentLeft = 0;
  size_t m_fragmentSize = 0;
  std::vector<char> m_bytes; // the record's bytes in the first m_size of them
  size_t m_size = 0;
  std::string m_error;
};

// The reply of an ONC RPC call: its header checked against the call, and
// where the procedure's results start.
struct RpcReply
{
  // False with a reason in words when the record is not an accepted,
  // successful reply to the call with this transaction id.
  static bool parse(const char* record, size_t n, uint32_t xid, size_t& resultsAt,
                    std::string& why);
  // The header of a call to a procedure, without authentication.
  static void call(std::vector<char>& out, uint32_t xid, uint32_t program, uint32_t version,
                   uint32_t procedure);
};

#endif
