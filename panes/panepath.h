#ifndef PANEPATH_H
#define PANEPATH_H

#include <QString>

// The panes' paths, local and instrument alike: '/' between names, and a
// folder's path ending with '/'.
class PanePath
{
public:
  static QString withoutTrailingSlash(QString path)
  {
    if (path.endsWith('/'))
      path.chop(1);
    return path;
  }

  // The folder that holds the path's last name (ending with '/', empty when
  // there is none) and that name; a folder's own '/' at the end does not count.
  static void lastPathComponent(const QString& path, QString& folder, QString& name)
  {
    const QString p = withoutTrailingSlash(path);
    const int slash = int(p.lastIndexOf('/'));
    folder = slash < 0 ? QString() : p.left(slash + 1);
    name = p.mid(slash + 1);
  }
};

#endif
