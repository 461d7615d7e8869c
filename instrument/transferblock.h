#ifndef TRANSFERBLOCK_H
#define TRANSFERBLOCK_H

#include "instrument/instrumentsession.h"
#include "instrument/visalink.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

// One definite-length block on the link of an open session, from its first
// byte to its last: a whole-file transfer's data. While it holds the
// session, the session takes no other command; the block's own bytes and
// link settings go through it. A block that is broken off is abandoned: a
// device clear, or, for an upload, the recovery of the session.
//
// An upload's block (Sending) sets the link for its data when it opens: END
// as it found it is kept, and no piece but the last ends with END; on GPIB
// the instrument ends a message at EOI only. Its release puts both back,
// and so does its abandon once the recovery has run. Each of these steps
// is checked.
class TransferBlock
{
  Q_DECLARE_TR_FUNCTIONS(VisaDevice)

public:
  enum Purpose { Receiving, Sending };
  // Holds the session unless it is closed or busy, or an upload's link
  // cannot be set, which is logged.
  explicit TransferBlock(InstrumentSession& session, Purpose purpose = Receiving);
  ~TransferBlock();
  TransferBlock(const TransferBlock&) = delete;
  TransferBlock& operator=(const TransferBlock&) = delete;

  bool isHeld() const { return m_held; }
  // VISA statuses.
  int read(char* buffer, qint64 count, qint64& got);
  int write(const char* bytes, qint64 count, qint64& sent);
  // An upload's last piece, which ends with END.
  int writeLast(const char* bytes, qint64 count, qint64& sent);
  // Whether the termination character ends a read (VI_ATTR_TERMCHAR_EN).
  int setTermChar(bool on);
  // The header of a definite-length block: '#', a digit n and n digits of
  // length ("#0" is the indefinite form), or "#(length)", the form of a
  // length of ten digits and more. Read tells success; the others what went
  // wrong, so that each caller words it.
  enum class Header {
    Read,
    ReadFailed, // the first bytes' read failed
    NoStart,    // it brought nothing
    NoHash,     // not a '#'
    BadCount,   // no digit count, nor '('
    Indefinite, // "#0"
    LengthReadFailed,
    ShortLength, // fewer digits than announced, or no ')' in time
    BadLength    // not a number, or below 0
  };
  struct HeaderRead
  {
    Header result = Header::ReadFailed;
    qint64 length = 0;
    int digits = 0; // of the length
    int status = 0; // of the last read
  };
  HeaderRead readHeader();
  // A whole block of at most maxBytes into the sink, from its header to
  // its terminator, with the session's progress. False (logged, the rest
  // cleared off the link) otherwise.
  bool readWhole(const InstrumentSession::BlockSink& sink, int maxBytes);
  // The block is complete: the session takes commands again. An upload's
  // block first puts END back, then, on GPIB, the instrument's standard
  // terminator; false (and logged) when either fails.
  bool release();
  // Ends what is open on the link, so that the rest of the block cannot
  // answer the next command: a clear, or an upload's recovery and its
  // settings put back. Logs the message, and the status line of a failed
  // call. False.
  bool abandon();
  bool abandon(const QString& message);
  bool abandon(const QString& message, int status);

private:
  bool failHeader(const HeaderRead& header);
  bool readData(const InstrumentSession::BlockSink& sink, qint64 length, int maxBytes);
  int readWithin(char* buffer, qint64 count, qint64& got, const VisaLink::Deadline& deadline);
  HeaderRead readParenLength(HeaderRead header, const VisaLink::Deadline& deadline);
  static void takeLength(const QByteArray& digits, HeaderRead& header);
  bool switchTerminator();
  bool switchSendEnd();
  void restoreUpload(bool reached);
  void letGo();

  InstrumentSession& m_session;
  const InstrumentSession::Operation m_operation;
  const Purpose m_purpose;
  bool m_held = false;
  bool m_recoverable = false; // an upload's settings are to be put back on abandon
  bool m_sendEnd = true;      // END as the upload found it
  bool m_gpib = false;
};

#endif
