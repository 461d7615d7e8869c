#ifndef DEVICEROWTEXT_H
#define DEVICEROWTEXT_H

#include "instrument/instrrecord.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class VisaDevice;

// The texts of an instrument's rows in the instrument list: what its
// session learned about resource, firmware, user folders, RF paths and
// baseband ARBs; and the texts that name its entries in a pane's source box.
class DeviceRowText
{
public:
  using Detail = QPair<QString, QString>; // label, value

  static QString title(const QString& model, const QString& serial);
  static QString rfRange(double fMin, double fMax);
  static QString memorySize(uint samples);
  static QString rate(uint hertz);
  // The detail rows of an identified instrument, in the order shown; the
  // options it lacks are left out.
  static QList<Detail> details(VisaDevice& session);
  // The link a resource takes, as users name it: a LAN resource's protocol
  // ("VXI-11", "HiSLIP", "socket"), which its interface text "TCPIP" does
  // not tell; any other resource's interface text.
  static QString link(const QString& resource, const QString& intf);
  // The source box's texts of these entries, in their order: model, serial
  // number and link. Two entries of one instrument that would still read
  // alike are told apart by their comments, else by their resources.
  static QStringList sourceTexts(const QList<InstrRecord>& entries);
};

#endif
