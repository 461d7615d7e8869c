#ifndef SIMLINKREADER_H
#define SIMLINKREADER_H

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QTimer>

#include <functional>

class SimLink;

// One read of a link as a device-read request asks for it: it ends at
// the end of a reply, at the count, or at its time-out; a stalled
// instrument may hang past the time-out until the read is aborted.
class SimLinkReader : public QObject
{
  Q_OBJECT
public:
  enum Ending { Complete, TimedOut, Aborted }; // Complete: at the end of a reply, or at the count
  typedef std::function<void(QByteArrayView data, bool end, Ending ending)> Done;

  SimLinkReader(SimLink* link, QObject* parent);
  // done runs once, at once when the link already has what it takes.
  void start(qint64 max, int timeoutMs, bool hangWhenStalled, Done done);
  // Ends a pending read as aborted; false when none was pending.
  bool abort();
  bool pending() const { return bool(m_done); }

private slots:
  void more();
  void expire();

private:
  void finish(bool end, Ending ending);

  SimLink* m_link;
  QTimer m_timer;
  QByteArray m_data;
  qint64 m_got = 0;
  bool m_hang = false;
  Done m_done;
};

#endif
