#include "instrument/visadevice.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "base/untrustedtext.h"
#include "instrument/arbplayback.h"
#include "instrument/visaentrypoints.h"
#include "instrument/visalibrary.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTcpSocket>

namespace {

VisaEntryPoints& vi = VisaEntryPoints::loaded();
const int ProbeTimeoutMs = 5000;
const quint16 PortMapperPort = 111;
// The maker's USB vendor id for the USB resource search.
const unsigned UsbVendorId = 0x1D5A;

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

void VisaDevice::letEventsRun()
{
  const QScopedValueRollback<bool> held(m_waiting, true);
  QCoreApplication::processEvents();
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

// Only while the session works: a Cancel that comes after its operation
// has ended must not end the next one.
void VisaDevice::cancel()
{
  if (isBusy() && !m_pastCancel)
    m_link.cancel();
}

VisaDevice::PastCancel::PastCancel(VisaDevice& device)
    : m_device(device)
    , m_outer(!device.m_pastCancel)
{
  m_device.m_pastCancel = true;
  m_device.m_link.dropCancel();
}

VisaDevice::PastCancel::~PastCancel()
{
  if (m_outer)
    m_device.m_pastCancel = false;
}

bool VisaDevice::setTimeout(int ms)
{
  if (notLoaded())
    return false;
  if (!vi.setAttribute)
    return unresolved();
  if (vi.setAttribute(m_link.session(), VI_ATTR_TMO_VALUE, ViAttrState(ViUInt32(ms))) != VI_SUCCESS)
    return false;
  m_link.setTimeout(ms);
  return true;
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
  ViUInt16 t = 0;
  const ViStatus status = vi.getAttribute(m_link.session(), VI_ATTR_INTF_TYPE, &t);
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
  vi.statusDesc(m_link.session(), status, text);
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

// Where a LAN resource's link connects, as the library reads the name:
// false for a name of another interface (an alias of one too, whatever it
// stands for), for one the library refuses (its open says why; no port is
// guessed for it), and without the library's reader of names.
bool VisaDevice::lanEndpoint(const QString& resource, QString& host, quint16& port)
{
  if (!vi.parseRsrc || !vi.parseRsrcEndpoint)
    return false;
  const QByteArray name = resource.toLatin1();
  ViUInt16 type = 0;
  ViUInt16 board = 0;
  char text[VI_FIND_BUFLEN] = {};
  ViUInt16 linkPort = 0;
  const int status = VisaLibrary::withManager([&](unsigned int manager) {
    ViStatus status = vi.parseRsrc(manager, name.constData(), &type, &board);
    if (status == VI_SUCCESS && type != VI_INTF_TCPIP)
      status = VI_ERROR_RSRC_NFOUND;
    if (status == VI_SUCCESS)
      status = vi.parseRsrcEndpoint(manager, name.constData(), text, &linkPort);
    return int(status);
  });
  if (status != VI_SUCCESS)
    return false;
  host = QString::fromLatin1(text);
  port = linkPort;
  return true;
}

// The port a LAN resource's link needs: the one its name gives (a SOCKET's,
// a HiSLIP server's), else, for a link that asks the host's port mapper
// (VXI-11 instruments and LAN/GPIB gateways alike), the port mapper's,
// which the simulated instrument may serve elsewhere.
QList<quint16> VisaDevice::portsToProbe(quint16 linkPort)
{
  if (linkPort != 0)
    return {linkPort};
  quint16 port = 0;
  const QString mapper = qEnvironmentVariable("ZVISA_PORTMAPPER_PORT");
  if (mapper.isEmpty())
    return {PortMapperPort};
  if (portOf(mapper, port))
    return {port};
  // The library takes the standard port then too.
  trace(TraceWarning, tr("ZVISA_PORTMAPPER_PORT '%1' is no port: the port mapper is looked for at "
                         "its own port %2.")
                          .arg(UntrustedText::excerpt(mapper))
                          .arg(PortMapperPort));
  return {PortMapperPort};
}

// Digits only, as the library reads a port.
bool VisaDevice::portOf(const QString& text, quint16& port)
{
  static const QRegularExpression digits("^[0-9]{1,5}$");
  const uint value = digits.match(text).hasMatch() ? text.toUInt() : 0;
  if (value < 1 || value > 65535)
    return false;
  port = quint16(value);
  return true;
}

// The name's reading, the host lookup and the port checks may each take
// seconds: they run on the session's thread like its calls, and what they
// found is logged here.
bool VisaDevice::probeLan(const QString& resource)
{
  QString host;
  quint16 linkPort = 0;
  bool lan = false;
  m_link.await([&] {
    lan = lanEndpoint(resource, host, linkPort);
    return int(VI_SUCCESS);
  });
  if (!lan)
    return true;
  trace(TraceInfo, tr("Trying to access device '%1'").arg(host));
  const QList<quint16> ports = portsToProbe(linkPort);
  QList<QPair<unsigned, QString>> lines;
  bool all = false;
  m_link.await([&] {
    all = probePorts(host, ports, lines);
    return int(VI_SUCCESS);
  });
  for (const QPair<unsigned, QString>& line : qAsConst(lines))
    trace(line.first, line.second);
  return all;
}

bool VisaDevice::probePorts(const QString& host, const QList<quint16>& ports,
                            QList<QPair<unsigned, QString>>& lines)
{
  const QHostInfo info = QHostInfo::fromName(host);
  if (info.addresses().isEmpty()) {
    lines << qMakePair(unsigned(TraceError),
                       tr("No host address found. %1").arg(info.errorString()));
    return false;
  }
  bool all = true;
  for (quint16 port : ports) {
    QTcpSocket socket;
    socket.connectToHost(info.addresses().first(), port);
    if (socket.waitForConnected(ProbeTimeoutMs)) {
      lines << qMakePair(unsigned(TraceInfo), tr("Port %1 is accessible.").arg(port));
    } else if (socket.error() == QAbstractSocket::ConnectionRefusedError) {
      // A refusal comes from the host itself: no server runs there.
      lines << qMakePair(unsigned(TraceWarning),
                         tr("Port %1 is not accessible. Nothing answers on host %2 at this port.")
                             .arg(port)
                             .arg(host));
      all = false;
    } else {
      lines << qMakePair(unsigned(TraceWarning),
                         tr("Port %1 is not accessible. Check your firewall settings.").arg(port));
      all = false;
    }
    socket.abort();
  }
  return all;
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
  if (!vi.open || !vi.clear || !vi.setAttribute || !vi.getAttribute || !vi.setBuf)
    return unresolved();
  reset();
  if (!fitsLatin1(resource)) {
    trace(TraceError, tr("The resource '%1' holds characters no resource name can hold.")
                          .arg(UntrustedText::excerpt(resource, TrafficExcerpt)));
    return false;
  }
  if (!probeLan(resource))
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
  const ViSession session = m_link.session();
  // The time-out the session opened with bounds the first clear; from then
  // on the link knows each one it is given.
  ViUInt32 openedWith = 0;
  if (vi.getAttribute(session, VI_ATTR_TMO_VALUE, &openedWith) == VI_SUCCESS)
    m_link.setTimeout(int(openedWith));
  status = m_link.clear();
  if (status == VI_SUCCESS)
    status = vi.setAttribute(session, VI_ATTR_TMO_VALUE, VisaLink::OpenTimeoutMs);
  if (status == VI_SUCCESS)
    m_link.setTimeout(VisaLink::OpenTimeoutMs);
  if (status == VI_SUCCESS)
    status = vi.setBuf(session, VI_WRITE_BUF, 2048);
  if (status == VI_SUCCESS)
    status = vi.setBuf(session, VI_READ_BUF, 4096);
  if (status == VI_SUCCESS)
    status = vi.setAttribute(session, VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS);
  if (status == VI_SUCCESS)
    status = vi.setAttribute(session, VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS);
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
