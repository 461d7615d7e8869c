#include "import/fieldssource.h"

#include "base/readablefile.h"

#include <QFile>

#include <algorithm>

namespace {

// The head of a source that its stamp digests: what a preview reads of a
// text file at most, beyond any header a binary source has.
const qint64 StampedHead = 1 << 20;

} // namespace

bool FieldsSource::changesTo(const QStringList& paths, const QList<SourceStamp>& stamps,
                             const QString& part)
{
  bool same = m_known && part == m_part && paths == m_paths && m_stamps.size() == paths.size();
  // Each file the fields came from still as it was: the same file.
  for (int k = 0; same && k < paths.size(); ++k)
    same = m_stamps[k].names(paths[k]);
  if (same)
    return false;
  m_known = true;
  m_paths = paths;
  m_stamps = stamps;
  m_part = part;
  return true;
}

void FieldsSource::forget()
{
  m_known = false;
  m_paths.clear();
  m_stamps.clear();
}

QString FieldsSource::take(Filled& filled, const QString& now, const QString& text)
{
  // Typed: the field holds what no source put there, since one did.
  const bool typed = filled.any && now != filled.text;
  // A source without the text leaves a text the user gave (or a stored one).
  const bool keep = typed || (text.isEmpty() && (!filled.any || filled.text.isEmpty()));
  if (keep)
    return now;
  filled.any = true;
  filled.text = text;
  return text;
}

SourceStamp FieldsSource::stampOf(const QString& path)
{
  SourceStamp stamp;
  QFile file;
  QString why;
  if (ReadableFile::open(file, path, &why))
    stamp.take(file.handle(), std::min(file.size(), StampedHead));
  return stamp;
}
