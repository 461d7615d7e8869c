#include "instrument/lanprobe.h"

#include "base/tracer.h"
#include "base/untrustedtext.h"
#include "instrument/visaentrypoints.h"
#include "instrument/visalibrary.h"
#include "instrument/visalink.h"

#include <QHostInfo>
#include <QRegularExpression>
#include <QTcpSocket>

namespace {

VisaEntryPoints& vi = VisaEntryPoints::loaded();
const int ProbeTimeoutMs = 5000;
const quint16 PortMapperPort = 111;

} // namespace

// Where a LAN resource's link connects, as the library reads the name:
// false for a name of another interface (an alias of one too, whatever it
// stands for), for one the library refuses (its open says why; no port is
// guessed for it), and without the library's reader of names.
bool LanProbe::endpoint(const QString& resource, QString& host, quint16& port)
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
QList<quint16> LanProbe::portsToProbe(quint16 linkPort)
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
bool LanProbe::portOf(const QString& text, quint16& port)
{
  static const QRegularExpression digits("^[0-9]{1,5}$");
  const uint value = digits.match(text).hasMatch() ? text.toUInt() : 0;
  if (value < 1 || value > 65535)
    return false;
  port = quint16(value);
  return true;
}

bool LanProbe::check(VisaLink& link, const QString& resource)
{
  QString host;
  quint16 linkPort = 0;
  bool lan = false;
  link.await([&] {
    lan = endpoint(resource, host, linkPort);
    return int(VI_SUCCESS);
  });
  if (!lan)
    return true;
  trace(TraceInfo, tr("Trying to access device '%1'").arg(host));
  const QList<quint16> ports = portsToProbe(linkPort);
  QList<QPair<unsigned, QString>> lines;
  bool all = false;
  link.await([&] {
    all = probePorts(host, ports, lines);
    return int(VI_SUCCESS);
  });
  for (const QPair<unsigned, QString>& line : qAsConst(lines))
    trace(line.first, line.second);
  return all;
}

bool LanProbe::probePorts(const QString& host, const QList<quint16>& ports,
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
