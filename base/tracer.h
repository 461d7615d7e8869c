#ifndef TRACER_H
#define TRACER_H

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

// The log's level bits; a line may carry several. Error and fatal lines get
// the red flag (bit 4 or 8), warnings the yellow lamp; debug lines pass only
// with "--debug".
enum TraceLevel : unsigned {
  TraceInfo = 1,
  TraceWarning = 2,
  TraceError = 4,
  TraceErrorClass = 8,
  TraceDebug = 16,
};
const unsigned TraceDefaultMask = TraceInfo | TraceWarning | TraceError | TraceErrorClass;
const unsigned TraceDebugMask = TraceDefaultMask | TraceDebug;

// One queued log line: the finished text and its level bits.
typedef QPair<QString, unsigned> TraceLine;

// Process-wide log: every component reports through trace(); the main
// window's Tracer takes the queued lines when notified.
void trace(unsigned level, QString text);
// Logs text at the error level and gives false, for a failing return.
bool traceFailure(const QString& text);
void setTraceMask(unsigned mask);
unsigned traceMask();

// Sees each line as it is logged, on the thread that logs it and before any
// Tracer takes it, so a dialog can tell its user what a step reported
// without taking the line from the main window's log. observe() must not
// log itself.
class TraceObserver
{
public:
  TraceObserver();
  virtual ~TraceObserver();
  TraceObserver(const TraceObserver&) = delete;
  TraceObserver& operator=(const TraceObserver&) = delete;

  virtual void observe(unsigned level, const QString& text) = 0;
};

class Tracer : public QObject
{
  Q_OBJECT
public:
  Tracer();
  ~Tracer() override;

  // Takes every line queued so far, by any thread, in queue order.
  QList<TraceLine> takeLines();

signals:
  void TraceDataAvailable();

private:
  friend void trace(unsigned level, QString text);
  static void notifyAll();
};

#endif
