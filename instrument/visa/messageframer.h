#ifndef MESSAGEFRAMER_H
#define MESSAGEFRAMER_H

#include <cstddef>
#include <cstdint>

// Finds where an instrument's reply ends on a raw socket. A reply ends at a
// newline outside of a definite-length block ("#<digit><length>" or
// "#(<length>)"); the bytes of such a block are passed by their announced
// count and never searched, so binary data may hold any byte. Quoted strings are tracked only so
// that a '#' inside a file name is not taken for a block header.
class MessageFramer
{
public:
  // Scans at most n bytes; returns how many belong to the current message
  // (including its final newline) and sets ended when the message ended there.
  size_t scan(const char* data, size_t n, bool& ended);
  void reset();
  // Bytes of the current message outside of blocks: what a receiver that
  // must bound an unterminated line counts.
  uint64_t textBytes() const { return m_textBytes; }
  // Bytes of a block still to come: a reader may pass them on unscanned.
  uint64_t blockLeft() const { return m_state == Block ? m_blockLeft : 0; }

private:
  enum State { Text, Quoted, Hash, Digits, ParenDigits, Block };

  State m_state = Text;
  bool m_tokenStart = true;
  char m_quote = 0;
  int m_digitsLeft = 0;
  uint64_t m_length = 0;
  uint64_t m_blockLeft = 0;
  uint64_t m_textBytes = 0;
};

#endif
