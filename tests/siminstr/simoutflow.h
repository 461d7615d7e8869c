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
// outflow is set, one piece every pause of the outflow, as a slow link
// whose bytes keep moving. The bytes keep their order either way.
class SimOutflow : public QObject
{
  Q_OBJECT
public:
  // exempt tells whether the connection is never slowed (a test's control
  // connection).
  SimOutflow(SimInstrument& instrument, QIODevice* socket, qintptr descriptor,
             std::function<bool()> exempt, QObject* parent);

  void write(std::initializer_list<QByteArrayView> parts);
  // Nothing waits to go out.
  bool idle() const { return m_queue.isEmpty(); }

signals:
  void drained();

private:
  void next();

  SimInstrument& m_instrument;
  QIODevice* m_socket;
  qintptr m_descriptor;
  std::function<bool()> m_exempt;
  QTimer m_nextPiece;
  QByteArray m_queue;
};

#endif
