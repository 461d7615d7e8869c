// Whole-file transfers between the local disk and the simulated instrument.

#include "instrument/filetransfer.h"
#include "instrument/massmemory.h"
#include "instrument/visaentrypoints.h"
#include "tests/core/tracecapture.h"
#include "tests/support/filefixture.h"
#include "tests/support/linkrows.h"
#include "tests/support/simsession.h"
#include "tests/support/testmain.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <functional>

namespace {

// What another caller tries on the session while a transfer's block is open.
using Intrusion = std::function<bool(VisaDevice& device, const QString& localFile)>;

Intrusion intrusion(const QString& name)
{
  if (name == "create folder")
    return [](VisaDevice& d, const QString&) {
      return MassMemory(d).makeDirectory("/var/user/", "intruder");
    };
  if (name == "listing") {
    return [](VisaDevice& d, const QString&) {
      QList<RemoteFileEntry> entries;
      return MassMemory(d).listDirectory(entries, "/var/user/sub/");
    };
  }
  if (name == "delete")
    return [](VisaDevice& d, const QString&) {
      return MassMemory(d).deleteFile("/var/user/other.wv");
    };
  if (name == "another upload")
    return [](VisaDevice& d, const QString& local) {
      return FileTransfer(d).copyToInstrument(local, "/var/user/second.wv");
    };
  if (name == "another download")
    return [](VisaDevice& d, const QString& local) {
      return FileTransfer(d).copyFromInstrument(local + ".2", "/var/user/other.wv");
    };
  if (name == "run")
    return [](VisaDevice& d, const QString&) { return d.playArbWaveform("/var/user/other.wv"); };
  return [](VisaDevice& d, const QString&) { return d.close(); };
}

// Every call into the VISA library while it lives, counted by wrapping the
// functions the session resolved; those that only read the session's
// time-out back apart.
class CountedLibrary
{
public:
  CountedLibrary()
      : m_saved(VisaEntryPoints::loaded())
  {
    s_calls = 0;
    s_timeoutReads = 0;
    VisaEntryPoints& vi = VisaEntryPoints::loaded();
    count<1>(vi.open);
    count<2>(vi.close);
    count<3>(vi.clear);
    count<4>(vi.read);
    count<5>(vi.write);
    count<6>(vi.setAttribute);
    count<7>(vi.setBuf);
    count<8>(vi.statusDesc);
    count<9>(vi.gpibControlRen);
    count<10>(vi.terminate);
    count<11>(vi.parseRsrc);
    count<12>(vi.parseRsrcEndpoint);
    static decltype(&viGetAttribute) realGet = nullptr;
    realGet = vi.getAttribute;
    vi.getAttribute = [](ViObject object, ViAttr attr, void* value) -> ViStatus {
      ++s_calls;
      if (attr == VI_ATTR_TMO_VALUE)
        ++s_timeoutReads;
      return realGet(object, attr, value);
    };
    s_realPrint = vi.printf;
    vi.printf = &countedPrint;
  }
  ~CountedLibrary() { VisaEntryPoints::loaded() = m_saved; }
  CountedLibrary(const CountedLibrary&) = delete;
  CountedLibrary& operator=(const CountedLibrary&) = delete;

  int calls() const { return s_calls; }
  int timeoutReads() const { return s_timeoutReads; }

private:
  // The session prints only "%s" with its command.
  static ViStatus countedPrint(ViSession session, ViConstString format, ...)
  {
    ++s_calls;
    if (qstrcmp(format, "%s") != 0)
      return VI_ERROR_INV_PARAMETER;
    va_list args;
    va_start(args, format);
    const char* text = va_arg(args, const char*);
    va_end(args);
    return s_realPrint(session, format, text);
  }

  template <int Tag, typename R, typename... A> static void count(R (*&slot)(A...))
  {
    static R (*real)(A...) = nullptr;
    real = slot;
    if (real)
      slot = [](A... a) -> R {
        ++s_calls;
        return real(a...);
      };
  }

  static inline std::atomic<int> s_calls{0};
  static inline std::atomic<int> s_timeoutReads{0};
  static inline decltype(&viPrintf) s_realPrint = nullptr;
  const VisaEntryPoints m_saved;
};

QByteArray randomBytes(int n)
{
  QByteArray b(n, Qt::Uninitialized);
  for (int i = 0; i < n; ++i)
    b[i] = char(QRandomGenerator::global()->bounded(256));
  return b;
}

} // namespace

class TestFileTransfer : public QObject
{
  Q_OBJECT

  SimSession s;
  QTemporaryDir local;

  QString localPath(const QString& name) const { return local.path() + "/" + name; }

  // The fault strikes the reply to a download's data query, whatever the
  // download asks the instrument before.
  bool strikeDataReply(const QString& fault)
  {
    return s.sim.command(":SIM:TRIGGER 'MMEM:DATA?',0,'" + fault + "'");
  }

