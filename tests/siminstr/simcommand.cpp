/*
 * Cuts a received message into commands and parameters as views of its bytes, the way the
 * instrument's parser would. walk is the one scanner, shared by cut and trimmed: it skips quoted
 * text and definite-length blocks whole, so a ';' or ',' inside them splits nothing. blockHeader
 * reads both block header forms for the scanner and for block(). SimBlockStart::find reads only
 * the start of a message still coming in, far enough to stream the first command's block.
 */
#include "tests/siminstr/simcommand.h"

namespace {

// "#(", the digits of any 64-bit length, ")".
const qsizetype MaxParenHeader = 22;
// A block command's header and its parameters up to the block are short.
const qsizetype MaxBlockStart = 4096;

// Walks a message like the instrument's parser: quotes and definite-length
// blocks are skipped whole; calls at(i) for each separator sep outside them
// and blockEnd(i) with the index behind each block.
template <typename F, typename G> void walk(QByteArrayView m, char sep, F at, G blockEnd)
{
  // '#' opens a block only at the start of a token, that is at the message start or after ',',
  // ';', a space or a tab.
  bool tokenStart = true;
  for (qsizetype i = 0; i < m.size(); ++i) {
    const char c = m[i];
    if (c == '"' || c == '\'') {
      // An unclosed quote runs to the message end.
      const qsizetype close = m.indexOf(c, i + 1);
      i = close < 0 ? m.size() : close;
      tokenStart = false;
      continue;
    }
    qsizetype headerSize = 0;
    qint64 length = 0;
    if (c == '#' && tokenStart && SimCommand::blockHeader(m.sliced(i), headerSize, length)) {
      // "#15hello" at i=0: headerSize 3, length 5, so i becomes 7 and the loop goes on at 8. A
      // block cut short by the message end is taken to that end. A header not all there is no
      // block, and '#' is then an ordinary byte.
      i = qMin<qint64>(m.size(), i + headerSize + length) - 1;
      blockEnd(i + 1);
      tokenStart = false;
      continue;
    }
    if (c == sep)
      at(i);
    tokenStart = (c == ',' || c == ';' || c == ' ' || c == '\t');
  }
}

bool isBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\r';
}

// Blanks around a token go; those that end a block's data are data.
QByteArrayView trimmed(QByteArrayView v)
{
  while (!v.isEmpty() && isBlank(v.front()))
    v = v.sliced(1);
  qsizetype keep = 0;
  // keep becomes the end of the last block, so the blanks chopped below never reach into block
  // data: "#13a  " keeps its data "a  ".
  walk(
      v, '\n', [](qsizetype) {}, [&keep](qsizetype end) { keep = end; });
  while (v.size() > keep && isBlank(v.back()))
    v.chop(1);
  return v;
}

// The parameters before a last one, without the comma that ends them.
QByteArrayView withoutLastComma(QByteArrayView v)
{
  // Drops the ',' between the parameters and the block that follows them, with the blanks around
  // it: "'f' , " gives "'f'".
  while (!v.isEmpty() && isBlank(v.back()))
    v.chop(1);
  if (!v.isEmpty() && v.back() == ',')
    v.chop(1);
  while (!v.isEmpty() && isBlank(v.back()))
    v.chop(1);
  return v;
}

QList<QByteArrayView> cut(QByteArrayView m, char sep)
{
  QList<QByteArrayView> out;
  qsizetype from = 0;
  walk(
      m, sep,
      [&](qsizetype i) {
        // Pieces are kept even when empty, so n separators always give n+1 pieces.
        out << trimmed(m.sliced(from, i - from));
        from = i + 1;
      },
      [](qsizetype) {});
  out << trimmed(m.sliced(from));
  return out;
}

} // namespace

QList<QByteArrayView> SimCommand::params() const
{
  // No arguments means no parameters rather than one empty one.
  if (args.isEmpty())
    return {};
  return cut(args, ',');
}

QString SimCommand::text(QByteArrayView param)
{
  // Quotes go only when both ends hold the same quote character.
  if (param.size() >= 2 && (param.front() == '\'' || param.front() == '"') &&
      param.back() == param.front())
    param = param.sliced(1, param.size() - 2);
  return QString::fromLatin1(param.data(), param.size());
}

