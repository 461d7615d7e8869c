#ifndef SIMSERVER_H
#define SIMSERVER_H

#include <QTcpServer>

class SimInstrument;

// Accepts any number of connections to the one simulated instrument.
class SimServer : public QTcpServer
{
  Q_OBJECT
public:
  SimServer(SimInstrument& instrument, QObject* parent = nullptr);

private slots:
  void accepted();

private:
  SimInstrument& m_instrument;
};

#endif
