#include "frame/outputcheck.h"

#include "base/checkedsavefile.h"
#include "base/outputname.h"
#include "base/statusline.h"
#include "base/tracer.h"
#include "base/unnamedfile.h"
#include "base/writeprotection.h"
#include "frame/stepnotice.h"
#include "frame/userprompt.h"

#include <QDir>
#include <QFileInfo>
#include <QTextEdit>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString folderRefusalText(const QString& folder, const QString& reason)
{
  return OutputCheck::tr("Cannot write into the folder %1: %2.")
      .arg(QDir::toNativeSeparators(folder), reason);
}

// Why the folder of a path takes no new file, or empty when it does: told
// before the work, not when the output is opened after it. A file is made
// there as the writer would, since the mode bits say nothing of a
// read-only mount.
QString folderRefusal(const QString& path)
{
  const QString folder = QFileInfo(CheckedSaveFile::linkedFile(path)).absolutePath();
  const int probe = UnnamedFile::create(folder);
  if (probe < 0)
    return folderRefusalText(folder, qt_error_string(errno));
  ::close(probe);
  return QString();
}

// What the question says of a file that is more than one name: a link
// leads the write to its file, and other names of the file keep its old content.
QString linkNotes(const QString& path)
{
  QStringList notes;
  const QFileInfo info(path);
  const QString written = CheckedSaveFile::linkedFile(path);
  if (info.isSymLink())
    notes << OutputCheck::tr("It is a link to %1: that file is overwritten, and the link stays.")
                 .arg(QDir::toNativeSeparators(written));
  struct stat file;
  const bool named = ::stat(QFile::encodeName(written).constData(), &file) == 0 &&
                     S_ISREG(file.st_mode) && file.st_nlink > 1;
  if (named && file.st_nlink == 2)
    notes << OutputCheck::tr("It has another name (a hard link), which keeps the old content.");
  else if (named)
    notes << OutputCheck::tr("It has %1 other names (hard links), which keep the old content.")
                 .arg(file.st_nlink - 1);
  return notes.join('\n');
}

} // namespace

OutputCheck::OutputCheck(const QString& output, const QString& what)
    : m_output(output)
    , m_what(what.isEmpty() ? tr("Output file") : what)
{
}

OutputCheck& OutputCheck::keep(const QString& path, const QString& name)
{
  m_kept.append({path, name.isEmpty() ? tr("the source file") : name});
  return *this;
}

bool OutputCheck::accepts(QWidget* parent) const
{
  m_declined = false;
  if (m_output.isEmpty()) {
    return StepNotice::refuseWith(parent, tr("%1 name is empty.").arg(m_what));
  }
  // A name without a folder would land wherever the program was started.
  if (QDir::isRelativePath(m_output))
    return StepNotice::refuseWith(
        parent, tr("%1 '%2' names no folder: give the folder it goes into.").arg(m_what, m_output));
  for (const Kept& kept : m_kept) {
    if (!kept.path.isEmpty() && OutputName::sameFile(m_output, kept.path)) {
      return StepNotice::refuseWith(parent, tr("%1 must differ from %2.").arg(m_what, kept.name));
    }
  }
  // A link counts even when it leads nowhere yet: writing through it would
  // put the file somewhere the user did not name.
  const QFileInfo info(m_output);
  if (info.isDir()) {
    return StepNotice::refuseWith(parent, tr("%1 names a folder.").arg(m_what));
  }
  // A FIFO, a device or a link round in a loop is no file the user could
  // mean to replace.
  const QString noFile = CheckedSaveFile::notAFile(m_output);
  if (!noFile.isEmpty())
    return StepNotice::refuseWith(parent, CheckedSaveFile::failureText(m_output, noFile));
  // The mode is asked first, as the writer asks it: the probe below passes
  // over it for the superuser.
  const QString protectedBy = protection(m_output);
  if (!protectedBy.isEmpty())
    return StepNotice::refuseWith(parent, protectedBy);
  const QString refusal = folderRefusal(m_output);
  if (!refusal.isEmpty())
    return StepNotice::refuseWith(parent, refusal);
  if (!info.exists() && !info.isSymLink())
    return true;
  if (askOverwrite(parent, m_output) == QMessageBox::Yes)
    return true;
  // The user's own answer needs no box to tell it, and is no error.
  m_declined = true;
  trace(TraceInfo, tr("User break."));
  return false;
}

QMessageBox::StandardButton OutputCheck::askOverwrite(QWidget* parent, const QString& path,
                                                      bool several)
{
  QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
  if (several)
    buttons |= QMessageBox::YesToAll | QMessageBox::NoToAll;
  QString text = QDir::toNativeSeparators(path) + "\n\n";
  const QString notes = linkNotes(path);
  if (!notes.isEmpty())
    text += notes + "\n\n";
  text += tr("The target file already exists.\nDo you want to overwrite this file?");
  return UserPrompt::handler()->message(QMessageBox::Warning, parent, tr("Overwrite File"), text,
                                        buttons, QMessageBox::No);
}

QString OutputCheck::protection(const QString& path)
{
  const QString written = CheckedSaveFile::linkedFile(path);
  const WriteProtection::Kind kind = WriteProtection::of(written);
  if (kind == WriteProtection::Folder)
    return folderRefusalText(QFileInfo(written).absolutePath(), WriteProtection::reason(kind));
  if (kind == WriteProtection::File)
    return CheckedSaveFile::failureText(path, WriteProtection::reason(kind));
  return QString();
}

bool OutputCheck::accepts(QWidget* parent, QTextEdit* status, const QString& failure) const
{
  if (accepts(parent))
    return true;
  if (!m_output.isEmpty() && !m_declined)
    status->append(StatusLine::failure(failure.toHtmlEscaped()));
  return false;
}
