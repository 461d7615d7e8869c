#ifndef LANPROBE_H
#define LANPROBE_H

#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QString>

class VisaLink;

// Before a LAN resource is opened: where its link connects, as the library
// reads the name, and whether the host answers at that port, so that the
// log says what stands in the way (no address, nothing at the port, a
// firewall) before the open waits out its own time-out.
class LanProbe
{
  Q_DECLARE_TR_FUNCTIONS(VisaDevice)

public:
  // True for a name that is no LAN resource, or whose link's port answers.
  // The name's reading, the host lookup and the port checks may each take
  // seconds: they run on the link's thread, and what they found is logged
  // on the caller's.
  static bool check(VisaLink& link, const QString& resource);

private:
  static bool endpoint(const QString& resource, QString& host, quint16& port);
  static bool probePorts(const QString& host, const QList<quint16>& ports,
                         QList<QPair<unsigned, QString>>& lines);
  static QList<quint16> portsToProbe(quint16 linkPort);
  static bool portOf(const QString& text, quint16& port);
};

#endif
