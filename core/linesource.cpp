/*
 * Splits a block source's bytes into lines without copying: next hands out pointers into the held
 * block, then takes the line and its break from it. Characters are m_width bytes wide, so every
 * scan stops at a whole character. A carriage return that ends a line sets a flag, so that a line
 * feed right after it, even one in the next block, is swallowed. The places where memchr found
 * each break are cached, and each refill drops them.
 */
#include "core/linesource.h"

#include "core/blocksource.h"

#include <algorithm>
#include <cstring>

namespace {

const char LineFeed = '\n';
const char CarriageReturn = '\r';

} // namespace

LineSource::LineSource(BlockSource& source, int width, bool bigEndian, int limit)
    : m_source(source)
    , m_width(width)
    , m_bigEndian(bigEndian)
    , m_limitBytes(width * limit)
{
}

LineSource::Next LineSource::next(const char** bytes, int* size)
{
  for (;;) {
    // Refills until at least one whole character is held, unless the file has ended.
    if (m_source.held() < m_width && !m_source.ended() && !refill())
      return Next::Failed;
    const char* p = m_source.data();
    const char* end = p + m_source.held() / m_width * m_width;
    if (m_afterCarriageReturn && p < end) {
      m_afterCarriageReturn = false;
      if (characterAt(p) == LineFeed) {
        m_source.take(m_width);
        continue;
      }
    }
    const char* lineEnd = findBreak(p, end);
    // A line is too long as soon as it holds one character more than the limit.
    if (std::min(lineEnd, end) - p > m_limitBytes)
      return Next::TooLong;
    if (lineEnd < end) {
      *bytes = p;
      *size = int(lineEnd - p);
      m_afterCarriageReturn = characterAt(lineEnd) == CarriageReturn;
      // Takes the line and only the first character of its break; a line feed after a carriage
      // return is dropped on the next call.
      m_source.take(lineEnd - p + m_width);
      return Next::Line;
    }
    if (!m_source.ended()) {
      if (!refill())
        return Next::Failed;
      continue;
    }
    if (p == end)
      return Next::End;
    *bytes = p;
    *size = int(end - p);
    // Bytes of a trailing partial character stay held, and the next call returns End.
    m_source.take(end - p);
    return Next::Line;
  }
}

bool LineSource::refill()
{
  m_feed = nullptr;
  m_return = nullptr;
  return m_source.fill(m_source.blockBytes());
}

char16_t LineSource::characterAt(const char* p) const
{
  if (m_width == 1)
    return char16_t(quint8(*p));
  const quint8 first = quint8(p[0]);
  const quint8 second = quint8(p[1]);
  return char16_t(m_bigEndian ? first << 8 | second : second << 8 | first);
}

const char* LineSource::findBreak(const char* p, const char* end)
{
  if (m_width == 1) {
    // Each break character is searched once per stretch of the block.
    auto search = [p, end](const char*& found, char c) {
      if (!found || found < p) {
        found = static_cast<const char*>(memchr(p, c, size_t(end - p)));
        if (!found)
          found = end;
      }
    };
    search(m_feed, LineFeed);
    search(m_return, CarriageReturn);
    return std::min(m_feed, m_return);
  }
  for (; p < end; p += m_width) {
    const char16_t c = characterAt(p);
    if (c == LineFeed || c == CarriageReturn)
      return p;
  }
  return end;
}
