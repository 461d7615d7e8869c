// The file pane's commands: copy between the panes, create, rename and
// delete entries, and play a waveform on the instrument.

#include "qcustomtreeview.h"

#include "filetransfer.h"
#include "localfiles.h"
#include "massmemory.h"
#include "outputcheck.h"
#include "qtprogressdialog.h"
#include "tracer.h"
#include "userprompt.h"
#include "visadevice.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProgressDialog>
#include <QTemporaryFile>

#include <functional>

namespace {

const qint64 AskAboveBytes = 10485760;
const int ArbTimeoutMs = 5000;

QString withoutTrailingSlash(QString path)
{
  if (path.endsWith('/'))
    path.chop(1);
  return path;
}

QString instrumentForm(const VisaDevice* device, QString path)
{
  if (!device->usesUnixPaths())
    path.replace('/', '\\');
  return path;
}

bool isRemoteRoot(VisaDevice* device, const QString& folder)
{
  const QString path = withoutTrailingSlash(folder);
  for (const QString& root : device->rootFolders())
    if (withoutTrailingSlash(root) == path)
      return true;
  return !path.contains('/');
}

// A folder on the instrument with every missing parent: a folder command
// makes one level only, and a copied tree arrives file by file. Each level
// is looked for in its parent's listing, from the top down: asking for a
// missing folder, or making one that exists, leaves an error in the
// instrument's queue that is no failure of the copy.
void makeRemoteFolder(VisaDevice* device, const QString& folder)
{
  if (isRemoteRoot(device, folder))
    return;
  const QString path = withoutTrailingSlash(folder);
  const int slash = int(path.lastIndexOf('/'));
  const QString parent = path.left(slash + 1);
  const QString name = path.mid(slash + 1);
  makeRemoteFolder(device, parent);
  MassMemory memory(*device);
  QList<RemoteFileEntry> entries;
  if (!memory.listDirectory(entries, parent))
    return;
  for (const RemoteFileEntry& entry : entries)
    if (entry.isDir() && entry.name == name)
      return;
  memory.makeDirectory(parent, name);
}

// One transfer under the dialog, whose Cancel reaches the instrument.
bool runCancellable(VisaDevice* device, QtProgressDialog* progress, const QString& text,
                    const std::function<bool()>& copy)
{
  progress->setText(text + device->model() + ", " + device->serialNumber() + "...");
  const QMetaObject::Connection c =
      QObject::connect(progress, &QtProgressDialog::canceled, device, &VisaDevice::cancel);
  const bool ok = copy();
  QObject::disconnect(c);
  return ok;
}

// A copied file's target is built from names that may come from an
// instrument: it must stay below the folder the user dropped on.
bool liesInside(const QString& target, const QString& folder)
{
  QString base = QDir::cleanPath(folder);
  if (!base.endsWith('/'))
    base += '/';
  return QDir::cleanPath(target).startsWith(base) && !target.split('/').contains(QLatin1String(".."));
}

// The user's answers to the overwrite question during one copy: a "to All"
// answer holds for the copy's remaining files.
class ReplaceConsent
{
public:
  explicit ReplaceConsent(bool several) : m_several(several) {}

