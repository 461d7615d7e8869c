#ifndef DEVICEROWTEXT_H
#define DEVICEROWTEXT_H

#include <QList>
#include <QPair>
#include <QString>

class VisaDevice;

// The texts of an instrument's rows in the instrument list: what its
// session learned about resource, firmware, user folders, RF paths and
// baseband ARBs.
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
};

#endif
