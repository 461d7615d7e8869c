/*
 * Browses and edits the instrument's mass memory: listing a folder through the catalogue query,
 * walking a folder tree, making, removing and renaming folders, and deleting files and whole
 * trees. Paths are converted to the model's separator by ScpiPath before they go into quoted
 * commands. listDirectory feeds both TreeWalk, which collects the files below a folder within
 * depth, count and path-length bounds, and removeDirectoryRecursive, which removes the folders
 * deepest first once removeTree has deleted their files. Most edits end with checkError, so the
 * instrument's error queue decides success.
 */
#include "visadevice.h"

#include "mmemcatalogue.h"
#include "scpipath.h"
#include "tracer.h"

#include <QCoreApplication>
#include <QSet>

#include <limits>

namespace {

// Bounds of a folder walk: an instrument whose catalogue always lists a
// sub-folder (a loop, or a hostile peer) must not exhaust the stack or memory.
const int MaxTreeDepth = 64;
// Counted over all folders of one walk, not per folder.
const int MaxTreeEntries = 100000;
// Longest path, in characters, that a folder or file may have before the walk refuses it.
const int MaxInstrumentPath = 1024;

// Collects the files below a folder, depth first in catalogue order, within
// the bounds; the byte total saturates so that huge listed sizes still count
// as huge.
class TreeWalk
{
public:
  TreeWalk(VisaDevice& device, QStringList& files, qint64& totalSize)
    : m_device(device), m_files(files), m_total(totalSize)
  {
  }

