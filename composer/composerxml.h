#ifndef COMPOSERXML_H
#define COMPOSERXML_H

#include <QDir>
#include <QDomElement>
#include <QString>

#include "base/tracer.h"

// Attribute readers shared by the records of a composer settings file: a
// missing attribute takes its default text, text that does not parse gives 0
// and a warning that names it.
namespace ComposerXml {

inline QString text(const QDomElement& e, const char* name, const char* def)
{
  return e.hasAttribute(name) ? e.attribute(name) : QString(def);
}

inline void tellNoNumber(const QDomElement& e, const char* name)
{
  trace(TraceWarning, QString("The settings file's %1 holds %2=\"%3\", which is no number: 0 is "
                              "used.")
                          .arg(e.tagName(), name, e.attribute(name)));
}

inline double real(const QDomElement& e, const char* name, const char* def)
{
  bool ok = false;
  const double value = text(e, name, def).toDouble(&ok);
  if (!ok)
    tellNoNumber(e, name);
  return value;
}

inline int integer(const QDomElement& e, const char* name, const char* def)
{
  bool ok = false;
  const int value = text(e, name, def).toInt(&ok);
  if (!ok)
    tellNoNumber(e, name);
  return value;
}

inline qint64 longInteger(const QDomElement& e, const char* name, const char* def)
{
  bool ok = false;
  const qint64 value = text(e, name, def).toLongLong(&ok);
  if (!ok)
    tellNoNumber(e, name);
  return value;
}

inline bool flag(const QDomElement& e, const char* name, const char* def)
{
  return integer(e, name, def) != 0;
}

inline int flagText(bool b)
{
  return b ? 1 : 0;
}

} // namespace ComposerXml

#endif
