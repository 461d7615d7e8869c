// The session's message I/O: every read and write of its link, the
// commands and queries that go over it, and the error queue.

#include "instrument/visadevice.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "base/untrustedtext.h"
#include "instrument/callwatch.h"
#include "instrument/linkcall.h"
#include "instrument/visaentrypoints.h"

#include <QMutexLocker>
#include <QScopedValueRollback>

namespace {

VisaEntryPoints& vi = VisaEntryPoints::loaded();
const int QueryChunk = 32767;
const int ShortReply = 1023;
const int MaxErrorReads = 20;
// A text reply without end is cut here rather than filling memory: far below
// what a binary transfer may bring, far above the longest catalogue.
const int MaxReplyBytes = 8 * 1024 * 1024;
// A whole text reply or command must pass within this many session
// time-outs: a steady one may take longer than one, a dripping one cannot
// take hours.
const int ReplyDeadlineTimeouts = 4;
// A block moves in chunks of this size, each within one time-out.
const qint64 BlockBytesPerTimeout = 32768;
// While a call into the library waits, events run and the Cancel is looked
// at this often: the window answers well within a tenth of a second.
const qint64 EventSliceMs = 25;
// The longest an exchange goes without events between its calls: with a
// call's own slice it stays well within a tenth of a second too.
const qint64 QuietMs = 50;

QString simplified(const QByteArray& bytes)
{
  return QString::fromLatin1(bytes).simplified();
}

QString withoutTerminator(QByteArray bytes)
{
  if (bytes.endsWith('\n'))
    bytes.chop(1);
  if (bytes.endsWith('\r'))
    bytes.chop(1);
  return QString::fromLatin1(bytes);
}

} // namespace

// The link carries Latin-1: any other character would go out as '?', a
// wildcard to the instrument, so such a command is not sent.
bool VisaDevice::notLatin1(const QString& command)
{
  if (fitsLatin1(command))
    return false;
  const QString text = tr("The command holds characters the instrument cannot take: '%1' was not "
                          "sent.")
                           .arg(UntrustedText::excerpt(command, TrafficExcerpt));
  sMessages += text + "\n";
  trace(TraceError, text);
  return true;
}

bool VisaDevice::cancelledCall(int status)
{
  return status == VI_ERROR_ABORT;
}

// The instrument may still have an upload's data to take in before it
// reads the command: the operating system took them at once. The reply
// then has their time too; a stalled instrument still ends a read at its
// time-out.
VisaDevice::Deadline VisaDevice::replyDeadline()
{
  return blockDeadline(m_unconfirmed);
}

VisaDevice::Deadline VisaDevice::blockDeadline(qint64 count)
{
  const int sessionTimeout = timeout(); // 0 or less: unreadable or infinite
  const qint64 timeoutMs = sessionTimeout > 0 ? sessionTimeout : OpenTimeoutMs;
  const qint64 timeouts =
      ReplyDeadlineTimeouts + (count + BlockBytesPerTimeout - 1) / BlockBytesPerTimeout;
  Deadline deadline;
  deadline.ms = timeoutMs * timeouts;
  deadline.timer.setRemainingTime(deadline.ms);
  return deadline;
}

int VisaDevice::linkRead(char* buffer, qint64 count, qint64& got, const Deadline& deadline)
{
  ViUInt32 n = 0;
  const ViSession session = viSession;
  const auto read = vi.read;
  const ViStatus status = boundedCall(
      [=, &n] { return read(session, reinterpret_cast<ViBuf>(buffer), ViUInt32(count), &n); },
      deadline, QT_TR_NOOP("The reply did not end within %1 ms."));
  got = n;
  return status;
}

int VisaDevice::linkWrite(const char* bytes, qint64 count, qint64& sent, const Deadline& deadline)
{
  ViUInt32 n = 0;
  const ViSession session = viSession;
  const auto write = vi.write;
  const ViStatus status = boundedCall(
      [=, &n] { return write(session, reinterpret_cast<ViConstBuf>(bytes), ViUInt32(count), &n); },
      deadline, QT_TR_NOOP("The instrument did not take the data within %1 ms."));
  sent = n;
  return status;
}

