#include "instrument/visadevice.h"

#include "frame/progressloop.h"
#include "frame/tracer.h"
#include "frame/untrustedtext.h"
#include "instrument/visa/zvisa.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostInfo>
#include <QLibrary>
#include <QMutexLocker>
#include <QScopedValueRollback>
#include <QTcpSocket>

namespace {

const int QueryChunk = 32767;
const int ShortReply = 1023;
const int BlockChunk = 2048;
const int MaxErrorReads = 20;
// The conversation log quotes replies this far, escaped: enough to follow it.
const int TrafficExcerpt = 200;
// A text reply without end is cut here rather than filling memory: far below
// what a binary transfer may bring, far above the longest catalogue.
const int MaxReplyBytes = 8 * 1024 * 1024;
// A whole text reply must arrive within this many session time-outs, so a
// peer that trickles one chunk per time-out cannot block for hours.
const int ReplyDeadlineTimeouts = 4;
const int ProbeTimeoutMs = 5000;
const quint16 PortMapperPort = 111;
const quint16 HislipPort = 4880;
const int OpenTimeoutMs = 5000;
// The maker's USB vendor id for the USB resource search.
const unsigned UsbVendorId = 0x1D5A;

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

// The library's functions, resolved once when it is loaded; a missing one
// stays null and fails each operation that needs it.
struct EntryPoints
{
  decltype(&viOpenDefaultRM) openDefaultRM = nullptr;
  decltype(&viOpen) open = nullptr;
  decltype(&viClose) close = nullptr;
  decltype(&viClear) clear = nullptr;
  decltype(&viRead) read = nullptr;
  decltype(&viWrite) write = nullptr;
  decltype(&viPrintf) printf = nullptr;
  decltype(&viSetAttribute) setAttribute = nullptr;
  decltype(&viGetAttribute) getAttribute = nullptr;
  decltype(&viSetBuf) setBuf = nullptr;
  decltype(&viFindRsrc) findRsrc = nullptr;
  decltype(&viFindNext) findNext = nullptr;
  decltype(&viStatusDesc) statusDesc = nullptr;
  decltype(&viGpibControlREN) gpibControlRen = nullptr;
};

EntryPoints vi;

template <typename F> void resolveInto(QLibrary& library, F& function, const char* name)
{
  function = reinterpret_cast<F>(library.resolve(name));
}

void resolveEntryPoints(QLibrary& library)
{
  resolveInto(library, vi.openDefaultRM, "viOpenDefaultRM");
  resolveInto(library, vi.open, "viOpen");
  resolveInto(library, vi.close, "viClose");
  resolveInto(library, vi.clear, "viClear");
  resolveInto(library, vi.read, "viRead");
  resolveInto(library, vi.write, "viWrite");
  resolveInto(library, vi.printf, "viPrintf");
  resolveInto(library, vi.setAttribute, "viSetAttribute");
  resolveInto(library, vi.getAttribute, "viGetAttribute");
  resolveInto(library, vi.setBuf, "viSetBuf");
  resolveInto(library, vi.findRsrc, "viFindRsrc");
  resolveInto(library, vi.findNext, "viFindNext");
  resolveInto(library, vi.statusDesc, "viStatusDesc");
  resolveInto(library, vi.gpibControlRen, "viGpibControlREN");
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

bool VisaDevice::libraryLoaded = false;
unsigned int VisaDevice::defaultRM = 0;
QList<VisaDevice*> VisaDevice::deviceList;
QMutex VisaDevice::deviceMutex;

// Translated once when the program starts; every refusal of a closed
// session logs this one string.
static const QString& notOpenText()
{
  static const QString text = VisaDevice::tr("Device is not open.");
  return text;
}

bool VisaDevice::acceptedRead(int s)
{
  return s == VI_SUCCESS || s == VI_SUCCESS_TERM_CHAR || s == VI_SUCCESS_MAX_CNT;
}

bool VisaDevice::failed(int status)
{
  return status < VI_SUCCESS;
}

bool VisaDevice::succeeded(int status)
{
  return status == VI_SUCCESS;
}

QLibrary& VisaDevice::visaLibrary()
{
  static QLibrary library;
  return library;
}

// The library named by ZINTARA_VISA_LIBRARY, else an installed libvisa.so,
// else ours beside the executable.
bool VisaDevice::loadLibrary()
{
  QStringList candidates;
  const QString chosen = qEnvironmentVariable("ZINTARA_VISA_LIBRARY");
  if (!chosen.isEmpty())
    candidates << chosen;
  else
    candidates << "visa" << QCoreApplication::applicationDirPath() + "/libzvisa.so";
  for (const QString& name : candidates) {
    visaLibrary().setFileName(name);
    if (visaLibrary().load()) {
      resolveEntryPoints(visaLibrary());
      return true;
    }
  }
  return false;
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
  sMessages.clear();
  QMutexLocker lock(&deviceMutex);
  if (deviceList.isEmpty())
    libraryLoaded = false;
  if (deviceList.isEmpty() && !noVisa) {
    libraryLoaded = loadLibrary();
    if (!libraryLoaded) {
      defaultRM = 0;
      sMessages = tr("The VISA library cannot be loaded.");
    } else {
      if (!vi.openDefaultRM || !vi.statusDesc) {
        defaultRM = 0;
        sMessages = tr("Cannot resolve functions in VISA Library.");
      } else {
        sMessages.clear();
        const ViStatus status = vi.openDefaultRM(&defaultRM);
        if (status < VI_SUCCESS) {
          char text[512] = {};
          vi.statusDesc(0, status, text);
          sMessages = tr("The viOpenDefaultRM() failed: ") + QString::fromLatin1(text);
          defaultRM = 0;
        }
      }
    }
  }
  deviceList << this;
  lock.unlock();
  bAbort = false;
}

VisaDevice::~VisaDevice()
{
  if (bOpen)
    close();
  QMutexLocker lock(&deviceMutex);
  deviceList.removeAll(this);
  if (deviceList.isEmpty()) {
    if (libraryLoaded && vi.close)
      vi.close(defaultRM);
    defaultRM = 0;
  }
}

void VisaDevice::reset()
{
  viSession = 0;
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
  m_linkInDoubt = false;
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
  if (libraryLoaded)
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
  return m_blockOpen ? tr("The instrument is busy with a transfer") : tr("The instrument is busy");
}

void VisaDevice::letEventsRun()
{
  const QScopedValueRollback<bool> held(m_waiting, true);
  QCoreApplication::processEvents();
}

ProgressLoop VisaDevice::progressLoop(const QString& abortMessage)
{
  return ProgressLoop(
      bAbort, [this](int percent) { emit ProgressUpdate(percent); }, abortMessage);
}

QString VisaDevice::takeMessages()
{
  QString m = sMessages;
  sMessages.clear();
  return m;
}

void VisaDevice::cancel()
{
  bAbort = true;
}

bool VisaDevice::setTimeout(int ms)
{
  if (notLoaded())
    return false;
  if (!vi.setAttribute)
    return unresolved();
  return vi.setAttribute(viSession, VI_ATTR_TMO_VALUE, ViAttrState(ViUInt32(ms))) == VI_SUCCESS;
}

int VisaDevice::timeout()
{
  if (notLoaded())
    return 0;
  if (!vi.getAttribute) {
    unresolved();
    return 0;
  }
  ViUInt32 ms = 0;
  return vi.getAttribute(viSession, VI_ATTR_TMO_VALUE, &ms) == VI_SUCCESS ? int(ms) : 0;
}

bool VisaDevice::interfaceType(ushort& type)
{
  if (notOpen() || notLoaded())
    return false;
  if (!vi.getAttribute)
    return unresolved();
  ViUInt16 t = 0;
  const ViStatus status = vi.getAttribute(viSession, VI_ATTR_INTF_TYPE, &t);
  if (status != VI_SUCCESS) {
    logStatus(status);
    return false;
  }
  type = t;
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
  char text[512] = {};
  vi.statusDesc(viSession, status, text);
  if (status < VI_SUCCESS)
    trace(TraceError, "ERROR: " + QString::fromLatin1(text));
  else
    trace(TraceDebug, QString::fromLatin1(text));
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
  bool open = false;
  QMutexLocker lock(&deviceMutex);
  for (const VisaDevice* d : qAsConst(deviceList))
    if (d && d != this && d->model() == model && d->serialNumber() == serial)
      open = open || d->bOpen;
  return open;
}

// The port a LAN resource's link needs: a SOCKET its own, a HiSLIP one its
// server's, a VXI-11 one (instruments and LAN/GPIB gateways alike) the
// port mapper's, which the simulated instrument may serve elsewhere.
QList<quint16> VisaDevice::portsToProbe(const QString& resource)
{
  const QStringList sections = resource.split("::");
  bool ok = false;
  if (sections.size() == 4 && sections.last().compare("SOCKET", Qt::CaseInsensitive) == 0) {
    const uint port = sections.at(2).toUInt(&ok);
    if (ok && port >= 1 && port <= 65535)
      return {quint16(port)};
  }
  if (sections.size() == 4 && sections.at(2).startsWith("hislip", Qt::CaseInsensitive)) {
    const QString given = sections.at(2).section(',', 1, 1);
    const uint port = given.toUInt(&ok);
    return {given.isEmpty() || !ok || port < 1 || port > 65535 ? HislipPort : quint16(port)};
  }
  const uint mapper = qEnvironmentVariable("ZVISA_PORTMAPPER_PORT").toUInt(&ok);
  return {ok && mapper >= 1 && mapper <= 65535 ? quint16(mapper) : PortMapperPort};
}

bool VisaDevice::probeLan(const QString& resource)
{
  const QString host = resource.section("::", 1, 1);
  trace(TraceInfo, tr("Trying to access device '%1'").arg(host));
  const QHostInfo info = QHostInfo::fromName(host);
  if (info.addresses().isEmpty()) {
    trace(TraceError, tr("No host address found. %1").arg(info.errorString()));
    return false;
  }
  bool all = true;
  for (quint16 port : portsToProbe(resource)) {
    QTcpSocket socket;
    socket.connectToHost(info.addresses().first(), port);
    if (socket.waitForConnected(ProbeTimeoutMs)) {
      trace(TraceInfo, tr("Port %1 is accessible.").arg(port));
    } else if (socket.error() == QAbstractSocket::ConnectionRefusedError) {
      // A refusal comes from the host itself: no server runs there.
      trace(TraceWarning, tr("Port %1 is not accessible. Nothing answers on host %2 at this port.")
                              .arg(port)
                              .arg(host));
      all = false;
    } else {
      trace(TraceWarning, tr("Port %1 is not accessible. Check your firewall settings.").arg(port));
      all = false;
    }
    socket.abort();
  }
  return all;
}

bool VisaDevice::open(const QString& resource)
{
  if (bOpen) {
    trace(TraceError, tr("Device is already open."));
    return false;
  }
  trace(TraceInfo, tr("Opening VISA device ") + "'" + resource + "'");
  if (notLoaded())
    return false;
  if (!vi.open || !vi.clear || !vi.setAttribute || !vi.setBuf)
    return unresolved();
  reset();
  if (resource.contains("TCPIP", Qt::CaseInsensitive) && !probeLan(resource))
    return false;

  ViStatus status = -1;
  {
    QMutexLocker lock(&deviceMutex);
    if (defaultRM != 0)
      status = vi.open(defaultRM, resource.toLatin1().constData(), VI_NO_LOCK, 0, &viSession);
  }
  if (status != VI_SUCCESS) {
    trace(TraceError, tr("viOpen(): Cannot open instrument connection."));
    logStatus(status);
    trace(TraceError, tr("Check resource string or VISA installation."));
    viSession = 0;
    return false;
  }
  bOpen = true;
  trace(TraceInfo, tr("Device opened. Configuring interface..."));
  status = clearLink();
  if (status == VI_SUCCESS)
    status = vi.setAttribute(viSession, VI_ATTR_TMO_VALUE, OpenTimeoutMs);
  if (status == VI_SUCCESS)
    status = vi.setBuf(viSession, VI_WRITE_BUF, 2048);
  if (status == VI_SUCCESS)
    status = vi.setBuf(viSession, VI_READ_BUF, 4096);
  if (status == VI_SUCCESS)
    status = vi.setAttribute(viSession, VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS);
  if (status == VI_SUCCESS)
    status = vi.setAttribute(viSession, VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS);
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
  if (isBusy()) {
    trace(TraceError, tr("%1: its session stays open.").arg(busyText()));
    return false;
  }
  if (notLoaded())
    return false;
  if (!vi.gpibControlRen || !vi.clear || !vi.close)
    return unresolved();
  vi.gpibControlRen(viSession, VI_GPIB_REN_DEASSERT_GTL);
  vi.clear(viSession);
  vi.close(viSession);
  viSession = 0;
  bOpen = false;
  trace(TraceInfo, tr("Device ") + sModel + " " + sSerial + tr(" closed."));
  return true;
}

int VisaDevice::linkRead(char* buffer, qint64 count, qint64& got)
{
  ViUInt32 n = 0;
  const ViStatus status = vi.read(viSession, reinterpret_cast<ViBuf>(buffer), ViUInt32(count), &n);
  got = n;
  m_linkInDoubt = m_linkInDoubt || status < VI_SUCCESS;
  return status;
}

int VisaDevice::linkWrite(const char* bytes, qint64 count, qint64& sent)
{
  ViUInt32 n = 0;
  const ViStatus status =
      vi.write(viSession, reinterpret_cast<ViConstBuf>(bytes), ViUInt32(count), &n);
  sent = n;
  m_linkInDoubt = m_linkInDoubt || status < VI_SUCCESS;
  return status;
}

// Passed as an argument, so a '%' in a file name is sent unchanged.
int VisaDevice::linkPrint(const QString& command)
{
  const ViStatus status = vi.printf(viSession, "%s", command.toLatin1().constData());
  m_linkInDoubt = m_linkInDoubt || status < VI_SUCCESS;
  return status;
}

int VisaDevice::clearLink()
{
  const ViStatus status = vi.clear(viSession);
  m_linkInDoubt = status != VI_SUCCESS;
  return status;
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

// Reads one reply to its end: the instrument may send far more than one
// read takes (long catalogues), and a reply left half-read would answer the
// next query.
bool VisaDevice::readWholeReply(QByteArray& reply, int& status)
{
  reply.clear();
  const int sessionTimeout = timeout(); // 0 or less: unreadable or infinite
  const qint64 deadlineMs =
      qint64(sessionTimeout > 0 ? sessionTimeout : OpenTimeoutMs) * ReplyDeadlineTimeouts;
  QElapsedTimer clock;
  clock.start();
  QByteArray chunk(QueryChunk, '\0');
  do {
    qint64 got = 0;
    status = linkRead(chunk.data(), QueryChunk, got);
    if (status < VI_SUCCESS)
      return false;
    reply.append(chunk.constData(), int(got));
    if (reply.size() > MaxReplyBytes)
      return failBlock(tr("Reply exceeds %1 bytes.").arg(MaxReplyBytes), status);
    if (status == VI_SUCCESS_MAX_CNT && clock.elapsed() > deadlineMs)
      return failBlock(tr("The reply did not end within %1 ms.").arg(deadlineMs), status);
  } while (status == VI_SUCCESS_MAX_CNT);
  return true;
}

void VisaDevice::drainReply()
{
  QByteArray rest;
  int status = 0;
  readWholeReply(rest, status);
}

bool VisaDevice::write(const QString& sCommand)
{
  if (notOpen() || refusedWhileBusy(sCommand) || !linkReady())
    return false;
  trace(TraceInfo, "VISA >> '" + sCommand + "'");
  if (notLoaded())
    return false;
  if (!vi.read || !vi.write)
    return unresolved();
  if (!sCommand.isEmpty()) {
    const QByteArray bytes = sCommand.toLatin1();
    qint64 sent = 0;
    const ViStatus status = linkWrite(bytes.constData(), bytes.size(), sent);
    if (status < VI_SUCCESS) {
      logStatus(status);
      return false;
    }
  }
  if (!sCommand.contains("*OPC?"))
    return true;
  char buf[ShortReply + 1] = {};
  qint64 got = 0;
  const ViStatus status = linkRead(buf, ShortReply, got);
  if (status < VI_SUCCESS) {
    logStatus(status);
    return false;
  }
  if (status == VI_SUCCESS_MAX_CNT)
    drainReply();
  const QString reply = simplified(QByteArray(buf, int(got)));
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
  if (notOpen() || refusedWhileBusy(sCommand) || !linkReady() || notLoaded())
    return false;
  if (!vi.read || !vi.printf)
    return unresolved();
  if (!sCommand.isEmpty()) {
    trace(TraceInfo, "VISA >> '" + sCommand + "'");
    const ViStatus status = linkPrint(sCommand);
    if (status < VI_SUCCESS) {
      logStatus(status);
      return false;
    }
  }
  QByteArray reply;
  int status = 0;
  if (!readWholeReply(reply, status)) {
    if (status < VI_SUCCESS)
      logStatus(status);
    return false;
  }
  sReply = bRaw ? withoutTerminator(reply) : simplified(reply);
  trace(TraceInfo, "VISA << '" + UntrustedText::excerpt(sReply, TrafficExcerpt) + "'");
  return checkError();
}

bool VisaDevice::checkError()
{
  bool result = true;
  if (notOpen() || refusedWhileBusy(":SYST:ERR?") || !linkReady() || notLoaded())
    return false;
  if (!vi.printf || !vi.read)
    return unresolved();
  for (int n = 0; n < MaxErrorReads; ++n) {
    ViStatus status = linkPrint(":SYST:ERR?");
    if (status != VI_SUCCESS) {
      trace(TraceError, tr(":SYST:ERR? Command failed."));
      logStatus(status);
      return false;
    }
    char buf[ShortReply + 1] = {};
    qint64 got = 0;
    status = linkRead(buf, ShortReply, got);
    if (status != VI_SUCCESS) {
      if (status == VI_SUCCESS_MAX_CNT)
        drainReply();
      trace(TraceError, tr("No response from :SYST:ERR?"));
      logStatus(status);
      return false;
    }
    const QString entry = simplified(QByteArray(buf, int(got)));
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
    sMessages += entry + "\n";
    // What the instrument reports fails the operation: logged as an error.
    trace(TraceError, tr("Instrument reports '") + UntrustedText::excerpt(entry) + "'");
    result = false;
  }
  return result;
}

// A block that is refused or broken off is cleared off the link, so that
// its remaining bytes cannot answer the next command. The status line
// follows only a failed call: a read that succeeded (at its count, say)
// is no error, whatever the data it brought.
bool VisaDevice::failBlock(const QString& message, int status)
{
  if (vi.clear)
    clearLink();
  m_blockOpen = false;
  if (!message.isEmpty())
    trace(TraceError, message);
  if (status < VI_SUCCESS)
    logStatus(status);
  return false;
}

bool VisaDevice::readBinaryBlock(const BlockSink& sink, int maxBytes)
{
  if (!sink) {
    trace(TraceError, tr("Invalid temporary data buffer."));
    return false;
  }
  if (notOpen() || notLoaded())
    return false;
  if (!vi.getAttribute || !vi.setAttribute || !vi.read || !vi.clear)
    return unresolved();
  // The block's progress lets events run: it holds the session.
  Block block(*this);
  if (!block.isHeld())
    return false;
  auto readBytes = [&](char* to, int n, ViUInt32& got) {
    qint64 count = 0;
    const int status = block.read(to, n, count);
    got = ViUInt32(count);
    return status;
  };

  char c = 0;
  ViUInt32 got = 0;
  ViStatus status = readBytes(&c, 1, got);
  if (!acceptedRead(status) || got != 1)
    return failBlock(tr("Cannot read header length."), status);
  if (c != '#')
    return failBlock(tr("Invalid character in binary data header. Expected '#'."), status);
  status = readBytes(&c, 1, got);
  if (!acceptedRead(status) || got != 1 || c < '1' || c > '9')
    return failBlock(tr("Cannot read header length."), status);
  const int digits = c - '0';
  trace(TraceDebug, tr("The header length is %1 bytes.").arg(digits));
  char lengthText[10] = {};
  status = readBytes(lengthText, digits, got);
  bool ok = acceptedRead(status) && int(got) == digits;
  const qint64 length = ok ? QByteArray(lengthText, digits).toLongLong(&ok) : 0;
  if (!ok || length < 0)
    return failBlock(tr("Cannot read binary data length information."), status);
  trace(TraceInfo, tr("Instrument sends %1 bytes.").arg(length));
  if (length > maxBytes)
    return failBlock(tr("Data buffer too small."), status);
  trace(TraceDebug, tr("Reading with binary block size of %1 bytes.").arg(BlockChunk));

  ViBoolean termChar = VI_FALSE;
  status = vi.getAttribute(viSession, VI_ATTR_TERMCHAR_EN, &termChar);
  if (status == VI_SUCCESS)
    status = block.setTermChar(false);
  if (status != VI_SUCCESS)
    return failBlock(QString(), status);
  emit ProgressUpdate(0);
  const double base = maxBytes > 0 ? maxBytes : 1;
  // The block read has no cancel of its own: its loop only paces progress.
  static const bool noCancel = false;
  ProgressLoop progress(
      noCancel, [this](int percent) { emit ProgressUpdate(percent); }, QString());
  bool firstChunk = true;
  char chunk[BlockChunk];
  qint64 received = 0;
  qint64 remaining = length;
  while (remaining > 0) {
    const int want = int(qMin<qint64>(remaining, BlockChunk));
    status = readBytes(chunk, want, got);
    if (!acceptedRead(status))
      return failBlock(tr("Reading failed."), status);
    if (got > 0 && !sink(chunk, int(got)))
      return failBlock(tr("Cannot write data to temporary buffer."), status);
    received += got;
    remaining -= got;
    const int percent = int(received * 100.0 / base);
    if (firstChunk)
      progress.report(percent);
    else
      progress.poll(percent);
    firstChunk = false;
    if (int(got) < want)
      break;
  }
  // A block that ends before its announced length is incomplete data, not
  // a success.
  if (remaining > 0)
    return failBlock(tr("Reading failed.") + " " +
                         tr("Received %1 of %2 bytes.").arg(received).arg(length),
                     status);
  status = block.setTermChar(termChar);
  if (status != VI_SUCCESS)
    return failBlock(QString(), status);
  status = readBytes(&c, 1, got);
  if (!acceptedRead(status))
    return failBlock(tr("Cannot read terminating character."), status);
  block.release();
  emit ProgressUpdate(100);
  trace(TraceInfo, tr("Reading of %1 bytes completed.").arg(received));
  return true;
}

bool VisaDevice::recoverTransfer()
{
  if (notLoaded())
    return false;
  if (!vi.setAttribute || !vi.write || !vi.clear)
    return unresolved();
  // Ends a block left open on the link with END, so that the instrument
  // takes what came as a whole; a transfer calls this once its Block is over.
  if (refusedWhileBusy(QString()))
    return false;
  const ViStatus endOn = vi.setAttribute(viSession, VI_ATTR_SEND_END_EN, VI_TRUE);
  if (endOn != VI_SUCCESS)
    logStatus(endOn);
  // Either step may fail on a link that broke the transfer; the log says
  // which, and the clear still runs, since it reopens a lost connection.
  qint64 sent = 0;
  const ViStatus ended = linkWrite(" ", 1, sent);
  if (ended < VI_SUCCESS)
    logStatus(ended);
  const ViStatus cleared = clearLink();
  if (cleared < VI_SUCCESS)
    logStatus(cleared);
  // An instrument that takes no clear, or does not answer the error query
  // after it, is out of reach: each further command would only wait out
  // the time-out again.
  bool reached = cleared == VI_SUCCESS;
  if (reached) {
    checkError();
    reached = !m_linkInDoubt;
  }
  if (reached)
    write("*CLS");
  return reached;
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
  ViStatus status = -1;
  {
    QMutexLocker lock(&deviceMutex);
    if (defaultRM != 0)
      status = vi.findRsrc(defaultRM, expression.constData(), &list, &count, desc);
  }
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
    if (vi.findNext(list, desc) != VI_SUCCESS)
      break;
  }
  if (vi.close)
    vi.close(list);
  emit ProgressUpdate(100);
  return true;
}

VisaDevice::Block::Block(VisaDevice& device, Purpose purpose)
    : m_device(device)
    , m_purpose(purpose)
{
  if (m_device.notOpen())
    return;
  if (purpose == Sending && !switchTerminator())
    return;
  if (m_device.refusedWhileBusy(QString()) || !m_device.linkReady())
    return;
  // A Cancel counts from here: the block is the long part of a transfer.
  m_device.bAbort = false;
  m_device.m_blockOpen = true;
  m_held = true;
  if (purpose == Sending && !switchSendEnd())
    letGo();
  m_recoverable = m_held && purpose == Sending;
}

VisaDevice::Block::~Block()
{
  letGo();
}

void VisaDevice::Block::letGo()
{
  if (m_held)
    m_device.m_blockOpen = false;
  m_held = false;
}

// On GPIB the instrument ends a message at EOI alone while an upload's data
// come, whatever bytes they hold. The command goes out before the block
// holds the session.
bool VisaDevice::Block::switchTerminator()
{
  ushort type = 0;
  m_gpib = m_device.interfaceType(type) && type == VI_INTF_GPIB;
  if (!m_gpib || m_device.write(":SYST:COMM:GPIB:LTER EOI; *OPC?"))
    return true;
  trace(TraceError, tr("Cannot set instrument EOI mode."));
  return false;
}

bool VisaDevice::Block::switchSendEnd()
{
  ViBoolean end = VI_TRUE;
  ViStatus status = vi.getAttribute ? vi.getAttribute(m_device.viSession, VI_ATTR_SEND_END_EN, &end)
                                    : ViStatus(VI_ERROR_INV_OBJECT);
  m_sendEnd = end != VI_FALSE;
  if (status == VI_SUCCESS)
    status = setSendEnd(false);
  if (status == VI_SUCCESS)
    return true;
  m_device.logStatus(status);
  return false;
}

int VisaDevice::Block::setSendEnd(bool on)
{
  if (!vi.setAttribute)
    return VI_ERROR_INV_OBJECT;
  return vi.setAttribute(m_device.viSession, VI_ATTR_SEND_END_EN, on ? VI_TRUE : VI_FALSE);
}

bool VisaDevice::Block::release()
{
  const bool upload = m_held && m_purpose == Sending;
  if (upload) {
    trace(TraceDebug, "VISA >> Setting back VI_ATTR_SEND_END_EN attribute.");
    const int status = setSendEnd(m_sendEnd);
    if (status != VI_SUCCESS) {
      m_device.logStatus(status);
      return false;
    }
  }
  letGo();
  return !(upload && m_gpib) || m_device.write(":SYST:COMM:GPIB:LTER STAN; *OPC?");
}

// What an upload set on the link goes back once its recovery has run; the
// instrument's terminator only when the recovery reached it.
void VisaDevice::Block::restoreUpload(bool reached)
{
  const int status = setSendEnd(m_sendEnd);
  if (status != VI_SUCCESS)
    m_device.logStatus(status);
  if (reached && m_gpib)
    m_device.write(":SYST:COMM:GPIB:LTER STAN; *OPC?");
}

int VisaDevice::Block::read(char* buffer, qint64 count, qint64& got)
{
  got = 0;
  if (!m_held || !vi.read)
    return VI_ERROR_INV_OBJECT;
  return m_device.linkRead(buffer, count, got);
}

int VisaDevice::Block::write(const char* bytes, qint64 count, qint64& sent)
{
  sent = 0;
  if (!m_held || !vi.write)
    return VI_ERROR_INV_OBJECT;
  return m_device.linkWrite(bytes, count, sent);
}

int VisaDevice::Block::writeLast(const char* bytes, qint64 count, qint64& sent)
{
  sent = 0;
  if (!m_held)
    return VI_ERROR_INV_OBJECT;
  const int status = setSendEnd(true);
  return status == VI_SUCCESS ? write(bytes, count, sent) : status;
}

int VisaDevice::Block::setTermChar(bool on)
{
  if (!m_held || !vi.setAttribute)
    return VI_ERROR_INV_OBJECT;
  return vi.setAttribute(m_device.viSession, VI_ATTR_TERMCHAR_EN, on ? VI_TRUE : VI_FALSE);
}

bool VisaDevice::Block::abandon()
{
  return abandon(QString(), VI_SUCCESS);
}

bool VisaDevice::Block::abandon(const QString& message)
{
  return abandon(message, VI_SUCCESS);
}

bool VisaDevice::Block::abandon(const QString& message, int status)
{
  if (m_recoverable) {
    m_recoverable = false;
    letGo();
    restoreUpload(m_device.recoverTransfer());
    if (!message.isEmpty())
      trace(TraceError, message);
    if (status < VI_SUCCESS)
      m_device.logStatus(status);
    return false;
  }
  if (!m_held)
    return false;
  m_held = false;
  return m_device.failBlock(message, status);
}
