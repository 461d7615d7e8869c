#ifndef STATUSLINE_H
#define STATUSLINE_H

#include <QString>

// The closing lines of a tool's status pane, each on a line of its own:
// green when the work is done, dark red when it failed or was refused, and
// yellow for what the user must know of a result that was written.
class StatusLine
{
public:
  static QString success(const QString& text);
  static QString failure(const QString& text);
  static QString warning(const QString& text);
  // A line that shows its text character for character, blanks and tabs
  // included: a file's name in it is text, never markup the pane obeys.
  static QString plain(const QString& text);
};

#endif
