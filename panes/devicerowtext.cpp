/*
 * Builds the texts of instrument rows: a title from model and serial, RF, memory and rate figures,
 * detail rows read from an open session, the link kind taken from a VISA resource string, and
 * source-list texts that add a distinguishing part only where two entries would read the same.
 */
#include "panes/devicerowtext.h"

#include "instrument/visadevice.h"

QString DeviceRowText::title(const QString& model, const QString& serial)
{
  return model + ", " + serial;
}

QString DeviceRowText::rfRange(double fMin, double fMax)
{
  // fMin is shown in kHz and fMax in GHz: 9000 and 6e9 give " 9.0 kHz - 6.0 GHz".
  return QString::asprintf("%4.1f kHz - %3.1f GHz", fMin / 1000.0, fMax / 1000000000.0);
}

QString DeviceRowText::memorySize(uint samples)
{
  // Integer division: 100000000 samples give "95 MS", and anything below 1048576 gives "0 MS".
  return QString("%1 MS").arg(samples / 1048576u);
}

QString DeviceRowText::rate(uint hertz)
{
  return QString("%1 MHz").arg(hertz / 1000000.0, 0, 'g', 6);
}

QList<DeviceRowText::Detail> DeviceRowText::details(VisaDevice& session)
{
  QList<Detail> rows;
  rows << Detail("VISA resource", session.resourceName());
  rows << Detail("Firmware", session.firmwareVersion());
  rows << Detail("User data", session.rootFolders().join(", "));
  // A path whose range the session cannot read gets no row.
  for (int path = 1; path <= 2; ++path) {
    double fMin = 0.0;
    double fMax = 0.0;
    if (session.rfRange(fMin, fMax, path))
      rows << Detail(QString("RF %1").arg(path), rfRange(fMin, fMax));
  }
  for (int path = 1; path <= 2; ++path) {
    uint samples = 0;
    uint bandwidth = 0;
    uint maxClock = 0;
    if (!session.basebandCapabilities(samples, bandwidth, maxClock, path))
      continue;
    const QString bb = QString("BB%1 ").arg(path);
    rows << Detail(bb + "size", memorySize(samples));
    rows << Detail(bb + "max. clock", rate(maxClock));
    rows << Detail(bb + "bandwidth", rate(bandwidth));
  }
  return rows;
}

QString DeviceRowText::link(const QString& resource, const QString& intf)
{
  const QStringList parts = resource.split("::");
  if (!parts.first().startsWith("TCPIP", Qt::CaseInsensitive))
    return intf;
  // "TCPIP::host::5025::SOCKET" gives "socket" and "TCPIP::host::hislip0::INSTR" gives "HiSLIP";
  // any other TCPIP resource is VXI-11.
  if (parts.size() > 2 && parts.last().compare("SOCKET", Qt::CaseInsensitive) == 0)
    return "socket";
  if (parts.size() > 2 && parts.at(2).startsWith("hislip", Qt::CaseInsensitive))
    return "HiSLIP";
  return "VXI-11";
}

QStringList DeviceRowText::sourceTexts(const QList<InstrRecord>& entries)
{
  QStringList plain;
  for (const InstrRecord& r : entries)
    plain << title(r.model, r.serial) + " (" + link(r.instr, r.intf);
  QStringList texts;
  for (int i = 0; i < entries.size(); ++i) {
    const InstrRecord& r = entries.at(i);
    // A text no other entry shares only closes its bracket.
    if (plain.count(plain.at(i)) == 1) {
      texts << plain.at(i) + ")";
      continue;
    }
    int sameComment = 0;
    for (int j = 0; j < entries.size(); ++j)
      sameComment += plain.at(j) == plain.at(i) && entries.at(j).comment == r.comment;
    // sameComment counts this entry too, so 1 means the comment is unique among equal texts;
    // otherwise the resource string tells the entries apart.
    const bool commentTells = !r.comment.trimmed().isEmpty() && sameComment == 1;
    texts << plain.at(i) + ", " + (commentTells ? r.comment.simplified() : r.instr) + ")";
  }
  return texts;
}
