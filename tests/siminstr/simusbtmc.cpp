/*
 * Lays out a simulated sysfs tree and a Unix-socket device node under a root folder, then serves
 * each socket connection as a SimUsbTmcConnection. start writes the tree first, then listens on
 * dev/usbtmc0 through /proc/self/fd of a descriptor held on the dev folder. The destructor closes
 * the server before that descriptor.
 */
#include "tests/siminstr/simusbtmc.h"

#include "tests/siminstr/simusbtmcconnection.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool writeFile(const QString& path, const QByteArray& text)
{
  QFile f(path);
  // The text gets a trailing newline; only a complete write counts as success.
  return f.open(QIODevice::WriteOnly) && f.write(text + "\n") == text.size() + 1;
}

} // namespace

SimUsbTmc::SimUsbTmc(SimInstrument& instrument, QObject* parent)
    : QObject(parent)
    , m_instrument(instrument)
{
  connect(&m_server, &QLocalServer::newConnection, this, [this]() {
    while (QLocalSocket* s = m_server.nextPendingConnection())
      new SimUsbTmcConnection(s, m_instrument, this);
  });
}

SimUsbTmc::~SimUsbTmc()
{
  // The server removes its node through the folder's short name.
  m_server.close();
  if (m_nodeFolder >= 0)
    ::close(m_nodeFolder);
}

bool SimUsbTmc::writeSysfs(const QString& root, quint16 productId, const QString& serial)
{
  const QString device = root + "/sys/devices/pci0000:00/usb1/1-1";
  const QString interface = device + "/1-1:1.0";
  const QString classEntry = root + "/sys/class/usbmisc/usbtmc0";
  // A link left from an earlier run is removed, as QFile::link does not replace an existing one.
  QDir().remove(classEntry + "/device");
  // The chain stops at the first failure. Ids are four lowercase hex digits, so 0x1D5A becomes
  // "1d5a".
  return QDir().mkpath(interface) && QDir().mkpath(classEntry) && QDir().mkpath(root + "/dev") &&
         writeFile(device + "/idVendor", QByteArray::number(VendorId, 16).rightJustified(4, '0')) &&
         writeFile(device + "/idProduct",
                   QByteArray::number(productId, 16).rightJustified(4, '0')) &&
         writeFile(device + "/serial", serial.toLatin1()) &&
         writeFile(interface + "/bInterfaceNumber", "00") &&
         QFile::link("../../../devices/pci0000:00/usb1/1-1/1-1:1.0", classEntry + "/device");
}

bool SimUsbTmc::start(const QString& root, quint16 productId, const QString& serial)
{
  if (!writeSysfs(root, productId, serial)) {
    m_error = "cannot write the simulated sysfs under " + root;
    return false;
  }
  const QString folder = root + "/dev";
  // Removes a socket file left behind by an earlier run, which would make listen fail.
  QLocalServer::removeServer(folder + "/usbtmc0");
  // O_CLOEXEC keeps the descriptor out of child processes.
  m_nodeFolder = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (m_nodeFolder < 0) {
    m_error = "cannot open " + folder;
    return false;
  }
  m_server.setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server.listen(QString("/proc/self/fd/%1/usbtmc0").arg(m_nodeFolder))) {
    m_error = m_server.errorString();
    return false;
  }
  return true;
}
