#ifndef TAGTEXT_H
#define TAGTEXT_H

#include <QString>

class TagText
{
public:
  // Braces delimit the tags of a .wv file, so none may stay in a typed text
  // that goes into one: each is removed with the character after it, if any,
  // across line breaks.
  static QString withoutBraces(QString text);
};

#endif
