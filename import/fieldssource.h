#ifndef FIELDSSOURCE_H
#define FIELDSSOURCE_H

#include "core/sourcestamp.h"

#include <QList>
#include <QStringList>

// What an import wizard's output fields were last filled from: the files as
// they were read (their stamps: a file replaced under the same name, or a
// link moved to another, is another source), the part of them (a packet),
// and the texts a source put into the comment and copyright fields.
class FieldsSource
{
public:
  // Whether `paths`, read as `stamps` show, and `part` are another source
  // than the last one; they then become it.
  bool changesTo(const QStringList& paths, const QList<SourceStamp>& stamps, const QString& part);
  // The next source is another, whatever it is.
  void forget();

  // What a text field holding `now` shows for a source's `text`: the
  // source's, unless the user has typed over what a source put there; a
  // source that states none clears only a source's text.
  QString comment(const QString& now, const QString& text) { return take(m_comment, now, text); }
  QString copyright(const QString& now, const QString& text)
  {
    return take(m_copyright, now, text);
  }

  // A file's stamp as it is now, with the head that a preview reads.
  static SourceStamp stampOf(const QString& path);

private:
  struct Filled
  {
    bool any = false;
    QString text;
  };
  static QString take(Filled& filled, const QString& now, const QString& text);

  QStringList m_paths;
  QList<SourceStamp> m_stamps;
  QString m_part;
  bool m_known = false;
  Filled m_comment;
  Filled m_copyright;
};

#endif
