#include "instrument/visadevice.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "base/untrustedtext.h"
#include "instrument/arbplayback.h"
#include "instrument/lanprobe.h"
#include "instrument/optioncapabilities.h"
#include "instrument/transferblock.h"
#include "instrument/visaentrypoints.h"
#include "instrument/visalibrary.h"

#include <QCoreApplication>

namespace {

VisaEntryPoints& vi = VisaEntryPoints::loaded();
// The maker's USB vendor id for the USB resource search.
const unsigned UsbVendorId = 0x1D5A;

const int ShortReply = 1023;
const int MaxErrorReads = 20;
const int MaxReplyBytes = VisaLink::MaxReplyBytes;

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

const VisaDevice::SupportedInstrument VisaDevice::supportedInstruments[] = {
    {"HEW7", false, "D:", "", true, false},
    {"KVR9", false, "D:", "", true, false},
    {"CORVI9", false, "D:", "", true, false},
    {"ZEB7", true, "/var/user/", "", false, false},
    {"TLD7", false, "D:", "", false, false},
    {"GALP", false, "", "", false, false},
    {"UXT9", false, "D:", "", true, false},
    {"WUN7", true, "/var/user/", "", false, false},
    {"PIK7", true, "/var/user/", "", false, false},
    {"TORV", false, "", "", false, false},
    {"TLD8", false, "D:", "", false, false},
    {"JOLT7", true, "/var/user/", "JOLT-DK", true, false},
    {"FAZ7", true, "/var/user/", "", false, false},
    {"NYX3", false, "D:", "", false, false},
    {"NYX8", false, "D:", "", false, false},
    {"PXN", false, "D:", "", true, false},
    {"QAL", false, "D:", "", true, false},
    {"QEB", false, "D:", "", false, true},
    {"OMZ", false, "D:", "", false, true},
    {"TALM", false, "D:", "", false, true},
    {"GORN", false, "D:", "", false, true},
    {"YLT", false, "D:", "", false, true},
    {"KOB", false, "D:", "", false, true},
    {"ULMA", false, "D:", "", false, true},
    {"YAV", false, "D:", "", false, true},
    {"ZUQ", false, "D:", "", false, true},
    {"WAJ", false, "D:", "", false, true},
    {"PEL", false, "D:|E:|F:", "", false, false},
    {"", false, "", "", false, false}};

// Translated once when the program starts; every refusal of a closed
// session logs this one string.
static const QString& notOpenText()
{
  static const QString text = VisaDevice::tr("Device is not open.");
  return text;
}

bool VisaDevice::fitsLatin1(const QString& text)
{
  return QString::fromLatin1(text.toLatin1()) == text;
}

VisaDevice::VisaDevice()
    : VisaDevice(false)
{
}

VisaDevice::VisaDevice(bool noVisa)
{
  init(noVisa);
}

void VisaDevice::init(bool noVisa)
{
  notOpenText();
  reset();
  sMessages = VisaLibrary::join(this, noVisa);
}

VisaDevice::~VisaDevice()
{
  if (bOpen)
    close();
  VisaLibrary::leave(this);
}

void VisaDevice::reset()
{
  m_link.reset();
  bOpen = false;
  iModel = NoModel;
  sResource.clear();
  sIdn.clear();
  sOptions.clear();
  sManufacturer.clear();
  sModel.clear();
  sSerial.clear();
  sFirmware.clear();
  sMessages.clear();
}

bool VisaDevice::notOpen() const
{
  if (bOpen)
    return false;
  trace(TraceError, notOpenText());
  return true;
}

bool VisaDevice::notLoaded() const
{
  if (VisaLibrary::isLoaded())
    return false;
  trace(TraceError, tr("VISA Library is not loaded."));
  return true;
}

bool VisaDevice::unresolved() const
{
  trace(TraceError, tr("Cannot resolve functions in VISA Library."));
  return false;
}

// A command's bytes sent now would land inside the transfer's open block,
// or between the commands of a run that is waiting on the instrument.
bool VisaDevice::refusedWhileBusy(const QString& command)
{
  if (!isBusy())
    return false;
  const QString text = command.isEmpty()
                           ? tr("%1: try again when it has ended.").arg(busyText())
                           : tr("%1: '%2' was not sent.")
                                 .arg(busyText(), UntrustedText::excerpt(command, TrafficExcerpt));
  sMessages += text + "\n";
  trace(TraceError, text);
  return true;
}

QString VisaDevice::busyText() const
{
  return m_link.blockOpen() ? tr("The instrument is busy with a transfer")
                            : tr("The instrument is busy");
}

ProgressLoop VisaDevice::progressLoop(const QString& abortMessage)
{
  return ProgressLoop(
      m_link.cancelFlag(), [this](int percent) { emit ProgressUpdate(percent); }, abortMessage);
}

QString VisaDevice::takeMessages()
{
  QString m = sMessages;
  sMessages.clear();
  return m;
}

void VisaDevice::cancel()
{
  m_link.cancel();
}

VisaDevice::PastCancel::PastCancel(VisaDevice& device)
    : m_device(device)
{
  m_device.m_link.beginPastCancel();
}

VisaDevice::PastCancel::~PastCancel()
{
  m_device.m_link.endPastCancel();
}

bool VisaDevice::setTimeout(int ms)
{
  if (notLoaded())
    return false;
  if (!vi.setAttribute)
    return unresolved();
  return m_link.setTimeout(ms) == VI_SUCCESS;
}

int VisaDevice::timeout() const
{
  return notLoaded() ? 0 : m_link.timeout();
}

bool VisaDevice::interfaceType(ushort& type)
{
  if (notOpen() || notLoaded())
    return false;
  if (!vi.getAttribute)
    return unresolved();
  const ViStatus status = m_link.interfaceType(type);
  if (status != VI_SUCCESS) {
    logStatus(status);
    return false;
  }
  return true;
}

void VisaDevice::logStatus(int status)
{
  if (notLoaded())
    return;
  if (!vi.statusDesc) {
    unresolved();
    return;
  }
  const QString text = m_link.statusText(status);
  if (status < VI_SUCCESS)
    trace(TraceError, "ERROR: " + text);
  else
    trace(TraceDebug, text);
}

QString VisaDevice::interfaceName() const
{
  if (!sResource.contains("::"))
    return QString();
  return sResource.section("::", 0, 0);
}

const VisaDevice::SupportedInstrument* VisaDevice::row() const
{
  if (iModel < 0 || iModel == NoModel)
    return nullptr;
  return &supportedInstruments[iModel];
}

bool VisaDevice::usesUnixPaths() const
{
  return row() && row()->unixPaths;
}

bool VisaDevice::hasBasebandArb() const
{
  return row() && row()->basebandArb;
}

bool VisaDevice::playArbWaveform(QString sFile)
{
  return ArbPlayback(*this).play(sFile);
}

bool VisaDevice::isAnalyzer() const
{
  return row() && row()->analyzer;
}

bool VisaDevice::isAnalyzerModel(const QString& model)
{
  for (int r = 0; supportedInstruments[r].name[0]; ++r)
    if (supportedInstruments[r].analyzer &&
        model.startsWith(QLatin1String(supportedInstruments[r].name)))
      return true;
  return false;
}

QStringList VisaDevice::rootFolders()
{
  const SupportedInstrument* model = row();
  if (!model)
    return QStringList();
  QStringList roots = QString::fromLatin1(model->rootFolders).split(QLatin1Char('|'));
  if (!model->unixPaths)
    return roots;
  const QString disk = QString::fromLatin1(model->hardDiskOption);
  if (!disk.isEmpty() && sOptions.contains(disk))
    roots << QStringLiteral("/hdd/");
  return roots;
}

QChar VisaDevice::pathSeparator() const
{
  return usesUnixPaths() ? QChar('/') : QChar('\\');
}

bool VisaDevice::isSameInstrumentOpen(const QString& model, const QString& serial)
{
  if (model.isEmpty() || serial.isEmpty())
    return false;
  return VisaLibrary::anyOther(this, [&](const VisaDevice& other) {
    return other.bOpen && other.model() == model && other.serialNumber() == serial;
  });
}

int VisaDevice::openLink(const QByteArray& resource)
{
  const unsigned int manager = VisaLibrary::manager();
  return manager != 0 ? m_link.open(manager, resource) : -1;
}

bool VisaDevice::open(const QString& resource)
{
  const Operation operation(*this);
  if (bOpen) {
    trace(TraceError, tr("Device is already open."));
    return false;
  }
  if (refusedWhileBusy(QString()))
    return false;
  trace(TraceInfo, tr("Opening VISA device ") + "'" + resource + "'");
  if (notLoaded())
    return false;
  if (!vi.open || !vi.clear || !vi.setAttribute || !vi.setBuf)
    return unresolved();
  reset();
  if (!fitsLatin1(resource)) {
    trace(TraceError, tr("The resource '%1' holds characters no resource name can hold.")
                          .arg(UntrustedText::excerpt(resource, TrafficExcerpt)));
    return false;
  }
  if (!LanProbe::check(m_link, resource))
    return false;

  ViStatus status = openLink(resource.toLatin1());
  if (status != VI_SUCCESS) {
    trace(TraceError, tr("viOpen(): Cannot open instrument connection."));
    logStatus(status);
    trace(TraceError, tr("Check resource string or VISA installation."));
    return false;
  }
  bOpen = true;
  trace(TraceInfo, tr("Device opened. Configuring interface..."));
  status = m_link.configure();
  if (status != VI_SUCCESS) {
    logStatus(status);
    close();
    return false;
  }
  sResource = resource;
  if (!write("*CLS") || !query("*IDN?", sIdn) || !query("*OPT?", sOptions)) {
    close();
    return false;
  }
  sManufacturer = sIdn.section(',', 0, 0);
  sModel = sIdn.section(',', 1, 1);
  sFirmware = sIdn.section(',', 3, 3);
  if (!sManufacturer.toUpper().contains("VARNHOLT")) {
    trace(TraceError, tr("This device is not a Varnholt instrument."));
    close();
    return false;
  }
  iModel = NoModel;
  for (int r = 0; supportedInstruments[r].name[0]; ++r) {
    if (sModel.contains(QLatin1String(supportedInstruments[r].name))) {
      iModel = r;
      break;
    }
  }
  if (iModel == NoModel) {
    trace(TraceError, tr("The device '%1' is not supported.").arg(UntrustedText::excerpt(sModel)));
    close();
    return false;
  }
  const QString serialField = sIdn.section(',', 2, 2);
  // A serial field without "/" is the serial number itself.
  if (!serialField.contains('/'))
    sSerial = serialField;
  else
    sSerial = isAnalyzer() ? serialField.section('/', 0, 0) : serialField.section('/', 1, 1);
  return true;
}

bool VisaDevice::close()
{
  if (!bOpen)
    return true;
  const Operation operation(*this);
  if (isBusy()) {
    trace(TraceError, tr("%1: its session stays open.").arg(busyText()));
    return false;
  }
  if (notLoaded())
    return false;
  if (!vi.gpibControlRen || !vi.clear || !vi.close)
    return unresolved();
  m_link.close();
  bOpen = false;
  trace(TraceInfo, tr("Device ") + sModel + " " + sSerial + tr(" closed."));
  return true;
}

bool VisaDevice::findResources(QList<VisaDevice*>& found, int interfaceType)
{
  if (interfaceType != 0 && interfaceType != 1) {
    trace(TraceError, tr("Invalid remte control interface type."));
    return false;
  }
  if (notLoaded())
    return false;
  if (!vi.findRsrc || !vi.findNext)
    return unresolved();
  QByteArray expression;
  if (interfaceType == 0) {
    trace(TraceInfo, tr("Scanning for local GPIB devices..."));
    expression = "GPIB?*INSTR";
  } else {
    trace(TraceInfo, tr("Scanning for local USB devices..."));
    expression = "USB[0-9]::0x" +
                 QByteArray::number(UsbVendorId, 16).toUpper().rightJustified(4, '0') + "::?*INSTR";
  }
  emit ProgressUpdate(0);
  ViFindList list = 0;
  ViUInt32 count = 0;
  char desc[512] = {};
  // The library's scan runs on this scanner's own thread, as every call does.
  const ViStatus status = m_link.await([&] {
    return VisaLibrary::withManager([&](unsigned int manager) {
      return int(vi.findRsrc(manager, expression.constData(), &list, &count, desc));
    });
  });
  if (status != VI_SUCCESS) {
    trace(TraceError, tr("No devices found. viFindRsrc() returned an error."));
    logStatus(status);
    return false;
  }
  emit ProgressUpdate(10);
  trace(TraceInfo, QString::number(count) + tr(" resource(s) found. Evaluating..."));
  for (unsigned k = 1;; ++k) {
    emit ProgressUpdate(int(qMin<unsigned>(k * 100 / qMax<ViUInt32>(count, 1) + 10, 100)));
    VisaDevice* device = new VisaDevice;
    if (device->open(QString::fromLatin1(desc))) {
      found << device;
      device->close();
    } else {
      delete device;
    }
    if (m_link.await([&] { return int(vi.findNext(list, desc)); }) != VI_SUCCESS)
      break;
  }
  if (vi.close)
    m_link.await([&] { return int(vi.close(list)); });
  emit ProgressUpdate(100);
  return true;
}

// A block that is refused or broken off is cleared off the link, so that
// its remaining bytes cannot answer the next command. The status line
// follows only a failed call: a read that succeeded (at its count, say)
// is no error, whatever the data it brought.
bool VisaDevice::failBlock(const QString& message, int status)
{
  if (vi.clear)
    m_link.clear();
  m_link.setBlockOpen(false);
  if (!message.isEmpty())
    trace(TraceError, message);
  if (status < VI_SUCCESS)
    logStatus(status);
  return false;
}

bool VisaDevice::readBinaryBlock(const BlockSink& sink, int maxBytes)
{
  const Operation operation(*this);
  if (!sink) {
    trace(TraceError, tr("Invalid temporary data buffer."));
    return false;
  }
  if (notOpen() || notLoaded())
    return false;
  if (!vi.getAttribute || !vi.setAttribute || !vi.read || !vi.clear)
    return unresolved();
  // The block's progress lets events run: it holds the session.
  TransferBlock block(*this);
  return block.isHeld() && block.readWhole(sink, maxBytes);
}

bool VisaDevice::recoverTransfer()
{
  if (notLoaded())
    return false;
  if (!vi.setAttribute || !vi.write || !vi.clear)
    return unresolved();
  // Ends a block left open on the link with END, so that the instrument
  // takes what came as a whole; a transfer calls this once its TransferBlock is over.
  if (refusedWhileBusy(QString()))
    return false;
  const ViStatus endOn = m_link.setSendEnd(true);
  if (endOn != VI_SUCCESS)
    logStatus(endOn);
  // Either step may fail on a link that broke the transfer; the log says
  // which, and the clear still runs, since it reopens a lost connection. A
  // link that the library closed to end a piece the user's Cancel cut
  // short has no block left to end: that is no loss of the instrument.
  qint64 sent = 0;
  const ViStatus ended = m_link.write(" ", 1, sent, m_link.replyDeadline());
  if (ended < VI_SUCCESS && m_link.cancelTaken())
    trace(TraceDebug, tr("The link of the cancelled block was closed: the clear opens it anew."));
  else if (ended < VI_SUCCESS)
    logStatus(ended);
  // An instrument that did not answer after the Cancel has been told of.
  const ViStatus cleared = m_link.clear();
  if (m_link.givenUp())
    return false;
  if (cleared < VI_SUCCESS)
    logStatus(cleared);
  // An instrument that takes no clear, or does not answer the error query
  // after it, is out of reach: each further command would only wait out
  // the time-out again.
  bool reached = cleared == VI_SUCCESS;
  if (reached) {
    checkError();
    reached = !m_link.inDoubt();
  }
  if (reached)
    write("*CLS");
  return reached;
}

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

// After the Cancel, an instrument that did not answer in time is not
// asked again within the operation: that was told once.
bool VisaDevice::linkReady()
{
  if (m_link.givenUp())
    return false;
  if (!m_link.inDoubt())
    return true;
  trace(TraceInfo, tr("Clearing the link after a failed exchange..."));
  const ViStatus status = vi.clear ? m_link.clear() : ViStatus(VI_ERROR_INV_OBJECT);
  if (status == VI_SUCCESS)
    return true;
  if (m_link.givenUp())
    return false;
  trace(TraceError, tr("Cannot clear the link to the instrument."));
  logStatus(status);
  return false;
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
    const ViStatus status = command.isEmpty() ? VI_SUCCESS
                                              : m_link.write(command.constData(), command.size(),
                                                             sent, m_link.replyDeadline());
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
    const ViStatus status = m_link.exchange(":SYST:ERR?", VisaLink::Printed, bytes, sent);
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
    // An entry gives its code with a text; a bare number other than the
    // empty queue's is such a reply (a stray second "1" of an "*OPC?"), and
    // the queue's own answer still waits behind it.
    if (!ok || (code != 0 && !entry.contains(','))) {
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

bool VisaDevice::rfRange(double& fMin, double& fMax, int iPath)
{
  if (sOptions.isEmpty()) {
    trace(TraceError, tr("Cannot determine instrument RF options."));
    trace(TraceError, tr("No option information available."));
    return false;
  }
  return OptionCapabilities::rfRange(iModel, sOptions, fMin, fMax, iPath);
}

bool VisaDevice::basebandCapabilities(uint& samples, uint& bandwidth, uint& maxClock, int iPath)
{
  if (sOptions.isEmpty()) {
    trace(TraceError, tr("Cannot determine instrument baseband options."));
    trace(TraceError, tr("No option information available."));
    return false;
  }
  return OptionCapabilities::basebandCapabilities(iModel, sOptions, samples, bandwidth, maxClock,
                                                  iPath);
}
