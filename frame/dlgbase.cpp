#include "frame/dlgbase.h"

#include "base/jobthread.h"
#include "base/tooljob.h"
#include "base/tracer.h"
#include "frame/controlhold.h"
#include "frame/qtprogressdialog.h"

#include <QCloseEvent>

DlgBase::DlgBase(QWidget* parent)
    : QDialog(parent)
{
}

DlgBase::~DlgBase() = default;

bool DlgBase::init(const QString&)
{
  return false;
}

bool DlgBase::invoke(const QString& path)
{
  if (refusedAtWork())
    return false;
  {
    // A tool that loads its file in init lets events run there.
    const Job job(this);
    if (!init(path))
      return false;
  }
  show();
  raise();
  return true;
}

bool DlgBase::closeUnlessBusy()
{
  return !refusedAtWork() && close();
}

DlgBase::Job::Job(DlgBase* tool)
    : m_tool(tool)
{
  if (m_tool->m_jobs++ == 0)
    m_tool->m_hold = std::make_unique<ControlHold>(m_tool, m_tool->m_live);
}

DlgBase::Job::~Job()
{
  if (--m_tool->m_jobs == 0)
    m_tool->m_hold.reset();
}

JobOutcome DlgBase::runJob(QtProgressDialog& progress, ToolJob& job,
                           const std::function<bool()>& run, const StepShow& show)
{
  // The window waits in an event loop meanwhile: whoever starts a job, the
  // hold covers every way into the window until it has ended.
  const Job hold(this);
  int lastStep = -1;
  const QMetaObject::Connection steps = connect(&job, &ToolJob::stepStarted, this, [&](int step) {
    if (show)
      show(step, lastStep);
    lastStep = step;
  });
  JobOutcome outcome;
  progress.drive(&job, [&] {
    outcome = JobThread::run(job, run);
    return outcome.done();
  });
  disconnect(steps);
  return outcome;
}

void DlgBase::reject()
{
  if (mayLeave())
    QDialog::reject();
}

void DlgBase::closeEvent(QCloseEvent* event)
{
  // Not QDialog's own: it would reject(), which leaves a second time.
  event->setAccepted(mayLeave());
}

bool DlgBase::leave()
{
  return true;
}

bool DlgBase::refusedAtWork() const
{
  if (!isBusy())
    return false;
  trace(TraceWarning, tr("%1 is at work; wait until it has ended, or cancel it.").arg(title()));
  return true;
}

bool DlgBase::mayLeave()
{
  if (refusedAtWork())
    return false;
  // The close steps may save and so let events run: a second close, or the
  // tool opened again, would drop what that save is writing.
  const Job job(this);
  return leave();
}

bool DlgBase::isAvailable(bool local) const
{
  return local && m_descriptor.selection != ToolDescriptor::NoSelection;
}

bool DlgBase::acceptsSelection(bool isFile) const
{
  switch (m_descriptor.selection) {
  case ToolDescriptor::Files:
    return isFile;
  case ToolDescriptor::FilesAndFolders:
    return true;
  case ToolDescriptor::NoSelection:
    break;
  }
  return false;
}

bool DlgBase::acceptsType(const QString& type) const
{
  if (m_descriptor.selection == ToolDescriptor::NoSelection)
    return false;
  return m_descriptor.type.isEmpty() || type == m_descriptor.type;
}

QString DlgBase::selectionHint() const
{
  const QString type = m_descriptor.type.toLower();
  switch (m_descriptor.selection) {
  case ToolDescriptor::Files:
    return type.isEmpty() ? tr("Select a file in a local pane.")
                          : tr("Select a .%1 file in a local pane.").arg(type);
  case ToolDescriptor::FilesAndFolders:
    return type.isEmpty() ? tr("Select a file or a folder in a local pane.")
                          : tr("Select a folder or a .%1 file in a local pane.").arg(type);
  case ToolDescriptor::NoSelection:
    break;
  }
  return QString();
}

void DlgBase::writeSettings(QSettings& settings)
{
  if (m_writeSettings)
    m_writeSettings(settings);
}

void DlgBase::readSettings(QSettings& settings)
{
  if (m_readSettings)
    m_readSettings(settings);
}
