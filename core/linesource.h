#ifndef LINESOURCE_H
#define LINESOURCE_H

#include <QtGlobal>

class BlockSource;

// The lines of a text file in characters of one byte or two (UTF-16 of
// either byte order). A line feed or a carriage return ends a line, a
// carriage return and a line feed together end one.
class LineSource
{
public:
  enum class Next { Line, TooLong, End, Failed };

  LineSource(BlockSource& source, int width, bool bigEndian, int limit);

  // The next line's bytes without its break, held until the next call. A
  // last line without a break is a line too; one of more than limit
  // characters is TooLong. Failed after a reported read error.
  Next next(const char** bytes, int* size);

private:
  // The first byte of a break at or after p, or end.
  const char* findBreak(const char* p, const char* end);
  char16_t characterAt(const char* p) const;
  // More of the file; the block may move, so what was found in it is forgotten.
  bool refill();

  BlockSource& m_source;
  int m_width;
  bool m_bigEndian;
  int m_limitBytes;
  bool m_afterCarriageReturn = false;
  // Where memchr last found each break character in the block held; the
  // block moves when it is refilled.
  const char* m_feed = nullptr;
  const char* m_return = nullptr;
};

#endif
