// The file pane's commands: copy between the panes, create, rename and
// delete entries, and play a waveform on the instrument.

#include "panes/qcustomtreeview.h"

#include "base/tracer.h"
#include "base/writeprotection.h"
#include "frame/qtprogressdialog.h"
#include "frame/userprompt.h"
#include "instrument/massmemory.h"
#include "instrument/remotefileentry.h"
#include "instrument/visadevice.h"
#include "panes/copyjob.h"
#include "panes/localtreeremoval.h"
#include "panes/paneexchange.h"
#include "panes/panejob.h"
#include "panes/panepath.h"
#include "panes/remotedirmodel.h"
#include "panes/stagedoffer.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int ArbTimeoutMs = 5000;

// Whether a listing holds an entry of the new name other than the one
// renamed, in any case: an instrument's names may not tell case apart.
bool holdsOtherEntry(const QList<RemoteFileEntry>& entries, const QString& name,
                     const QString& newName)
{
  for (const RemoteFileEntry& entry : entries)
    if (entry.name != name && entry.name.compare(newName, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

// Renames where the new name is free; a file system that cannot be asked
// so is asked after a look.
bool renameFree(const QByteArray& from, const QByteArray& to)
{
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
    return true;
  struct stat info;
  return errno == EINVAL && ::lstat(to.constData(), &info) != 0 && errno == ENOENT &&
         ::rename(from.constData(), to.constData()) == 0;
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
      emit commandStarted();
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

// The status bar tells the instrument's messages, or, when it has none (a
// listing that failed has taken them), what failed.
void QCustomTreeView::reportInstrument(VisaDevice* dev, const QString& text)
{
  trace(TraceError, text);
  const QString messages = dev->takeMessages();
  emit errMsg(messages.isEmpty() ? text : messages);
}

// A command to an instrument that a transfer holds is refused at once, with
// the line that says so, rather than failing step by step.
bool QCustomTreeView::instrumentFree(VisaDevice* dev)
{
  if (!dev->refusedWhileBusy(QString()))
    return true;
  emit errMsg(dev->takeMessages());
  return false;
}

bool QCustomTreeView::tellFailure(VisaDevice* dev, const MassMemory& memory, const QString& change,
                                  const QString& failure)
{
  if (!dev->cancelTaken()) {
    reportInstrument(dev, failure);
    return true;
  }
  // Whatever the ended command left in the messages is no failure.
  dev->takeMessages();
  if (!memory.changeSent()) {
    report(tr("%1 was cancelled: nothing was changed.").arg(change));
    return false;
  }
  report(tr("%1 was cancelled: whether the instrument made the change is not known; the folder is "
            "read anew.")
             .arg(change));
  return true;
}

void QCustomTreeView::tellListingCancelled(const QString& folder)
{
  report(tr("Reading %1 was cancelled: the tree lists no more folders until it is read anew.")
             .arg(folder));
}

bool QCustomTreeView::refusedWhileJobRuns()
{
  if (!PaneJob::running())
    return false;
  // A pane on the instrument the job holds says so in the instrument's words.
  VisaDevice* dev = device();
  if (!dev || instrumentFree(dev))
    report(PaneJob::busyText());
  return true;
}

void QCustomTreeView::copy(const CopyRequest& request)
{
  CopyJob job(request, this);
  emit commandStarted();
  connect(&job, &CopyJob::errMsg, this, &QCustomTreeView::errMsg);
  if (job.run())
    emit done(tr("'%1' copied to '%2'.")
                  .arg(PanePath::withoutTrailingSlash(request.sourcePath), request.targetFolder));
  if (!job.started())
    return;
  if (!request.sourcePath.endsWith('/') && request.targetDevice)
    updateAndExpandTree(PanePath::withoutTrailingSlash(request.targetFolder));
  // A reload that found the instrument out of reach shows its read error
  // already; another one at once would only wait out the time-out again.
  RemoteDirModel* remote = qobject_cast<RemoteDirModel*>(model());
  if (!remote || !remote->outOfReach())
    updateAndExpandTree();
}

void QCustomTreeView::slot_create()
{
  VisaDevice* dev = device();
  if (dev && !instrumentFree(dev))
    return;
  const QString folder = folderOf(m_selectedPath);
  QString name;
  if (!UserPrompt::text(this, tr("Create folder"),
                        tr("\nCreate new folder in\n'") + folder + "'\n\n", name))
    return;
  if (name.isEmpty()) {
    report(tr("The new folder name cannot be empty."));
    return;
  }
  if (hasInvalidCharacters(name)) {
    report(tr("The new folder name contains invalid characters."));
    return;
  }
  if (!dev) {
    trace(TraceInfo, tr("Creating folder '") + folder + name + "'");
    if (QFileInfo::exists(folder + name))
      report(tr("An entry with this name already exists."));
    else if (!QDir(folder).mkdir(name))
      report(tr("Creation of the new folder failed."));
    return;
  }
  // What the instrument's error queue held before a command (an earlier
  // command's error, or one of another connection) is told as such and
  // fails none of the command's own steps.
  MassMemory memory(*dev);
  const bool made = PaneExchange::run(this, *dev, tr("Creating folder %1").arg(name), [&] {
    return dev->clearStaleErrors(tr("the new folder '%1'").arg(folder + name)) &&
           memory.makeDirectory(folder, name);
  });
  if (made || tellFailure(dev, memory, tr("Creating the folder '%1'").arg(folder + name),
                          tr("Creation of the new folder failed.")))
    updateAndExpandTree(folder);
}

void QCustomTreeView::slot_rename()
{
  VisaDevice* dev = device();
  if (dev && !instrumentFree(dev))
    return;
  QString folder, name;
  lastPathComponent(m_selectedPath, folder, name);
  QString newName = name;
  if (!UserPrompt::text(this, tr("Rename entry"),
                        tr("Enter new name for\n'") + m_selectedPath + "'\n\n", newName) ||
      newName.isEmpty())
    return;
  if (hasInvalidCharacters(newName)) {
    report(tr("The new entry name contains invalid characters."));
    return;
  }
  if (dev)
    renameRemote(dev, folder, name, newName);
  else
    renameLocal(folder, name, newName);
}

// Never over an entry of the new name, a link to nothing too, nor one made
// after the look: the system is asked to rename only where the name is free.
void QCustomTreeView::renameLocal(const QString& folder, const QString& name,
                                  const QString& newName)
{
  const bool isFolder = m_selectedPath.endsWith('/');
  const QByteArray from = QFile::encodeName(folder + name);
  const QByteArray to = QFile::encodeName(folder + newName);
  struct stat info;
  if (::lstat(to.constData(), &info) == 0) {
    report(tr("An entry with this name already exists."));
    return;
  }
  trace(TraceInfo,
        (isFolder ? tr("Renaming folder '") : tr("Renaming file '")) + m_selectedPath + "'");
  if (!renameFree(from, to))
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
  const QString failure = isFolder ? tr("Renaming folder failed.") : tr("Renaming file failed.");
  // An instrument may move an entry over one of the new name, which is
  // then lost: the folder is looked at first, as on the local disk.
  MassMemory memory(*dev);
  bool nameTaken = false;
  const bool renamed = PaneExchange::run(this, *dev, tr("Renaming %1").arg(name), [&] {
    QList<RemoteFileEntry> entries;
    if (!dev->clearStaleErrors(tr("the rename of '%1'").arg(m_selectedPath)) ||
        !memory.listDirectory(entries, folder))
      return false;
    nameTaken = holdsOtherEntry(entries, name, newName);
    return !nameTaken && memory.renameEntry(folder, name, newName);
  });
  if (nameTaken) {
    report(tr("An entry with this name already exists."));
    return;
  }
  // A folder that could not be listed is not read again at once.
  if (renamed || (tellFailure(dev, memory, tr("Renaming '%1'").arg(m_selectedPath), failure) &&
                  memory.changeSent()))
    updateAndExpandTree(folder);
}

void QCustomTreeView::slot_remove()
{
  VisaDevice* dev = device();
  if (!dev)
    removeLocal();
  else if (instrumentFree(dev))
    removeRemote(dev);
}

bool QCustomTreeView::confirmed(const QString& title, const QString& text)
{
  return UserPrompt::handler()->message(QMessageBox::Warning, this, title, text,
                                        QMessageBox::Yes | QMessageBox::No,
                                        QMessageBox::No) == QMessageBox::Yes;
}

void QCustomTreeView::removeLocal()
{
  const QString path = m_selectedPath;
  if (!path.endsWith('/')) {
    removeLocalFile(path);
    return;
  }
  // Held over the questions too: the pane's entries must not change under them.
  const PaneJob::Running job;
  QtProgressDialog progress(this);
  progress.setWindowTitle(tr("Deleting %1").arg(PanePath::withoutTrailingSlash(path)));
  // Everything the delete removes is listed first, hidden entries too, so
  // that the question counts it and a tree that cannot go whole stays whole.
  LocalTreeRemoval tree(path);
  QString reason;
  progress.start(tr("Listing Files..."));
  const bool listed = progress.drive(&tree, [&] { return tree.list(&reason); });
  progress.finish();
  if (!listed) {
    trace(TraceError, tr("Cannot delete the folder %1: %2.").arg(path, reason));
    report(tree.cancelled() ? tr("Deleting folder structure cancelled: nothing was removed.")
                            : tr("Deleting folder structure failed."));
    return;
  }
  if (!confirmedRemoval(path, tree))
    return;
  trace(TraceInfo, (tree.isLink()       ? tr("Deleting link '")
                    : tree.count() == 0 ? tr("Deleting folder '")
                                        : tr("Deleting folder structure '")) +
                       path + "'");
  progress.start(tr("Deleting Files..."));
  const bool removed = progress.drive(&tree, [&] { return tree.remove(&reason); });
  progress.finish();
  if (removed)
    return;
  trace(TraceError, (tree.isLink() ? tr("Cannot delete the link %1: %2.")
                                   : tr("Cannot delete the folder %1: %2."))
                        .arg(path, reason));
  if (tree.cancelled())
    report(tr("Deleting folder structure cancelled: %1 of %2 files and folders removed, the "
              "others stay.")
               .arg(tree.removed())
               .arg(tree.count()));
  else
    report(tree.isLink()       ? tr("Deleting link failed.")
           : tree.count() == 0 ? tr("Deleting folder failed.")
                               : tr("Deleting folder structure failed."));
}

// A link and an empty folder go at once (the link's question says that
// only the link goes); a folder that holds entries is asked with their count.
bool QCustomTreeView::confirmedRemoval(const QString& path, const LocalTreeRemoval& tree)
{
  if (tree.isLink())
    return confirmed(tr("Delete Link"), linkQuestion(path, tree.linkTarget()));
  if (tree.count() == 0)
    return true;
  const QString holds = tree.hidden() > 0 ? tr("It holds %1 files and folders, %2 of them hidden.")
                                                .arg(tree.count())
                                                .arg(tree.hidden())
                                          : tr("It holds %1 files and folders.").arg(tree.count());
  return confirmed(tr("Delete Folder"),
                   tr("The selected folder %1 is not empty.\n%2\nDo you "
                      "really want to delete this folder and all its contents?")
                       .arg(path, holds));
}

// A link goes itself, and the question says so: the file it leads to
// stays. A file the user protected from writing is named so.
void QCustomTreeView::removeLocalFile(const QString& path)
{
  const QByteArray bytes = QFile::encodeName(path);
  struct stat info;
  if (::lstat(bytes.constData(), &info) != 0) {
    report(tr("Deleting file failed."));
    return;
  }
  const bool link = S_ISLNK(info.st_mode);
  QString question = link ? linkQuestion(path, LocalTreeRemoval::leadsTo(bytes))
                          : tr("Do you really want to delete the file\n%1 ?").arg(path);
  if (!link && WriteProtection::of(path) == WriteProtection::File)
    question += "\n" + tr("It is write-protected.");
  if (!confirmed(link ? tr("Delete Link") : tr("Delete File"), question))
    return;
  trace(TraceInfo, (link ? tr("Deleting link '") : tr("Deleting file '")) + path + "'");
  if (::unlink(bytes.constData()) != 0)
    report(link ? tr("Deleting link failed.") : tr("Deleting file failed."));
}

QString QCustomTreeView::linkQuestion(const QString& path, const QString& target)
{
  return tr("%1 is a symbolic link to %2.\nOnly the link is removed: what it leads to stays.\nDo "
            "you really want to delete the link?")
      .arg(PanePath::withoutTrailingSlash(path), target);
}

void QCustomTreeView::removeRemote(VisaDevice* dev)
{
  const QString copy = PanePath::withoutTrailingSlash(m_selectedPath);
  QString folder, name;
  lastPathComponent(m_selectedPath, folder, name);
  const QString title = tr("Deleting %1").arg(name);
  const QString deleteStep = tr("the delete of '%1'").arg(m_selectedPath);
  const QString deleting = tr("Deleting '%1'").arg(m_selectedPath);
  MassMemory memory(*dev);
  if (!m_selectedPath.endsWith('/')) {
    // It may be the only copy of the waveform: asked as on the local disk.
    if (!confirmed(tr("Delete File"),
                   tr("Do you really want to delete the file\n%1 ?").arg(m_selectedPath)))
      return;
    const bool deleted = PaneExchange::run(this, *dev, title, [&] {
      return dev->clearStaleErrors(deleteStep) && memory.deleteFile(m_selectedPath);
    });
    if (deleted || tellFailure(dev, memory, deleting, tr("Deleting file failed.")))
      updateAndExpandTree(folder);
    return;
  }
  if (folder.isEmpty()) {
    report(tr("Cannot delete root node."));
    return;
  }
  // A folder that cannot be listed is not taken as empty: an instrument may
  // remove a folder with all it holds at the folder command.
  QList<RemoteFileEntry> entries;
  if (!PaneExchange::run(this, *dev, title, [&] {
        return dev->clearStaleErrors(deleteStep) && memory.listDirectory(entries, copy);
      })) {
    tellFailure(dev, memory, deleting, tr("Cannot read directory information."));
    return;
  }
  if (entries.isEmpty()) {
    const bool removed =
        PaneExchange::run(this, *dev, title, [&] { return memory.removeDirectory(folder, name); });
    if (removed || tellFailure(dev, memory, deleting, tr("Deleting folder failed.")))
      updateAndExpandTree(folder);
    return;
  }
  QMessageBox question(QMessageBox::Question, QString(),
                       tr("The folder you wish to delete is not empty."),
                       QMessageBox::Yes | QMessageBox::No);
  question.setInformativeText(
      tr("Do you want to delete the folder '%1'\nand all its content?").arg(copy));
  question.setDefaultButton(QMessageBox::No);
  if (UserPrompt::execDialog(&question) != QMessageBox::Yes)
    return;
  QtProgressDialog progress(this);
  progress.setWindowTitle(title);
  progress.start(tr("Deleting Files..."));
  const bool removed = progress.drive(dev, [&] { return memory.removeTree(folder, name); });
  progress.finish();
  if (!removed && dev->cancelTaken()) {
    // Whatever the ended command left in the messages is no failure.
    dev->takeMessages();
    report(memory.removedFiles() == 0
               ? tr("Deleting folder structure cancelled: nothing was removed.")
               : tr("Deleting folder structure cancelled: %1 of %2 files removed, the others "
                    "and the folders stay.")
                     .arg(memory.removedFiles())
                     .arg(memory.treeFiles()));
  } else if (!removed) {
    reportInstrument(dev, tr("Deleting folder failed."));
    UserPrompt::critical(this, tr("Delete Folder"),
                         tr("An error occurred while trying to delete a folder.\nPlease see the "
                            "message log for details."));
  }
  updateAndExpandTree(folder);
}

// What uploads cut short by the end of an earlier run left in a folder just
// listed is offered while no copy is under way: its questions and commands
// would come between the copy's.
void QCustomTreeView::offerStaged(const QString& folder)
{
  VisaDevice* dev = device();
  if (!dev || PaneJob::running() || dev->isBusy() || !StagedOffer::pending(*dev, folder))
    return;
  if (StagedOffer(this, *dev).run(folder))
    updateAndExpandTree(folder);
}

void QCustomTreeView::slot_runwaveform()
{
  VisaDevice* dev = device();
  if (!dev || m_selectedPath.endsWith('/') || !m_selectedPath.toUpper().endsWith(".WV") ||
      !instrumentFree(dev))
    return;
  const int savedTimeout = dev->timeout();
  dev->setTimeout(ArbTimeoutMs);
  QProgressDialog* dialog = new QProgressDialog(tr("Starting ARB..."), tr("Cancel"), 0, 100, this);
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