// The watch's thread ends the call at its deadline, whatever the calling
// thread does meanwhile (a question that events opened may hold it); a
// call ended so is a time-out, told with the deadline.
int VisaDevice::boundedCall(const std::function<int()>& call, const Deadline& deadline,
                            const char* lateText)
{
  if (!m_watch)
    m_watch = std::make_unique<CallWatch>();
  const ViSession session = viSession;
  m_watch->arm(deadline.timer, [session] { endCall(session); });
  ViStatus status = awaitLink(call);
  // A call that ended by itself meanwhile keeps its own status.
  if (m_watch->disarm() && status == VI_ERROR_ABORT) {
    trace(TraceError, tr(lateText).arg(deadline.ms));
    status = VI_ERROR_TMO;
  }
  m_linkInDoubt = m_linkInDoubt || status < VI_SUCCESS;
  return status;
}

// Ends the call in progress on a session's link, from any thread. A
// library without the function lets a call run to its own time-out.
void VisaDevice::endCall(unsigned int session)
{
  if (vi.terminate && session != 0)
    vi.terminate(session, VI_NULL, VI_NULL);
}

// On the session's own thread, while the calling thread lets events run
// and ends the call on the Cancel. A call that ends within the first slice
// costs a hand-over and, unless the events are due, no event pass. The call
// is waited for in any case: it works on the caller's buffer. A call ended
// by the Cancel, or begun while one waits, takes it: what follows (the
// recovery of a transfer) ends by its deadline.
int VisaDevice::awaitLink(const std::function<int()>& call)
{
  if (takeCancel())
    return VI_ERROR_ABORT;
  if (!m_link)
    m_link = std::make_unique<LinkCall>();
  if (!m_link->start(call))
    return VI_ERROR_RSRC_LOCKED; // a call of this session is still on its way
  int status = VI_SUCCESS;
  // A block's calls move megabytes: the caller sleeps rather than spin.
  const LinkCall::Expect expect = m_blockOpen ? LinkCall::Long : LinkCall::Short;
  const qint64 first = qBound<qint64>(0, QuietMs - m_sinceEvents.elapsed(), EventSliceMs);
  if (!m_link->wait(first, status, expect))
    return awaitEnd();
  if (m_sinceEvents.elapsed() >= QuietMs)
    runEvents();
  return status;
}

// The rest of a call that did not end within its first slice, with the
// events running all along, also once the Cancel has asked the call to
// end: the library's ending of it (an abort, a reconnection) may take a
// while. The request comes from the watch's thread, which asks again
// until the call has ended, since the library drops one that finds no call
// in progress yet.
int VisaDevice::awaitEnd()
{
  // Whatever the events would send into this session meanwhile is refused.
  const QScopedValueRollback<bool> calling(m_calling, true);
  ProgressLoop loop(bAbort, nullptr, QString());
  bool ending = false;
  int status = VI_SUCCESS;
  do {
    if (!loop.report(0) && !ending) {
      ending = true;
      if (m_watch)
        m_watch->endNow();
    }
    m_sinceEvents.start();
  } while (!m_link->wait(EventSliceMs, status, LinkCall::Long));
  // A call that ended by itself meanwhile leaves the Cancel to the next.
  if (ending && status == VI_ERROR_ABORT)
    takeCancel();
  return status;
}

// Between two calls: a Cancel given now is taken by the next call, or by
// the loop of the transfer that made this one.
void VisaDevice::runEvents()
{
  const QScopedValueRollback<bool> calling(m_calling, true);
  ProgressLoop(bAbort, nullptr, QString()).report(0);
  m_sinceEvents.start();
}

bool VisaDevice::takeCancel()
{
  if (!bAbort)
    return false;
  bAbort = false;
  m_cancelTaken = true;
  return true;
}

int VisaDevice::clearLink()
{
  const ViSession session = viSession;
  const auto clear = vi.clear;
  const ViStatus status = boundedCall([=] { return clear(session); }, replyDeadline(),
                                      QT_TR_NOOP("The link was not cleared within %1 ms."));
  m_linkInDoubt = status != VI_SUCCESS;
  if (status == VI_SUCCESS)
    m_unconfirmed = 0;
  return status;
}

