#ifndef VISAPATTERN_H
#define VISAPATTERN_H

#include <regex>
#include <string>

// A resource search expression in VISA's syntax: '?' any one character,
// '*' and '+' repeat what stands before them, "[...]" a character class,
// "(...)", '|' alternatives, '\' quotes the next character. Matching covers
// the whole name and ignores case.
class VisaPattern
{
public:
  // False when the expression is malformed.
  bool compile(const std::string& expr);
  bool matches(const std::string& name) const;

private:
  std::regex m_regex;
};

#endif
