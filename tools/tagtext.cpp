/*
 * Strips braces, each with the character after it, from tag text.
 */
#include "tagtext.h"

#include <QRegularExpression>

QString TagText::withoutBraces(QString text)
{
  static const QRegularExpression braces("[{}].?", QRegularExpression::DotMatchesEverythingOption);
  return text.remove(braces);
}
