// The simulated instrument: answers SCPI as one of the supported
// instruments would, for the tests and for trying the program without
// hardware: on a raw socket, and on request over VXI-11 (its port mapper on
// a port of choice, since 111 needs root), HiSLIP and a simulated USB-TMC
// device node. It prints "LISTENING <port>", followed by
// " portmapper=<port>" and " hislip=<port>" for those it serves, once it
// accepts connections.

#include "tests/siminstr/simhislip.h"
#include "tests/siminstr/siminstrument.h"
#include "tests/siminstr/simserver.h"
#include "tests/siminstr/simusbtmc.h"
#include "tests/siminstr/simvxi11.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[])
{
  // A test stops this process at times (SIGSTOP, a "PAUSE" trigger). Should
  // the shell or program above the test end meanwhile, its process group is
  // left without a parent and the system hangs it up (SIGHUP, then
  // SIGCONT): the instrument it stopped must live on until the test ends it.
  std::signal(SIGHUP, SIG_IGN);
  QCoreApplication app(argc, argv);
  QCommandLineParser cli;
  cli.setApplicationDescription("Simulated signal generator for Zintara");
  cli.addHelpOption();
  const QCommandLineOption address("address", "Address to listen on.", "address", "127.0.0.1");
  const QCommandLineOption port("port", "Port to listen on (0 picks a free one).", "port", "5025");
  const QCommandLineOption idn("idn", "Reply to *IDN?.", "text");
  const QCommandLineOption opt("opt", "Reply to *OPT?.", "text");
  const QCommandLineOption error("error", "Queue an error 'code,text' (repeatable).", "entry");
  const QCommandLineOption flood("flood-errors", "The error queue never empties.");
  const QCommandLineOption delay("delay", "Delay every reply by ms.", "ms", "0");
  const QCommandLineOption fault("fault",
                                 "Fault of the first reply: kind[,bytes] with kind one of "
                                 "STALL, DROP, SHORT, GARBAGE, BADHEADER, TRICKLE.",
                                 "fault");
  const QCommandLineOption root("root", "Folder that holds the mass memory.", "folder");
  const QCommandLineOption portMapper(
      "portmapper", "Serve VXI-11, with the port mapper on this port (0 picks a free one).",
      "port");
  const QCommandLineOption hislip("hislip", "Serve HiSLIP on this port (0 picks a free one).",
                                  "port");
  const QCommandLineOption usbtmc(
      "usbtmc", "Be a USB-TMC device: its sysfs entries and device node under this folder.",
      "folder");
  const QCommandLineOption usbProduct("usb-product", "USB product id of the device (hexadecimal).",
                                      "id", "0001");
  const QCommandLineOption usbSerial("usb-serial", "USB serial number of the device.", "serial",
                                     "100123");
  cli.addOptions({address, port, idn, opt, error, flood, delay, fault, root, portMapper, hislip,
                  usbtmc, usbProduct, usbSerial});
  cli.process(app);

  SimInstrument instrument;
  if (cli.isSet(idn))
    instrument.idn = cli.value(idn);
  if (cli.isSet(opt))
    instrument.options = cli.value(opt);
  for (const QString& e : cli.values(error)) {
    const int comma = e.indexOf(',');
    instrument.pushError(e.left(comma).toInt(), comma < 0 ? QString() : e.mid(comma + 1));
  }
  instrument.floodErrors = cli.isSet(flood);
  instrument.replyDelayMs = cli.value(delay).toInt();
  if (cli.isSet(fault) && !SimInstrument::parseFault(cli.value(fault), instrument.fault)) {
    std::fprintf(stderr, "siminstr: unknown fault '%s'\n", qPrintable(cli.value(fault)));
    return 2;
  }
  if (!instrument.setRootFolder(cli.value(root))) {
    std::fprintf(stderr, "siminstr: cannot create the mass memory in '%s'\n",
                 qPrintable(cli.value(root)));
    return 1;
  }

  const QHostAddress host(cli.value(address));
  SimServer server(instrument);
  if (!server.listen(host, quint16(cli.value(port).toUInt()))) {
    std::fprintf(stderr, "siminstr: cannot listen: %s\n", qPrintable(server.errorString()));
    return 1;
  }
  QString ports = QString::number(server.serverPort());
  SimVxi11 vxi11(instrument);
  if (cli.isSet(portMapper)) {
    if (!vxi11.listen(host, quint16(cli.value(portMapper).toUInt()))) {
      std::fprintf(stderr, "siminstr: cannot serve VXI-11: %s\n", qPrintable(vxi11.errorString()));
      return 1;
    }
    ports += QString(" portmapper=%1").arg(vxi11.portMapperPort());
  }
  SimHislip hislipServer(instrument);
  if (cli.isSet(hislip)) {
    if (!hislipServer.listen(host, quint16(cli.value(hislip).toUInt()))) {
      std::fprintf(stderr, "siminstr: cannot serve HiSLIP: %s\n",
                   qPrintable(hislipServer.errorString()));
      return 1;
    }
    ports += QString(" hislip=%1").arg(hislipServer.serverPort());
  }
  SimUsbTmc usb(instrument);
  if (cli.isSet(usbtmc) &&
      !usb.start(cli.value(usbtmc), quint16(cli.value(usbProduct).toUInt(nullptr, 16)),
                 cli.value(usbSerial))) {
    std::fprintf(stderr, "siminstr: cannot be a USB-TMC device: %s\n",
                 qPrintable(usb.errorString()));
    return 1;
  }
  std::printf("LISTENING %s\n", qPrintable(ports));
  std::fflush(stdout);
  return app.exec();
}