  // What the local folder holds besides the given names: partial files.
  QStringList strayFiles(const QStringList& expected) const
  {
    QStringList names = QDir(local.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& e : expected)
      names.removeAll(e);
    return names;
  }

private slots:
  void initTestCase() { QVERIFY(s.start()); }

  void init()
  {
    QDir(s.root.path()).removeRecursively();
    QVERIFY(QDir().mkpath(s.host("D:/waves")));
    QVERIFY(QDir().mkpath(s.host("/var/user")));
    QDir(local.path()).removeRecursively();
    QVERIFY(QDir().mkpath(local.path()));
    qunsetenv("ZVISA_ALIASES");
    QVERIFY(s.sim.command(":SIM:TRIGGER:CLEAR"));
    QVERIFY(s.openAs("KVR9"));
  }

  void dataCommandForms_data()
  {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("5") << qint64(5) << QByteArray(":MMEM:DATA 'D:\\a.wv',#15");
    QTest::newRow("10") << qint64(10) << QByteArray(":MMEM:DATA 'D:\\a.wv',#210");
    QTest::newRow("nine digits") << qint64(999999999)
                                 << QByteArray(":MMEM:DATA 'D:\\a.wv',#9999999999");
    QTest::newRow("ten digits") << qint64(1000000000)
                                << QByteArray(":MMEM:DATA 'D:\\a.wv',#(1000000000)");
    QTest::newRow("beyond 32 bits")
        << qint64(5000000000LL) << QByteArray(":MMEM:DATA 'D:\\a.wv',#(5000000000)");
  }

  void dataCommandForms()
  {
    QFETCH(qint64, size);
    QFETCH(QByteArray, command);
    QCOMPARE(FileTransfer::dataCommand("D:\\a.wv", size), command);
  }

  // The long form the upload uses for sizes of ten digits, here with bytes
  // that would end a string, a command or a message.
  void simulatorTakesParenthesisedBlock()
  {
    const QString data = QString::fromLatin1("a;'\n\"b,#15x");
    QVERIFY(s.device.write(":MMEM:DATA 'D:\\waves\\p.wv',#(" + QString::number(data.size()) + ")" +
                           data));
    QVERIFY(s.device.checkError());
    QCOMPARE(readFile(s.host("D:/waves/p.wv")), data.toLatin1());
  }

  // The entry an upload replaces, or that stops it: one of the name, else
  // the one entry of the name in another case, which an instrument blind
  // to case takes for it; a folder whose names tell case apart (it lists
  // several) has none.
  void destinationTakesNamesBlindToCase_data()
  {
    QTest::addColumn<QStringList>("listed"); // name:type
    QTest::addColumn<bool>("replaces");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("existing");
    QTest::newRow("none") << QStringList{"b.wv:BIN"} << false << false << QString();
    QTest::newRow("the name") << QStringList{"a.wv:BIN"} << true << false << "a.wv";
    QTest::newRow("another case") << QStringList{"A.WV:BIN"} << true << false << "A.WV";
    QTest::newRow("a folder in another case") << QStringList{"A.wv:DIR"} << false << true << "A.wv";
    QTest::newRow("the name and another case")
        << QStringList{"A.WV:BIN", "a.wv:BIN"} << true << false << "a.wv";
    QTest::newRow("two other cases")
        << QStringList{"A.WV:BIN", "A.wv:BIN"} << false << false << QString();
  }

  void destinationTakesNamesBlindToCase()
  {
    QFETCH(QStringList, listed);
    QFETCH(bool, replaces);
    QFETCH(bool, folder);
    QFETCH(QString, existing);
    QList<RemoteFileEntry> entries;
    for (const QString& entry : listed)
      entries << RemoteFileEntry{entry.section(':', 0, 0), entry.section(':', 1), 1};
    const FileTransfer::Destination d = FileTransfer::destination("a.wv", entries);
    QCOMPARE(d.replaces, replaces);
    QCOMPARE(d.folder, folder);
    QCOMPARE(d.existing, existing);
    QCOMPARE(d.temporary, QString("a.wv.part"));
  }

  // Refused before anything is sent, each with what is wrong with the file.
  void emptyOrMissingLocalFileRefused_data()
  {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("told");
    QTest::newRow("empty") << true << "Local file has zero size.";
    QTest::newRow("missing") << false << "The local file '%1' does not exist.";
  }

  void emptyOrMissingLocalFileRefused()
  {
    QFETCH(bool, exists);
    QFETCH(QString, told);
    const QString file = localPath("empty.wv");
    if (exists)
      QVERIFY(writeFile(file, QByteArray()));
    s.takeHistory();
    TraceCapture log;
    QVERIFY(!FileTransfer(s.device).copyToInstrument(file, "D:/waves/empty.wv"));
    QCOMPARE(log.texts(TraceError), QStringList{told.arg(file)});
    QVERIFY(s.takeHistory().isEmpty());
  }

