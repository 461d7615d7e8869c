#include "instrument/visa/messageframer.h"

#include <algorithm>

namespace {

// The digits of any 64-bit length.
const int MaxParenDigits = 19;

} // namespace

void MessageFramer::reset()
{
  *this = MessageFramer();
}

size_t MessageFramer::scan(const char* data, size_t n, bool& ended)
{
  ended = false;
  size_t i = 0;
  while (i < n) {
    if (m_state == Block) {
      const size_t take = size_t(std::min<uint64_t>(m_blockLeft, n - i));
      i += take;
      m_blockLeft -= take;
      if (m_blockLeft == 0) {
        m_state = Text;
        m_tokenStart = false;
      }
      continue;
    }
    const char c = data[i];
    if (c == '\n') {
      // A newline ends the message in every state but a block, so a reply
      // with an open quote or a cut header cannot swallow the next one.
      reset();
      ended = true;
      return i + 1;
    }
    switch (m_state) {
    case Quoted:
      if (c == m_quote)
        m_state = Text;
      break;
    case Hash:
      if (c >= '1' && c <= '9') {
        m_state = Digits;
        m_digitsLeft = c - '0';
        m_length = 0;
      } else if (c == '(') {
        m_state = ParenDigits;
        m_digitsLeft = MaxParenDigits;
        m_length = 0;
      } else {
        m_state = Text;
        continue; // not a definite-length block: look at the byte as text
      }
      break;
    case Digits:
      if (c >= '0' && c <= '9') {
        m_length = m_length * 10 + uint64_t(c - '0');
        if (--m_digitsLeft == 0) {
          m_blockLeft = m_length;
          m_state = m_length ? Block : Text;
          m_tokenStart = false;
        }
      } else {
        m_state = Text;
        continue;
      }
      break;
    case ParenDigits:
      if (c == ')') {
        m_blockLeft = m_length;
        m_state = m_length ? Block : Text;
        m_tokenStart = false;
      } else if (c >= '0' && c <= '9' && m_digitsLeft-- > 0) {
        m_length = m_length * 10 + uint64_t(c - '0');
      } else {
        m_state = Text;
        continue;
      }
      break;
    default:
      if (c == '"' || c == '\'') {
        m_state = Quoted;
        m_quote = c;
      } else if (c == '#' && m_tokenStart) {
        m_state = Hash;
      }
      m_tokenStart = (c == ',' || c == ';' || c == ' ' || c == '\t');
      break;
    }
    ++i;
    ++m_textBytes;
  }
  return n;
}
