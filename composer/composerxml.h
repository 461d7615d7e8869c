#ifndef COMPOSERXML_H
#define COMPOSERXML_H

#include <QDir>
#include <QDomElement>
#include <QString>

// Attribute readers shared by the records of a composer settings file: a
// missing attribute takes its default text, text that does not parse gives 0.
namespace ComposerXml {

inline QString text(const QDomElement& e, const char* name, const char* def)
{
  return e.hasAttribute(name) ? e.attribute(name) : QString(def);
}

inline double real(const QDomElement& e, const char* name, const char* def)
{
  return text(e, name, def).toDouble();
}

inline int integer(const QDomElement& e, const char* name, const char* def)
{
  return text(e, name, def).toInt();
}

inline qint64 longInteger(const QDomElement& e, const char* name, const char* def)
{
  return text(e, name, def).toLongLong();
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