  void fiveByteUpload()
  {
    QVERIFY(writeFile(localPath("five.wv"), "hello"));
    TraceCapture log;
    QSignalSpy progress(&s.device, &VisaDevice::ProgressUpdate);
    QVERIFY(FileTransfer(s.device).copyToInstrument(localPath("five.wv"), "D:/waves/five.wv"));
    QCOMPARE(readFile(s.host("D:/waves/five.wv")), QByteArray("hello"));
    QVERIFY(log.texts().contains("VISA >> ':MMEM:DATA 'D:\\waves\\five.wv.part',#15...'"));
    // END went with the last byte: the instrument ran the command at once;
    // the whole file then took its name.
    const QStringList sent = s.takeHistory();
    const int data = sent.indexOf("MMEM:DATA 'D:\\waves\\five.wv.part',#15hello");
    QVERIFY(data >= 0);
    QVERIFY(sent.indexOf("MMEM:MOVE 'D:\\waves\\five.wv.part','D:\\waves\\five.wv'") > data);
    QCOMPARE(progress.first().at(0).toInt(), 0);
    QCOMPARE(progress.last().at(0).toInt(), 100);
    QCOMPARE(QDir(s.host("D:/waves")).entryList(QDir::Files), QStringList{"five.wv"});
  }

  // Blanks that end or start a file's data are data, not space around a
  // parameter: random test files ended so one time in a hundred.
  void blanksAtTheEdgesOfDataKept_data()
  {
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("ends with blank") << QByteArray("wave ");
    QTest::newRow("ends with tab") << QByteArray("wave\t");
    QTest::newRow("ends with return") << QByteArray("wave\r");
    QTest::newRow("only blanks") << QByteArray(" \t\r ");
    QTest::newRow("starts with blank") << QByteArray(" wave");
  }

  void blanksAtTheEdgesOfDataKept()
  {
    QFETCH(QByteArray, data);
    QVERIFY(writeFile(localPath("edge.wv"), data));
    QVERIFY(FileTransfer(s.device).copyToInstrument(localPath("edge.wv"), "D:/waves/edge.wv"));
    QCOMPARE(readFile(s.host("D:/waves/edge.wv")), data);
    QVERIFY(FileTransfer(s.device).copyFromInstrument(localPath("back.wv"), "D:/waves/edge.wv"));
    QCOMPARE(readFile(localPath("back.wv")), data);
  }

  void fiveByteDownload()
  {
    QVERIFY(writeFile(s.host("D:/waves/five.wv"), "hello"));
    TraceCapture log;
    QVERIFY(FileTransfer(s.device).copyFromInstrument(localPath("five.wv"), "D:/waves/five.wv"));
    QCOMPARE(readFile(localPath("five.wv")), QByteArray("hello"));
    const QStringList lines = log.texts();
    QVERIFY(lines.contains("Reading 5 bytes."));
    QVERIFY(lines.contains("R/W Timeout \t: 5000 ms"));
    QVERIFY(s.takeHistory().contains("MMEM:DATA? 'D:\\waves\\five.wv'"));
  }

  // An error left in the instrument's queue before a transfer (by another
  // connection, or put there at the instrument) is no fault of the
  // transfer: it is read and told as older than the transfer, whose own
  // checks then find only what its commands caused, and the transfer ends
  // well on every road.
  void staleErrorToldNotBlamed_data()
  {
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("otherConnection");
    for (const char* road : {"upload of a new file", "upload over a file", "download"}) {
      QTest::addRow("%s, error of another connection", road) << road << true;
      QTest::addRow("%s, error put at the instrument", road) << road << false;
    }
  }

  void staleErrorToldNotBlamed()
  {
    QFETCH(QString, road);
    QFETCH(bool, otherConnection);
    QVERIFY(writeFile(localPath("stale.wv"), "fresh"));
    if (road != "upload of a new file")
      QVERIFY(writeFile(s.host("D:/waves/stale.wv"), "older"));
    if (otherConnection) {
      VisaDevice other;
      QVERIFY(other.open(s.sim.resource()));
      QVERIFY(other.write(":NO:SUCH:HEADER; *OPC?"));
      QVERIFY(other.close());
    } else {
      QVERIFY(s.sim.command(":SIM:ERR:ADD -113,'Undefined header'"));
    }
    TraceCapture log;
    const bool done =
        road == "download"
            ? FileTransfer(s.device).copyFromInstrument(localPath("back.wv"), "D:/waves/stale.wv")
            : FileTransfer(s.device).copyToInstrument(localPath("stale.wv"), "D:/waves/stale.wv");
    const QStringList lines = log.texts();
    QVERIFY2(done, qPrintable(lines.join('\n')));
    if (road == "download")
      QCOMPARE(readFile(localPath("back.wv")), QByteArray("older"));
    else
      QCOMPARE(readFile(s.host("D:/waves/stale.wv")), QByteArray("fresh"));
    QCOMPARE(QDir(s.host("D:/waves")).entryList(QDir::Files), QStringList{"stale.wv"});
    const QString told =
        "The instrument's error queue held '-113,\"Undefined header\"' before the " +
        QString(road == "download" ? "download of" : "upload to") +
        " 'D:\\waves\\stale.wv': an earlier command or another connection left "
        "it there.";
    QVERIFY2(lines.contains(told), qPrintable(lines.join('\n')));
    QCOMPARE(lines.filter("Instrument reports"), QStringList());
    QCOMPARE(s.device.takeMessages(), QString());
  }

