#include "panes/copyjob.h"

#include "base/checkedsavefile.h"
#include "base/readablefile.h"
#include "base/tracer.h"
#include "base/unnamedfile.h"
#include "frame/outputcheck.h"
#include "frame/qtprogressdialog.h"
#include "frame/userprompt.h"
#include "instrument/massmemory.h"
#include "instrument/scpipath.h"
#include "instrument/visadevice.h"
#include "panes/localfiles.h"
#include "panes/panejob.h"
#include "panes/panepath.h"
#include "panes/stagedoffer.h"

#include <QDir>
#include <QFileInfo>

namespace {

const qint64 AskAboveBytes = 10485760;
const qint64 BytesPerMb = 1048576;

// A copied file's target is built from names that may come from an
// instrument: it must stay below the folder the user dropped on.
bool liesInside(const QString& target, const QString& folder)
{
  QString base = QDir::cleanPath(folder);
  if (!base.endsWith('/'))
    base += '/';
  return QDir::cleanPath(target).startsWith(base) &&
         !target.split('/').contains(QLatin1String(".."));
}

// Where a copied file goes below dst, split into its folder and name once
// for every step that follows: relative may hold folders of its own.
TargetPath targetBelow(const QString& dst, const QString& relative)
{
  QString folder, name;
  PanePath::lastPathComponent(dst + "/" + relative, folder, name);
  return TargetPath(folder, name);
}

} // namespace

CopyJob::CopyJob(const CopyRequest& request, QWidget* parent)
    : m_request(request)
    , m_parent(parent)
    , m_progress(new QtProgressDialog(parent))
{
  // The pane's window is the program's: the progress window names the copy.
  QString folder, name;
  PanePath::lastPathComponent(m_request.sourcePath, folder, name);
  m_progress->setWindowTitle(tr("Copying %1").arg(name));
  // Progress and Cancel are wired once, for the whole copy. A single file
  // shows its own progress, a folder the share of its files done.
  const bool single = !m_request.sourcePath.endsWith('/');
  for (VisaDevice* device : {m_request.sourceDevice, m_request.targetDevice}) {
    if (!device)
      continue;
    m_wiring << connect(m_progress, &QtProgressDialog::canceled, device, &VisaDevice::cancel);
    if (single)
      m_wiring << connect(device, &VisaDevice::ProgressUpdate, m_progress,
                          &QtProgressDialog::setValue);
  }
}

CopyJob::~CopyJob()
{
  for (const QMetaObject::Connection& c : qAsConst(m_wiring))
    disconnect(c);
  delete m_progress;
}

bool CopyJob::run()
{
  const PaneJob::Running counted;
  if (!startable())
    return false;
  m_started = true;
  for (VisaDevice* device : {m_request.sourceDevice, m_request.targetDevice})
    if (device && !device->clearStaleErrors(tr("the copy of '%1'").arg(m_request.sourcePath)))
      return failed(device, tr("The instrument's error queue cannot be read."));
  const QString src = PanePath::withoutTrailingSlash(m_request.sourcePath);
  const QString dst = PanePath::withoutTrailingSlash(m_request.targetFolder);
  return m_request.sourcePath.endsWith('/') ? copyFolder(src, dst) : copyFile(src, dst);
}

bool CopyJob::startable()
{
  if (!m_request.targetFolder.endsWith('/')) {
    UserPrompt::information(nullptr, QString(),
                            tr("The target location for the copy operation must be a folder."));
    return false;
  }
  if (!m_request.sourceDevice && !m_request.targetDevice) {
    UserPrompt::information(nullptr, QString(),
                            tr("Copy operations between local file systems are not supported."));
    return false;
  }
  for (VisaDevice* device : {m_request.sourceDevice, m_request.targetDevice}) {
    if (device && device->refusedWhileBusy(QString())) {
      emit errMsg(device->takeMessages());
      return false;
    }
  }
  return true;
}

bool CopyJob::copyFile(const QString& src, const QString& dst)
{
  QString folder, name;
  PanePath::lastPathComponent(src, folder, name);
  if (!keepsNames(name))
    return failed(m_request.targetDevice, tr("Sending file to instrument failed."));
  // A local row may be a FIFO or a device: its reading would never end.
  const QString unreadable = m_request.sourceDevice ? QString() : ReadableFile::reason(src);
  if (!unreadable.isEmpty()) {
    trace(TraceError, ReadableFile::failureText(src, unreadable));
    return failed(m_request.targetDevice, tr("Sending file to instrument failed."));
  }
  const TargetPath target = targetBelow(dst, name);
  Destination destination;
  if (placing(target, destination) != Placing::Write)
    return false;
  m_progress->start(QString());
  const bool copied = transfer(src, target, destination);
  m_progress->finish();
  return copied;
}

