#ifndef SIMTRIGGER_H
#define SIMTRIGGER_H

#include <QByteArray>
#include <QString>

// A fault that waits for one command: once a message holding it has run,
// the reply of that message (after 0), or of the after-th message with a
// reply that follows it, stalls, drops the link, comes garbled or late;
// or the command leaves an error entry of its own; or the instrument stops
// as a whole at that reply, answering nothing on any link until the test
// lets its process go on (SIGCONT). So a test can strike a
// file operation that runs after many other exchanges (the delete of an
// upload's swap, the error query after it), once.
class SimTrigger
{
public:
  // The action: a reply fault as ":SIM:FAULT" takes it, "DELAY,<ms>",
  // "ERROR,<code>,<text>", "PAUSE" or "HOLD" (the reply waits for the
  // test's ":SIM:STEP"). False when it is none of these.
  bool set(const QByteArray& header, int after, const QString& action);
  void clear() { *this = SimTrigger(); }
  // A command ran: the error entry to queue when it is the awaited one.
  QString commandRan(const QByteArray& header);
  // A message's reply is ready: the fault (as ":SIM:FAULT" takes it) and
  // the delay that strike it, none when the trigger waits on.
  struct Strike
  {
    QString fault;
    int delayMs = 0;
    bool pause = false;
    bool hold = false;
  };
  Strike replyReady();

private:
  QByteArray m_header; // as received: upper case, no leading ':'
  int m_after = 0;
  bool m_armed = false;
  QString m_fault;
  int m_delayMs = 0;
  bool m_pause = false;
  bool m_hold = false;
  QString m_error;
};

#endif
