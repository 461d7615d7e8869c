#ifndef SIMOUTFLOW_H
#define SIMOUTFLOW_H

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QTimer>

#include <functional>
#include <initializer_list>

class QIODevice;
class SimInstrument;

// What one connection sends: all at once, or, while the instrument's
// outflow is set, one piece every pause of the outflow (or, while the
// instrument is paced, at each of the test's steps), as a slow link whose
// bytes keep moving: what has gone into it still comes whatever the
// instrument does meanwhile, until the connection closes. The bytes keep
// their order either way.
class SimOutflow : public QObject
{
  Q_OBJECT
public:
  // exempt tells whether the connection is never slowed (a test's control
  // connection).
  SimOutflow(SimInstrument& instrument, QIODevice* socket, qintptr descriptor,
             std::function<bool()> exempt, QObject* parent);
  ~SimOutflow() override;

  void write(std::initializer_list<QByteArrayView> parts);
  // Nothing waits to go out.
  bool idle() const { return m_queue.isEmpty(); }

signals:
  void drained();

private:
  void next();
  void schedule();
  void drop();

  SimInstrument& m_instrument;
  QIODevice* m_socket;
  qintptr m_descriptor;
  std::function<bool()> m_exempt;
  QTimer m_nextPiece;
  bool m_awaiting = false; // the next piece waits for the test's step
  QByteArray m_queue;
};

#endif