// Every file below src, to the same relative place below dst: the source
// folder keeps its own name there.
bool CopyJob::copyFolder(const QString& src, const QString& dst)
{
  QStringList files;
  qint64 total = 0;
  if (!listSource(src, files, total))
    return false;
  trace(TraceInfo, QString::number(files.size()) + tr(" files found."));
  if (total > AskAboveBytes &&
      !askYes(tr("The total file size is ") + QString("%1 MB").arg(total / BytesPerMb) +
                  tr(".\nDo you really want to proceed?"),
              QMessageBox::Yes))
    return false;
  m_progress->start(tr("Copying files..."));
  m_several = files.size() > 1;
  const int prefix = int(src.lastIndexOf('/')) + 1;
  for (int n = 0; n < files.size(); ++n) {
    const QString& file = files.at(n);
    m_progress->setText(QString());
    m_progress->setValue(int(double(n) / files.size() * 100.0));
    const QString relative = file.mid(prefix);
    const TargetPath target = targetBelow(dst, relative);
    trace(TraceInfo, tr("Copying ") + file + tr(" to ") + target.path() + "...");
    Placing place = Placing::Fail;
    Destination destination;
    if (!liesInside(target.path(), dst))
      trace(TraceError, tr("*** The target '%1' lies outside the folder '%2': it is not written.")
                            .arg(target.path(), dst));
    else if (keepsNames(relative))
      place = placing(target, destination);
    if (place == Placing::Keep || (place == Placing::Write && transfer(file, target, destination)))
      continue;
    const QString question =
        m_cancelled
            ? tr("Copying %1 was cancelled. Do you want to proceed with the next file?").arg(file)
            : tr("An error occurred during copying. Do you want to proceed with the next "
                 "file?");
    m_cancelled = false;
    if (!askYes(question, QMessageBox::Yes)) {
      m_progress->finish();
      return false;
    }
  }
  m_progress->finish();
  return true;
}

// A name on this disk may hold a '\', which an instrument takes as a
// separator: such a file is refused before anything is sent, as a name typed
// for a new folder is, so that no other file of the instrument is written.
bool CopyJob::keepsNames(const QString& relative) const
{
  return !m_request.targetDevice || ScpiPath::keepsNames(relative);
}

bool CopyJob::listSource(const QString& src, QStringList& files, qint64& total)
{
  if (!m_request.sourceDevice) {
    trace(TraceInfo, tr("Building local source files list..."));
    QStringList leftOut;
    qint64 unlisted = 0;
    if (!listLocalFiles(&files, &total, src, &leftOut, &unlisted))
      return false;
    for (const QString& entry : qAsConst(leftOut))
      trace(TraceWarning, (QFileInfo(entry).isSymLink()
                               ? tr("'%1' is a symbolic link: the copy leaves it out.")
                               : tr("'%1' is neither a file nor a folder: the copy leaves it out."))
                              .arg(entry));
    return copiesWithout(src, unlisted);
  }
  trace(TraceInfo, tr("Building remote source files list..."));
  return MassMemory(*m_request.sourceDevice).listTree(files, total, src);
}

// Files whose names are no valid UTF-8 cannot be read here: the user
// decides, before anything is sent, whether the others go without them.
bool CopyJob::copiesWithout(const QString& src, qint64 unlisted)
{
  if (unlisted == 0)
    return true;
  const QString text = tr("Names below %2 that are not valid UTF-8 (%1) cannot be copied: "
                          "rename them first.")
                           .arg(unlisted)
                           .arg(QDir::toNativeSeparators(src));
  trace(TraceWarning, text);
  if (askYes(text + "\n" + tr("Copy the other files?"), QMessageBox::No))
    return true;
  trace(TraceInfo, tr("Nothing is copied."));
  return false;
}

bool CopyJob::askYes(const QString& text, QMessageBox::StandardButton preferred)
{
  return UserPrompt::question(nullptr, QString(), text, QMessageBox::Yes | QMessageBox::No,
                              preferred) == QMessageBox::Yes;
}