// The library's own connection time-out bounds the open: a session that is
// not there yet has no call to end.
int VisaDevice::openLink(const QByteArray& resource)
{
  ViStatus status = -1;
  QMutexLocker lock(&deviceMutex);
  if (defaultRM == 0)
    return status;
  const ViSession manager = defaultRM;
  const auto open = vi.open;
  ViSession session = 0;
  lock.unlock();
  status = awaitLink(
      [=, &session] { return open(manager, resource.constData(), VI_NO_LOCK, 0, &session); });
  viSession = status == VI_SUCCESS ? session : 0;
  return status;
}

// Its statuses are not examined: the session goes whatever the instrument
// says. The clear ends by its deadline; the farewell of the close by the
// library's own.
void VisaDevice::closeLink()
{
  const ViSession session = viSession;
  const auto ren = vi.gpibControlRen;
  const auto clear = vi.clear;
  const auto close = vi.close;
  boundedCall(
      [=] {
        ren(session, VI_GPIB_REN_DEASSERT_GTL);
        return clear(session);
      },
      replyDeadline(), QT_TR_NOOP("The link was not cleared within %1 ms."));
  awaitLink([=] { return close(session); });
}

bool VisaDevice::linkReady()
{
  if (!m_linkInDoubt)
    return true;
  trace(TraceInfo, tr("Clearing the link after a failed exchange..."));
  const ViStatus status = vi.clear ? clearLink() : ViStatus(VI_ERROR_INV_OBJECT);
  if (status == VI_SUCCESS)
    return true;
  trace(TraceError, tr("Cannot clear the link to the instrument."));
  logStatus(status);
  return false;
}

// A command and its reply to its end, in one call on the session's thread,
// within one deadline: the instrument may send far more than one read takes
// (long catalogues), and a reply left half-read would answer the next query.
// A reply past MaxReplyBytes is not read on. The status is that of the
// call that failed, or of the last read; sent tells whether the command
// went out (printed as an argument, so a '%' in a file name is sent
// unchanged; or written as it stands).
int VisaDevice::linkExchange(const QByteArray& command, Sending how, QByteArray& reply, bool& sent)
{
  const ViSession session = viSession;
  const auto print = vi.printf;
  const auto write = vi.write;
  const auto read = vi.read;
  reply.clear();
  sent = command.isEmpty();
  const int status = boundedCall(
      [=, &reply, &sent] {
        ViStatus status = VI_SUCCESS;
        ViUInt32 n = 0;
        if (!sent)
          status = how == Printed
                       ? print(session, "%s", command.constData())
                       : write(session, reinterpret_cast<ViConstBuf>(command.constData()),
                               ViUInt32(command.size()), &n);
        if (status < VI_SUCCESS)
          return status;
        sent = true;
        QByteArray chunk(QueryChunk, Qt::Uninitialized);
        do {
          status = read(session, reinterpret_cast<ViBuf>(chunk.data()), QueryChunk, &n);
          if (status < VI_SUCCESS)
            return status;
          reply.append(chunk.constData(), int(n));
        } while (status == VI_SUCCESS_MAX_CNT && reply.size() <= MaxReplyBytes);
        return status;
      },
      replyDeadline(), QT_TR_NOOP("The reply did not end within %1 ms."));
  // A reply: the instrument has read all that came before its command.
  if (status >= VI_SUCCESS)
    m_unconfirmed = 0;
  return status;
}

VisaDevice::Operation::Operation(VisaDevice& device)
    : m_device(device)
{
  if (m_device.m_operations++ != 0)
    return;
  m_device.m_cancelTaken = false;
  // An operation starts from the events: their slice starts with it.
  m_device.m_sinceEvents.start();
}

VisaDevice::Operation::~Operation()
{
  if (--m_device.m_operations == 0)
    m_device.bAbort = false;
}

