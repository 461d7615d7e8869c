#include "instrument/massmemory.h"

#include "base/tracer.h"
#include "instrument/mmemcatalogue.h"
#include "instrument/scpipath.h"
#include "instrument/visadevice.h"
#include "instrument/visalink.h"

#include <QSet>

#include <limits>

namespace {

// Bounds of a folder walk: an instrument whose catalogue always lists a
// sub-folder (a loop, or a hostile peer) must not exhaust the stack or memory.
const int MaxTreeDepth = 64;
const int MaxInstrumentPath = 1024;

bool refuseTooMany(const QString& folder)
{
  trace(TraceError, VisaDevice::tr("*** The folder '%1' holds more than %2 entries.")
                        .arg(folder)
                        .arg(MassMemory::MaxListedEntries));
  return false;
}

// Collects the files below a folder, depth first in catalogue order, within
// the bounds; the byte total saturates so that huge listed sizes still count
// as huge.
class TreeWalk
{
public:
  TreeWalk(MassMemory& memory, const QString& root, QStringList& files, qint64& totalSize)
      : m_memory(memory)
      , m_root(root)
      , m_files(files)
      , m_total(totalSize)
  {
  }

  bool walk(const QString& dir, int depth)
  {
    if (!withinBounds(dir, depth))
      return false;
    // The whole tree shares one bound, counted while each folder is listed.
    QList<RemoteFileEntry> entries;
    const MassMemory::Listed listed =
        m_memory.listWithin(entries, dir, MassMemory::MaxListedEntries - m_entries);
    if (listed == MassMemory::Listed::TooMany)
      return refuseTooMany(m_root);
    if (listed == MassMemory::Listed::Failed)
      return false;
    m_entries += int(entries.size());
    for (const RemoteFileEntry& entry : entries) {
      const QString path = dir + QLatin1Char('/') + entry.name;
      if (entry.isDir()) {
        if (!walk(path, depth + 1))
          return false;
        continue;
      }
      if (path.size() > MaxInstrumentPath)
        return refuse(
            VisaDevice::tr("*** The path '%1' is longer than the instrument accepts.").arg(path));
      m_files << path;
      m_total = entry.size > std::numeric_limits<qint64>::max() - m_total
                    ? std::numeric_limits<qint64>::max()
                    : m_total + entry.size;
    }
    return true;
  }

private:
  bool withinBounds(const QString& dir, int depth)
  {
    if (depth > MaxTreeDepth)
      return refuse(VisaDevice::tr("*** The folder '%1' lies more than %2 levels deep.")
                        .arg(dir)
                        .arg(MaxTreeDepth));
    if (dir.size() > MaxInstrumentPath)
      return refuse(
          VisaDevice::tr("*** The path '%1' is longer than the instrument accepts.").arg(dir));
    if (m_visited.contains(dir))
      return refuse(VisaDevice::tr("*** The folder '%1' is listed more than once.").arg(dir));
    m_visited.insert(dir);
    return true;
  }

  static bool refuse(const QString& text)
  {
    trace(TraceError, text);
    return false;
  }

  MassMemory& m_memory;
  const QString m_root;
  QStringList& m_files;
  qint64& m_total;
  QSet<QString> m_visited;
  int m_entries = 0;
};

// A folder operation's path must be sendable and name something: folder and
// name both empty leave the separator alone.
bool isUsableFolderPath(const QString& path)
{
  if (!ScpiPath::isSendable(path))
    return false;
  if (path.size() < 2) {
    trace(TraceError, VisaDevice::tr("Directory path cannot be empty."));
    return false;
  }
  return true;
}

// The code of the error entry that a catalogue query may leave beside a
// usable reply, of either sign.
const int ListingWarningCode = 469;

bool holdsListingWarning(const QString& messages)
{
  for (const QString& entry : messages.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int code = entry.section(QLatin1Char(','), 0, 0).trimmed().toInt(&ok);
    if (ok && qAbs(code) == ListingWarningCode)
      return true;
  }
  return false;
}

} // namespace

// A failed catalogue query whose collected messages hold the instrument's
// error 469 still carries a usable listing; a failure takes (and so clears)
// the messages. The code is read from each entry: a "469" elsewhere (in the
// path an error entry quotes, say) leaves a failed listing failed.
bool MassMemory::queryCatalogue(const QString& sFilter, QString& sReply)
{
  if (m_device.query(":MMEM:CAT? '" + sFilter + "'", sReply, true))
    return true;
  if (holdsListingWarning(m_device.takeMessages()))
    return true;
  // A query the user's Cancel ended is no fault of the instrument's.
  if (!m_device.cancelTaken())
    trace(TraceError, VisaDevice::tr("Cannot read files list from instrument."));
  return false;
}

MassMemory::Listed MassMemory::listWithin(QList<RemoteFileEntry>& entries, const QString& folder,
                                          int maxEntries)
{
  entries.clear();
  QString target;
  QString reply;
  if (!ScpiPath::convert(folder, m_device.pathSeparator(), target) ||
      !queryCatalogue(target, reply))
    return Listed::Failed;
  if (MmemCatalogue::entries(reply, maxEntries, entries))
    return Listed::Whole;
  entries.clear();
  return Listed::TooMany;
}

bool MassMemory::listDirectory(QList<RemoteFileEntry>& entries, const QString& folder)
{
  const Listed listed = listWithin(entries, folder, MaxListedEntries);
  if (listed == Listed::TooMany)
    return refuseTooMany(folder);
  return listed == Listed::Whole;
}

bool MassMemory::listTree(QStringList& files, qint64& totalSize, const QString& dir)
{
  totalSize = 0;
  return TreeWalk(*this, dir, files, totalSize).walk(dir, 0);
}