bool SimCommand::blockHeader(QByteArrayView bytes, qsizetype& headerSize, qint64& length)
{
  if (bytes.size() < 2 || bytes[0] != '#')
    return false;
  bool ok = false;
  if (bytes[1] == '(') {
    // ')' is looked for only within the first 22 bytes. close > 2 needs at least one digit:
    // "#(12)" gives close 4, length 12 and headerSize 5. Without ')' the length stays 0 and ok
    // false.
    const qsizetype close = bytes.first(qMin<qsizetype>(bytes.size(), MaxParenHeader)).indexOf(')');
    length = close > 2 ? bytes.sliced(2, close - 2).toByteArray().toLongLong(&ok) : 0;
    headerSize = close + 1;
  } else if (bytes[1] >= '1' && bytes[1] <= '9') {
    const int digits = bytes[1] - '0';
    // When fewer bytes than the digit count are in, ok stays false. "#0" is not in the 1 to 9
    // range, so it is no block.
    length = bytes.size() >= 2 + digits ? bytes.sliced(2, digits).toByteArray().toLongLong(&ok) : 0;
    headerSize = 2 + digits;
  }
  // A negative length such as "#(-5)" is refused.
  return ok && length >= 0;
}

bool SimCommand::block(QByteArrayView param, QByteArrayView& data)
{
  qsizetype headerSize = 0;
  qint64 length = 0;
  if (!blockHeader(param, headerSize, length) || param.size() - headerSize < length)
    return false;
  data = param.sliced(headerSize, length);
  return true;
}

bool SimCommand::lastBlock(const SimCommand& command, SimCommand& before, QByteArrayView& data)
{
  const QList<QByteArrayView> p = command.params();
  // The block must end exactly where the last parameter ends: "#13abcx" has data "abc" but the
  // parameter ends at 'x', so it is refused.
  if (p.isEmpty() || !block(p.last(), data) || data.end() != p.last().end())
    return false;
  before.header = command.header;
  // data views args, so the offset of the last parameter in args is where the parameters before
  // the block end.
  before.args = withoutLastComma(command.args.first(p.last().data() - command.args.data()));
  return true;
}

QByteArray SimCommand::blockHeader(qint64 size)
{
  const QByteArray n = QByteArray::number(size);
  // "#41000" for 1000; a ten-digit size needs more than one count digit, so it goes in
  // parentheses.
  return n.size() <= 9 ? "#" + QByteArray::number(n.size()) + n : "#(" + n + ")";
}

QList<SimCommand> SimCommand::split(QByteArrayView message)
{
  QList<SimCommand> out;
  for (QByteArrayView part : cut(message, ';')) {
    // Empty commands, as from ";;" or a closing ';', are skipped.
    if (part.isEmpty())
      continue;
    qsizetype space = 0;
    while (space < part.size() && part[space] != ' ' && part[space] != '\t')
      ++space;
    SimCommand c;
    // Upper case without ':' is the form SimCommandTable::entry matches against.
    c.header = part.first(space).toByteArray().toUpper();
    if (c.header.startsWith(':'))
      c.header.remove(0, 1);
    c.args = trimmed(part.sliced(space));
    out << c;
  }
  return out;
}

bool SimBlockStart::find(QByteArrayView m)
{
  // A block that starts beyond the first 4096 bytes is not found.
  m = m.first(qMin(m.size(), MaxBlockStart));
  qsizetype i = 0;
  while (i < m.size() && isBlank(m[i]))
    ++i;
  const qsizetype headerAt = i;
  while (i < m.size() && m[i] != ' ' && m[i] != '\t') {
    if (m[i] == ';' || m[i] == '\n')
      return false;
    ++i;
  }
  command.header = m.sliced(headerAt, i - headerAt).toByteArray().toUpper();
  if (command.header.startsWith(':'))
    command.header.remove(0, 1);
  while (i < m.size() && isBlank(m[i]))
    ++i;
  argsAt = i;
  bool tokenStart = true;
  for (; i < m.size(); ++i) {
    const char c = m[i];
    if (c == '"' || c == '\'') {
      // A quote not closed within the searched bytes gives false.
      i = m.indexOf(c, i + 1);
      if (i < 0)
        return false;
      tokenStart = false;
      continue;
    }
    if (c == ';' || c == '\n')
      return false;
    qsizetype headerSize = 0;
    if (c == '#' && tokenStart) {
      // False while the block's header is not all in.
      if (!SimCommand::blockHeader(m.sliced(i), headerSize, size))
        return false;
      command.args = withoutLastComma(m.sliced(argsAt, i - argsAt));
      // dataAt is an offset into the message: the first byte of the block's data.
      dataAt = i + headerSize;
      return true;
    }
    tokenStart = (c == ',' || c == ' ' || c == '\t');
  }
  return false;
}