// A file already at the target is replaced only when the user agrees, else
// it is kept and the copy goes on without it; a "to All" answer holds for
// the rest of the copy. An instrument folder that cannot be listed might
// hold such a file: nothing is sent there.
CopyJob::Placing CopyJob::placing(const TargetPath& target, Destination& destination)
{
  bool exists = false;
  if (m_request.targetDevice) {
    // Made first, so that listing it leaves no error behind.
    QString inTheWay;
    if (!makeRemoteFolder(target.folder(), inTheWay)) {
      failed(m_request.targetDevice,
             tr("The folder '%1' cannot be made: a file '%2' stands in its "
                "place on the instrument.")
                 .arg(PanePath::withoutTrailingSlash(target.folder()), inTheWay));
      return Placing::Fail;
    }
    QList<RemoteFileEntry> entries;
    if (!listing(target.folder(), entries) || !settleStaged(target.folder(), entries)) {
      failed(m_request.targetDevice, tr("Sending file to instrument failed."));
      return Placing::Fail;
    }
    destination = FileTransfer::destination(target.name(), entries);
    exists = destination.replaces;
  } else {
    // A file or folder the user protected is not written, whatever was
    // answered for all, nor a folder, FIFO or device in the file's place.
    QString protection = OutputCheck::protection(target.path());
    const QString noFile = CheckedSaveFile::notAFile(target.path());
    if (protection.isEmpty() && !noFile.isEmpty())
      protection = CheckedSaveFile::failureText(target.path(), noFile);
    if (!protection.isEmpty()) {
      trace(TraceError, protection);
      emit errMsg(protection);
      return Placing::Fail;
    }
    const QFileInfo local(target.path());
    exists = local.exists() || local.isSymLink();
  }
  if (!exists)
    return Placing::Write;
  if (m_forAll == QMessageBox::NoButton) {
    // The file there is named as its folder lists it, which may differ in case.
    const QString there =
        m_request.targetDevice ? target.withName(destination.listedName()).path() : target.path();
    const QMessageBox::StandardButton answer =
        OutputCheck::askOverwrite(m_parent, there, m_several);
    if (answer == QMessageBox::YesToAll || answer == QMessageBox::NoToAll)
      m_forAll = answer;
    if (answer == QMessageBox::Yes || answer == QMessageBox::YesToAll)
      return Placing::Write;
  } else if (m_forAll == QMessageBox::YesToAll) {
    return Placing::Write;
  }
  trace(TraceInfo, tr("The file '%1' is kept.").arg(target.path()));
  return Placing::Keep;
}

bool CopyJob::transfer(const QString& srcPath, const TargetPath& target,
                       const Destination& destination)
{
  if (!m_request.sourceDevice)
    return sendFile(srcPath, target, destination);
  if (!m_request.targetDevice)
    return receiveFile(srcPath, target.path());
  return betweenInstruments(srcPath, target, destination);
}

bool CopyJob::sendFile(const QString& localPath, const TargetPath& target,
                       const Destination& destination)
{
  VisaDevice* device = m_request.targetDevice;
  QString inTheWay;
  makeRemoteFolder(target.folder(), inTheWay);
  m_progress->setText(tr("Sending file ") + localPath + tr("\nto instrument ") + device->model() +
                      ", " + device->serialNumber() + "...");
  FileTransfer transfer(*device);
  transfer.knowDestination(destination);
  const bool sent = m_store.isOpen() ? transfer.copyToInstrument(m_store, target)
                                     : transfer.copyToInstrument(localPath, target);
  if (!sent) {
    // What the folder holds now is the instrument's to tell.
    m_listings.remove(target.folder());
    return failed(device, tr("Sending file to instrument failed."));
  }
  noteRemoteEntry(target, QStringLiteral("BIN"));
  return true;
}

// The nearest entry up the path that is there and no folder: what keeps
// the path from being made; empty when there is none.
QString CopyJob::fileInTheWay(const QString& path)
{
  for (QString up = path; !up.isEmpty() && up != "/"; up = QFileInfo(up).path()) {
    const QFileInfo entry(up);
    if (entry.exists() || entry.isSymLink())
      return entry.isDir() ? QString() : up;
  }
  return QString();
}

bool CopyJob::receiveFile(const QString& instrumentPath, const QString& localPath)
{
  VisaDevice* device = m_request.sourceDevice;
  const QString d = localPath.left(int(localPath.lastIndexOf('/')));
  if (!m_store.isOpen() && !QDir(d).exists()) {
    trace(TraceInfo, tr("Creating path '") + d + "'");
    if (!QDir().mkpath(d)) {
      trace(TraceInfo, tr("The path could not be created."));
      const QString inTheWay = fileInTheWay(d);
      if (!inTheWay.isEmpty())
        failed(device, tr("The folder '%1' cannot be made: a file '%2' stands in its place.")
                           .arg(d, inTheWay));
      return false;
    }
  }
  m_progress->setText(tr("Reading file ") + instrumentPath + tr("\nfrom instrument ") +
                      device->model() + ", " + device->serialNumber() + "...");
  FileTransfer transfer(*device);
  const bool read = m_store.isOpen() ? transfer.copyFromInstrument(m_store, instrumentPath)
                                     : transfer.copyFromInstrument(localPath, instrumentPath);
  return read || failed(device, tr("Reading file from instrument failed."));
}

// Through a store without a name: nothing is left in the temporary folder
// whatever ends the copy, even the process.
bool CopyJob::betweenInstruments(const QString& srcPath, const TargetPath& target,
                                 const Destination& destination)
{
  if (!openStore())
    return false;
  return receiveFile(srcPath, QString()) && sendFile(srcPath, target, destination);
}

