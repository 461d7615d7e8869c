#ifndef SIMRPCCONNECTION_H
#define SIMRPCCONNECTION_H

#include "instrument/visa/rpcrecord.h"
#include "instrument/visa/xdr.h"

#include <QByteArrayView>
#include <QObject>

#include <vector>

class QTcpSocket;
class SimInstrument;
class SimIntake;
class SimOutflow;

// The server side of ONC RPC over one TCP connection: call records come
// in, one call is answered at a time (an answer may wait, as a read does),
// and the calls that arrive meanwhile wait their turn.
class SimRpcConnection : public QObject
{
  Q_OBJECT
public:
  SimRpcConnection(QTcpSocket* socket, QObject* parent);

protected:
  struct Call
  {
    uint32_t program = 0;
    uint32_t version = 0;
    uint32_t procedure = 0;
    XdrReader args;
  };
  enum AcceptStatus : uint32_t {
    Success = 0,
    ProgramUnavailable = 1,
    ProcedureUnavailable = 3,
    GarbageArgs = 4
  };

  // Answers the call now (answer) or later (answerLater, then answer).
  virtual void handle(const Call& call) = 0;
  // Results that end in an opaque's length word are followed by its bytes
  // and their padding, sent without a copy.
  void answer(const std::vector<char>& results, AcceptStatus status = Success,
              QByteArrayView opaque = {});
  void answerLater() { m_waiting = true; }
  QTcpSocket* socket() const { return m_socket; }
  // An instrument's channel takes its calls in at the instrument's intake
  // and lets its answers out at its outflow.
  void pace(SimInstrument& instrument);

private slots:
  void received();

private:
  void next();
  qint64 readSome(char* to, qint64 max);

  QTcpSocket* m_socket;
  SimIntake* m_intake = nullptr;
  SimOutflow* m_outflow = nullptr;
  RpcRecord m_record;
  QByteArray m_in; // read from the socket, fed from m_inAt on
  qsizetype m_inAt = 0;
  std::vector<char> m_call;
  uint32_t m_xid = 0;
  bool m_waiting = false;
  bool m_answering = false;
};

#endif
