#ifndef SIMCOMMANDTABLE_H
#define SIMCOMMANDTABLE_H

#include "tests/siminstr/simblocksink.h"
#include "tests/siminstr/simcommand.h"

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
  // A command whose last parameter is a block: a link may stream the block
  // to its sink while it comes in; in a whole message it goes there at once.
  void addBlock(const QByteArray& pattern, SimBlockHandler handler);
  const SimHandler* find(const QByteArray& header) const;
  const SimBlockHandler* findBlock(const QByteArray& header) const;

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
    SimBlockHandler block; // for a block command
  };
  static bool nodeMatches(const Node& node, const QByteArray& text);
  const Entry* entry(const QByteArray& header) const;
  void addEntry(const QByteArray& pattern, SimHandler handler, SimBlockHandler block);

  QList<Entry> m_entries;
};

struct SimRegistrar
{
  explicit SimRegistrar(void (*addCommands)(SimCommandTable&))
  {
    addCommands(SimCommandTable::global());
  }
};

#endif
