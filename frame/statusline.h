#ifndef STATUSLINE_H
#define STATUSLINE_H

#include <QString>

// The closing lines of a tool's status pane, each on a line of its own:
// green when the work is done, dark red when it failed or was refused.
class StatusLine
{
public:
  static QString success(const QString& text);
  static QString failure(const QString& text);
};

#endif
