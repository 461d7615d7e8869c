#ifndef DLGPROGRESS_H
#define DLGPROGRESS_H

#include <QDialog>

#include <memory>

class Ui_DlgProgress;

// The composer's status window: the overall and the current-task bar above
// a log of rich-text lines, Cancel (passed on as canceled()) and Close (only
// hides). The operations that append or move the task bar let pending events
// run, so the window stays live while the engine works on the GUI thread.
// The log shows its last line while the user leaves the view there.
class DlgProgress : public QDialog
{
  Q_OBJECT
public:
  explicit DlgProgress(QWidget* parent = nullptr);
  ~DlgProgress() override;

  // What the composer's engine and combiner use: the log's lines and the
  // two bars. An error shows in dark red bold; markup in text is kept.
  void appendText(const QString& text);
  void appendError(const QString& text);
  void clearLog();
  // Cancel is offered only while a run goes on: afterwards it would stop nothing.
  void setRunning(bool running);

signals:
  void canceled();

public slots:
  void setOverallProgress(int iProgress);
  void setTaskProgress(int iProgress);

public:
  // The bars and the log as the tests read them.
  int overallProgress() const;
  int taskProgress() const;
  QString logText() const;

private:
  // The view follows the log's last line until the user scrolls away from it.
  void followTheEnd();

  std::unique_ptr<Ui_DlgProgress> m_ui;
  bool m_following = true;
};

#endif
