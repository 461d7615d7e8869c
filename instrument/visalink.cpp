#include "instrument/visalink.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "instrument/visaentrypoints.h"

#include <QCoreApplication>
#include <QScopedValueRollback>

namespace {

VisaEntryPoints& vi = VisaEntryPoints::loaded();
const int QueryChunk = 32767;
const ViUInt32 WriteBufferBytes = 2048;
const ViUInt32 ReadBufferBytes = 4096;
// The library's status texts fit in this.
const int StatusTextBytes = 512;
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

// What the operation sends after the user's Cancel must end this long
// after it, and has at least the least bound from when the Cancel is taken:
// with the call it ended, the road ends within a second.
const qint64 CancelRecoveryMs = 800;
const qint64 LeastRecoveryMs = 250;

const char* const LateReplyText =
    QT_TRANSLATE_NOOP("VisaDevice", "The reply did not end within %1 ms.");
const char* const LateClearText =
    QT_TRANSLATE_NOOP("VisaDevice", "The link was not cleared within %1 ms.");

} // namespace

VisaLink::VisaLink()
{
  m_sinceEvents.start();
}

void VisaLink::reset()
{
  m_session = 0;
  m_timeoutMs = 0;
  m_unconfirmed = 0;
  m_inDoubt = false;
}

// The time-out the session opened with bounds the first clear; from then
// on the link knows each one it is given.
int VisaLink::configure()
{
  ViUInt32 openedWith = 0;
  if (vi.getAttribute && vi.getAttribute(m_session, VI_ATTR_TMO_VALUE, &openedWith) == VI_SUCCESS)
    m_timeoutMs = int(openedWith);
  ViStatus status = clear();
  if (status == VI_SUCCESS)
    status = setTimeout(OpenTimeoutMs);
  if (status == VI_SUCCESS)
    status = vi.setBuf(m_session, VI_WRITE_BUF, WriteBufferBytes);
  if (status == VI_SUCCESS)
    status = vi.setBuf(m_session, VI_READ_BUF, ReadBufferBytes);
  if (status == VI_SUCCESS)
    status = vi.setAttribute(m_session, VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS);
  if (status == VI_SUCCESS)
    status = vi.setAttribute(m_session, VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS);
  return status;
}

int VisaLink::setTimeout(int ms)
{
  if (!vi.setAttribute)
    return VI_ERROR_INV_OBJECT;
  const ViStatus status = vi.setAttribute(m_session, VI_ATTR_TMO_VALUE, ViAttrState(ViUInt32(ms)));
  if (status == VI_SUCCESS)
    m_timeoutMs = ms;
  return status;
}

int VisaLink::interfaceType(unsigned short& type) const
{
  if (!vi.getAttribute)
    return VI_ERROR_INV_OBJECT;
  ViUInt16 t = 0;
  const ViStatus status = vi.getAttribute(m_session, VI_ATTR_INTF_TYPE, &t);
  if (status == VI_SUCCESS)
    type = t;
  return status;
}

int VisaLink::sendEnd(bool& on) const
{
  return flag(VI_ATTR_SEND_END_EN, on);
}

int VisaLink::setSendEnd(bool on)
{
  return setFlag(VI_ATTR_SEND_END_EN, on);
}

int VisaLink::termChar(bool& on) const
{
  return flag(VI_ATTR_TERMCHAR_EN, on);
}

int VisaLink::setTermChar(bool on)
{
  return setFlag(VI_ATTR_TERMCHAR_EN, on);
}

// A flag the library cannot read stays on.
int VisaLink::flag(unsigned int attribute, bool& on) const
{
  ViBoolean value = VI_TRUE;
  const ViStatus status =
      vi.getAttribute ? vi.getAttribute(m_session, attribute, &value) : VI_ERROR_INV_OBJECT;
  on = value != VI_FALSE;
  return status;
}

int VisaLink::setFlag(unsigned int attribute, bool on)
{
  if (!vi.setAttribute)
    return VI_ERROR_INV_OBJECT;
  return vi.setAttribute(m_session, attribute, on ? VI_TRUE : VI_FALSE);
}

QString VisaLink::statusText(int status) const
{
  char text[StatusTextBytes] = {};
  vi.statusDesc(m_session, status, text);
  return QString::fromLatin1(text);
}

// The instrument may still have an upload's data to take in before it
// reads the command: the operating system took them at once. The reply
// then has their time too; a stalled instrument still ends a read at its
// time-out.
VisaLink::Deadline VisaLink::replyDeadline() const
{
  return blockDeadline(m_unconfirmed);
}

