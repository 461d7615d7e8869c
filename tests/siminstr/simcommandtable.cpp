#include "simcommandtable.h"

SimCommandTable& SimCommandTable::global()
{
  static SimCommandTable table;
  return table;
}

void SimCommandTable::add(const QByteArray& pattern, SimHandler handler)
{
  QByteArray p = pattern;
  if (p.startsWith(':'))
    p.remove(0, 1);
  // "[:NODE]" stands for two patterns, one with the node and one without.
  const qsizetype open = p.indexOf('[');
  const qsizetype close = p.indexOf(']', open);
  if (open >= 0 && close > open) {
    add(p.left(open) + p.mid(open + 1, close - open - 1) + p.mid(close + 1), handler);
    add(p.left(open) + p.mid(close + 1), handler);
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
    for (char c : part) {
      if (c >= 'a' && c <= 'z')
        break;
      n.shortForm += c;
    }
    n.longForm = part.toUpper();
    e.nodes << n;
  }
  e.handler = std::move(handler);
  m_entries << e;
}

bool SimCommandTable::nodeMatches(const Node& node, const QByteArray& text)
{
  QByteArray t = text;
  if (node.numbered)
    while (!t.isEmpty() && t.back() >= '0' && t.back() <= '9')
      t.chop(1);
  return t == node.shortForm || t == node.longForm;
}

const SimHandler* SimCommandTable::find(const QByteArray& header) const
{
  QByteArray h = header;
  const bool query = h.endsWith('?');
  if (query)
    h.chop(1);
  const QList<QByteArray> parts = h.split(':');
  for (const Entry& e : m_entries) {
    if (e.query != query || e.nodes.size() != parts.size())
      continue;
    bool all = true;
    for (int i = 0; i < parts.size() && all; ++i)
      all = nodeMatches(e.nodes[i], parts[i]);
    if (all)
      return &e.handler;
  }
  return nullptr;
}
