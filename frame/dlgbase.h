#ifndef DLGBASE_H
#define DLGBASE_H

#include "base/joboutcome.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSettings>
#include <QString>

#include <functional>
#include <memory>

class ControlHold;
class QCloseEvent;
class QtProgressDialog;
class ToolJob;

// What the frame knows of a tool: its name, its place in the menu bar and
// the selections of a local pane it is offered for. The default describes
// a tool offered nowhere.
struct ToolDescriptor
{
  enum Selection { NoSelection, Files, FilesAndFolders };

  ToolDescriptor() = default;
  // An empty type takes every type.
  ToolDescriptor(const QString& title, const QString& menuPath, Selection selection,
                 const QString& type = QString())
      : title(title)
      , menuPath(menuPath)
      , selection(selection)
      , type(type)
  {
  }

  QString title;
  // A slash, the menu title, a slash and the entry ("/Import/From WAV");
  // empty gives no menu-bar action.
  QString menuPath;
  Selection selection = NoSelection;
  // The upper-case file type taken; empty takes every type.
  QString type;
};

// The base of every tool dialog: what the frame needs to know of a tool.
// A tool describes itself once; the questions the registry and the panes
// ask are answered from that record.
//
// The window stays in an event loop while its work runs (a tool's job on a
// thread of its own, a load or a save that lets events run), so the user
// could reach it meanwhile: while a job of the tool runs (a Job lives), its
// controls are held disabled, and invoking the tool or closing its window is
// refused with a line that says so. Every way out of the window (Escape, a
// Close button, the title bar, the main window's exit) runs the same close
// steps, leave().
class DlgBase : public QDialog
{
  Q_OBJECT
public:
  explicit DlgBase(QWidget* parent = nullptr);
  ~DlgBase() override;

  // Prepares the tool for the selected path (a file, or a folder ending in
  // "/"); true means the caller shows and raises the dialog.
  virtual bool init(const QString& path);
  // The menu's and the panes' road into the tool: init as one job, then
  // shown and raised. False when init failed, or the tool is at work.
  bool invoke(const QString& path);
  bool isBusy() const { return m_jobs > 0; }
  // The program's exit: close() with the close steps, refused with a line
  // while the tool is at work, its close steps too (which close() would
  // report closed, as the window is closing already).
  bool closeUnlessBusy();
  const ToolDescriptor& descriptor() const { return m_descriptor; }
  QString title() const { return m_descriptor.title; }
  QString menuPath() const { return m_descriptor.menuPath; }
  // No tool works on an instrument's files: a described tool is offered in
  // local panes only.
  bool isAvailable(bool local) const;
  bool acceptsSelection(bool isFile) const;
  // The upper-cased text after the last "." of the selected path.
  bool acceptsType(const QString& type) const;
  // What the panes must select for the tool to be offered, for a tool tip;
  // empty for a tool offered nowhere.
  QString selectionHint() const;

public slots:
  // What the window shows, into the settings; what they hold, into the
  // window: as the tool keeps them (keepSettings), if it keeps any.
  void writeSettings(QSettings& settings);
  void readSettings(QSettings& settings);
  // Escape and the Close buttons: the close steps, as the title bar's close.
  void reject() override;

protected:
  // One job of the tool, from the click that starts it to its last line:
  // the tool is busy while one lives. A job begun inside another (a
  // preview that a run starts) belongs to it.
  class Job
  {
  public:
    explicit Job(DlgBase* tool);
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

  private:
    DlgBase* m_tool;
  };

  void describe(const ToolDescriptor& descriptor) { m_descriptor = descriptor; }
  // The tool's settings as a record of its own: form() takes it from the
  // window, the record writes and reads itself, show() puts a record read
  // back into the window. A record kept in a group the tool names takes the
  // tool's getter of it, asked at each write and read.
  template <class Tool, class Record, class... Group>
  void keepSettings(Record (Tool::*form)() const, void (Tool::*show)(const Record&),
                    Group... group);
  // A tool that reads each value within what its field takes at that
  // moment reads the settings into the window itself (restore).
  template <class Tool, class Record>
  void keepSettings(Record (Tool::*form)() const, void (Tool::*restore)(QSettings&));
  // Runs a job of the tool (run calls it) on a thread of its own under the
  // progress window, the window in an event loop meanwhile: show (if any)
  // is told on this thread of each step the job begins, with the step before
  // it (-1 for none), for the window's text and the lines of what the steps
  // before found. The run is a job of the tool (its controls held) until
  // it returns; nothing of the window may touch what the job works on.
  using StepShow = std::function<void(int step, int lastStep)>;
  JobOutcome runJob(QtProgressDialog& progress, ToolJob& job, const std::function<bool()>& run,
                    const StepShow& show = nullptr);
  // Stays usable while a job runs: the window's own Cancel of it, its
  // busy animation.
  void keepLive(QWidget* widget) { m_live.append(widget); }
  // The close steps: the save question where work is modified, playing
  // stopped, the source released; they run as one job of the tool. False
  // keeps the window open.
  virtual bool leave();
  void closeEvent(QCloseEvent* event) override;

private:
  // A tool at work says so, and stays on its work.
  bool refusedAtWork() const;
  bool mayLeave();

  ToolDescriptor m_descriptor;
  int m_jobs = 0;
  std::unique_ptr<ControlHold> m_hold;
  QList<QPointer<QWidget>> m_live;
  std::function<void(QSettings&)> m_writeSettings;
  std::function<void(QSettings&)> m_readSettings;
};

template <class Tool, class Record, class... Group>
void DlgBase::keepSettings(Record (Tool::*form)() const, void (Tool::*show)(const Record&),
                           Group... group)
{
  Tool* tool = static_cast<Tool*>(this);
  m_writeSettings = [tool, form, group...](QSettings& settings) {
    (tool->*form)().write(settings, (tool->*group)()...);
  };
  m_readSettings = [tool, show, group...](QSettings& settings) {
    Record stored;
    stored.read(settings, (tool->*group)()...);
    (tool->*show)(stored);
  };
}

template <class Tool, class Record>
void DlgBase::keepSettings(Record (Tool::*form)() const, void (Tool::*restore)(QSettings&))
{
  Tool* tool = static_cast<Tool*>(this);
  m_writeSettings = [tool, form](QSettings& settings) { (tool->*form)().write(settings); };
  m_readSettings = [tool, restore](QSettings& settings) { (tool->*restore)(settings); };
}

#endif
