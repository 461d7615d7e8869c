#ifndef UNTRUSTEDTEXT_H
#define UNTRUSTEDTEXT_H

#include <QString>

// Text that came from a file or an instrument, as a message may quote it: a
// short printable excerpt. Binary bytes, control characters and anything
// outside printable ASCII show as \xNN, and a long text is cut with "...",
// so that no message carries kilobytes of binary or breaks the log's lines.
class UntrustedText
{
public:
  static const int MaxLength = 40;

  static QString excerpt(const QString& raw, int maxLength = MaxLength);
};

#endif
