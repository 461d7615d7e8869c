#ifndef INSTRUMENTSESSION_H
#define INSTRUMENTSESSION_H

#include <QChar>
#include <QString>

#include <functional>

class ProgressLoop;
class VisaLink;

// What a session's own rooms (a transfer's TransferBlock, the ARB's
// ArbPlayback) need of it: its commands, its progress and log, and its
// link, without the session's other state. VisaDevice is the session.
class InstrumentSession
{
public:
  // Takes the bytes of the block in the order they arrive; false stops the read.
  using BlockSink = std::function<bool(const char* bytes, int count)>;

  // One operation on the session, from its first command to its last: a
  // Cancel given while it runs ends the call it finds, or the next one, and
  // that call takes it; one left when the outermost operation ends is
  // dropped, so that it cannot end the next.
  class Operation
  {
  public:
    explicit Operation(InstrumentSession& session);
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

  private:
    VisaLink& m_link;
  };

  // A read's status is a success with data: end, terminator or full buffer.
  static bool acceptedRead(int status);
  // A block's read or write that the user's Cancel ended.
  static bool cancelledCall(int status);
  // A call's status is an error; a plain success (no note).
  static bool failed(int status);
  static bool succeeded(int status);

  virtual bool write(const QString& command) = 0;
  virtual bool query(const QString& command, QString& reply, bool raw) = 0;
  virtual bool checkError() = 0;
  virtual bool refusedWhileBusy(const QString& command) = 0;
  virtual void logStatus(int status) = 0;
  virtual void reportProgress(int percent) = 0;
  virtual ProgressLoop progressLoop(const QString& abortMessage) = 0;
  virtual QChar pathSeparator() const = 0;
  virtual bool hasBasebandArb() const = 0;
  virtual bool interfaceType(ushort& type) = 0;
  virtual bool recoverTransfer() = 0;

  // Logs that the session is closed, and gives true, when it is.
  virtual bool notOpen() const = 0;
  // Clears a link left in doubt by a failed exchange before the next one.
  virtual bool linkReady() = 0;
  // Clears what is left of a block off the link, and logs the message and
  // the status line of a failed call. False.
  virtual bool failBlock(const QString& message, int status) = 0;
  virtual VisaLink& link() = 0;

protected:
  InstrumentSession() = default;
  ~InstrumentSession() = default;
  InstrumentSession(const InstrumentSession&) = delete;
  InstrumentSession& operator=(const InstrumentSession&) = delete;
};

#endif
