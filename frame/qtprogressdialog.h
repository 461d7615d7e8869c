#ifndef QTPROGRESSDIALOG_H
#define QTPROGRESSDIALOG_H

#include "base/workerpass.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <memory>

class Ui_QtProgressDialog;

// The busy animation: twelve spokes turning in 30 degree steps.
class QtProgressWidget : public QWidget
{
  Q_OBJECT
public:
  explicit QtProgressWidget(QWidget* parent = nullptr);
  int angle() const;

public slots:
  void updateAngle();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int m_angle = -90;
};

// The progress window of long operations on the GUI thread: a text, the busy
// animation, the percentage and Cancel. It appears only when the operation is
// not about to end, so short operations never flash a window.
// Its title is that of the window it belongs to (a tool's), unless the
// caller names the job. Use: start(text); drive(worker, operation); finish().
class QtProgressDialog : public QDialog
{
  Q_OBJECT
public:
  explicit QtProgressDialog(QWidget* parent = nullptr);
  ~QtProgressDialog() override;

  void start(const QString& text);
  void finish();
  int value() const;
  // The user pressed Cancel: a failure that follows needs no telling.
  bool wasCanceled() const { return m_canceled; }

  // The show rule: true when an operation at this percentage after this
  // many milliseconds is worth a window.
  static bool shouldShow(int value, qint64 elapsedMs);

  // Runs one worker's long operation with this dialog driving it. This is
  // where a worker's ProgressLoop and the dialog meet:
  //   the worker's cancel() slot sets the flag its ProgressLoop checks;
  //   the loop's report function emits the worker's ProgressUpdate(int);
  //   the events the loop processes deliver the Cancel click, the show timer
  //   and the animation.
  // Both connections hold for the operation only. A Cancel that came
  // before this pass or between passes is handed on: it is queued, so it
  // reaches the worker at the loop's first report, after the worker has
  // cleared its flag for the new run.
  template <class Worker, class Operation> bool drive(Worker* worker, Operation op)
  {
    return driveWorker(this, &QtProgressDialog::canceled, &QtProgressDialog::setValue, m_canceled,
                       worker, op);
  }

signals:
  void canceled();

public slots:
  void setValue(int iVal);
  void setText(QString sTxt);
  // Escape and the window's close are the Cancel: hidden, the window would
  // leave the work running with no way to stop it.
  void reject() override;

private slots:
  void slot_showDialog();
  void timerUpdate();

private:
  std::unique_ptr<Ui_QtProgressDialog> m_ui;
  QTimer m_animationTimer;
  QTimer m_showTimer;
  QElapsedTimer m_clock;
  int m_value = 0;
  // Set by the first Cancel; one dialog serves one operation, so the Cancel
  // holds for all its passes.
  bool m_canceled = false;
  QtProgressWidget* m_animation;
  // The percentage last written into the label; each dialog keeps its own,
  // so one dialog's figures never hold back another's.
  int m_lastPercent = -1;
};

#endif
