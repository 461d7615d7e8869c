#ifndef ALIASTABLE_H
#define ALIASTABLE_H

#include <string>
#include <utility>
#include <vector>

// Resource names that stand for TCP endpoints, so that GPIB and USB names
// can be opened and searched for without such a bus. The table comes from
// the file named by ZVISA_ALIAS_FILE (lines "name = TCPIP resource", '#'
// starts a comment) and from ZVISA_ALIASES ("name=resource;name=resource").
class AliasTable
{
public:
  // False when a named file cannot be read or holds a line that is no
  // alias, or a name is given two targets.
  bool load();
  bool lookup(const std::string& name, std::string& target) const;
  const std::vector<std::pair<std::string, std::string>>& entries() const { return m_entries; }

private:
  bool addLine(const std::string& line);

  std::vector<std::pair<std::string, std::string>> m_entries;
};

#endif
