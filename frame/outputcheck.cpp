#include "frame/outputcheck.h"

#include "base/outputname.h"
#include "base/statusline.h"
#include "base/tracer.h"
#include "base/unnamedfile.h"
#include "frame/stepnotice.h"
#include "frame/userprompt.h"

#include <QDir>
#include <QFileInfo>
#include <QTextEdit>

#include <cerrno>
#include <unistd.h>

namespace {

// Why the folder of a path takes no new file, or empty when it does: told
// before the work, not when the output is opened after it. A file is made
// there as the writer would, since the mode bits say nothing to root or of a
// read-only mount.
QString folderRefusal(const QString& path)
{
  const QString folder = QFileInfo(path).absolutePath();
  const int probe = UnnamedFile::create(folder);
  if (probe < 0) {
    return OutputCheck::tr("Cannot write into the folder %1: %2.")
        .arg(QDir::toNativeSeparators(folder), qt_error_string(errno));
  }
  ::close(probe);
  return QString();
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
  if (m_output.isEmpty()) {
    return StepNotice::refuseWith(parent, tr("%1 name is empty.").arg(m_what));
  }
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
  const QString refusal = folderRefusal(m_output);
  if (!refusal.isEmpty())
    return StepNotice::refuseWith(parent, refusal);
  if (!info.exists() && !info.isSymLink())
    return true;
  if (askOverwrite(parent) == QMessageBox::Yes)
    return true;
  // The user's own answer needs no box to tell it.
  trace(TraceError, tr("User break."));
  return false;
}

QMessageBox::StandardButton OutputCheck::askOverwrite(QWidget* parent, bool several,
                                                      const QString& path)
{
  QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
  if (several)
    buttons |= QMessageBox::YesToAll | QMessageBox::NoToAll;
  QString text = tr("The target file already exists.\nDo you want to overwrite this file?");
  if (!path.isEmpty())
    text = path + "\n\n" + text;
  return UserPrompt::handler()->message(QMessageBox::Warning, parent, tr("Overwrite File"), text,
                                        buttons, QMessageBox::No);
}

bool OutputCheck::accepts(QWidget* parent, QTextEdit* status, const QString& failure) const
{
  if (accepts(parent))
    return true;
  if (!m_output.isEmpty())
    status->append(StatusLine::failure(failure));
  return false;
}
