#include "simcommand.h"

namespace {

// Walks a message like the instrument's parser: quotes and definite-length
// blocks are skipped whole; calls at(i) for each separator sep outside them
// and blockEnd(i) with the index behind each block.
template <typename F, typename G> void walk(QByteArrayView m, char sep, F at, G blockEnd)
{
  bool tokenStart = true;
  for (qsizetype i = 0; i < m.size(); ++i) {
    const char c = m[i];
    if (c == '"' || c == '\'') {
      const qsizetype close = m.indexOf(c, i + 1);
      i = close < 0 ? m.size() : close;
      tokenStart = false;
      continue;
    }
    QByteArrayView data;
    qsizetype headerSize = 0;
    if (c == '#' && tokenStart && SimCommand::parenBlock(m.sliced(i), data, headerSize)) {
      i += headerSize + data.size() - 1;
      blockEnd(i + 1);
      tokenStart = false;
      continue;
    }
    if (c == '#' && tokenStart && i + 1 < m.size() && m[i + 1] >= '1' && m[i + 1] <= '9') {
      const int digits = m[i + 1] - '0';
      bool ok = i + 2 + digits <= m.size();
      const qint64 len = ok ? m.sliced(i + 2, digits).toByteArray().toLongLong(&ok) : 0;
      if (ok) {
        i = qMin<qint64>(m.size(), i + 2 + digits + len) - 1;
        blockEnd(i + 1);
        tokenStart = false;
        continue;
      }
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
  walk(v, '\n', [](qsizetype) {}, [&keep](qsizetype end) { keep = end; });
  while (v.size() > keep && isBlank(v.back()))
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
  if (args.isEmpty())
    return {};
  return cut(args, ',');
}

QString SimCommand::text(QByteArrayView param)
{
  if (param.size() >= 2 && (param.front() == '\'' || param.front() == '"') && param.back() == param.front())
    param = param.sliced(1, param.size() - 2);
  return QString::fromLatin1(param.data(), param.size());
}

bool SimCommand::parenBlock(QByteArrayView param, QByteArrayView& data, qsizetype& headerSize)
{
  if (param.size() < 4 || param[0] != '#' || param[1] != '(')
    return false;
  const qsizetype close = param.indexOf(')');
  bool ok = close > 2;
  const qint64 len = ok ? param.sliced(2, close - 2).toByteArray().toLongLong(&ok) : 0;
  if (!ok || len < 0 || param.size() < close + 1 + len)
    return false;
  headerSize = close + 1;
  data = param.sliced(headerSize, len);
  return true;
}

bool SimCommand::block(QByteArrayView param, QByteArrayView& data)
{
  qsizetype headerSize = 0;
  if (parenBlock(param, data, headerSize))
    return true;
  if (param.size() < 2 || param[0] != '#' || param[1] < '1' || param[1] > '9')
    return false;
  const int digits = param[1] - '0';
  if (param.size() < 2 + digits)
    return false;
  bool ok = false;
  const qint64 len = param.sliced(2, digits).toByteArray().toLongLong(&ok);
  if (!ok || len < 0 || param.size() < 2 + digits + len)
    return false;
  data = param.sliced(2 + digits, len);
  return true;
}

QByteArray SimCommand::blockHeader(qint64 size)
{
  const QByteArray n = QByteArray::number(size);
  return n.size() <= 9 ? "#" + QByteArray::number(n.size()) + n : "#(" + n + ")";
}

QList<SimCommand> SimCommand::split(QByteArrayView message)
{
  QList<SimCommand> out;
  for (QByteArrayView part : cut(message, ';')) {
    if (part.isEmpty())
      continue;
    qsizetype space = 0;
    while (space < part.size() && part[space] != ' ' && part[space] != '\t')
      ++space;
    SimCommand c;
    c.header = part.first(space).toByteArray().toUpper();
    if (c.header.startsWith(':'))
      c.header.remove(0, 1);
    c.args = trimmed(part.sliced(space));
    out << c;
  }
  return out;
}
