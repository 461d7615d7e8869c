#include "base/statusline.h"

namespace {

QString coloured(const char* colour, const QString& text)
{
  return QString("\n<font color=\"%1\"><b>%2</b></font>").arg(colour, text);
}

} // namespace

QString StatusLine::success(const QString& text)
{
  return coloured("#00C000", text);
}

QString StatusLine::failure(const QString& text)
{
  return coloured("#C00000", text);
}

QString StatusLine::warning(const QString& text)
{
  return coloured("#C0C000", text);
}

QString StatusLine::plain(const QString& text)
{
  // Escaped alone, a line without other markup would be taken as plain
  // text and show its entities.
  return "<span style=\"white-space:pre-wrap\">" + text.toHtmlEscaped() + "</span>";
}