bool VisaDevice::write(const QString& sCommand)
{
  const Operation operation(*this);
  if (notOpen() || refusedWhileBusy(sCommand) || notLatin1(sCommand) || !linkReady())
    return false;
  trace(TraceInfo, "VISA >> '" + sCommand + "'");
  if (notLoaded())
    return false;
  if (!vi.read || !vi.write)
    return unresolved();
  const QByteArray command = sCommand.toLatin1();
  if (!sCommand.contains("*OPC?")) {
    qint64 sent = 0;
    const ViStatus status =
        command.isEmpty() ? VI_SUCCESS
                          : linkWrite(command.constData(), command.size(), sent, replyDeadline());
    if (status < VI_SUCCESS)
      logStatus(status);
    return status >= VI_SUCCESS;
  }
  QByteArray bytes;
  bool sent = false;
  const ViStatus status = linkExchange(command, Written, bytes, sent);
  if (status < VI_SUCCESS) {
    logStatus(status);
    return false;
  }
  const QString reply = simplified(bytes.left(ShortReply));
  bool ok = false;
  if (reply.toInt(&ok) == 1 && ok) {
    trace(TraceInfo, "VISA << '" + UntrustedText::excerpt(reply, TrafficExcerpt) + "'");
    return true;
  }
  trace(TraceError, tr("ERROR : R Unexpected Result from *OPC?"));
  trace(TraceError, "VISA << '" + UntrustedText::excerpt(reply, TrafficExcerpt) + "'");
  return false;
}

bool VisaDevice::query(const QString& sCommand, QString& sReply, bool bRaw)
{
  const Operation operation(*this);
  if (notOpen() || refusedWhileBusy(sCommand) || notLatin1(sCommand) || !linkReady() || notLoaded())
    return false;
  if (!vi.read || !vi.printf)
    return unresolved();
  if (!sCommand.isEmpty())
    trace(TraceInfo, "VISA >> '" + sCommand + "'");
  QByteArray reply;
  bool sent = false;
  const ViStatus status = linkExchange(sCommand.toLatin1(), Printed, reply, sent);
  if (status < VI_SUCCESS) {
    logStatus(status);
    return false;
  }
  if (reply.size() > MaxReplyBytes)
    return failBlock(tr("Reply exceeds %1 bytes.").arg(MaxReplyBytes), status);
  sReply = bRaw ? withoutTerminator(reply) : simplified(reply);
  trace(TraceInfo, "VISA << '" + UntrustedText::excerpt(sReply, TrafficExcerpt) + "'");
  return checkError();
}

bool VisaDevice::checkError()
{
  const Operation operation(*this);
  QStringList entries;
  const bool read = readErrorQueue(entries);
  for (const QString& entry : qAsConst(entries)) {
    sMessages += entry + "\n";
    // Logged as traffic; the failure itself is told by the caller, with
    // the collected messages.
    trace(TraceInfo, tr("Instrument reports '") + UntrustedText::excerpt(entry) + "'");
  }
  return read && entries.isEmpty();
}

bool VisaDevice::clearStaleErrors(const QString& exchange)
{
  const Operation operation(*this);
  QStringList entries;
  const bool read = readErrorQueue(entries);
  for (const QString& entry : qAsConst(entries))
    trace(TraceWarning, tr("The instrument's error queue held '%1' before %2: an earlier command "
                           "or another connection left it there.")
                            .arg(UntrustedText::excerpt(entry), exchange));
  return read;
}

bool VisaDevice::readErrorQueue(QStringList& entries)
{
  if (notOpen() || refusedWhileBusy(":SYST:ERR?") || !linkReady() || notLoaded())
    return false;
  if (!vi.printf || !vi.read)
    return unresolved();
  for (int n = 0; n < MaxErrorReads; ++n) {
    QByteArray bytes;
    bool sent = false;
    const ViStatus status = linkExchange(":SYST:ERR?", Printed, bytes, sent);
    if (!sent) {
      trace(TraceError, tr(":SYST:ERR? Command failed."));
      logStatus(status);
      return false;
    }
    // An entry longer than any the instrument gives is no answer either.
    if (status != VI_SUCCESS || bytes.size() > ShortReply) {
      trace(TraceError, tr("No response from :SYST:ERR?"));
      logStatus(status);
      return false;
    }
    const QString entry = simplified(bytes);
    bool ok = false;
    const int code = entry.section(',', 0, 0).toInt(&ok);
    // A reply that is no error entry tells nothing of the queue: not a
    // success. It may be another command's late reply: the link is in doubt.
    if (!ok) {
      m_linkInDoubt = true;
      const QString text = tr("Invalid reply from :SYST:ERR? '%1'")
                               .arg(UntrustedText::excerpt(entry, TrafficExcerpt));
      sMessages += text + "\n";
      trace(TraceError, text);
      return false;
    }
    if (code == 0)
      break;
    entries << entry;
  }
  return true;
}
