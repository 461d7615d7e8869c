#include "instrument/transferblock.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "instrument/visaentrypoints.h"

#include <vector>

namespace {

VisaEntryPoints& vi = VisaEntryPoints::loaded();
// Each read of a block runs beside the GUI thread, which lets events run
// meanwhile: reads this large keep the hand-over out of the figures.
const int BlockChunk = 1024 * 1024;
// The digits of "#(length)" for any 64-bit length.
const int MaxParenDigits = 19;
const int MaxCountDigits = 9;

} // namespace

TransferBlock::TransferBlock(InstrumentSession& session, Purpose purpose)
    : m_session(session)
    , m_operation(session)
    , m_purpose(purpose)
{
  if (m_session.notOpen())
    return;
  if (purpose == Sending && !switchTerminator())
    return;
  if (m_session.refusedWhileBusy(QString()) || !m_session.linkReady())
    return;
  m_session.link().setBlockOpen(true);
  m_held = true;
  if (purpose == Sending && !switchSendEnd())
    letGo();
  m_recoverable = m_held && purpose == Sending;
}

TransferBlock::~TransferBlock()
{
  letGo();
}

void TransferBlock::letGo()
{
  if (m_held)
    m_session.link().setBlockOpen(false);
  m_held = false;
}

// On GPIB the instrument ends a message at EOI alone while an upload's data
// come, whatever bytes they hold. The command goes out before the block
// holds the session.
bool TransferBlock::switchTerminator()
{
  ushort type = 0;
  m_gpib = m_session.interfaceType(type) && type == VI_INTF_GPIB;
  if (!m_gpib || m_session.write(":SYST:COMM:GPIB:LTER EOI; *OPC?"))
    return true;
  trace(TraceError, tr("Cannot set instrument EOI mode."));
  return false;
}

bool TransferBlock::switchSendEnd()
{
  int status = m_session.link().sendEnd(m_sendEnd);
  if (status == VI_SUCCESS)
    status = m_session.link().setSendEnd(false);
  if (status == VI_SUCCESS)
    return true;
  m_session.logStatus(status);
  return false;
}

bool TransferBlock::release()
{
  const bool upload = m_held && m_purpose == Sending;
  if (upload) {
    trace(TraceDebug, "VISA >> Setting back VI_ATTR_SEND_END_EN attribute.");
    const int status = m_session.link().setSendEnd(m_sendEnd);
    if (status != VI_SUCCESS) {
      m_session.logStatus(status);
      return false;
    }
  }
  letGo();
  return !(upload && m_gpib) || m_session.write(":SYST:COMM:GPIB:LTER STAN; *OPC?");
}

// What an upload set on the link goes back once its recovery has run; the
// instrument's terminator only when the recovery reached it.
void TransferBlock::restoreUpload(bool reached)
{
  const int status = m_session.link().setSendEnd(m_sendEnd);
  if (status != VI_SUCCESS)
    m_session.logStatus(status);
  if (reached && m_gpib)
    m_session.write(":SYST:COMM:GPIB:LTER STAN; *OPC?");
}

// A block's pieces follow each other at the wire's speed: the events run
// between every two of them, as within the wait for a slow one.
int TransferBlock::read(char* buffer, qint64 count, qint64& got)
{
  const int status = readWithin(buffer, count, got, m_session.link().blockDeadline(count));
  m_session.link().runEvents();
  return status;
}

// Events run while the block's bytes are awaited, as between its pieces:
// the block holds the session, so nothing they start reaches its link.
int TransferBlock::readWithin(char* buffer, qint64 count, qint64& got,
                              const VisaLink::Deadline& deadline)
{
  got = 0;
  if (!m_held || !vi.read)
    return VI_ERROR_INV_OBJECT;
  return m_session.link().read(buffer, count, got, deadline);
}

TransferBlock::HeaderRead TransferBlock::readHeader()
{
  HeaderRead header;
  const VisaLink::Deadline deadline = m_session.link().replyDeadline();
  char start[2] = {};
  qint64 got = 0;
  header.status = readWithin(start, sizeof start, got, deadline);
  if (!InstrumentSession::acceptedRead(header.status))
    return header;
  header.result = got < 1 ? Header::NoStart : start[0] != '#' ? Header::NoHash : Header::Read;
  if (header.result != Header::Read)
    return header;
  if (got == 2 && start[1] == '(')
    return readParenLength(header, deadline);
  if (got < 2 || start[1] < '0' || start[1] > '9') {
    header.result = Header::BadCount;
    return header;
  }
  header.digits = start[1] - '0';
  if (header.digits == 0) {
    header.result = Header::Indefinite;
    return header;
  }
  char digits[MaxCountDigits] = {};
  header.status = readWithin(digits, header.digits, got, deadline);
  header.result = !InstrumentSession::acceptedRead(header.status) ? Header::LengthReadFailed
                  : got < header.digits                           ? Header::ShortLength
                                                                  : Header::Read;
  if (header.result == Header::Read)
    takeLength(QByteArray(digits, header.digits), header);
  return header;
}

// "(digits)" after the '#', read up to the ')'.
TransferBlock::HeaderRead TransferBlock::readParenLength(HeaderRead header,
                                                         const VisaLink::Deadline& deadline)
{
  QByteArray digits;
  for (;;) {
    char c = 0;
    qint64 got = 0;
    header.status = readWithin(&c, 1, got, deadline);
    if (!InstrumentSession::acceptedRead(header.status)) {
      header.result = Header::LengthReadFailed;
      return header;
    }
    if (got == 1 && c == ')')
      break;
    if (got != 1 || digits.size() == MaxParenDigits) {
      header.result = Header::ShortLength;
      return header;
    }
    digits += c;
  }
  header.digits = int(digits.size());
  takeLength(digits, header);
  return header;
}