  bool allows(QWidget* parent, const QString& target)
  {
    if (m_forAll != QMessageBox::NoButton)
      return m_forAll == QMessageBox::YesToAll;
    const QMessageBox::StandardButton answer = OutputCheck::askOverwrite(parent, m_several, target);
    if (answer == QMessageBox::YesToAll || answer == QMessageBox::NoToAll)
      m_forAll = answer;
    return answer == QMessageBox::Yes || answer == QMessageBox::YesToAll;
  }

private:
  bool m_several;
  QMessageBox::StandardButton m_forAll = QMessageBox::NoButton;
};

bool remoteFileExists(VisaDevice* device, const QString& path)
{
  const int slash = int(path.lastIndexOf('/'));
  const QString folder = path.left(slash + 1);
  const QString name = path.mid(slash + 1);
  // The folder is made first, so that listing it leaves no error behind.
  makeRemoteFolder(device, folder);
  QList<RemoteFileEntry> entries;
  const bool listed = MassMemory(*device).listDirectory(entries, folder);
  device->takeMessages(); // the copy itself tells whether the folder is usable
  if (!listed)
    return false;
  for (const RemoteFileEntry& entry : entries)
    if (!entry.isDir() && entry.name == name)
      return true;
  return false;
}

// Whether a copy may write its target: a file already there is replaced
// only when the user agrees, else it is kept and the copy goes on without it.
bool mayReplace(QWidget* parent, const QString& target, VisaDevice* targetDevice, ReplaceConsent& consent)
{
  const QFileInfo local(target);
  const bool exists = targetDevice ? remoteFileExists(targetDevice, target) : local.exists() || local.isSymLink();
  if (!exists || consent.allows(parent, target))
    return true;
  trace(TraceInfo, QCustomTreeView::tr("The file '%1' is kept.").arg(target));
  return false;
}

bool hasVisibleEntries(const QString& folder)
{
  return !QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

} // namespace

void QCustomTreeView::addPaneCommands()
{
  m_copyAction = m_dropMenu->addAction(tr("Copy to"));
  m_runAction = new QAction(tr("Run!"), this);
  m_createAction = new QAction(tr("Create Folder"), this);
  m_renameAction = new QAction(tr("Rename"), this);
  m_removeAction = new QAction(tr("Delete"), this);
  m_contextMenu->addActions({m_runAction, m_createAction, m_renameAction, m_removeAction});
}

bool QCustomTreeView::runPaneCommand(QAction* chosen)
{
  const QList<QPair<QAction*, void (QCustomTreeView::*)()>> commands = {
      {m_runAction, &QCustomTreeView::slot_runwaveform},
      {m_createAction, &QCustomTreeView::slot_create},
      {m_renameAction, &QCustomTreeView::slot_rename},
      {m_removeAction, &QCustomTreeView::slot_remove}};
  for (const auto& command : commands) {
    if (command.first == chosen) {
      (this->*command.second)();
      return true;
    }
  }
  return false;
}

void QCustomTreeView::report(const QString& text)
{
  trace(TraceError, text);
  emit errMsg(text);
}

void QCustomTreeView::reportInstrument(VisaDevice* dev, const QString& text)
{
  trace(TraceError, text);
  emit errMsg(dev->takeMessages());
}

void QCustomTreeView::slot_copy()
{
  const bool srcLocal = m_dropSourceDevice == nullptr;
  const bool dstLocal = m_dropTargetDevice == nullptr;
  if (!m_dropTargetFolder.endsWith('/')) {
    UserPrompt::information(nullptr, QString(), tr("The target location for the copy operation must be a folder."));
    return;
  }
  if (srcLocal && dstLocal) {
    UserPrompt::information(nullptr, QString(), tr("Copy operations between local file systems are not supported."));
    return;
  }
  const QString src = withoutTrailingSlash(m_dropSourcePath);
  const QString dst = withoutTrailingSlash(m_dropTargetFolder);
  QtProgressDialog progress(this);
  if (m_dropSourcePath.endsWith('/')) {
    copyFolder(src, dst, srcLocal, dstLocal, &progress);
    updateAndExpandTree();
    return;
  }
  QString folder, name;
  lastPathComponent(src, folder, name);
  const QString target = dst + "/" + name;
  ReplaceConsent consent(false);
  if (!mayReplace(this, target, m_dropTargetDevice, consent))
    return;
  progress.start(QString());
  transferFile(src, srcLocal, m_dropSourceDevice, target, dstLocal, m_dropTargetDevice, &progress, true);
  progress.finish();
  if (!dstLocal)
    updateAndExpandTree(dst);
  updateAndExpandTree();
}

// Every file below src, to the same relative place below dst; false when
// the copy stopped before the last file.
bool QCustomTreeView::copyFolder(const QString& src, const QString& dst, bool srcLocal, bool dstLocal,
                                 QtProgressDialog* progress)
{
  QStringList files;
  qint64 total = 0;
  bool listed = false;
  if (srcLocal) {
    trace(TraceInfo, tr("Building local source files list..."));
    listed = listLocalFiles(&files, &total, src);
  } else {
    trace(TraceInfo, tr("Building remote source files list..."));
    listed = MassMemory(*m_dropSourceDevice).listTree(files, total, src);
  }
  if (!listed)
    return false;
  trace(TraceInfo, QString::number(files.size()) + tr(" files found."));
  if (total > AskAboveBytes) {
    const QString text = tr("The total file size is ") + QString("%1 MB").arg(total / 1048576)
                         + tr(".\nDo you really want to proceed?");
    if (UserPrompt::question(nullptr, QString(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        != QMessageBox::Yes)
      return false;
  }
  progress->start(tr("Copying files..."));
  const int prefix = int(src.lastIndexOf('/')) + 1;
  ReplaceConsent consent(files.size() > 1);
  for (int n = 0; n < files.size(); ++n) {
    const QString& file = files.at(n);
    progress->setText(QString());
    progress->setValue(int(double(n) / files.size() * 100.0));
    const QString target = dst + "/" + file.mid(prefix);
    trace(TraceInfo, tr("Copying ") + file + tr(" to ") + target + "...");
    if (!liesInside(target, dst))
      trace(TraceError, tr("*** The target '%1' lies outside the folder '%2': it is not written.").arg(target, dst));
    else if (!mayReplace(this, target, m_dropTargetDevice, consent))
      continue;
    else if (transferFile(file, srcLocal, m_dropSourceDevice, target, dstLocal, m_dropTargetDevice, progress,
                          false))
      continue;
    if (UserPrompt::question(nullptr, QString(),
                             tr("An error occured during copying. Do you want to proceed with the next file?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        != QMessageBox::Yes) {
      progress->finish();
      return false;
    }
  }
  progress->finish();
  return true;
}

bool QCustomTreeView::transferFile(const QString& srcPath, bool srcLocal, VisaDevice* srcDevice,
                                   const QString& dstPath, bool dstLocal, VisaDevice* dstDevice,
                                   QtProgressDialog* progress, bool trackProgress)
{
  if (!progress || (srcLocal && dstLocal))
    return false;
  // Each device drives the dialog only while its own half runs.
  const auto run = [&](VisaDevice* device, const std::function<bool()>& step) {
    QMetaObject::Connection c;
    if (trackProgress && device)
      c = connect(device, &VisaDevice::ProgressUpdate, progress, &QtProgressDialog::setValue);
    const bool ok = step();
    disconnect(c);
    return ok;
  };
  if (srcLocal)
    return run(dstDevice, [&] { return sendFileToInstrument(dstDevice, dstPath, srcPath, progress); });
  if (dstLocal)
    return run(srcDevice, [&] { return readFileFromInstrument(srcDevice, srcPath, dstPath, progress); });
  // A unique file of our own, removed when this copy ends however it ends.
  QTemporaryFile temporary(QDir::tempPath() + "/VhZintara-XXXXXX.tmp");
  if (!temporary.open()) {
    report(tr("Cannot create a temporary file."));
    return false;
  }
  temporary.close();
  const QString between = temporary.fileName();
  return run(srcDevice, [&] { return readFileFromInstrument(srcDevice, srcPath, between, progress); })
         && run(dstDevice, [&] { return sendFileToInstrument(dstDevice, dstPath, between, progress); });
}

bool QCustomTreeView::sendFileToInstrument(VisaDevice* device, const QString& instrumentPath,
                                           const QString& localPath, QtProgressDialog* progress)
{
  if (!device || !progress)
    return false;
  const QString p = instrumentForm(device, instrumentPath);
  if (runCancellable(device, progress, tr("Sending file ") + localPath + tr("\nto instrument "),
                     [&] { return FileTransfer(*device).copyToInstrument(localPath, p); }))
    return true;
  reportInstrument(device, tr("Sending file to instrument failed."));
  return false;
}

bool QCustomTreeView::readFileFromInstrument(VisaDevice* device, const QString& instrumentPath,
                                             const QString& localPath, QtProgressDialog* progress)
{
  if (!device || !progress)
    return false;
  const QString d = localPath.left(int(localPath.lastIndexOf('/')));
  if (!QDir(d).exists()) {
    trace(TraceInfo, tr("Creating path '") + d + "'");
    if (!QDir().mkpath(d)) {
      trace(TraceInfo, tr("The path could not be created."));
      return false;
    }
  }
  const QString p = instrumentForm(device, instrumentPath);
  if (runCancellable(device, progress, tr("Reading file ") + p + tr("\nfrom instrument "),
                     [&] { return FileTransfer(*device).copyFromInstrument(localPath, p); }))
    return true;
  reportInstrument(device, tr("Reading file from instrument failed."));
  return false;
}

void QCustomTreeView::slot_create()
{
  const QString folder = folderOf(m_selectedPath);
  QString name;
  if (!UserPrompt::text(this, tr("Create folder"), tr("\nCreate new folder in\n'") + folder + "'\n\n", name))
    return;
  if (name.isEmpty()) {
    report(tr("The new folder name cannot be empty."));
    return;
  }
  if (hasInvalidCharacters(name)) {
    report(tr("The new folder name contains invalid characters."));
    return;
  }
  VisaDevice* dev = device();
  if (!dev) {
    trace(TraceInfo, tr("Creating folder '") + folder + name + "'");
    if (QFileInfo::exists(folder + name))
      report(tr("An entry with this name already exists."));
    else if (!QDir(folder).mkdir(name))
      report(tr("Creation of the new folder failed."));
    return;
  }
  if (!MassMemory(*dev).makeDirectory(folder, name))
    reportInstrument(dev, tr("Creation of the new folder failed."));
  updateAndExpandTree(folder);
}

void QCustomTreeView::slot_rename()
{
  QString folder, name;
  lastPathComponent(m_selectedPath, folder, name);
  QString newName = name;
  if (!UserPrompt::text(this, tr("Rename entry"), tr("Enter new name for\n'") + m_selectedPath + "'\n\n", newName)
      || newName.isEmpty())
    return;
  if (hasInvalidCharacters(newName)) {
    report(tr("The new entry name contains invalid characters."));
    return;
  }
  if (VisaDevice* dev = device())
    renameRemote(dev, folder, name, newName);
  else
    renameLocal(folder, name, newName);
}

void QCustomTreeView::renameLocal(const QString& folder, const QString& name, const QString& newName)
{
  const bool isFolder = m_selectedPath.endsWith('/');
  QDir dir(folder);
  if (dir.exists(newName)) {
    report(tr("An entry with this name already exists."));
    return;
  }
  trace(TraceInfo, (isFolder ? tr("Renaming folder '") : tr("Renaming file '")) + m_selectedPath + "'");
  if (!dir.rename(name, newName))
    report(isFolder ? tr("Renaming folder failed.") : tr("Renaming file failed."));
}

void QCustomTreeView::renameRemote(VisaDevice* dev, const QString& folder, const QString& name,
                                   const QString& newName)
{
  const bool isFolder = m_selectedPath.endsWith('/');
  if (isFolder && folder.isEmpty()) {
    report(tr("Cannot rename root node."));
    return;
  }
  if (!MassMemory(*dev).renameEntry(folder, name, newName))
    reportInstrument(dev, isFolder ? tr("Renaming folder failed.") : tr("Renaming file failed."));
  updateAndExpandTree(folder);
}

void QCustomTreeView::slot_remove()
{
  if (VisaDevice* dev = device())
    removeRemote(dev);
  else
    removeLocal();
}

void QCustomTreeView::removeLocal()
{
  const QString path = m_selectedPath;
  const auto ask = [this](const QString& title, const QString& text) {
    return UserPrompt::handler()->message(QMessageBox::Warning, this, title, text,
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
  };
  if (!path.endsWith('/')) {
    if (!ask(tr("Delete File"), tr("Do you really want to delete the file\n%1 ?").arg(path)))
      return;
    trace(TraceInfo, tr("Deleting file '") + path + "'");
    if (!QFile::remove(path))
      report(tr("Deleting file failed."));
    return;
  }
  if (hasVisibleEntries(path)) {
    if (!ask(tr("Delete Folder"),
             tr("The selected folder %1 is not empty.\nDo you really want to delete this folder and all its contents?")
                 .arg(path)))
      return;
    trace(TraceInfo, tr("Deleting folder structure '") + path + "'");
    if (!removeLocalTree(QDir(path)))
      report(tr("Deleting folder structure failed."));
    return;
  }
  trace(TraceInfo, tr("Deleting folder '") + path + "'");
  if (!QDir().rmdir(path))
    report(tr("Deleting folder failed."));
}

// Depth first; a symbolic link is removed itself and never followed, so
// nothing outside the selected tree is touched.
bool QCustomTreeView::removeLocalTree(const QDir& folder)
{
  if (!folder.exists())
    return true;
  bool ok = true;
  const QFileInfoList entries = folder.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
  for (int i = 0; i < entries.size() && ok; ++i) {
    const QFileInfo& entry = entries.at(i);
    if (entry.isDir() && !entry.isSymLink())
      ok = removeLocalTree(QDir(entry.absoluteFilePath()));
    else
      ok = QFile::remove(entry.absoluteFilePath());
  }
  return QDir().rmdir(folder.absolutePath()) && ok;
}

void QCustomTreeView::removeRemote(VisaDevice* dev)
{
  const QString copy = withoutTrailingSlash(m_selectedPath);
  QString folder, name;
  lastPathComponent(m_selectedPath, folder, name);
  QtProgressDialog progress(this);
  if (!m_selectedPath.endsWith('/')) {
    if (!MassMemory(*dev).deleteFile(m_selectedPath))
      reportInstrument(dev, tr("Deleting file failed."));
    updateAndExpandTree(folder);
    return;
  }
  if (folder.isEmpty()) {
    report(tr("Cannot delete root node."));
    return;
  }
  QList<RemoteFileEntry> entries;
  if (!MassMemory(*dev).listDirectory(entries, copy)) {
    reportInstrument(dev, tr("Cannot read directory information."));
    QCoreApplication::processEvents();
  }
  if (entries.isEmpty()) {
    if (!MassMemory(*dev).removeDirectory(folder, name))
      reportInstrument(dev, tr("Deleting folder failed."));
    updateAndExpandTree(folder);
    return;
  }
  const QString text = tr("The folder you wish to delete is not empty.") + "\n\n"
                       + tr("Do you want to delete the folder '%1'\nand all its content?").arg(copy);
  if (UserPrompt::question(nullptr, QString(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
      != QMessageBox::Yes)
    return;
  progress.start(tr("Deleting Files..."));
  const QMetaObject::Connection c =
      connect(dev, &VisaDevice::ProgressUpdate, &progress, &QtProgressDialog::setValue);
  const bool removed = MassMemory(*dev).removeTree(folder, name);
  disconnect(c);
  progress.finish();
  if (!removed) {
    reportInstrument(dev, tr("Deleting folder failed."));
    UserPrompt::critical(this, tr("Delete Folder"),
                         tr("An error occured while trying to delete a folder.\nPlease see the message log for details."));
  }
  updateAndExpandTree(folder);
}

void QCustomTreeView::slot_runwaveform()
{
  VisaDevice* dev = device();
  if (!dev || m_selectedPath.endsWith('/') || !m_selectedPath.toUpper().endsWith(".WV"))
    return;
  const int savedTimeout = dev->timeout();
  dev->setTimeout(ArbTimeoutMs);
  QProgressDialog* dialog = new QProgressDialog(tr("Starting ARB..."), tr("Cancel"), 0, 100, this);
  QCoreApplication::processEvents();
  connect(dialog, &QProgressDialog::canceled, dev, &VisaDevice::cancel);
  connect(dev, &VisaDevice::ProgressUpdate, dialog, &QProgressDialog::setValue);
  const bool started = dev->playArbWaveform(m_selectedPath);
  delete dialog;
  if (started)
    dev->checkError();
  else
    trace(TraceError, tr("Cannot select ARB waveform."));
  dev->setTimeout(savedTimeout);
}