  // A small transfer's deadlines count with the time-out the session was
  // given: none of its library calls only reads it back. Nor does it make
  // more calls than its exchanges need: a command is one call, its reply
  // one read. Every road reads the error queue before it (2 calls) and
  // after its block (2).
  void libraryCallsOfSmallTransfer_data()
  {
    QTest::addColumn<QString>("road");
    QTest::addColumn<int>("bound");
    // The folder's listing (2) and its error check (2); the block: the
    // link's type and the end flag read, the flag off, the data, the flag
    // on, the last byte, the flag back (7); the move with "*OPC?" (2) and
    // its check (2).
    const int upload = 2 + 2 + 2 + 7 + 2 + 2 + 2;
    QTest::newRow("upload of a new file") << "upload of a new file" << upload;
    // And the older file's delete with "*OPC?" (2) and its check (2).
    QTest::newRow("upload over a file") << "upload over a file" << upload + 4;
    // The request (1); the block: reads that stop at a line feed off, as
    // the data may hold one (1), its "#" and digit count, its length, its
    // data, its terminator (4).
    QTest::newRow("download") << "download" << 2 + 1 + 1 + 4 + 2;
  }

  void libraryCallsOfSmallTransfer()
  {
    QFETCH(QString, road);
    QFETCH(int, bound);
    QVERIFY(writeFile(localPath("small.wv"), "fresh"));
    if (road != "upload of a new file")
      QVERIFY(writeFile(s.host("D:/waves/small.wv"), "older"));
    const CountedLibrary library;
    const bool done =
        road == "download"
            ? FileTransfer(s.device).copyFromInstrument(localPath("back.wv"), "D:/waves/small.wv")
            : FileTransfer(s.device).copyToInstrument(localPath("small.wv"), "D:/waves/small.wv");
    QVERIFY(done);
    qInfo("%s: %d library calls, %d of them read the time-out", qPrintable(road), library.calls(),
          library.timeoutReads());
    QVERIFY(library.calls() > 0);
    QVERIFY2(library.calls() <= bound, qPrintable(QString::number(library.calls())));
    QCOMPARE(library.timeoutReads(), 0);
  }

  // Several chunks both ways, unix paths, an existing file replaced.
  void multiChunkRoundTrip()
  {
    QVERIFY(s.openAs("JOLT7"));
    const QByteArray data = randomBytes(300001);
    QVERIFY(writeFile(localPath("up.wv"), data));
    QVERIFY(QDir().mkpath(s.host("/var/user/up.wv.d")));
    QVERIFY(s.makeFile("/var/user/up.wv", 7));
    TraceCapture log;
    const bool sent =
        FileTransfer(s.device).copyToInstrument(localPath("up.wv"), "/var/user/up.wv");
    const QStringList lines = log.texts();
    QVERIFY2(sent, qPrintable(lines.join('\n')));
    QVERIFY(lines.contains("VISA >> ':MMEM:DATA '/var/user/up.wv.part',#6300001...'"));
    // The older file goes only once the new one is whole.
    const QStringList history = s.takeHistory();
    const int whole = history.indexOf(QRegularExpression("^MMEM:DATA '/var/user/up.wv.part',.*"));
    const int deleted = history.indexOf("MMEM:DEL '/var/user/up.wv'");
    QVERIFY(whole >= 0 && deleted > whole);
    QVERIFY(history.indexOf("MMEM:MOVE '/var/user/up.wv.part','/var/user/up.wv'") > deleted);
    QCOMPARE(readFile(s.host("/var/user/up.wv")), data);
    QVERIFY(!QFileInfo::exists(s.host("/var/user/up.wv.part")));
    QVERIFY(QFileInfo(s.host("/var/user/up.wv.d")).isDir());

    QVERIFY(writeFile(localPath("down.wv"), "older and longer content"));
    QVERIFY(FileTransfer(s.device).copyFromInstrument(localPath("down.wv"), "/var/user/up.wv"));
    QCOMPARE(readFile(localPath("down.wv")), data);
    QCOMPARE(strayFiles({"up.wv", "down.wv"}), QStringList());
  }