void TransferBlock::takeLength(const QByteArray& digits, HeaderRead& header)
{
  bool ok = false;
  header.length = digits.toLongLong(&ok);
  header.result = ok && header.length >= 0 ? Header::Read : Header::BadLength;
}

// Events run while the instrument takes the bytes in, as while a block's
// bytes are awaited: an instrument that takes them slowly holds neither the
// window nor its Cancel.
int TransferBlock::write(const char* bytes, qint64 count, qint64& sent)
{
  sent = 0;
  if (!m_held || !vi.write)
    return VI_ERROR_INV_OBJECT;
  VisaLink& link = m_session.link();
  const int status = link.write(bytes, count, sent, link.blockDeadline(count));
  link.addUnconfirmed(sent);
  link.runEvents();
  return status;
}

int TransferBlock::writeLast(const char* bytes, qint64 count, qint64& sent)
{
  sent = 0;
  if (!m_held)
    return VI_ERROR_INV_OBJECT;
  const int status = m_session.link().setSendEnd(true);
  return status == VI_SUCCESS ? write(bytes, count, sent) : status;
}

int TransferBlock::setTermChar(bool on)
{
  if (!m_held)
    return VI_ERROR_INV_OBJECT;
  return m_session.link().setTermChar(on);
}

bool TransferBlock::abandon()
{
  return abandon(QString(), VI_SUCCESS);
}

bool TransferBlock::abandon(const QString& message)
{
  return abandon(message, VI_SUCCESS);
}

// The Cancel that ended the block is taken: its recovery ends by its
// deadline.
bool TransferBlock::abandon(const QString& message, int status)
{
  m_session.link().takeCancel();
  if (m_recoverable) {
    m_recoverable = false;
    letGo();
    restoreUpload(m_session.recoverTransfer());
    if (!message.isEmpty())
      trace(TraceError, message);
    if (status < VI_SUCCESS)
      m_session.logStatus(status);
    return false;
  }
  if (!m_held)
    return false;
  m_held = false;
  return m_session.failBlock(message, status);
}

bool TransferBlock::readWhole(const InstrumentSession::BlockSink& sink, int maxBytes)
{
  const HeaderRead header = readHeader();
  if (header.result != Header::Read)
    return failHeader(header);
  trace(TraceDebug, tr("The header length is %1 bytes.").arg(header.digits));
  trace(TraceInfo, tr("Instrument sends %1 bytes.").arg(header.length));
  if (header.length > maxBytes)
    return m_session.failBlock(tr("Data buffer too small."), header.status);
  trace(TraceDebug, tr("Reading with binary block size of %1 bytes.").arg(BlockChunk));
  bool termChar = false;
  int status = m_session.link().termChar(termChar);
  if (status == VI_SUCCESS)
    status = setTermChar(false);
  if (status != VI_SUCCESS)
    return m_session.failBlock(QString(), status);
  if (!readData(sink, header.length, maxBytes))
    return false;
  status = setTermChar(termChar);
  if (status != VI_SUCCESS)
    return m_session.failBlock(QString(), status);
  char terminator = 0;
  qint64 got = 0;
  status = read(&terminator, 1, got);
  if (!InstrumentSession::acceptedRead(status))
    return m_session.failBlock(tr("Cannot read terminating character."), status);
  release();
  m_session.reportProgress(100);
  trace(TraceInfo, tr("Reading of %1 bytes completed.").arg(header.length));
  return true;
}

bool TransferBlock::failHeader(const HeaderRead& header)
{
  switch (header.result) {
  case Header::NoHash:
    return m_session.failBlock(tr("Invalid character in binary data header. Expected '#'."),
                               header.status);
  case Header::Read:
  case Header::ReadFailed:
  case Header::NoStart:
  case Header::BadCount:
  case Header::Indefinite:
    return m_session.failBlock(tr("Cannot read header length."), header.status);
  case Header::LengthReadFailed:
  case Header::ShortLength:
  case Header::BadLength:
    break;
  }
  return m_session.failBlock(tr("Cannot read binary data length information."), header.status);
}

// In chunks, the progress over maxBytes. A block that ends before its
// announced length is incomplete data, not a success.
bool TransferBlock::readData(const InstrumentSession::BlockSink& sink, qint64 length, int maxBytes)
{
  m_session.reportProgress(0);
  const double base = maxBytes > 0 ? maxBytes : 1;
  // The block read has no cancel of its own: its loop only paces progress.
  static const bool noCancel = false;
  ProgressLoop progress(
      noCancel, [this](int percent) { m_session.reportProgress(percent); }, QString());
  bool firstChunk = true;
  std::vector<char> buffer(BlockChunk);
  char* const chunk = buffer.data();
  qint64 received = 0;
  qint64 remaining = length;
  int status = VI_SUCCESS;
  while (remaining > 0) {
    const int want = int(qMin<qint64>(remaining, BlockChunk));
    qint64 got = 0;
    status = read(chunk, want, got);
    if (!InstrumentSession::acceptedRead(status))
      return m_session.failBlock(tr("Reading failed."), status);
    if (got > 0 && !sink(chunk, int(got)))
      return m_session.failBlock(tr("Cannot write data to temporary buffer."), status);
    received += got;
    remaining -= got;
    const int percent = int(received * 100.0 / base);
    if (firstChunk)
      progress.report(percent);
    else
      progress.poll(percent);
    firstChunk = false;
    if (got < want)
      break;
  }
  if (remaining > 0)
    return m_session.failBlock(tr("Reading failed.") + " " +
                                   tr("Received %1 of %2 bytes.").arg(received).arg(length),
                               status);
  return true;
}
