#ifndef SIMCOMMANDTABLE_H
#define SIMCOMMANDTABLE_H

#include "simcommand.h"

#include <QList>

// The simulator's commands. Each command family lives in a file of its own
// and registers itself with a static SimRegistrar:
//
//   static void addMine(SimCommandTable& t) { t.add("MMEMory:CATalog?", ...); }
//   static SimRegistrar registrar(&addMine);
//
// Patterns use SCPI notation: the upper-case part of a node is its short
// form, the whole node its long form; "[:NODE]" is optional and a trailing
// '#' on a node accepts a numeric suffix (SOURce#: SOUR, SOUR1, SOURCE2).
class SimCommandTable
{
public:
  static SimCommandTable& global();
  void add(const QByteArray& pattern, SimHandler handler);
  const SimHandler* find(const QByteArray& header) const;

private:
  struct Node
  {
    QByteArray shortForm;
    QByteArray longForm;
    bool numbered = false;
  };
  struct Entry
  {
    QList<Node> nodes;
    bool query = false;
    SimHandler handler;
  };
  static bool nodeMatches(const Node& node, const QByteArray& text);

  QList<Entry> m_entries;
};

struct SimRegistrar
{
  explicit SimRegistrar(void (*addCommands)(SimCommandTable&)) { addCommands(SimCommandTable::global()); }
};

#endif