  // A folder of the remote file's name is never replaced by an upload:
  // nothing is sent.
  void sameNamedFolderKept()
  {
    QVERIFY(QDir().mkpath(s.host("D:/waves/x.wv")));
    QVERIFY(writeFile(localPath("x.wv"), "abc"));
    TraceCapture log;
    QVERIFY(!FileTransfer(s.device).copyToInstrument(localPath("x.wv"), "D:/waves/x.wv"));
    QVERIFY(QFileInfo(s.host("D:/waves/x.wv")).isDir());
    QVERIFY(log.texts().contains(
        "*** 'D:\\waves\\x.wv' is a folder on the instrument: no file takes its place."));
    QCOMPARE(s.takeHistory().filter(QRegularExpression("MMEM:(DEL|DATA|MOVE)")), QStringList());
  }

  // The temporary name is one no entry of the folder has, in any case; the
  // user's files of such names stay as they were.
  void temporaryNameAvoidsUsersFiles()
  {
    QVERIFY(writeFile(s.host("D:/waves/x.wv.part"), "mine"));
    QVERIFY(writeFile(s.host("D:/waves/X.WV.PART1"), "mine too"));
    QVERIFY(writeFile(localPath("x.wv"), "new"));
    QVERIFY(FileTransfer(s.device).copyToInstrument(localPath("x.wv"), "D:/waves/x.wv"));
    QVERIFY(s.takeHistory().contains("MMEM:MOVE 'D:\\waves\\x.wv.part2','D:\\waves\\x.wv'"));
    QCOMPARE(readFile(s.host("D:/waves/x.wv")), QByteArray("new"));
    QCOMPARE(readFile(s.host("D:/waves/x.wv.part")), QByteArray("mine"));
    QCOMPARE(readFile(s.host("D:/waves/X.WV.PART1")), QByteArray("mine too"));
    QCOMPARE(QDir(s.host("D:/waves")).entryList(QDir::Files).size(), 3);
  }

  // The new file takes the old one's place in two steps; when either is
  // refused, one whole file stays: the old one, or, once the old one is
  // gone, the new one under its temporary name, which is told. A new file
  // whose rename is refused leaves nothing.
  void refusedSwapKeepsAWholeFile_data()
  {
    QTest::addColumn<QString>("refused");
    QTest::addColumn<bool>("older");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("told");
    QTest::newRow("older file protected") << "" << true << QStringList{"s.wv"} << QString();
    QTest::newRow("rename refused")
        << "MMEM:MOVE" << true << QStringList{"s.wv.part"}
        << "*** The new file stays on the instrument as 'D:\\waves\\s.wv.part'.";
    QTest::newRow("rename of a new file refused")
        << "MMEM:MOVE" << false << QStringList() << QString();
  }

  void refusedSwapKeepsAWholeFile()
  {
    QFETCH(QString, refused);
    QFETCH(bool, older);
    QFETCH(QStringList, left);
    QFETCH(QString, told);
    if (older)
      QVERIFY(writeFile(s.host("D:/waves/s.wv"), "older"));
    QVERIFY(writeFile(localPath("s.wv"), "newer"));
    if (refused.isEmpty())
      QVERIFY(s.sim.command(":SIM:PROTECT 'D:\\waves\\s.wv'"));
    else
      QVERIFY(s.sim.command(":SIM:REFUSE '" + refused + "'"));
    TraceCapture log;
    const bool sent = FileTransfer(s.device).copyToInstrument(localPath("s.wv"), "D:/waves/s.wv");
    QVERIFY(s.sim.command(":SIM:REFUSE ''") && s.sim.command(":SIM:PROTECT ''"));
    QVERIFY(!sent);
    QCOMPARE(QDir(s.host("D:/waves")).entryList(QDir::Files), left);
    if (left.contains("s.wv"))
      QCOMPARE(readFile(s.host("D:/waves/s.wv")), QByteArray("older"));
    if (left.contains("s.wv.part"))
      QCOMPARE(readFile(s.host("D:/waves/s.wv.part")), QByteArray("newer"));
    const QStringList errors = log.texts(TraceError);
    QVERIFY(errors.filter("does not exist").isEmpty());
    if (!told.isEmpty())
      QVERIFY2(errors.contains(told), qPrintable(errors.join('\n')));
    QVERIFY(s.device.write("*OPC?"));
  }

  // Both directions tell their rate in one unit.
  void transferRatesInOneUnit()
  {
    const QByteArray data = randomBytes(8 * 1024 * 1024);
    QVERIFY(writeFile(localPath("r.wv"), data));
    TraceCapture log;
    QVERIFY(FileTransfer(s.device).copyToInstrument(localPath("r.wv"), "D:/waves/r.wv"));
    QVERIFY(FileTransfer(s.device).copyFromInstrument(localPath("back.wv"), "D:/waves/r.wv"));
    const QStringList rates = log.texts().filter("Transfer rate");
    QCOMPARE(rates.size(), 2);
    for (const QString& rate : rates)
      QVERIFY2(QRegularExpression("^Transfer rate was \\d+\\.\\d kB/s\\.$").match(rate).hasMatch(),
               qPrintable(rate));
  }

