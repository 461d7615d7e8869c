/*
 * Builds and queries a list of name-to-target pairs, read first from the file named by
 * ZVISA_ALIAS_FILE and then from the semicolon-separated ZVISA_ALIASES. load clears the list and
 * feeds every line through addLine, which strips comments and whitespace and splits at the first
 * '='. lookup then matches names without regard to case.
 */
#include "instrument/visa/aliastable.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <strings.h>

namespace {

std::string trimmed(const std::string& s)
{
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
    ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
    --b;
  return s.substr(a, b - a);
}

} // namespace

bool AliasTable::addLine(const std::string& raw)
{
  // Everything from the first '#' on is dropped, so a target cannot hold '#'. A blank or
  // comment-only line is accepted and adds nothing.
  const std::string line = trimmed(raw.substr(0, raw.find('#')));
  if (line.empty())
    return true;
  const size_t eq = line.find('=');
  if (eq == std::string::npos)
    return false;
  const std::string name = trimmed(line.substr(0, eq));
  const std::string target = trimmed(line.substr(eq + 1));
  if (name.empty() || target.empty())
    return false;
  m_entries.emplace_back(name, target);
  return true;
}

bool AliasTable::load()
{
  m_entries.clear();
  bool ok = true;
  if (const char* file = std::getenv("ZVISA_ALIAS_FILE")) {
    if (*file) {
      std::ifstream in(file);
      if (!in)
        ok = false;
      for (std::string line; in && std::getline(in, line);)
        ok = addLine(line) && ok;
    }
  }
  if (const char* list = std::getenv("ZVISA_ALIASES")) {
    const std::string all = list;
    size_t from = 0;
    // Using <= lets "a=b;" yield a second, empty piece, which addLine accepts as blank.
    while (from <= all.size()) {
      const size_t at = all.find(';', from);
      ok = addLine(all.substr(from, at == std::string::npos ? std::string::npos : at - from)) && ok;
      if (at == std::string::npos)
        break;
      from = at + 1;
    }
  }
  std::string target;
  // Each name is looked up again, so a name given two different targets, even as "Dev" and "dev",
  // fails the load while its entries stay in the table.
  for (const auto& e : m_entries)
    ok = ok && lookup(e.first, target);
  return ok;
}

// A name given twice with two targets names no link: which one was meant
// is not for us to guess.
bool AliasTable::lookup(const std::string& name, std::string& target) const
{
  const std::string* found = nullptr;
  for (const auto& e : m_entries) {
    if (strcasecmp(e.first.c_str(), name.c_str()) != 0)
      continue;
    if (found && *found != e.second)
      return false;
    found = &e.second;
  }
  if (found)
    target = *found;
  return found != nullptr;
}
