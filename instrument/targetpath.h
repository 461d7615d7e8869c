#ifndef TARGETPATH_H
#define TARGETPATH_H

#include <QChar>
#include <QString>

// The file a copy, an upload or a delete is about, as one value: the folder
// that holds it and its name, split once. Every step after that (the
// folder's listing, the data, the swap, the record of a file left behind,
// the entry a copy notes) takes its folder and name from here, so no two
// steps can read one path as two different files.
class TargetPath
{
public:
  TargetPath() = default;
  // The folder keeps its separator at the end; the name is one name, with
  // no separator of either kind in it.
  TargetPath(const QString& folder, const QString& name)
      : m_folder(folder)
      , m_name(name)
  {
  }

  // For callers that have only a path: split once, where the instrument
  // splits it, after the last '/' or '\' alike (after a leading drive "D:"
  // when there is none).
  static TargetPath fromPath(const QString& path);

  const QString& folder() const { return m_folder; }
  const QString& name() const { return m_name; }
  QString path() const { return m_folder + m_name; }
  // Another file of the same folder.
  TargetPath withName(const QString& name) const { return TargetPath(m_folder, name); }

  // The same file as the instrument writes it, both separators turned into
  // `separator`; false (and logged, naming the whole path) when the path
  // cannot be sent safely. `converted` is set only on success.
  bool onInstrument(QChar separator, TargetPath& converted) const;

private:
  QString m_folder;
  QString m_name;
};

#endif