  // Depth 0 is the starting folder and each sub-folder recurses at depth+1, so a folder 65 levels
  // below the start is refused.
  bool walk(const QString& dir, int depth)
  {
    if (!withinBounds(dir, depth))
      return false;
    QList<RemoteFileEntry> entries;
    if (!m_device.listDirectory(entries, dir))
      return false;
    // The running total includes the whole of this listing before it is compared, and the walk is
    // refused as soon as it passes 100000.
    m_entries += entries.size();
    if (m_entries > MaxTreeEntries)
      return refuse(VisaDevice::tr("*** The folder '%1' holds more than %2 entries.").arg(dir).arg(MaxTreeEntries));
    for (const RemoteFileEntry& entry : entries) {
      // Children are joined with '/' whatever the model's separator; listDirectory converts the
      // folder path before it is queried.
      const QString path = dir + QLatin1Char('/') + entry.name;
      if (entry.isDir()) {
        if (!walk(path, depth + 1))
          return false;
        continue;
      }
      if (path.size() > MaxInstrumentPath)
        return refuse(VisaDevice::tr("*** The path '%1' is longer than the instrument accepts.").arg(path));
      m_files << path;
      // Saturating add: if the next size would pass the largest qint64, the total stays at that
      // maximum instead of wrapping.
      m_total = entry.size > std::numeric_limits<qint64>::max() - m_total ? std::numeric_limits<qint64>::max()
                                                                           : m_total + entry.size;
    }
    return true;
  }

private:
  bool withinBounds(const QString& dir, int depth)
  {
    if (depth > MaxTreeDepth)
      return refuse(VisaDevice::tr("*** The folder '%1' lies more than %2 levels deep.").arg(dir).arg(MaxTreeDepth));
    if (dir.size() > MaxInstrumentPath)
      return refuse(VisaDevice::tr("*** The path '%1' is longer than the instrument accepts.").arg(dir));
    // A folder reached twice, as when a catalogue lists a path back into the tree, ends the walk
    // instead of being walked again.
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

  VisaDevice& m_device;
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

// Make and remove a folder: the instrument's error queue decides.
bool sendFolderCommand(VisaDevice& device, const QString& path, const QString& command)
{
  // Short-circuits: a refused path sends nothing, and the error queue is read only after the write
  // succeeded.
  return isUsableFolderPath(path) && device.write(command) && device.checkError();
}

} // namespace

void VisaDevice::splitPath(QString path, QString& drive, QString& dir, QString& fileName,
                           QString& baseName, QString& extension)
{
  ScpiPath::split(path, drive, dir, fileName, baseName, extension);
}

QStringList VisaDevice::rootFolders()
{
  const SupportedInstrument* model = row();
  if (!model)
    return QStringList();
  // The row's roots are split on '|', so 'A|B' gives two roots.
  QStringList roots = QString::fromLatin1(model->rootFolders).split(QLatin1Char('|'));
  if (!model->unixPaths)
    return roots;
  const QString disk = QString::fromLatin1(model->hardDiskOption);
  // On Unix-path models the hard-disk root is added only when the stored *OPT? reply contains the
  // row's option text; an empty option text never adds it.
  if (!disk.isEmpty() && sOptions.contains(disk))
    roots << QStringLiteral("/hdd/");
  return roots;
}

// A failed catalogue query whose collected messages hold "469" still carries
// a usable listing; a failure takes (and so clears) the messages.
bool VisaDevice::queryCatalogue(const QString& sFilter, QString& sReply)
{
  // Raw reply: catalogue names may hold runs of blanks that simplifying would merge.
  if (query(":MMEM:CAT? '" + sFilter + "'", sReply, true))
    return true;
  // takeMessages also empties the collected messages, so the 469 text does not reach a later
  // caller.
  if (takeMessages().contains(QLatin1String("469")))
    return true;
  trace(TraceError, tr("Cannot read files list from instrument."));
  return false;
}

bool VisaDevice::listDirectory(QList<RemoteFileEntry>& entries, const QString& folder)
{
  entries.clear();
  QString target;
  QString reply;
  // The conversion and the catalogue query each log their own failure, and entries stays empty
  // then.
  if (!ScpiPath::convert(folder, pathSeparator(), target) || !queryCatalogue(target, reply))
    return false;
  entries = MmemCatalogue::entries(reply);
  return true;
}

bool VisaDevice::listTree(QStringList& files, qint64& totalSize, const QString& dir)
{
  totalSize = 0;
  // Files are appended to the list, not replacing it; totalSize starts again at zero.
  return TreeWalk(*this, files, totalSize).walk(dir, 0);
}

bool VisaDevice::makeDirectory(const QString& folder, const QString& name)
{
  const QString path = ScpiPath::join(folder, name, pathSeparator());
  trace(TraceInfo, tr("Creating directory '%1'").arg(path));
  return sendFolderCommand(*this, path, ":MMEM:MDIR '" + path + "'; *OPC?");
}

bool VisaDevice::removeDirectory(const QString& folder, const QString& name)
{
  const QString path = ScpiPath::join(folder, name, pathSeparator());
  trace(TraceInfo, tr("Removing directory '%1'").arg(path));
  return sendFolderCommand(*this, path, ":MMEM:RDIR '" + path + "'; *OPC?");
}

bool VisaDevice::renameEntry(const QString& folder, const QString& oldName, const QString& newName)
{
  const QString oldPath = ScpiPath::join(folder, oldName, pathSeparator());
  const QString newPath = ScpiPath::join(folder, newName, pathSeparator());
  trace(TraceInfo, tr("Renaming '%1'").arg(oldPath));
  if (!ScpiPath::isSendable(oldPath) || !ScpiPath::isSendable(newPath))
    return false;
  if (oldPath.size() < 2) {
    trace(TraceError, tr("Entry name cannot be empty."));
    return false;
  }
  if (!write(":MMEM:MOVE '" + oldPath + "','" + newPath + "'; *OPC?"))
    return false;
  return checkError();
}

bool VisaDevice::deleteFile(const QString& path)
{
  trace(TraceInfo, tr("Deleting file '%1'").arg(path));
  QString target;
  if (!ScpiPath::convert(path, pathSeparator(), target))
    return false;
  QString drive, dir, fileName, baseName, extension;
  splitPath(target, drive, dir, fileName, baseName, extension);
  // The catalogue is asked only for files with the target's extension, or for '*.*' when it has
  // none: a target ending in '.wv' lists '*.wv' in its folder.
  const QString filter =
      drive + dir + (extension.isEmpty() ? QStringLiteral("*.*") : "*." + extension);
  QString reply;
  if (!queryCatalogue(filter, reply))
    return false;
  // A file missing from the listing is refused before any delete is sent.
  if (!MmemCatalogue::names(reply).contains(fileName)) {
    trace(TraceError, tr("*** File does not exist on instrument."));
    return false;
  }
  if (!write("MMEM:DEL '" + target + "'; *OPC?")) {
    trace(TraceError, tr("*** Error deleting file on instrument."));
    return false;
  }
  return checkError();
}

bool VisaDevice::removeTree(const QString& folder, const QString& name)
{
  const QString path = ScpiPath::join(folder, name, pathSeparator());
  trace(TraceInfo, tr("Removing tree '%1'").arg(path));
  // Lets pending events run before the long removal starts.
  QCoreApplication::processEvents();
  if (!isUsableFolderPath(path))
    return false;
  // Empties the queue so that the checks below see only this removal's errors; its result is not
  // used.
  checkError();
  emit ProgressUpdate(0);
  QStringList files;
  qint64 totalSize = 0;
  if (!listTree(files, totalSize, path))
    return false;
  for (int i = 0; i < files.size(); ++i) {
    QString file;
    if (!ScpiPath::convert(files.at(i), pathSeparator(), file) ||
        !write(":MMEM:DEL '" + file + "'; *OPC?") || !checkError())
      return false;
    // The percentage is taken before this file counts, so the last of four files reports 75, and
    // 100 is not emitted here.
    emit ProgressUpdate(int(i * 100.0 / files.size()));
    QCoreApplication::processEvents();
  }
  // The files are gone by now; the folders are removed deepest first.
  if (!removeDirectoryRecursive(folder, name))
    return false;
  return checkError();
}

bool VisaDevice::removeDirectoryRecursive(const QString& folder, const QString& name)
{
  const QString path = ScpiPath::join(folder, name, pathSeparator());
  QList<RemoteFileEntry> entries;
  if (!isUsableFolderPath(path) || !listDirectory(entries, path))
    return false;
  for (const RemoteFileEntry& entry : entries) {
    if (!entry.isDir())
      continue;
    trace(TraceInfo, tr("Descending into '%1'").arg(path + pathSeparator() + entry.name));
    // Sub-folders are removed before the parent's RDIR below, so the parent is sent that command
    // only after its contents.
    if (!removeDirectoryRecursive(path, entry.name))
      return false;
  }
  // write checks the *OPC? reply; the error queue is read once, by removeTree, at the end.
  if (!write(":MMEM:RDIR '" + path + "'; *OPC?"))
    return false;
  QCoreApplication::processEvents();
  return true;
}
