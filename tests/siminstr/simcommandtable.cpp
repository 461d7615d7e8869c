/*
 * Keeps the SCPI patterns, broken into nodes, with their handlers, and matches a received header
 * against them node by node. The first entry that matches wins. A block command gets two handlers:
 * one for a block already whole in a message and one that opens a sink for a block that is
 * streamed.
 */
#include "tests/siminstr/simcommandtable.h"

#include "tests/siminstr/siminstrument.h"

SimCommandTable& SimCommandTable::global()
{
  // A function-local static exists on first use, so SimRegistrars in other files' static
  // initialisers can add to it whatever their order.
  static SimCommandTable table;
  return table;
}

void SimCommandTable::add(const QByteArray& pattern, SimHandler handler)
{
  addEntry(pattern, std::move(handler), SimBlockHandler());
}

void SimCommandTable::addBlock(const QByteArray& pattern, SimBlockHandler handler)
{
  // For a message held whole: the block is split off the last parameter and goes to the sink in
  // one write.
  const SimHandler whole = [handler](SimInstrument& i, const SimCommand& c, SimReply&) {
    SimCommand before;
    QByteArrayView data;
    if (!SimCommand::lastBlock(c, before, data)) {
      i.pushError(-161, "Invalid block data");
      return;
    }
    // The sink is opened with the parameters before the block, not with the block.
    const std::unique_ptr<SimBlockSink> sink = handler(i, before, data.size());
    sink->write(data.data(), data.size());
    sink->finish();
  };
  addEntry(pattern, whole, handler);
}

void SimCommandTable::addEntry(const QByteArray& pattern, SimHandler handler, SimBlockHandler block)
{
  QByteArray p = pattern;
  if (p.startsWith(':'))
    p.remove(0, 1);
  // "[:NODE]" stands for two patterns, one with the node and one without.
  const qsizetype open = p.indexOf('[');
  const qsizetype close = p.indexOf(']', open);
  if (open >= 0 && close > open) {
    // "[SOURce#]:STATe" becomes "SOURce#:STATe" and ":STATe", whose ':' the recursive call strips.
    // Each call expands one bracket, so a pattern with k optional nodes gives 2^k entries.
    addEntry(p.left(open) + p.mid(open + 1, close - open - 1) + p.mid(close + 1), handler, block);
    addEntry(p.left(open) + p.mid(close + 1), handler, block);
    return;
  }
  Entry e;
  e.query = p.endsWith('?');
  if (e.query)
    p.chop(1);
  for (QByteArray part : p.split(':')) {
    Node n;
    n.numbered = part.endsWith('#');
    if (n.numbered)
      part.chop(1);
    // The short form is the leading characters up to the first lower-case letter: "SOURce" gives
    // "SOUR". An all-capital node such as "*IDN" has equal forms.
    for (char c : part) {
      if (c >= 'a' && c <= 'z')
        break;
      n.shortForm += c;
    }
    n.longForm = part.toUpper();
    e.nodes << n;
  }
  e.handler = std::move(handler);
  e.block = std::move(block);
  m_entries << e;
}

bool SimCommandTable::nodeMatches(const Node& node, const QByteArray& text)
{
  QByteArray t = text;
  // Only a numbered node drops trailing digits: "SOUR2" matches "SOURce#", but "STAT1" does not
  // match "STATe".
  if (node.numbered)
    while (!t.isEmpty() && t.back() >= '0' && t.back() <= '9')
      t.chop(1);
  // Only the exact short or long form matches, so "SOURC" matches neither.
  return t == node.shortForm || t == node.longForm;
}

const SimCommandTable::Entry* SimCommandTable::entry(const QByteArray& header) const
{
  QByteArray h = header;
  const bool query = h.endsWith('?');
  if (query)
    h.chop(1);
  const QList<QByteArray> parts = h.split(':');
  for (const Entry& e : m_entries) {
    // A query and a setting never match each other, and the node counts must be equal.
    if (e.query != query || e.nodes.size() != parts.size())
      continue;
    bool all = true;
    for (int i = 0; i < parts.size() && all; ++i)
      all = nodeMatches(e.nodes[i], parts[i]);
    if (all)
      return &e;
  }
  return nullptr;
}

const SimHandler* SimCommandTable::find(const QByteArray& header) const
{
  const Entry* e = entry(header);
  return e ? &e->handler : nullptr;
}

const SimBlockHandler* SimCommandTable::findBlock(const QByteArray& header) const
{
  const Entry* e = entry(header);
  // Null for an entry added with add(), whose block handler is empty.
  return e && e->block ? &e->block : nullptr;
}
