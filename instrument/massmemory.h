#ifndef MASSMEMORY_H
#define MASSMEMORY_H

#include "instrument/remotefileentry.h"
#include "instrument/targetpath.h"

#include <QList>
#include <QString>
#include <QStringList>

class VisaDevice;

// An instrument's mass memory over the device's open session: folder
// listings (":MMEM:CAT?"), folders and files made, renamed and removed.
class MassMemory
{
public:
  explicit MassMemory(VisaDevice& device)
      : m_device(device)
  {
  }

  // The bound keeps a hostile catalogue from filling memory: a folder that
  // lists more is refused with a message.
  static const int MaxListedEntries = 100000;
  bool listDirectory(QList<RemoteFileEntry>& entries, const QString& folder);
  // Every file below dir with the total size (saturating); false with a
  // message on a tree too deep, too large (which names dir), with too long
  // a path or with a folder listed twice.
  bool listTree(QStringList& files, qint64& totalSize, const QString& dir);
  bool makeDirectory(const QString& folder, const QString& name);
  bool removeDirectory(const QString& folder, const QString& name);
  bool renameEntry(const QString& folder, const QString& oldName, const QString& newName);
  bool deleteFile(const QString& path);
  // A file that may never have come to be (what a broken upload may have
  // left): deleted when the catalogue lists it; its absence is no failure
  // and is not told.
  bool deleteFileIfPresent(const TargetPath& file);
  // Files first, then the folders bottom-up. The user's Cancel ends it
  // between two commands (or the one it finds under way): what went is
  // counted below.
  bool removeTree(const QString& folder, const QString& name);
  // Of the last removeTree: the files it found, and those it removed.
  int treeFiles() const { return m_treeFiles; }
  int removedFiles() const { return m_removedFiles; }
  // Whether the last make, rename or delete sent its change: one that fails
  // or is cancelled after it leaves the entry as the instrument now has it,
  // which only a new listing tells.
  bool changeSent() const { return m_changeSent; }

  // One folder's listing within a bound of entries, which it does not tell
  // of: a walk names the tree it bounds. For the tree walk beside the class.
  enum class Listed { Whole, Failed, TooMany };
  Listed listWithin(QList<RemoteFileEntry>& entries, const QString& folder, int maxEntries);

private:
  bool removeDirectoryRecursive(const QString& folder, const QString& name);
  bool queryCatalogue(const QString& sFilter, QString& sReply);
  // Whether the filtered catalogue of the file's folder lists the file;
  // target is the file as the instrument writes it.
  bool findFile(const TargetPath& file, TargetPath& target, bool& present);
  bool sendDelete(const QString& target);
  bool sendChange(const QString& command);

  VisaDevice& m_device;
  int m_treeFiles = 0;
  int m_removedFiles = 0;
  bool m_changeSent = false;
};

#endif
