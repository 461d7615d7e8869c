/*
 * Turns a VISA search expression into a case-insensitive ECMAScript regex, which matches() then
 * applies to the whole name.
 */
#include "instrument/visa/visapattern.h"

#include <cstring>

bool VisaPattern::compile(const std::string& expr)
{
  if (expr.empty())
    return false;
  std::string re;
  bool inClass = false;
  for (size_t i = 0; i < expr.size(); ++i) {
    const char c = expr[i];
    if (c == '\\') {
      // A trailing backslash has nothing to quote, so the expression is malformed.
      if (++i == expr.size())
        return false;
      re += '\\';
      re += expr[i];
    } else if (inClass) {
      re += c;
      // The class closes at the first ']' after its '['; a class left open fails compile.
      inClass = c != ']';
    } else if (c == '?') {
      re += '.';
    } else if (c == '[') {
      re += c;
      inClass = true;
    } else if (std::strchr("*+()|", c)) {
      re += c;
    } else if (std::strchr(".^${}]", c)) {
      re += '\\';
      re += c;
    } else {
      re += c;
    }
  }
  if (inClass)
    return false;
  try {
    m_regex = std::regex(re, std::regex::ECMAScript | std::regex::icase);
  } catch (const std::regex_error&) {
    return false;
  }
  return true;
}

bool VisaPattern::matches(const std::string& name) const
{
  return std::regex_match(name, m_regex);
}
