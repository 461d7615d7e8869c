#include "panes/remotetreereader.h"

#include "instrument/massmemory.h"
#include "instrument/remotefileentry.h"
#include "instrument/visadevice.h"
#include "panes/paneexchange.h"
#include "panes/panepath.h"
#include "panes/remoteentry.h"

#include <QRegularExpression>

RemoteTreeReader::RemoteTreeReader(QObject* parent)
    : QObject(parent)
{
}

RemoteTreeReader::~RemoteTreeReader()
{
  deleteEntries(m_roots);
}

void RemoteTreeReader::readRoots()
{
  deleteEntries(m_roots);
  m_roots.clear();
  createRoots();
}

void RemoteTreeReader::createRoots()
{
  m_rootsRead = false;
  m_outOfReach = false;
  if (!m_device || !m_device->isOpen())
    return;
  const QStringList folders = m_device->rootFolders();
  for (const QString& folder : folders)
    m_roots.append(new RemoteEntry(RemoteEntryInfo::folder(folder, "ROOT", 0)));
  m_rootsRead = true;
  emit readingDone(nullptr);
}

bool RemoteTreeReader::isOwnTree(RemoteEntry* entry) const
{
  RemoteEntry* top = entry;
  while (top->parent())
    top = top->parent();
  return m_roots.contains(top);
}

bool RemoteTreeReader::passesFilter(const QString& name) const
{
  if (m_nameFilters.isEmpty())
    return true;
  for (const QString& pattern : m_nameFilters) {
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                QRegularExpression::CaseInsensitiveOption);
    if (re.match(name).hasMatch())
      return true;
  }
  return false;
}

void RemoteTreeReader::readFolder(RemoteEntry* entry)
{
  if (!entry || entry->isPopulated())
    return;
  if (!isOwnTree(entry) || !m_device || !m_device->isOpen()) {
    emit readingFailed(entry);
    return;
  }
  if (m_outOfReach) {
    failListing(entry);
    return;
  }
  // A listing asked for while the session works (from the events its calls
  // let run) is not sent into it, and not marked: a later request lists it.
  if (m_device->refusedWhileBusy(QString())) {
    emit readingFailed(entry);
    return;
  }
  QList<RemoteFileEntry> listing;
  if (!list(entry->path(), listing)) {
    // After the user's Cancel the rest of a reload is not asked for
    // either: each folder would need a Cancel of its own.
    const bool cancelled = m_device->cancelTaken();
    m_outOfReach = m_device->linkInDoubt() || cancelled;
    if (cancelled)
      emit listingCancelled(entry->path());
    failListing(entry);
    return;
  }
  QList<RemoteEntryInfo> infos;
  for (const RemoteFileEntry& r : listing) {
    if (r.type == "DIR")
      infos.append(RemoteEntryInfo::folder(r.name, r.type, r.size));
  }
  for (const RemoteFileEntry& r : listing) {
    if (r.type != "DIR" && passesFilter(r.name))
      infos.append(RemoteEntryInfo::plainFile(r.name, r.type, r.size));
  }
  // Marked first, so that a request made while the rows are announced does
  // not list the folder a second time.
  entry->setPopulated(true);
  if (!infos.isEmpty())
    emit childrenAboutToBeAdded(entry, int(infos.size()));
  for (const RemoteEntryInfo& info : infos)
    entry->addChild(info);
  emit readingDone(entry);
  emit folderListed(entry->path());
}

// The catalogue query writes the path with the instrument's separators;
// what the error queue held before it is no failure of the listing.
bool RemoteTreeReader::list(const QString& folder, QList<RemoteFileEntry>& listing)
{
  const auto steps = [&] {
    return m_device->clearStaleErrors(tr("the listing of '%1'").arg(folder)) &&
           MassMemory(*m_device).listDirectory(listing, folder);
  };
  if (!m_window)
    return steps();
  return PaneExchange::run(m_window, *m_device,
                           tr("Reading %1").arg(PanePath::withoutTrailingSlash(folder)), steps);
}

// Marked as listed, so that the view's further requests do not send the
// failing query again; a refresh of the folder asks once more.
void RemoteTreeReader::failListing(RemoteEntry* entry)
{
  entry->setReadFailed();
  entry->setPopulated(true);
  emit readingFailed(entry);
}

void RemoteTreeReader::rereadFolder(RemoteEntry* entry)
{
  // A file has nothing to list, whatever it holds.
  if (entry && entry->info().dir && entry->childCount() == 0)
    entry->setPopulated(false);
  readFolder(entry);
}
