// The simulated instrument: answers SCPI on a TCP port as one of the
// supported instruments would, for the tests and for trying the program
// without hardware. It prints "LISTENING <port>" once it accepts connections.

#include "siminstrument.h"
#include "simserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>

#include <cstdio>

int main(int argc, char* argv[])
{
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
  const QCommandLineOption fault("fault", "Fault of the first reply: kind[,bytes] with kind one of "
                                          "STALL, DROP, SHORT, GARBAGE, BADHEADER.", "fault");
  const QCommandLineOption root("root", "Folder that holds the mass memory.", "folder");
  cli.addOptions({address, port, idn, opt, error, flood, delay, fault, root});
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
    std::fprintf(stderr, "siminstr: cannot create the mass memory in '%s'\n", qPrintable(cli.value(root)));
    return 1;
  }

  SimServer server(instrument);
  if (!server.listen(QHostAddress(cli.value(address)), quint16(cli.value(port).toUInt()))) {
    std::fprintf(stderr, "siminstr: cannot listen: %s\n", qPrintable(server.errorString()));
    return 1;
  }
  std::printf("LISTENING %u\n", unsigned(server.serverPort()));
  std::fflush(stdout);
  return app.exec();
}
