#ifndef STEPNOTICE_H
#define STEPNOTICE_H

#include "base/tracer.h"

#include <QMutex>
#include <QStringList>

class QWidget;

// Tells the user in the dialog they are in why a step of it was refused,
// not only in the main window's log behind the dialog: it gathers the errors
// logged while it lives (by the dialog or by the work it started, on any
// thread) and shows them through the prompt seam, titled as the dialog.
class StepNotice : public TraceObserver
{
public:
  // Gathers the lines of the given levels: errors unless told otherwise.
  explicit StepNotice(QWidget* dialog, unsigned levels = TraceError | TraceErrorClass);

  void observe(unsigned level, const QString& text) override;
  // The lines gathered since construction, in their order.
  QStringList errors() const;
  // Shows the errors, when there are any, in a warning box over the dialog.
  // False, for a refusing return.
  bool refuse() const;
  // Shows text in a warning box over dialog.
  static void tell(QWidget* dialog, const QString& text);
  // A refusal of the dialog's own: logged as an error and shown; false.
  static bool refuseWith(QWidget* dialog, const QString& reason);

private:
  QWidget* m_dialog;
  unsigned m_levels;
  mutable QMutex m_mutex;
  QStringList m_errors;
};

#endif