// The instrument's error queue decides whether a change went through.
bool MassMemory::sendChange(const QString& command)
{
  m_changeSent = true;
  return m_device.write(command) && m_device.checkError();
}

bool MassMemory::makeDirectory(const QString& folder, const QString& name)
{
  const QString path = ScpiPath::join(folder, name, m_device.pathSeparator());
  trace(TraceInfo, VisaDevice::tr("Creating directory '%1'").arg(path));
  m_changeSent = false;
  return isUsableFolderPath(path) && sendChange(":MMEM:MDIR '" + path + "'; *OPC?");
}

bool MassMemory::removeDirectory(const QString& folder, const QString& name)
{
  const QString path = ScpiPath::join(folder, name, m_device.pathSeparator());
  trace(TraceInfo, VisaDevice::tr("Removing directory '%1'").arg(path));
  m_changeSent = false;
  return isUsableFolderPath(path) && sendChange(":MMEM:RDIR '" + path + "'; *OPC?");
}

bool MassMemory::renameEntry(const QString& folder, const QString& oldName, const QString& newName)
{
  const QString oldPath = ScpiPath::join(folder, oldName, m_device.pathSeparator());
  const QString newPath = ScpiPath::join(folder, newName, m_device.pathSeparator());
  trace(TraceInfo, VisaDevice::tr("Renaming '%1'").arg(oldPath));
  m_changeSent = false;
  if (!ScpiPath::isSendable(oldPath) || !ScpiPath::isSendable(newPath))
    return false;
  if (oldPath.size() < 2) {
    trace(TraceError, VisaDevice::tr("Entry name cannot be empty."));
    return false;
  }
  return sendChange(":MMEM:MOVE '" + oldPath + "','" + newPath + "'; *OPC?");
}

bool MassMemory::findFile(const TargetPath& file, TargetPath& target, bool& present)
{
  if (!file.onInstrument(m_device.pathSeparator(), target))
    return false;
  QString baseName, extension;
  ScpiPath::splitName(target.name(), baseName, extension);
  const QString filter =
      target.folder() + (extension.isEmpty() ? QStringLiteral("*.*") : "*." + extension);
  QString reply;
  if (!queryCatalogue(filter, reply))
    return false;
  present = MmemCatalogue::fileNames(reply).contains(target.name());
  return true;
}

bool MassMemory::sendDelete(const QString& target)
{
  m_changeSent = true;
  if (!m_device.write("MMEM:DEL '" + target + "'; *OPC?")) {
    // A delete the user's Cancel ended is no fault of the instrument's.
    if (!m_device.cancelTaken())
      trace(TraceError, VisaDevice::tr("*** Error deleting file on instrument."));
    return false;
  }
  return m_device.checkError();
}

bool MassMemory::deleteFile(const QString& path)
{
  trace(TraceInfo, VisaDevice::tr("Deleting file '%1'").arg(path));
  m_changeSent = false;
  TargetPath target;
  bool present = false;
  if (!findFile(TargetPath::fromPath(path), target, present))
    return false;
  if (!present) {
    trace(TraceError, VisaDevice::tr("*** File does not exist on instrument."));
    return false;
  }
  return sendDelete(target.path());
}

bool MassMemory::deleteFileIfPresent(const TargetPath& file)
{
  TargetPath target;
  bool present = false;
  if (!findFile(file, target, present))
    return false;
  if (!present)
    return true;
  trace(TraceInfo, VisaDevice::tr("Deleting file '%1'").arg(file.path()));
  return sendDelete(target.path());
}

bool MassMemory::removeTree(const QString& folder, const QString& name)
{
  const QString path = ScpiPath::join(folder, name, m_device.pathSeparator());
  trace(TraceInfo, VisaDevice::tr("Removing tree '%1'").arg(path));
  const VisaDevice::Operation operation(m_device);
  m_treeFiles = 0;
  m_removedFiles = 0;
  m_device.link().runEvents();
  if (!isUsableFolderPath(path) ||
      !m_device.clearStaleErrors(VisaDevice::tr("the removal of '%1'").arg(path)))
    return false;
  m_device.reportProgress(0);
  QStringList files;
  qint64 totalSize = 0;
  if (!listTree(files, totalSize, path))
    return false;
  m_treeFiles = int(files.size());
  // A Cancel given while the events run is taken by the next command.
  for (int i = 0; i < files.size(); ++i) {
    QString file;
    if (!ScpiPath::convert(files.at(i), m_device.pathSeparator(), file) ||
        !m_device.write(":MMEM:DEL '" + file + "'; *OPC?"))
      return false;
    // The instrument answered the delete as done: a Cancel that cuts the
    // error query after it short leaves the file gone all the same.
    const bool checked = m_device.checkError();
    if (checked || m_device.cancelTaken())
      ++m_removedFiles;
    if (!checked)
      return false;
    m_device.reportProgress(int(i * 100.0 / files.size()));
    m_device.link().runEvents();
  }
  if (!removeDirectoryRecursive(folder, name))
    return false;
  return m_device.checkError();
}

bool MassMemory::removeDirectoryRecursive(const QString& folder, const QString& name)
{
  const QString path = ScpiPath::join(folder, name, m_device.pathSeparator());
  QList<RemoteFileEntry> entries;
  if (!isUsableFolderPath(path) || !listDirectory(entries, path))
    return false;
  for (const RemoteFileEntry& entry : entries) {
    if (!entry.isDir())
      continue;
    trace(TraceInfo,
          VisaDevice::tr("Descending into '%1'").arg(path + m_device.pathSeparator() + entry.name));
    if (!removeDirectoryRecursive(path, entry.name))
      return false;
  }
  if (!m_device.write(":MMEM:RDIR '" + path + "'; *OPC?"))
    return false;
  m_device.link().runEvents();
  return true;
}
