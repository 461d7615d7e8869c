#ifndef SIMINSTRUMENT_H
#define SIMINSTRUMENT_H

#include "tests/siminstr/simtrigger.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// The simulated instrument's state, shared by all its connections. Every
// field can be set from the command line and, while it runs, through the
// ":SIM" commands (simcontrol.cpp).
class SimInstrument
{
public:
  // A one-shot fault applied to the next reply on an instrument connection.
  // bytes counts the reply's bytes sent before the fault strikes.
  // Trickle sends the reply bytes at a time, one piece every TrickleMs;
  // ParenHeader writes a block's header as "#(length)", announcing bytes
  // instead when they are given.
  enum FaultKind { NoFault, Stall, Drop, Short, Garbage, BadHeader, Trickle, ParenHeader };
  static const int TrickleMs = 150;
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
  // Above 0: every instrument connection takes in this many bytes of what
  // the client sends at a time, one piece every intakePauseMs.
  qint64 intakeBytes = 0;
  int intakePauseMs = TrickleMs;
  qint64 intakeTaken = 0; // by the intake since it was set
  // Above 0: every instrument connection over TCP lets out this many bytes
  // of what it sends at a time, one piece every outflowPauseMs (a USB
  // device's packets do not drip so).
  qint64 outflowBytes = 0;
  int outflowPauseMs = TrickleMs;
  // Bytes of replies that have not reached the client: waiting in the
  // connections' outflows now, and, since the start, those an outflow still
  // held when its connection closed or a clear dropped of a trickled reply.
  qint64 outflowQueued = 0;
  qint64 unsentBytes = 0;
  // Bytes of replies let out in pieces (a trickle's, an outflow's) since
  // the start.
  qint64 letOutBytes = 0;
  int trickling = 0;  // replies let out in pieces now
  int cutReplies = 0; // replies that stalled, dropped or ended early since the start
  QString rootFolder; // mass memory lives here; empty means none
  qint64 lastBlockSize = -1;
  quint32 lastBlockSum = 0;
  int connections = 0;
  int deviceClears = 0; // through a protocol's own clear
  int aborts = 0;       // reads ended through the VXI-11 abort channel
  // The VXI-11 abort channel answers but ends no read: a read then ends by
  // its own time-out.
  bool abortsIgnored = false;
  // The largest data message a new link takes (VXI-11 maxRecvSize, HiSLIP
  // maximum message size), and what the last link received: data messages,
  // those with END, the largest.
  qint64 linkMaxMessage = 1024 * 1024;
  qint64 linkMessages = 0;
  qint64 linkEnds = 0;
  qint64 linkLargest = 0;
  QStringList history; // commands received on instrument connections
  QStringList refused; // headers (as received, upper case) answered as unknown
  // Files of the mass memory (host paths) that may be neither deleted nor
  // moved, as a waveform the instrument plays.
  QStringList protectedFiles;
  // A hostile mass memory: the ":MMEM:CAT?" reply for a folder (path with
  // '/' and no trailing separator, or "*" for every folder), sent as it stands.
  QMap<QString, QByteArray> catalogueReplies;
  // A mass memory with faults of its own (simmassmemoryfaults.cpp): folders
  // (as above) whose catalogue query fails, and a folder command that makes
  // a folder which is there already without a word.
  QStringList failingCatalogues;
  bool existingFolderMade = false;
  bool opcArmed = false; // "*OPC" sets the operation-complete bit once pending work ends
  SimTrigger trigger;    // a fault that waits for one command
  // While paced, what else waits for time (the next piece of a trickled
  // reply or of the intake) and a held reply wait for the test's word
  // (":SIM:STEP"), so that a test moves the instrument on from its own
  // events and depends on no clock.
  bool paced = false;

  void pushError(int code, const QString& text);
  void pushRawError(const QString& entry) { m_errors << entry; }
  // Keeps a received command (its first RecordedArgBytes parameter bytes)
  // in the history.
  void record(const QByteArray& header, QByteArrayView args);
  static constexpr qsizetype RecordedArgBytes = 256;
  // The oldest entry, or the no-error entry when the queue is empty.
  QString popError();
  void clearErrors() { m_errors.clear(); }
  bool hasErrors() const { return floodErrors || !m_errors.isEmpty(); }
  // A data message of n bytes arrived on a link other than a raw socket.
  void countMessage(qint64 n, bool end);
  Fault takeFault();
  static bool parseFault(const QString& spec, Fault& fault);
  // A file system path for an instrument path ("D:\\a\\b.wv" or
  // "/var/user/b.wv") under the root folder; empty when it would leave it.
  QString hostPath(const QString& instrumentPath) const;
  // Takes a folder for the mass memory and creates in it the roots the
  // supported instruments report ("D:" to "F:", "/var/user/", "/hdd/").
  bool setRootFolder(const QString& folder);

  // A step that waits for the test's word; it guards its own lifetime.
  void awaitStep(std::function<void()> step) { m_steps << std::move(step); }
  // Runs the steps that wait now (a step may queue the next one); their count.
  int step();
  int stepsWaiting() const { return int(m_steps.size()); }

private:
  QStringList m_errors;
  QList<std::function<void()>> m_steps;
};

#endif