// A text reply, a block's header or a command: four session time-outs from
// its first read or write, and one more for each 32 KiB of an upload's data
// that no reply has followed yet. A read or write of a block's data: as
// many, and one more for each 32 KiB it moves, a chunk in every time-out.
VisaLink::Deadline VisaLink::blockDeadline(qint64 count) const
{
  const qint64 timeoutMs = m_timeoutMs > 0 ? m_timeoutMs : OpenTimeoutMs;
  const qint64 timeouts =
      ReplyDeadlineTimeouts + (count + BlockBytesPerTimeout - 1) / BlockBytesPerTimeout;
  Deadline deadline;
  deadline.ms = timeoutMs * timeouts;
  deadline.timer.setRemainingTime(deadline.ms);
  return deadline;
}

int VisaLink::read(char* buffer, qint64 count, qint64& got, const Deadline& deadline)
{
  ViUInt32 n = 0;
  const ViSession session = m_session;
  const auto read = vi.read;
  const ViStatus status = bounded(
      [=, &n] { return read(session, reinterpret_cast<ViBuf>(buffer), ViUInt32(count), &n); },
      deadline, LateReplyText);
  got = n;
  return status;
}

int VisaLink::write(const char* bytes, qint64 count, qint64& sent, const Deadline& deadline)
{
  ViUInt32 n = 0;
  const ViSession session = m_session;
  const auto write = vi.write;
  const ViStatus status = bounded(
      [=, &n] { return write(session, reinterpret_cast<ViConstBuf>(bytes), ViUInt32(count), &n); },
      deadline,
      QT_TRANSLATE_NOOP("VisaDevice", "The instrument did not take the data within %1 ms."));
  sent = n;
  return status;
}

// The watch's thread ends the call at its deadline, whatever the calling
// thread does meanwhile (a question that events opened may hold it); a
// call ended so is a time-out, told with the deadline.
int VisaLink::bounded(const std::function<int()>& call, const Deadline& deadline,
                      const char* lateText)
{
  if (m_givenUp) {
    m_inDoubt = true;
    return VI_ERROR_ABORT;
  }
  const ViSession session = m_session;
  const bool recovering = m_cancelTaken && m_recoveryEnd < deadline.timer;
  m_watch.arm(recovering ? m_recoveryEnd : deadline.timer, [session] { endCall(session); });
  ViStatus status = await(call);
  // A call that ended by itself meanwhile keeps its own status; one ended
  // at the bound after the Cancel stays the Cancel's.
  if (m_watch.disarm() && status == VI_ERROR_ABORT) {
    if (recovering) {
      giveUp();
    } else {
      trace(TraceError, QCoreApplication::translate("VisaDevice", lateText).arg(deadline.ms));
      status = VI_ERROR_TMO;
    }
  }
  m_inDoubt = m_inDoubt || status < VI_SUCCESS;
  return status;
}

void VisaLink::giveUp()
{
  m_givenUp = true;
  m_inDoubt = true;
  trace(TraceWarning,
        QCoreApplication::translate("VisaDevice", "The instrument does not answer after the "
                                                  "Cancel: its link is made anew with the next "
                                                  "command."));
}

// Ends the call in progress on a session's link, from any thread. A
// library without the function lets a call run to its own time-out.
void VisaLink::endCall(unsigned int session)
{
  if (vi.terminate && session != 0)
    vi.terminate(session, VI_NULL, VI_NULL);
}