bool CopyJob::openStore()
{
  if (m_store.isOpen())
    return true;
  const int fd = UnnamedFile::create(QDir::tempPath());
  if (fd >= 0 && m_store.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle))
    return true;
  const QString text = tr("Cannot create a temporary file.");
  trace(TraceError, text);
  emit errMsg(text);
  return false;
}

// The status bar tells the instrument's messages, or, when it has none (a
// listing that failed), what failed.
// After the user's Cancel, what the instrument reported of the block it
// never had whole is in the log, and the transfer told that the user ended
// it: nothing failed, and the status bar tells what the user did.
bool CopyJob::failed(VisaDevice* device, const QString& text)
{
  const QString messages = device->takeMessages();
  if (device->cancelTaken()) {
    m_cancelled = true;
    emit errMsg(tr("The transfer was cancelled."));
    return false;
  }
  trace(TraceError, text);
  emit errMsg(messages.isEmpty() ? text : messages);
  return false;
}

// A folder of the target instrument as this copy knows it: listed once,
// or made by it. A folder that cannot be listed is asked again next time.
bool CopyJob::listing(const QString& folder, QList<RemoteFileEntry>& entries)
{
  const auto known = m_listings.constFind(folder);
  if (known != m_listings.constEnd()) {
    entries = *known;
    return true;
  }
  if (!MassMemory(*m_request.targetDevice).listDirectory(entries, folder))
    return false;
  m_listings.insert(folder, entries);
  return true;
}

// What uploads cut short by the end of an earlier run left in the folder is
// put to the user before a file is written there; after a change the
// folder is listed again.
bool CopyJob::settleStaged(const QString& folder, QList<RemoteFileEntry>& entries)
{
  VisaDevice& device = *m_request.targetDevice;
  if (m_settled.contains(folder))
    return true;
  m_settled.insert(folder);
  if (!StagedOffer::pending(device, folder) || !StagedOffer(m_parent, device).run(folder))
    return true;
  m_listings.remove(folder);
  return listing(folder, entries);
}

bool CopyJob::isRemoteRoot(const QString& folder) const
{
  const QString path = PanePath::withoutTrailingSlash(folder);
  for (const QString& root : m_request.targetDevice->rootFolders())
    if (PanePath::withoutTrailingSlash(root) == path)
      return true;
  return !path.contains('/');
}

// A folder on the instrument with every missing parent: a folder command
// makes one level only, and a copied tree arrives file by file. Each level
// is looked for in its parent's listing, from the top down: asking for a
// missing folder, or making one that exists, leaves an error in the
// instrument's queue that is no failure of the copy.
//
// A folder made is known to be empty only when its parent's listing was
// read and had no entry of its name in any case: an instrument may accept
// the command for a folder that is there already, full of files. Any other
// folder is listed before a file is written into it.
//
// A file of the folder's name (in any case) stands in its way: false, and
// inTheWay names it, so that nothing is sent into a folder that is not there.
bool CopyJob::makeRemoteFolder(const QString& folder, QString& inTheWay)
{
  if (isRemoteRoot(folder) || m_listings.contains(folder))
    return true;
  QString parent, name;
  PanePath::lastPathComponent(folder, parent, name);
  if (!makeRemoteFolder(parent, inTheWay))
    return false;
  QList<RemoteFileEntry> entries;
  const bool listed = listing(parent, entries);
  bool taken = false;
  for (const RemoteFileEntry& entry : qAsConst(entries)) {
    if (entry.isDir() && entry.name == name)
      return true;
    if (!entry.isDir() && entry.name.compare(name, Qt::CaseInsensitive) == 0) {
      inTheWay = PanePath::withoutTrailingSlash(parent) + "/" + entry.name;
      return false;
    }
    taken = taken || entry.name.compare(name, Qt::CaseInsensitive) == 0;
  }
  if (!MassMemory(*m_request.targetDevice).makeDirectory(parent, name))
    return true;
  noteRemoteEntry(TargetPath(parent, name), QStringLiteral("DIR"));
  if (listed && !taken)
    m_listings.insert(folder, QList<RemoteFileEntry>());
  return true;
}

// An entry this copy made, in its folder's listing when the copy holds one:
// the names there stay known for the temporary names of the files that follow.
void CopyJob::noteRemoteEntry(const TargetPath& entry, const QString& type)
{
  auto known = m_listings.find(entry.folder());
  if (known == m_listings.end())
    return;
  for (const RemoteFileEntry& listed : qAsConst(*known))
    if (listed.name == entry.name())
      return;
  known->append(RemoteFileEntry{entry.name(), type, 0});
}
