#ifndef SIMINSTRUMENT_H
#define SIMINSTRUMENT_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// The simulated instrument's state, shared by all its connections. Every
// field can be set from the command line and, while it runs, through the
// ":SIM" commands (simcontrol.cpp).
class SimInstrument
{
public:
  // A one-shot fault applied to the next reply on an instrument connection.
  // bytes counts the reply's bytes sent before the fault strikes.
  enum FaultKind { NoFault, Stall, Drop, Short, Garbage, BadHeader };
  struct Fault
  {
    FaultKind kind = NoFault;
    qint64 bytes = 0;
  };

  QString idn = "Varnholt,KVR9,1234.5678K02/100123,2.10";
  QString options = "K01,K02";
  int replyDelayMs = 0;
  bool floodErrors = false; // the error queue never empties
  Fault fault;
  qint64 receiveCut = -1; // instrument connection bytes to receive before it drops
  QString rootFolder; // mass memory lives here; empty means none
  qint64 lastBlockSize = -1;
  quint32 lastBlockSum = 0;
  int connections = 0;
  QStringList history; // commands received on instrument connections
  QStringList refused; // headers (as received, upper case) answered as unknown
  bool opcArmed = false; // "*OPC" sets the operation-complete bit once pending work ends

  void pushError(int code, const QString& text);
  // Keeps a received command (its first 256 parameter bytes) in the history.
  void record(const QString& command);
  // The oldest entry, or the no-error entry when the queue is empty.
  QString popError();
  void clearErrors() { m_errors.clear(); }
  Fault takeFault();
  static bool parseFault(const QString& spec, Fault& fault);
  // A file system path for an instrument path ("D:\\a\\b.wv" or
  // "/var/user/b.wv") under the root folder; empty when it would leave it.
  QString hostPath(const QString& instrumentPath) const;
  // Takes a folder for the mass memory and creates in it the roots the
  // supported instruments report ("D:" to "F:", "/var/user/", "/hdd/").
  bool setRootFolder(const QString& folder);
  static quint32 checksum(const char* data, qint64 n, quint32 sum = 2166136261u);

private:
  QStringList m_errors;
};

#endif