// A call that ends within the first slice costs a hand-over and, unless
// the events are due, no event pass. The call is waited for in any case:
// it works on the caller's buffer. A call ended by the Cancel, or begun
// while one waits, takes it: what follows (the recovery of a transfer)
// ends by its deadline.
int VisaLink::await(const std::function<int()>& call)
{
  if (takeCancel())
    return VI_ERROR_ABORT;
  if (!m_thread.start(call))
    return VI_ERROR_RSRC_LOCKED; // a call of this session is still on its way
  int status = VI_SUCCESS;
  const LinkCall::Expect expect = m_blockOpen ? LinkCall::Long : LinkCall::Short;
  const qint64 first = qBound<qint64>(0, QuietMs - m_sinceEvents.elapsed(), EventSliceMs);
  if (!m_thread.wait(first, status, expect))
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
int VisaLink::awaitEnd()
{
  const QScopedValueRollback<bool> calling(m_calling, true);
  ProgressLoop loop(m_abort, nullptr, QString());
  bool ending = false;
  int status = VI_SUCCESS;
  do {
    if (!loop.report(0) && !ending) {
      ending = true;
      m_watch.endNow();
    }
    m_sinceEvents.start();
  } while (!m_thread.wait(EventSliceMs, status, LinkCall::Long));
  // A call that ended by itself meanwhile leaves the Cancel to the next.
  if (ending && status == VI_ERROR_ABORT)
    takeCancel();
  return status;
}

void VisaLink::runEvents()
{
  const QScopedValueRollback<bool> calling(m_calling, true);
  ProgressLoop(m_abort, nullptr, QString()).report(0);
  m_sinceEvents.start();
}

bool VisaLink::runEvents(ProgressLoop& loop, int percent)
{
  const QScopedValueRollback<bool> calling(m_calling, true);
  return loop.poll(percent);
}

void VisaLink::cancel()
{
  if (!busy() || m_pastCancels > 0)
    return;
  if (!m_sinceCancel.isValid())
    m_sinceCancel.start();
  m_abort = true;
}

void VisaLink::dropCancel()
{
  m_abort = false;
  if (!m_cancelTaken)
    m_sinceCancel.invalidate();
}

void VisaLink::beginPastCancel()
{
  ++m_pastCancels;
  dropCancel();
}

bool VisaLink::takeCancel()
{
  if (!m_abort)
    return false;
  m_abort = false;
  if (!m_cancelTaken) {
    const qint64 left = m_sinceCancel.isValid() ? CancelRecoveryMs - m_sinceCancel.elapsed() : 0;
    m_recoveryEnd.setRemainingTime(qMax(left, LeastRecoveryMs));
  }
  m_cancelTaken = true;
  return true;
}

void VisaLink::beginOperation()
{
  if (m_operations++ != 0)
    return;
  m_cancelTaken = false;
  m_givenUp = false;
  m_sinceCancel.invalidate();
  // An operation starts from the events: their slice starts with it.
  m_sinceEvents.start();
}

void VisaLink::endOperation()
{
  if (--m_operations == 0)
    m_abort = false;
}

int VisaLink::clear()
{
  const ViSession session = m_session;
  const auto clear = vi.clear;
  const ViStatus status = bounded([=] { return clear(session); }, replyDeadline(), LateClearText);
  m_inDoubt = status != VI_SUCCESS;
  if (status == VI_SUCCESS)
    m_unconfirmed = 0;
  return status;
}

// A session that is not there yet has no call to end.
int VisaLink::open(unsigned int manager, const QByteArray& resource)
{
  const auto open = vi.open;
  ViSession session = 0;
  const ViStatus status =
      await([=, &session] { return open(manager, resource.constData(), VI_NO_LOCK, 0, &session); });
  m_session = status == VI_SUCCESS ? session : 0;
  return status;
}

// Its statuses are not examined: the session goes whatever the instrument
// says. The clear ends by its deadline; the farewell of the close by the
// library's own.
void VisaLink::close()
{
  const ViSession session = m_session;
  const auto ren = vi.gpibControlRen;
  const auto clear = vi.clear;
  const auto close = vi.close;
  bounded(
      [=] {
        ren(session, VI_GPIB_REN_DEASSERT_GTL);
        return clear(session);
      },
      replyDeadline(), LateClearText);
  await([=] { return close(session); });
  m_session = 0;
  m_timeoutMs = 0;
}

// The instrument may send far more than one read takes (long catalogues),
// and a reply left half-read would answer the next query. A reply past
// MaxReplyBytes is not read on, and leaves the link in doubt. The status
// is that of the call that failed, or of the last read.
int VisaLink::exchange(const QByteArray& command, Sending how, QByteArray& reply, bool& sent)
{
  const ViSession session = m_session;
  const auto print = vi.printf;
  const auto write = vi.write;
  const auto read = vi.read;
  reply.clear();
  sent = command.isEmpty();
  const int status = bounded(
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
      replyDeadline(), LateReplyText);
  // A reply: the instrument has read all that came before its command.
  if (status >= VI_SUCCESS)
    m_unconfirmed = 0;
  // A reply cut at MaxReplyBytes leaves its rest on the link, where it
  // would answer the next command: that one clears the link first.
  if (status == VI_SUCCESS_MAX_CNT)
    m_inDoubt = true;
  return status;
}
