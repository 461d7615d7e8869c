// The session's commands and queries, and the error queue, over its link.

#include "instrument/visadevice.h"

#include "base/tracer.h"
#include "base/untrustedtext.h"
#include "instrument/visaentrypoints.h"

namespace {

// Entry points resolved from the library loaded at run time; a null member means the symbol was
// not found, which each call below checks before use.
VisaEntryPoints& vi = VisaEntryPoints::loaded();
// *OPC? replies are parsed from at most this many bytes, and an error entry longer than this
// counts as no answer.
const int ShortReply = 1023;
// Bound on error-queue reads per check, so a queue that never yields its no-error entry cannot
// keep the loop going.
const int MaxErrorReads = 20;
const int MaxReplyBytes = VisaLink::MaxReplyBytes;

QString simplified(const QByteArray& bytes)
{
  return QString::fromLatin1(bytes).simplified();
}

QString withoutTerminator(QByteArray bytes)
{
  // Drops one LF and then one CR: 'abc\r\n' becomes 'abc', while inner and leading blanks stay.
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
  // Kept in the messages as well as logged, so takeMessages shows why the command did not go.
  sMessages += text + "\n";
  trace(TraceError, text);
  return true;
}

bool VisaDevice::cancelledCall(int status)
{
  // Only VI_ERROR_ABORT counts as a cancelled call.
  return status == VI_ERROR_ABORT;
}

bool VisaDevice::linkReady()
{
  // Only after a failed exchange is the link cleared before the next command, so that a late reply
  // does not answer it.
  if (!m_link.inDoubt())
    return true;
  trace(TraceInfo, tr("Clearing the link after a failed exchange..."));
  // Without a resolved clear entry point, the recovery fails as an invalid object.
  const ViStatus status = vi.clear ? m_link.clear() : ViStatus(VI_ERROR_INV_OBJECT);
  if (status == VI_SUCCESS)
    return true;
  trace(TraceError, tr("Cannot clear the link to the instrument."));
  logStatus(status);
  return false;
}

VisaDevice::Operation::Operation(VisaDevice& device)
    : m_device(device)
{
  m_device.m_link.beginOperation();
}

VisaDevice::Operation::~Operation()
{
  m_device.m_link.endOperation();
}

bool VisaDevice::write(const QString& sCommand)
{
  const Operation operation(*this);
  // Each guard logs its own reason; the command is traced only after all of them pass.
  if (notOpen() || refusedWhileBusy(sCommand) || notLatin1(sCommand) || !linkReady())
    return false;
  trace(TraceInfo, "VISA >> '" + sCommand + "'");
  if (notLoaded())
    return false;
  if (!vi.read || !vi.write)
    return unresolved();
  const QByteArray command = sCommand.toLatin1();
  // Commands without *OPC? are written and not read back, and an empty one counts as sent without
  // touching the link; with *OPC? the reply must parse as 1, so ' 1 ' or '+1' pass after
  // simplifying, while '0' or text fail.
  if (!sCommand.contains("*OPC?")) {
    qint64 sent = 0;
    const ViStatus status = command.isEmpty() ? VI_SUCCESS
                                              : m_link.write(command.constData(), command.size(),
                                                             sent, m_link.replyDeadline());
    // Statuses at or above VI_SUCCESS include successes with a note, which are accepted.
    if (status < VI_SUCCESS)
      logStatus(status);
    return status >= VI_SUCCESS;
  }
  QByteArray bytes;
  bool sent = false;
  const ViStatus status = m_link.exchange(command, VisaLink::Written, bytes, sent);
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
  const ViStatus status = m_link.exchange(sCommand.toLatin1(), VisaLink::Printed, reply, sent);
  if (status < VI_SUCCESS) {
    logStatus(status);
    return false;
  }
  // A reply over the link's limit is failed as a block rather than kept.
  if (reply.size() > MaxReplyBytes)
    return failBlock(tr("Reply exceeds %1 bytes.").arg(MaxReplyBytes), status);
  sReply = bRaw ? withoutTerminator(reply) : simplified(reply);
  trace(TraceInfo, "VISA << '" + UntrustedText::excerpt(sReply, TrafficExcerpt) + "'");
  // A query succeeds only if the error queue is empty after it, so a good reply followed by an
  // error entry still gives false.
  return checkError();
}

bool VisaDevice::checkError()
{
  const Operation operation(*this);
  QStringList entries;
  // False when the queue could not be read or held any entry; the entries read are still moved
  // into the messages.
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
  // Reads until the code-0 entry; twenty non-zero entries in a row end the loop with true and
  // those twenty kept.
  for (int n = 0; n < MaxErrorReads; ++n) {
    QByteArray bytes;
    bool sent = false;
    const ViStatus status = m_link.exchange(":SYST:ERR?", VisaLink::Printed, bytes, sent);
    // A query that was never sent and one that was sent but got no good answer are logged apart.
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
    // The code is the text before the first comma: '-222,"Data out of range"' gives -222, and
    // '0,"No error"' gives 0 and stops the loop.
    const int code = entry.section(',', 0, 0).toInt(&ok);
    // A reply that is no error entry tells nothing of the queue: not a
    // success. It may be another command's late reply: the link is in doubt.
    if (!ok) {
      m_link.setInDoubt();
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
