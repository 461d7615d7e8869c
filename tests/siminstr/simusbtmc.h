#ifndef SIMUSBTMC_H
#define SIMUSBTMC_H

#include <QLocalServer>
#include <QObject>

class SimInstrument;

// The instrument as a USB-TMC device under a folder that stands for "/":
// sys/ holds what the usbtmc driver shows of it in sysfs (vendor, product,
// serial number, interface), dev/usbtmc0 is its simulated device node. The
// node is made through a short name of its folder, so that the folder may
// lie under a temporary folder of any depth: a Unix socket's own path
// holds little more than 100 bytes.
class SimUsbTmc : public QObject
{
  Q_OBJECT
public:
  explicit SimUsbTmc(SimInstrument& instrument, QObject* parent = nullptr);
  ~SimUsbTmc() override;
  bool start(const QString& root, quint16 productId, const QString& serial);
  QString errorString() const { return m_error; }

  static const quint16 VendorId = 0x1D5A;

private:
  bool writeSysfs(const QString& root, quint16 productId, const QString& serial);

  SimInstrument& m_instrument;
  QLocalServer m_server;
  QString m_error;
  int m_nodeFolder = -1; // the folder of the device node, held open
};

#endif
