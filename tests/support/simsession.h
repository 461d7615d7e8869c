#ifndef SIMSESSION_H
#define SIMSESSION_H

#include "instrument/visadevice.h"
#include "tests/support/siminstrumentprocess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A VisaDevice on the simulated instrument, whose mass memory lives in a
// temporary folder ("D:" is its folder D, "/var/user/" its var/user).
class SimSession
{
public:
  bool start()
  {
    if (!root.isValid() || !sim.start({"--root", root.path()}))
      return false;
    return true;
  }

  // Reopens the session as the given instrument, over the given link.
  bool openAs(const QString& model, const QString& options = "K01",
              SimInstrumentProcess::Link link = SimInstrumentProcess::Socket)
  {
    device.close();
    sim.pointLibraryHere();
    return sim.command(":SIM:IDN 'Varnholt," + model + ",1234.5678K02/100123,2.10'") &&
           sim.command(":SIM:OPT '" + options + "'") && sim.command(":SIM:ERR:CLEAR") &&
           device.open(sim.resource(link)) && sim.command(":SIM:HIST:CLEAR");
  }

  // The commands the instrument received since the last call.
  QStringList takeHistory()
  {
    const QString all = QString::fromLatin1(sim.query(":SIM:HIST?"));
    sim.command(":SIM:HIST:CLEAR");
    return all.isEmpty() ? QStringList() : all.split('\n');
  }

  QString host(const QString& instrumentPath) const
  {
    QString p = instrumentPath;
    p.replace('\\', '/');
    if (p.size() >= 2 && p[1] == ':')
      p = p.left(1) + "/" + p.mid(2);
    return QDir::cleanPath(root.path() + "/" + p);
  }

  // The instrument answers ":MMEM:CAT?" for folder (or "*": every folder)
  // with reply, whatever its mass memory holds.
  bool hostileCatalogue(const QString& folder, const QByteArray& reply)
  {
    const QByteArray size = QByteArray::number(reply.size());
    return sim.command(":SIM:CAT '" + folder + "',#" + QString::number(size.size()) +
                       QString::fromLatin1(size + reply));
  }

  bool makeFile(const QString& instrumentPath, qint64 size)
  {
    QFile f(host(instrumentPath));
    return QDir().mkpath(QFileInfo(f).path()) && f.open(QIODevice::WriteOnly) && f.resize(size);
  }

  QTemporaryDir root;
  SimInstrumentProcess sim;
  VisaDevice device;
};

#endif