  // An unreadable local file must not cost the instrument its copy.
  void unopenableLocalFileKeepsRemote()
  {
    QVERIFY(writeFile(s.host("D:/waves/keep.wv"), "remote"));
    QVERIFY(QDir().mkpath(localPath("keep.wv"))); // a folder: has a size, cannot be read
    TraceCapture log;
    QVERIFY(!FileTransfer(s.device).copyToInstrument(localPath("keep.wv"), "D:/waves/keep.wv"));
    QVERIFY(log.texts().contains("Error opening local input file."));
    QCOMPARE(readFile(s.host("D:/waves/keep.wv")), QByteArray("remote"));
  }

  void unsafeRemotePathRefused()
  {
    QVERIFY(writeFile(localPath("a.wv"), "abc"));
    s.takeHistory();
    QVERIFY(!FileTransfer(s.device).copyToInstrument(localPath("a.wv"), "D:/waves/a'; *RST; '.wv"));
    QVERIFY(!FileTransfer(s.device).copyFromInstrument(localPath("b.wv"), "D:/waves/b\n.wv"));
    QVERIFY(s.takeHistory().isEmpty());
    QVERIFY(!QFileInfo::exists(localPath("b.wv")));
  }

  void badDownloadReplies_data()
  {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("message");
    QTest::newRow("no file")
        << "" << -1
        << "Invalid or no character received from instrument. Expected character was '#'.";
    QTest::newRow("bad start")
        << "BADHEADER" << 10
        << "Invalid or no character received from instrument. Expected character was '#'.";
    // An empty file comes as an empty block: the file is named as empty.
    QTest::newRow("empty file")
        << "" << 0
        << "The file 'D:/waves/f.wv' on the instrument is empty: there is nothing to copy.";
    QTest::newRow("cut") << "DROP,70000" << 200000 << "Reading binary data block failed.";
  }

  // A failed download leaves the older local file as it was, and nothing else.
  void badDownloadReplies()
  {
    QFETCH(QString, fault);
    QFETCH(int, size);
    QFETCH(QString, message);
    if (size >= 0)
      QVERIFY(s.makeFile("D:/waves/f.wv", size));
    QVERIFY(writeFile(localPath("f.wv"), "older"));
    if (!fault.isEmpty())
      QVERIFY(strikeDataReply(fault));
    TraceCapture log;
    QVERIFY(!FileTransfer(s.device).copyFromInstrument(localPath("f.wv"), "D:/waves/f.wv"));
    QVERIFY2(log.texts().contains(message), qPrintable(log.texts().join('\n')));
    QCOMPARE(readFile(localPath("f.wv")), QByteArray("older"));
    QCOMPARE(strayFiles({"f.wv"}), QStringList());
    QVERIFY(s.device.write("*OPC?")); // the link is clean again
  }

  // A block of ten digits and more comes as "#(length)": its '#' counts,
  // and its length decides, even one that no disk could hold.
  void parenthesisedDownload()
  {
    const QByteArray data = randomBytes(1000);
    QVERIFY(writeFile(s.host("D:/waves/p.wv"), data));
    QVERIFY(strikeDataReply("PARENHEADER"));
    TraceCapture first;
    QVERIFY2(FileTransfer(s.device).copyFromInstrument(localPath("p.wv"), "D:/waves/p.wv"),
             qPrintable(first.texts().join('\n')));
    QCOMPARE(readFile(localPath("p.wv")), data);

    QVERIFY(strikeDataReply("PARENHEADER,1000000000000000000"));
    TraceCapture log;
    QVERIFY(!FileTransfer(s.device).copyFromInstrument(localPath("q.wv"), "D:/waves/p.wv"));
    const QStringList lines = log.texts(TraceError);
    QVERIFY2(!lines
                  .filter(QRegularExpression(
                      "^The instrument sends 1000000000000000000 bytes, more than the \\d+ "
                      "bytes free on the local disk\\.$"))
                  .isEmpty(),
             qPrintable(lines.join('\n')));
    QVERIFY(lines.filter("Expected character was '#'").isEmpty());
    QCOMPARE(strayFiles({"p.wv"}), QStringList());
    QVERIFY(s.device.write("*OPC?")); // the link is clean again
  }

  void cancelledDownloadKeepsLocalFile()
  {
    QVERIFY(s.makeFile("D:/waves/big.wv", 900000000)); // sparse
    QVERIFY(writeFile(localPath("big.wv"), "older"));
    connect(&s.device, &VisaDevice::ProgressUpdate, &s.device, &VisaDevice::cancel);
    TraceCapture log;
    const bool ok =
        FileTransfer(s.device).copyFromInstrument(localPath("big.wv"), "D:/waves/big.wv");
    disconnect(&s.device, &VisaDevice::ProgressUpdate, &s.device, &VisaDevice::cancel);
    QVERIFY(!ok);
    const QStringList lines = log.texts();
    QVERIFY2(lines.contains("*** Transfer aborted by user."), qPrintable(lines.join('\n')));
    QCOMPARE(readFile(localPath("big.wv")), QByteArray("older"));
    QCOMPARE(strayFiles({"big.wv"}), QStringList());
    QVERIFY(s.device.write("*OPC?"));
  }

