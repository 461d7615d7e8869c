#ifndef VISALINK_H
#define VISALINK_H

#include "instrument/callwatch.h"
#include "instrument/linkcall.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QString>

#include <functional>

class ProgressLoop;

// The link of one instrument session: the thread its I/O runs on, the
// deadlines of its replies and blocks, the user's Cancel and the wait that
// lets events run meanwhile.
//
// open(), close(), clear(), read(), write(), exchange() and every call
// given to await() run on the session's own thread (LinkCall) while the
// calling thread lets events run; each ends by itself, at its deadline
// (CallWatch: a time-out) or on the Cancel (VI_ERROR_ABORT). The session's
// attribute, buffer and status text calls only set or read what the library
// holds of the session: they run on the caller's thread. The link keeps the
// time-out it last set, so that no deadline asks the library for it again;
// the handle of the session stays here.
//
// One that fails (a time-out, a lost connection) leaves the link in doubt:
// a late reply may still come and would answer the next command, so the
// session clears the link first (on a raw socket: a new connection).
//
// Once the user's Cancel has ended a call or a block, what the operation
// still sends (the recovery of a transfer: the clear, the error query) has
// a short bound of its own, counted from the Cancel: an instrument that has
// fallen silent holds the road no longer than that. A call that outlives
// it is ended, the operation's later calls are not made, and the next
// operation clears the link, which makes the connection anew.
class VisaLink
{
public:
  // The time-out a session opens with, and the one a deadline counts with
  // while none is known (before the open, or an infinite one).
  static const int OpenTimeoutMs = 5000;
  // A text reply without end is cut here rather than filling memory: far
  // below what a binary transfer may bring, far above the longest catalogue.
  static const int MaxReplyBytes = 8 * 1024 * 1024;

  // A read keeps waiting while bytes come, and a write while the instrument
  // takes them (the link's time-out counts from the last one), but a whole
  // reply or block must end by a deadline, so that an instrument that drips
  // its reply, or takes a block in a few bytes at a time, cannot hold the
  // program without end.
  struct Deadline
  {
    QDeadlineTimer timer;
    qint64 ms = 0;
  };

  VisaLink();
  VisaLink(const VisaLink&) = delete;
  VisaLink& operator=(const VisaLink&) = delete;

  // No session, nothing in doubt or unanswered, no time-out known.
  void reset();
  // The library's own connection time-out bounds the open.
  int open(unsigned int manager, const QByteArray& resource);
  // Clears the link, then closes the session, whatever either says.
  void close();
  int clear();
  int read(char* buffer, qint64 count, qint64& got, const Deadline& deadline);
  int write(const char* bytes, qint64 count, qint64& sent, const Deadline& deadline);
  // A command and its whole reply in one call, within one deadline; sent
  // tells whether the command went out (printed as an argument, so a '%'
  // in a file name is sent unchanged; or written as it stands).
  enum Sending { Printed, Written };
  int exchange(const QByteArray& command, Sending how, QByteArray& reply, bool& sent);
  // Any other call that may take long (a name's reading, a host lookup, a
  // resource search), on the session's thread; no deadline of its own.
  int await(const std::function<int()>& call);

  // A fresh session: the link cleared, its time-out and buffers set.
  int configure();
  // The session's time-out on the library; timeout() gives the one last
  // set, without asking the library again.
  int setTimeout(int ms);
  int timeout() const { return m_timeoutMs; }
  int interfaceType(unsigned short& type) const;
  // Whether a write ends with END (VI_ATTR_SEND_END_EN).
  int sendEnd(bool& on) const;
  int setSendEnd(bool on);
  // Whether the termination character ends a read (VI_ATTR_TERMCHAR_EN).
  int termChar(bool& on) const;
  int setTermChar(bool on);
  // The library's text of a status.
  QString statusText(int status) const;
  Deadline replyDeadline() const;
  Deadline blockDeadline(qint64 count) const;
  // Bytes of an upload's block the instrument has not answered yet.
  void addUnconfirmed(qint64 bytes) { m_unconfirmed += bytes; }

  bool inDoubt() const { return m_inDoubt; }
  void setInDoubt() { m_inDoubt = true; }
  // The instrument did not answer within the bound after the Cancel: the
  // rest of the operation sends nothing, and the next one clears the link.
  bool givenUp() const { return m_givenUp; }

  // A block open on the link: its calls move megabytes, so the waiting
  // thread sleeps rather than spin.
  bool blockOpen() const { return m_blockOpen; }
  void setBlockOpen(bool open) { m_blockOpen = open; }
  // A block is open, or a call is awaited, or the events run between two:
  // whatever they would send into the session meanwhile is to be refused.
  bool busy() const { return m_blockOpen || m_calling; }
  // Lets events run between two calls: a Cancel given now is taken by the
  // next call, or by the loop of the transfer that made this one.
  void runEvents();
  // The same through an operation's own progress loop (its pace, its
  // abort message); false once it is cancelled.
  bool runEvents(ProgressLoop& loop, int percent);

  // The user's Cancel: set by cancel() only while the session works and no
  // stage past the Cancel runs, so that one that comes after its operation
  // cannot end the next; taken by the call or block it ends, dropped when
  // the outermost operation ends. The flag is the progress loops' too.
  bool& cancelFlag() { return m_abort; }
  void cancel();
  // The last stage of an operation that must not stop halfway: a Cancel
  // waiting or given meanwhile is dropped. They nest.
  void beginPastCancel();
  void endPastCancel() { --m_pastCancels; }
  // The Cancel, when one waits: a call or a block it ends takes it.
  bool takeCancel();
  bool cancelTaken() const { return m_cancelTaken; }
  // One operation on the session from its first command to its last; they
  // nest.
  void beginOperation();
  void endOperation();

private:
  void dropCancel();
  int flag(unsigned int attribute, bool& on) const;
  int setFlag(unsigned int attribute, bool on);
  int bounded(const std::function<int()>& call, const Deadline& deadline, const char* lateText);
  void giveUp();
  int awaitEnd();
  static void endCall(unsigned int session);

  unsigned int m_session = 0;
  int m_timeoutMs = 0; // 0 or less: none known, or infinite
  qint64 m_unconfirmed = 0;
  bool m_inDoubt = false;
  bool m_blockOpen = false;
  bool m_calling = false;
  bool m_abort = false;
  bool m_cancelTaken = false;
  bool m_givenUp = false;
  QElapsedTimer m_sinceCancel;  // the operation's first Cancel came
  QDeadlineTimer m_recoveryEnd; // once a Cancel was taken: the bound of what follows
  int m_operations = 0;         // nested operations now running
  int m_pastCancels = 0;        // nested stages past the Cancel now running
  QElapsedTimer m_sinceEvents;  // the events last ran, or the operation began
  CallWatch m_watch;            // ends a call at its deadline
  LinkCall m_thread;            // the thread every call runs on
};

#endif