  // The user cancels an upload, over an older file or of a new one, on
  // every link: the older file stays as it was, nothing of the new one
  // stays, and no missing file is told of.
  void cancelledUploadKeepsOlderFile_data()
  {
    QTest::addColumn<int>("link");
    QTest::addColumn<bool>("older");
    for (const QPair<QString, int>& link : namedLinks()) {
      QTest::newRow(qPrintable(link.first + ", over a file")) << link.second << true;
      QTest::newRow(qPrintable(link.first + ", new file")) << link.second << false;
    }
  }

  void cancelledUploadKeepsOlderFile()
  {
    QFETCH(int, link);
    QFETCH(bool, older);
    QVERIFY(s.openAs("KVR9", "K01", SimInstrumentProcess::Link(link)));
    QFile big(localPath("big.wv"));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(1024LL * 1024 * 1024));
    big.close();
    if (older)
      QVERIFY(writeFile(s.host("D:/waves/big.wv"), "older"));
    connect(&s.device, &VisaDevice::ProgressUpdate, &s.device, &VisaDevice::cancel);
    TraceCapture log;
    const bool ok = FileTransfer(s.device).copyToInstrument(localPath("big.wv"), "D:/waves/big.wv");
    disconnect(&s.device, &VisaDevice::ProgressUpdate, &s.device, &VisaDevice::cancel);
    QVERIFY(!ok);
    const QStringList lines = log.texts();
    QVERIFY2(lines.contains("*** Transfer aborted by user."), qPrintable(lines.join('\n')));
    QCOMPARE(lines.filter("File does not exist"), QStringList());
    QCOMPARE(QDir(s.host("D:/waves")).entryList(QDir::Files),
             older ? QStringList{"big.wv"} : QStringList());
    if (older)
      QCOMPARE(readFile(s.host("D:/waves/big.wv")), QByteArray("older"));
    QVERIFY(s.device.write("*OPC?"));
  }

  // The link breaks in the middle of the block, on every link: the older
  // file stays as it was and nothing of the new one stays, once the session
  // is back, whether a send sees the break or only the closing check after
  // the last send does.
  void cutUploadKeepsOlderFile_data()
  {
    QTest::addColumn<int>("link");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("cutAfter");
    for (const QPair<QString, int>& link : namedLinks()) {
      QTest::newRow(qPrintable(link.first + ", sends fail"))
          << link.second << 64 * 1024 * 1024 << 100000;
      QTest::newRow(qPrintable(link.first + ", only the check fails"))
          << link.second << 5000 << 3000;
    }
  }

  void cutUploadKeepsOlderFile()
  {
    QFETCH(int, link);
    QFETCH(int, size);
    QFETCH(int, cutAfter);
    QVERIFY(s.openAs("KVR9", "K01", SimInstrumentProcess::Link(link)));
    QVERIFY(writeFile(localPath("cut.wv"), randomBytes(size)));
    QVERIFY(writeFile(s.host("D:/waves/cut.wv"), "older"));
    QVERIFY(s.sim.command(":SIM:FAULT:RECEIVE " + QString::number(cutAfter)));
    TraceCapture log;
    QVERIFY(!FileTransfer(s.device).copyToInstrument(localPath("cut.wv"), "D:/waves/cut.wv"));
    QCOMPARE(log.texts().filter("File does not exist"), QStringList());
    QCOMPARE(QDir(s.host("D:/waves")).entryList(QDir::Files), QStringList{"cut.wv"});
    QCOMPARE(readFile(s.host("D:/waves/cut.wv")), QByteArray("older"));
    QVERIFY(s.device.write("*OPC?"));
  }

  // Another caller's command while a transfer runs (delivered with the
  // first events it lets run: after the block's first piece, or while one
  // of its calls waits, on a busy machine that of the listing before the
  // block) is refused with a line saying so: nothing of it reaches the
  // instrument, and both directions carry every byte.
  void secondCommandDuringTransferRefused_data()
  {
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QString>("intruder");
    for (const char* name : {"create folder", "listing", "delete", "another upload",
                             "another download", "run", "close"}) {
      QTest::newRow(qPrintable(QString("up, ") + name)) << true << QString(name);
      QTest::newRow(qPrintable(QString("down, ") + name)) << false << QString(name);
    }
  }

  void secondCommandDuringTransferRefused()
  {
    QFETCH(bool, upload);
    QFETCH(QString, intruder);
    QVERIFY(s.openAs("JOLT7"));
    const QByteArray data = randomBytes(3 * 1024 * 1024 + 17);
    QVERIFY(writeFile(localPath("t.wv"), data));
    QVERIFY(writeFile(s.host("/var/user/t.wv"), data));
    QVERIFY(writeFile(s.host("/var/user/other.wv"), "other"));
    s.takeHistory();
    bool refused = false;
    const Intrusion intrude = intrusion(intruder);
    QMetaObject::invokeMethod(
        this, [&] { refused = !intrude(s.device, localPath("t.wv")); }, Qt::QueuedConnection);
    TraceCapture log;
    FileTransfer transfer(s.device);
    const bool copied = upload
                            ? transfer.copyToInstrument(localPath("t.wv"), "/var/user/t.wv")
                            : transfer.copyFromInstrument(localPath("down.wv"), "/var/user/t.wv");
    const QStringList lines = log.texts();
    QVERIFY2(copied, qPrintable(lines.join('\n')));
    QVERIFY(refused);
    QVERIFY(!lines.filter(QRegularExpression("^The instrument is busy")).isEmpty());
    QCOMPARE(readFile(upload ? s.host("/var/user/t.wv") : localPath("down.wv")), data);
    const QStringList sent = s.takeHistory();
    QCOMPARE(sent.filter(QRegularExpression("MDIR|sub|SEL|second|other|\\*\\.wv")), QStringList());
    QVERIFY(s.device.isOpen());
    QVERIFY(!QFileInfo::exists(localPath("t.wv.2")));
  }

  // A block that stops: what came counts, also the piece of the read that
  // failed; a block whose data are whole but whose terminator never comes
  // is a success with one warning.
  void stalledBlocksTellWhatCame_data()
  {
    QTest::addColumn<int>("stallAfter");
    QTest::addColumn<bool>("copied");
    QTest::addColumn<QStringList>("problems");
    const int header = 8; // "#6200000"
    QTest::newRow("in the data") << header + 50000 << false
                                 << QStringList{"Reading binary data block failed.",
                                                "50000 bytes already received.",
                                                "150000 bytes remaining."};
    QTest::newRow("before the terminator")
        << header + 200000 << true << QStringList{"No terminating character received."};
  }

  void stalledBlocksTellWhatCame()
  {
    QFETCH(int, stallAfter);
    QFETCH(bool, copied);
    QFETCH(QStringList, problems);
    const QByteArray data = randomBytes(200000);
    QVERIFY(writeFile(s.host("D:/waves/st.wv"), data));
    QVERIFY(s.device.setTimeout(300));
    QVERIFY(strikeDataReply("STALL," + QString::number(stallAfter)));
    TraceCapture log;
    QCOMPARE(FileTransfer(s.device).copyFromInstrument(localPath("st.wv"), "D:/waves/st.wv"),
             copied);
    QStringList shown;
    for (const TraceLine& line : log.lines())
      if (line.second & (TraceWarning | TraceError))
        shown << line.first;
    QCOMPARE(shown.mid(0, problems.size()), problems);
    if (copied) {
      QCOMPARE(shown, problems);
      QCOMPARE(readFile(localPath("st.wv")), data);
    }
    QVERIFY(s.device.setTimeout(5000));
    QVERIFY(s.device.write("*OPC?"));
  }

  // An instrument's file goes through a store without a name and back.
  void storeRoundTrip()
  {
    const QByteArray data = randomBytes(2 * 1024 * 1024 + 5);
    QVERIFY(writeFile(s.host("D:/waves/s.wv"), data));
    QFile store;
    QVERIFY(store.open(fileno(std::tmpfile()), QIODevice::ReadWrite, QFileDevice::AutoCloseHandle));
    QVERIFY(store.write("left over from before") > 0);
    QVERIFY(FileTransfer(s.device).copyFromInstrument(store, "D:/waves/s.wv"));
    QCOMPARE(store.size(), qint64(data.size()));
    QVERIFY(FileTransfer(s.device).copyToInstrument(store, "D:/waves/back.wv"));
    QCOMPARE(readFile(s.host("D:/waves/back.wv")), data);
  }

  void gpibUploadSetsAndRestoresTerminator()
  {
    qputenv("ZVISA_ALIASES", ("GPIB0::28::INSTR=" + s.sim.resource()).toLatin1());
    VisaDevice gpib;
    QVERIFY(gpib.open("GPIB0::28::INSTR"));
    QVERIFY(writeFile(localPath("g.wv"), "gpib!"));
    s.takeHistory();
    QVERIFY(FileTransfer(gpib).copyToInstrument(localPath("g.wv"), "D:/waves/g.wv"));
    const QStringList sent = s.takeHistory();
    const int eoi = sent.indexOf("SYST:COMM:GPIB:LTER EOI");
    const int data = sent.indexOf("MMEM:DATA 'D:\\waves\\g.wv.part',#15gpib!");
    const int stan = sent.indexOf("SYST:COMM:GPIB:LTER STAN");
    QVERIFY(eoi >= 0 && eoi < data && data < stan);
    QCOMPARE(readFile(s.host("D:/waves/g.wv")), QByteArray("gpib!"));
  }
};

ZINTARA_TEST_MAIN(TestFileTransfer)
#include "tst_filetransfer.moc"
