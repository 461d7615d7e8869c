/*
 * Tests the dialog that turns a RIQ recording into a waveform file. Synthetic recordings are
 * written into a fixture directory and the dialog's pages are driven through their buttons as a
 * user would. Each recording is built from big-endian UDP blocks whose header fields come from a
 * Signal and whose I/Q samples are fixed functions of their index, so written samples can be
 * checked against sampleI and sampleQ. The Wizard subclass exposes the protected widgets and adds
 * helpers to open a file, check a packet and read the packet tree. The tests follow the page
 * order: init and pb_next_1 list the packets, pb_next_2 draws the preview, pb_next_3 shows the
 * output page, and pb_create writes the file and turns to the status page at index 4. Outcomes are
 * read from the widgets, from errors caught by the Tracer and from the written file read back with
 * readWv.
 */
#include "import/dlgwvfromriq.h"

#include "core/sourcestamp.h"
#include "core/vhfileio.h"
#include "core/wvreadcontext.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "tests/core/wvreadback.h"
#include "tests/import/filechange.h"
#include "tests/import/fixturedir.h"
#include "tests/import/listkeys.h"
#include "tests/import/tst_importwizardtesting.h"
#include "tests/import/writtenwords.h"
#include "tests/support/formlookup.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testmain.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryFile>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QtEndian>

#include <cmath>
#include <complex>
#include <vector>

namespace {

// Header figures of one packet, which udpBlock writes into every block. A file holding blocks with
// different figures lists them as different packets. Defaults are a 10 MHz sample rate, 1 MHz IF
// and 8 MHz bandwidth, and each test changes only what it varies.
struct Signal
{
  qint32 rate = 10000000;
  double ifHz = 1000000.0;
  quint32 bandwidth = 8000000;
};

// The sample pair k of every fixture packet.
qint16 sampleI(int k)
{
  // Runs through -10000 .. 9999 and repeats every 20000 samples, so it fits a qint16 and differs
  // from sampleQ; e.g. k = 25000 gives 5000 - 10000 = -5000.
  return qint16(k % 20000 - 10000);
}

qint16 sampleQ(int k)
{
  // Steps by 7 through -10000 .. 10993 and repeats every 3000 samples; e.g. k = 2999 gives 20993 -
  // 10000 = 10993.
  return qint16(7 * (k % 3000) - 10000);
}

// One big-endian UDP block of samples first .. first + count - 1.
QByteArray udpBlock(const Signal& s, int first, int count)
{
  // The block holds 28 bytes of common header, 56 of extension and 4 bytes per sample. It starts
  // zero-filled, so every field not set below stays 0; e.g. count = 10 gives 124 bytes.
  QByteArray b(28 + 56 + 4 * count, 0);
  char* d = b.data();
  // The reader checks this first word as the magic number; contentRefusals spoils its first byte
  // to provoke the refusal.
  qToBigEndian<quint32>(0x000EB200, d);
  qToBigEndian<quint16>(1, d + 4);
  qToBigEndian<quint16>(901, d + 16);
  // The sample count at offset 20 is the field setTraceLength overwrites to empty a block after it
  // was listed.
  qToBigEndian<qint16>(qint16(count), d + 20);
  d[23] = 56;
  qToBigEndian<quint32>(0x80000000u, d + 24);
  char* o = d + 28;
  // The IF goes in as whole hertz: the remainder modulo 65536 at offset 8 and the quotient at
  // offset 40 of the extension. E.g. 2.4e9 is stored as 6144 and 36621, since 36621 * 65536 + 6144
  // = 2400000000.
  const quint64 ifWhole = quint64(s.ifHz);
  qToBigEndian<quint16>(4, o + 2);
  qToBigEndian<qint32>(s.rate, o + 4);
  qToBigEndian<quint32>(quint32(ifWhole % 65536), o + 8);
  qToBigEndian<quint32>(s.bandwidth, o + 12);
  qToBigEndian<quint32>(quint32(ifWhole / 65536), o + 40);
  char* iq = d + 84;
  for (int k = 0; k < count; ++k) {
    // first + k keeps the index counting across blocks, so a packet's samples match sampleI and
    // sampleQ of their position in the packet, not in the block.
    qToBigEndian<qint16>(sampleI(first + k), iq + 4 * k);
    qToBigEndian<qint16>(sampleQ(first + k), iq + 4 * k + 2);
  }
  return b;
}

// A packet of `samples` samples in blocks of at most `perBlock`.
QByteArray packet(const Signal& s, int samples, int perBlock = 20000)
{
  // Blocks are appended back to back; e.g. 2500 samples with perBlock 1000 give blocks of 1000,
  // 1000 and 500. Packets built this way are concatenated the same way to put several packets in
  // one file.
  QByteArray bytes;
  for (int first = 0; first < samples; first += perBlock)
    bytes += udpBlock(s, first, qMin(perBlock, samples - first));
  return bytes;
}

// The dialog with its widgets at hand, as a user meets it.
class Wizard : public DlgWvFromRiq
{
public:
  using DlgWvFromRiq::le_clockrate;
  using DlgWvFromRiq::le_copyright;
  using DlgWvFromRiq::le_infile1;
  using DlgWvFromRiq::le_outfile;
  using DlgWvFromRiq::rb_sc_auto;
  using DlgWvFromRiq::rb_sc_no;
  using DlgWvFromRiq::rb_sc_up;
  using DlgWvFromRiq::sw_assist;
  using DlgWvFromRiq::te_comment;
  using DlgWvFromRiq::te_result;

  QTreeWidget* tree() const { return findChild<QTreeWidget*>("tw_content"); }
  QString info() const { return findChild<QLabel*>("l_info")->text(); }
  // The status page as plain text; tests look at its first and last lines, such as the closing
  // "Import completed" or "Import failed".
  QString log() const { return te_result->toPlainText(); }

  // Opens the file and goes on to the packet page.
  void openFile(const QString& path)
  {
    // On failure QVERIFY returns from this helper only: the test is marked failed but the caller
    // goes on.
    QVERIFY(init(path));
    // Turning the first page is what reads the file and fills the packet tree.
    click(this, "pb_next_1");
  }

  // setCheckState alone does not reach the dialog, which reacts to itemClicked. The tree emits
  // that only on a real click, so it is emitted by hand; this lets the dialog uncheck the other
  // packets and update pb_next_2.
  void check(int packet, Qt::CheckState state)
  {
    QTreeWidgetItem* item = tree()->topLevelItem(packet);
    item->setCheckState(0, state);
    emit tree()->itemClicked(item, 0);
  }

  QStringList packetNames() const
  {
    QStringList names;
    for (int i = 0; i < tree()->topLevelItemCount(); ++i)
      names << tree()->topLevelItem(i)->text(0);
    return names;
  }

  // The value column of a packet's row.
  QString row(int packet, const QString& name) const
  {
    // Searches the packet's child rows by their label in column 0 and returns column 1. An absent
    // label gives an empty string, so the comparison fails instead of crashing.
    QTreeWidgetItem* item = tree()->topLevelItem(packet);
    for (int c = 0; c < item->childCount(); ++c)
      if (item->child(c)->text(0) == name)
        return item->child(c)->text(1);
    return QString();
  }
};

// Sets a big-endian trace length of the block at pos in an existing file.
bool setTraceLength(const QString& path, qint64 pos, qint16 length)
{
  // Offset 20 of a block is the sample count udpBlock writes, so only those two bytes change and
  // the file keeps its length. E.g. the second block of a packet in 100-sample blocks starts at 28
  // + 56 + 400 = 484. A failed open, seek or write gives false.
  QFile f(path);
  char bytes[2];
  qToBigEndian(length, bytes);
  return f.open(QIODevice::ReadWrite) && f.seek(pos + 20) && f.write(bytes, 2) == 2;
}

} // namespace

// QtTest runs each private slot as a test; fixture files go through dir and the errors the dialog
// logs are collected by m_tracer.
class TestDlgWvFromRiq : public QObject
{
  Q_OBJECT

  FixtureDir dir{".riq"};
  Tracer m_tracer;

  QString outPath(const QString& name) const { return dir.filePath(name); }

private slots:
  // QtTest calls init before every test function; taking the lines drops what the previous test
  // logged, so loggedErrors sees only the current test's errors.
  void init() { m_tracer.takeLines(); }

  void fixedSizeForm()
  {
    Wizard wizard;
    QCOMPARE(wizard.windowTitle(), QString("Create Waveform From RIQ File"));
    QCOMPARE(wizard.size(), QSize(610, 500));
    // Equal minimum and maximum sizes mean the form cannot be resized.
    QCOMPARE(wizard.minimumSize(), wizard.maximumSize());
  }

  void initDerivesTheOutputFromTheFileName_data()
  {
    // The extension is replaced only in the file name; a path without one gets ".wv" appended, and
    // an empty path yields just ".wv".
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("output");
    QTest::newRow("extension replaced") << "/rec/a.riq"
                                        << "/rec/a.wv";
    QTest::newRow("last dot only") << "/rec/a.b.riq"
                                   << "/rec/a.b.wv";
    // A dot in a folder name must not cut the path into a sibling's name.
    QTest::newRow("dot in a folder") << "/x.y/rec"
                                     << "/x.y/rec.wv";
    QTest::newRow("no extension") << "/rec/take"
                                  << "/rec/take.wv";
    QTest::newRow("empty") << ""
                           << ".wv";
  }

  void initDerivesTheOutputFromTheFileName()
  {
    QFETCH(QString, path);
    QFETCH(QString, output);
    Wizard wizard;
    // The wizard starts on the last page with pb_next_2 enabled, so the checks below prove init
    // turns back to the first page and disables that button.
    wizard.sw_assist->setCurrentIndex(4);
    child<QPushButton>(&wizard, "pb_next_2")->setEnabled(true);
    QVERIFY(wizard.init(path));
    QCOMPARE(wizard.sw_assist->currentIndex(), 0);
    QCOMPARE(wizard.le_infile1->text(), path);
    QCOMPARE(wizard.le_outfile->text(), output);
    QVERIFY(!child<QPushButton>(&wizard, "pb_next_2")->isEnabled());
  }

  void contentListsOnePacketPerSignal()
  {
    Signal a;
    a.rate = 20000000;
    a.ifHz = 2.4e9;
    Signal b = a;
    b.bandwidth = 1000;
    // b differs from a only in bandwidth, and the third packet repeats a after b, so the file
    // lists three packets. The first holds 2000 samples in two blocks of 1000, hence "UDP Blocks"
    // 2.
    const QString file = dir.write(packet(a, 2000, 1000) + packet(b, 10) + packet(a, 30));
    Wizard wizard;
    wizard.openFile(file);
    QCOMPARE(wizard.sw_assist->currentIndex(), 1);
    QCOMPARE(wizard.findChild<QLabel*>("l_infilename")->text(), file);
    QCOMPARE(wizard.packetNames(), (QStringList{"Packet 1", "Packet 2", "Packet 3"}));
    for (int i = 0; i < 3; ++i) {
      QTreeWidgetItem* item = wizard.tree()->topLevelItem(i);
      QCOMPARE(item->childCount(), 5);
      QVERIFY(item->isExpanded());
      // Only the first packet starts checked.
      QCOMPARE(item->checkState(0), i == 0 ? Qt::Checked : Qt::Unchecked);
    }
    QCOMPARE(wizard.row(0, "Samples"), QString("2000"));
    QCOMPARE(wizard.row(0, "Sample Rate"), QString("20000 kHz"));
    QCOMPARE(wizard.row(0, "IF Frequency"), QString("2400 MHz"));
    // Play time is samples over rate: 2000 / 20000000 = 0.0001 s.
    QCOMPARE(wizard.row(0, "Play Time"), QString("0.0001 s"));
    QCOMPARE(wizard.row(0, "UDP Blocks"), QString("2"));
    QCOMPARE(wizard.row(2, "Samples"), QString("30"));
    QVERIFY(child<QPushButton>(&wizard, "pb_next_2")->isEnabled());

    // One packet at most; none checked means nothing to go on with.
    wizard.check(2, Qt::Checked);
    // Checking packet 3 unchecks packet 1, so exactly one packet stays chosen and pb_next_2 stays
    // enabled.
    QCOMPARE(wizard.tree()->topLevelItem(0)->checkState(0), Qt::Unchecked);
    QVERIFY(child<QPushButton>(&wizard, "pb_next_2")->isEnabled());
    wizard.check(2, Qt::Unchecked);
    QVERIFY(!child<QPushButton>(&wizard, "pb_next_2")->isEnabled());
    // A click on a field row of packet 2 checks no packet, so pb_next_2 stays disabled.
    emit wizard.tree()->itemClicked(wizard.tree()->topLevelItem(1)->child(0), 0);
    QVERIFY(!child<QPushButton>(&wizard, "pb_next_2")->isEnabled());
  }

  void contentPlayTimeOfALongPacket()
  {
    // 1,000,000 samples at 10 MHz play for a tenth of a second.
    Wizard wizard;
    // 1,000,000 samples in blocks of 32000 make 31 full blocks and one of 8000.
    wizard.openFile(dir.write(packet(Signal(), 1000000, 32000)));
    QCOMPARE(wizard.row(0, "Samples"), QString("1000000"));
    QCOMPARE(wizard.row(0, "Sample Rate"), QString("10000 kHz"));
    QCOMPARE(wizard.row(0, "Play Time"), QString("0.1 s"));
  }

  void contentRefusals()
  {
    Wizard wizard;
    wizard.openFile(outPath("missing.riq"));
    QCOMPARE(wizard.packetNames(), QStringList{"Cannot open file."});
    // The refusal is a single top-level row that is only enabled, so it can be neither checked nor
    // selected as a packet.
    QCOMPARE(wizard.tree()->topLevelItem(0)->flags(), Qt::ItemIsEnabled);
    QVERIFY(!child<QPushButton>(&wizard, "pb_next_2")->isEnabled());

    QByteArray spoilt = packet(Signal(), 10);
    // A spoilt magic word makes the file unreadable as RIQ; the log names the reason while the
    // tree says only that the content cannot be read.
    spoilt[0] = 0x7F;
    wizard.openFile(dir.write(spoilt));
    QCOMPARE(wizard.packetNames(), QStringList{"Cannot read content."});
    QVERIFY(loggedErrors(m_tracer).contains("Invalid magic number in common header."));
    QVERIFY(!child<QPushButton>(&wizard, "pb_next_2")->isEnabled());

    // An empty recording says why nothing is listed.
    wizard.openFile(dir.write(QByteArray()));
    QCOMPARE(wizard.packetNames(), QStringList{"Cannot read content."});
    // The first child of the refusal row carries the reason.
    QCOMPARE(wizard.tree()->topLevelItem(0)->child(0)->text(0),
             QString("The file is empty: it holds no recording."));
    QVERIFY(!child<QPushButton>(&wizard, "pb_next_2")->isEnabled());
  }

  // A recording cut inside its last block lists the samples it holds and
  // says so on the page.
  void cutRecordingIsToldOnThePage()
  {
    Wizard wizard;
    // Blocks of 20 and 10 samples: the second starts at 84 + 80 = 164 and is 84 + 40 = 124 bytes
    // long. Chopping 2 bytes leaves half of its last sample, so 9 whole samples remain and the
    // packet lists 20 + 9 = 29.
    wizard.openFile(dir.write(packet(Signal(), 30, 20).chopped(2)));
    QCOMPARE(wizard.packetNames(), QStringList{"Packet 1"});
    QCOMPARE(wizard.row(0, "Samples"), QString("29"));
    QCOMPARE(child<QLabel>(&wizard, "l_listingNotice")->text(),
             QString("The recording ends inside its block at position 164, which holds 10 "
                     "samples: it was cut short, and the 9 samples of that block the file "
                     "holds are taken."));
    // A cut recording can still be imported.
    QVERIFY(child<QPushButton>(&wizard, "pb_next_2")->isEnabled());
  }

  // An empty input field must not list the packets of the file read before.
  void emptyInputFieldListsNothing()
  {
    Wizard wizard;
    wizard.openFile(dir.write(packet(Signal(), 10)));
    QCOMPARE(wizard.packetNames(), QStringList{"Packet 1"});
    // The empty name follows a file that listed a packet, so a stale listing would show "Packet
    // 1".
    wizard.openFile("");
    QCOMPARE(wizard.packetNames(), QStringList{"Cannot open file."});
    QVERIFY(!child<QPushButton>(&wizard, "pb_next_2")->isEnabled());
  }

  void previewShowsTheFirstSamples_data()
  {
    QTest::addColumn<int>("samples");
    QTest::addColumn<QString>("scaling");
    QTest::addColumn<QString>("info");
    // The preview evaluates at most 10000 samples whatever the scaling; shorter packets are
    // evaluated whole.
    QTest::newRow("short, no scaling") << 4000 << "rb_sc_no"
                                       << "4000 samples evaluated.";
    QTest::newRow("short, down only") << 4000 << "rb_sc_up"
                                      << "4000 samples evaluated.";
    QTest::newRow("short, full auto") << 4000 << "rb_sc_auto"
                                      << "4000 samples evaluated.";
    QTest::newRow("long") << 50000 << "rb_sc_auto"
                          << "10000 samples evaluated.";
  }

  void previewShowsTheFirstSamples()
  {
    QFETCH(int, samples);
    QFETCH(QString, scaling);
    QFETCH(QString, info);
    Signal s;
    s.rate = 2500000;
    s.ifHz = 2.4e9;
    s.bandwidth = 40000000;
    Wizard wizard;
    // The scaling is chosen before the file is opened, so the first preview already uses it.
    wizard.findChild<QRadioButton*>(scaling)->setChecked(true);
    wizard.openFile(dir.write(packet(s, samples)));
    // The preview replaces the comment with the packet's figures, as this text shows.
    wizard.te_comment->setPlainText("old comment");
    click(&wizard, "pb_next_2");
    QCOMPARE(wizard.sw_assist->currentIndex(), 2);
    QCOMPARE(wizard.info(), info);
    // The clock field takes the packet's sample rate of 2.5 MHz.
    QCOMPARE(wizard.le_clockrate->value(), 2.5e6);
    // ifHz 2.4e9 appears as 2400.000000 MHz and a 40 MHz bandwidth as 40000.000000 kHz, each with
    // six decimals.
    QCOMPARE(wizard.te_comment->toPlainText(),
             QString("RF=2400.000000 MHz, Bandwidth=40000.000000 kHz"));
    QVERIFY(loggedErrors(m_tracer).isEmpty());
  }

  // The recording's own sample rate is the waveform's clock, below the
  // field's least too; one beyond what a waveform file states is told with
  // the limit the field holds. Both were clamped without a word. A clock
  // the user typed over it stands when the preview is drawn again; another
  // packet brings its own.
  void previewShowsTheRecordingsClock_data()
  {
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("clock");
    QTest::addColumn<QStringList>("told");
    // "told" lists the messages the dialog puts up through ScriptedPrompts; rates within range
    // raise none.
    QTest::newRow("beyond a file's clock")
        << 700000000 << 600e6
        << QStringList{"The source's clock of 700.0 MHz is beyond the 600.0 MHz a waveform file "
                       "can state: the clock field holds 600.0 MHz."};
    QTest::newRow("below the field's least") << 500 << 500.0 << QStringList();
    QTest::newRow("within") << 10000000 << 10e6 << QStringList();
  }

  void previewShowsTheRecordingsClock()
  {
    QFETCH(int, rate);
    QFETCH(double, clock);
    QFETCH(QStringList, told);
    Signal s;
    s.rate = rate;
    Signal other;
    other.rate = 2000000;
    const QString out = outPath(QString("clock-%1.wv").arg(rate));
    Wizard wizard;
    // The second packet has its own 2 MHz rate, so the end of the test can show that choosing it
    // replaces the clock.
    wizard.openFile(dir.write(packet(s, 100) + packet(other, 100)));
    ScriptedPrompts& prompts = *ScriptedPrompts::current();
    // Cleared so that only the messages of this preview are compared.
    prompts.clear();
    click(&wizard, "pb_next_2");
    QCOMPARE(wizard.le_clockrate->value(), clock);
    QStringList shown;
    for (const ScriptedPrompts::Asked& asked : prompts.asked)
      shown << asked.text;
    QCOMPARE(shown, told);
    click(&wizard, "pb_next_3");
    wizard.le_outfile->setText(out);
    click(&wizard, "pb_create");
    QVERIFY(wizard.log().endsWith("Import completed"));
    // The written file states the clock the field held.
    QCOMPARE(readWv(out)->ctx.dClock, clock);

    // A clock typed over the recording's own. A click on a scaling button redraws the preview,
    // which keeps this clock for the same packet but takes 2 MHz once packet 2 is checked.
    wizard.le_clockrate->setVal(3e6);
    // The create step left the status page, so the preview page is set directly.
    wizard.sw_assist->setCurrentIndex(2);
    click(&wizard, "rb_sc_no");
    QCOMPARE(wizard.le_clockrate->value(), 3e6);
    wizard.check(1, Qt::Checked);
    click(&wizard, "rb_sc_auto");
    QCOMPARE(wizard.le_clockrate->value(), 2e6);
  }

  // A recording that lost its samples after its directory was read: the
  // preview, whatever its scaling, says so in its info line.
  void previewOfAnEmptiedPacket_data()
  {
    QTest::addColumn<QString>("scaling");
    QTest::newRow("no scaling") << "rb_sc_no";
    QTest::newRow("down only") << "rb_sc_up";
    QTest::newRow("full auto") << "rb_sc_auto";
  }

  void previewOfAnEmptiedPacket()
  {
    QFETCH(QString, scaling);
    const QString file = dir.write(packet(Signal(), 100));
    Wizard wizard;
    wizard.openFile(file);
    // The block's count is zeroed after the listing, so the recording no longer matches what was
    // read.
    QVERIFY(setTraceLength(file, 0, 0));
    wizard.findChild<QRadioButton*>(scaling)->setChecked(true);
    click(&wizard, "pb_next_2");
    QCOMPARE(wizard.sw_assist->currentIndex(), 2);
    // The info line joins both errors with a space; the log holds them as two entries.
    const QStringList errors = {SourceStamp::changedText(file), "Cannot read file content."};
    QCOMPARE(wizard.info(), errors.join(' '));
    QCOMPARE(loggedErrors(m_tracer), errors);
  }

  void previewWithoutAPacket()
  {
    Wizard wizard;
    wizard.openFile(dir.write(packet(Signal(), 10)));
    click(&wizard, "pb_next_2");
    QCOMPARE(wizard.info(), QString("10 samples evaluated."));
    // With no packet checked, the redraw that the scaling click triggers has no directory entry to
    // read.
    wizard.check(0, Qt::Unchecked);
    wizard.rb_sc_no->click();
    QCOMPARE(wizard.info(), QString("Cannot get directory structure from RIQ file cache."));
    QCOMPARE(loggedErrors(m_tracer),
             QStringList{"Cannot get directory structure from RIQ file cache."});
  }

  void createWritesTheChosenPacket()
  {
    Signal a;
    Signal b;
    b.rate = 4000000;
    // 50 samples at 10 MHz, then 2500 samples at 4 MHz in blocks of 1000; the written clock of 4e6
    // shows which packet was taken.
    const QString file = dir.write(packet(a, 50) + packet(b, 2500, 1000));
    const QString out = outPath("chosen.wv");
    Wizard wizard;
    // No scaling, so the written samples are the codes divided by 32768.
    wizard.rb_sc_no->setChecked(true);
    wizard.openFile(file);
    wizard.check(1, Qt::Checked);
    click(&wizard, "pb_next_2");
    click(&wizard, "pb_next_3");
    QCOMPARE(wizard.sw_assist->currentIndex(), 3);
    wizard.le_outfile->setText(out);
    // Braces are removed from both texts: "a{b}c" becomes "abc" and "}x{" becomes "x".
    wizard.te_comment->setPlainText("a{b}c");
    wizard.le_copyright->setText("}x{");
    click(&wizard, "pb_create");

    QCOMPARE(wizard.sw_assist->currentIndex(), 4);
    QVERIFY(loggedErrors(m_tracer).isEmpty());
    const QString log = wizard.log();
    QVERIFY2(log.contains(" Samples:    \t2500"), qPrintable(log));
    QVERIFY2(log.contains(" File:       \t" + out), qPrintable(log));
    QVERIFY(log.endsWith("Import completed"));

    auto r = readWv(out);
    QVERIFY(r->ok);
    QCOMPARE(r->ctx.lSamples, 2500);
    QCOMPARE(r->ctx.dClock, 4e6);
    QCOMPARE(r->ctx.sComment, QString("abc"));
    QCOMPARE(r->ctx.sCopyright, QString("x"));
    for (int k = 0; k < 2500; ++k) {
      // Each sample is its code over 32768; e.g. sample 0 holds I = -10000 / 32768, about -0.3052.
      // k counts from the start of packet 2, since packet() numbers each packet from 0.
      QVERIFY(std::fabs(r->samples[k].real() - sampleI(k) / 32768.0) < 1e-4);
      QVERIFY(std::fabs(r->samples[k].imag() - sampleQ(k) / 32768.0) < 1e-4);
    }
  }

  void createScalesToFullScale()
  {
    const QString out = outPath("loud.wv");
    Wizard wizard;
    // Only the file is opened; create is clicked from the packet page without turning the other
    // pages.
    wizard.openFile(dir.write(packet(Signal(), 3000)));
    wizard.rb_sc_auto->setChecked(true);
    wizard.le_outfile->setText(out);
    click(&wizard, "pb_create");
    QVERIFY(wizard.log().endsWith("Import completed"));
    auto r = readWv(out);
    QVERIFY(r->ok);
    double peak = 0.0;
    for (const auto& s : r->samples)
      peak = std::max(peak, double(std::abs(s)));
    // Full auto scaling brings the largest magnitude to 1.0 and leaves a peak offset of about 0
    // dB.
    QVERIFY(std::fabs(peak - 1.0) < 1e-4);
    QVERIFY(std::fabs(r->ctx.dTagPeakOffs) < 1e-3);
  }

  // The recording's 16-bit codes imported without scaling are written as
  // the same words: negative ones were written one word high.
  void codesKeepTheirWords()
  {
    const QString out = outPath("codes.wv");
    Wizard wizard;
    // 30000 samples in blocks of 20000 and 10000, so the codes cross a block boundary.
    wizard.openFile(dir.write(packet(Signal(), 30000)));
    wizard.rb_sc_no->setChecked(true);
    wizard.le_outfile->setText(out);
    click(&wizard, "pb_create");
    QVERIFY(wizard.log().endsWith("Import completed"));
    QVector<qint16> expected;
    for (int k = 0; k < 30000; ++k)
      expected << sampleI(k) << sampleQ(k);
    QCOMPARE(writtenWords(out), expected);
  }

  // Samples lost after the directory was read, a block's or all of them:
  // the recording is no longer the one listed, and nothing is written.
  void createOfAChangedPacketFails_data()
  {
    QTest::addColumn<int>("blockSamples");
    QTest::addColumn<qint64>("emptiedBlock");
    // 200 samples in blocks of 100 put the second block at 28 + 56 + 400 = 484; one block of 200
    // starts at 0.
    QTest::newRow("second block emptied") << 100 << qint64(28 + 56 + 400);
    QTest::newRow("only block emptied") << 200 << qint64(0);
  }

  void createOfAChangedPacketFails()
  {
    QFETCH(int, blockSamples);
    QFETCH(qint64, emptiedBlock);
    const QString file = dir.write(packet(Signal(), 200, blockSamples));
    const QString out = outPath("changed.wv");
    Wizard wizard;
    wizard.openFile(file);
    // One block's count is zeroed after the listing.
    QVERIFY(setTraceLength(file, emptiedBlock, 0));
    wizard.rb_sc_no->setChecked(true);
    wizard.le_outfile->setText(out);
    click(&wizard, "pb_create");
    QVERIFY(wizard.log().endsWith("Import failed"));
    // The status text shows the failure in red.
    QVERIFY(wizard.te_result->toHtml().contains("#c00000", Qt::CaseInsensitive));
    QVERIFY(loggedErrors(m_tracer).contains(SourceStamp::changedText(file)));
    // The reason stands on the status page, not only in the main log.
    QVERIFY2(wizard.log().contains(SourceStamp::changedText(file)), qPrintable(wizard.log()));
    QVERIFY(!QFile::exists(out));
  }

  // The clock and comment follow the recording as read: one replaced under
  // its name, or a link moved, between the pages is another recording. A
  // comment the user typed stands, for another packet or file too.
  void fieldsFollowTheRecordingAsRead_data() { fileChangeTable(); }

  void fieldsFollowTheRecordingAsRead()
  {
    QFETCH(FileChange, change);
    Signal first;
    // first has a 1 MHz rate and the default 1 MHz IF; second differs in both, so the clock and
    // the comment each tell which recording was read.
    first.rate = 1000000;
    Signal second;
    second.rate = 4000000;
    second.ifHz = 2000000.0;
    ChangingFile file(dir, change);
    Wizard wizard;
    wizard.openFile(file.start(packet(first, 100)));
    click(&wizard, "pb_next_2");
    QCOMPARE(wizard.le_clockrate->value(), 1e6);
    QVERIFY(wizard.te_comment->toPlainText().startsWith("RF=1.000000 MHz"));
    // A typed clock, then back to the first page so the file is read again.
    wizard.le_clockrate->setVal(3e6);
    wizard.sw_assist->setCurrentIndex(0);
    // The file changes in the way this row names; FileChange::None keeps the first recording.
    QVERIFY(file.change(packet(second, 100)));
    click(&wizard, "pb_next_1");
    click(&wizard, "pb_next_2");
    const bool same = change == FileChange::None;
    QCOMPARE(wizard.le_clockrate->value(), same ? 3e6 : 4e6);
    QVERIFY2(wizard.te_comment->toPlainText().startsWith(same ? "RF=1.000000" : "RF=2.000000"),
             qPrintable(wizard.te_comment->toPlainText()));

    // Typed: it stands for another packet and another recording.
    wizard.te_comment->setPlainText("take 7");
    wizard.sw_assist->setCurrentIndex(0);
    // A file holding both packets. The clock still follows the packet, 1 MHz for packet 1 and 4
    // MHz once packet 2 is checked and the preview redrawn, while the typed comment stays.
    wizard.openFile(dir.write(packet(first, 100) + packet(second, 100)));
    click(&wizard, "pb_next_2");
    QCOMPARE(wizard.le_clockrate->value(), 1e6);
    wizard.check(1, Qt::Checked);
    click(&wizard, "rb_sc_no");
    QCOMPARE(wizard.le_clockrate->value(), 4e6);
    QCOMPARE(wizard.te_comment->toPlainText(), QString("take 7"));
  }

  // One packet checked at a time, whichever the user checked last, by the
  // pointer or by Space on the current entry.
  void oneCheckedPacketWhateverTheKey()
  {
    Wizard wizard;
    wizard.show();
    Signal other;
    other.rate = 2000000;
    wizard.openFile(dir.write(packet(Signal(), 10) + packet(other, 20)));
    QTreeWidget* tree = wizard.tree();
    QCOMPARE(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* a = tree->topLevelItem(0);
    QTreeWidgetItem* b = tree->topLevelItem(1);
    // The click path chooses packet 2 first, so Space must then take the choice back to packet 1.
    wizard.check(1, Qt::Checked);
    QCOMPARE(a->checkState(0), Qt::Unchecked);
    // Select a, press Space.
    pressSpaceOn(tree, a);
    QCOMPARE(a->checkState(0), Qt::Checked);
    QCOMPARE(b->checkState(0), Qt::Unchecked);
    const QString out = outPath("space.wv");
    // The output page is set directly to write the file.
    wizard.sw_assist->setCurrentIndex(3);
    wizard.le_outfile->setText(out);
    click(&wizard, "pb_create");
    QVERIFY(wizard.log().endsWith("Import completed"));
    // 10 samples prove that packet 1, checked by Space, was the one imported.
    QCOMPARE(readWv(out)->ctx.lSamples, 10);
  }

  void createRefusals()
  {
    const QString file = dir.write(packet(Signal(), 10));
    Wizard wizard;
    wizard.openFile(file);
    wizard.sw_assist->setCurrentIndex(3);
    wizard.le_outfile->clear();
    // An empty output name keeps the output page and logs the reason.
    click(&wizard, "pb_create");
    QCOMPARE(wizard.sw_assist->currentIndex(), 3);
    QCOMPARE(loggedErrors(m_tracer), QStringList{"Output file name is empty."});

    // Naming the source as output is refused, and the source bytes stay as written.
    wizard.le_outfile->setText(file);
    click(&wizard, "pb_create");
    QCOMPARE(wizard.sw_assist->currentIndex(), 3);
    QCOMPARE(loggedErrors(m_tracer), QStringList{"Output file must differ from the source file."});
    QCOMPARE(readFile(file), packet(Signal(), 10));

    // No packet chosen: the status page says the run failed.
    const QString out = outPath("unchosen.wv");
    // With no packet checked, the run reaches the status page and fails at its first step, reading
    // the directory entry.
    wizard.check(0, Qt::Unchecked);
    wizard.le_outfile->setText(out);
    click(&wizard, "pb_create");
    QCOMPARE(wizard.sw_assist->currentIndex(), 4);
    QCOMPARE(loggedErrors(m_tracer),
             QStringList{"Cannot get directory structure from RIQ file cache."});
    QVERIFY(wizard.log().startsWith("Reading directory entry from cache."));
    QVERIFY(wizard.log().endsWith("Import failed"));
    QVERIFY(!QFile::exists(out));
  }

  void cancelStopsTheImport()
  {
    const QString out = outPath("cancelled.wv");
    Wizard wizard;
    // 12,000,000 samples in blocks of 32000 make 375 blocks, long enough that the import is still
    // running when the cancel arrives.
    wizard.openFile(dir.write(packet(Signal(), 12000000, 32000)));
    wizard.le_outfile->setText(out);
    // Cancel at every pass of the event loop once the progress window
    // exists: the first lands before the read of the recording begins.
    QTimer canceller;
    connect(&canceller, &QTimer::timeout, &wizard, [&wizard] {
      // The progress window is looked up by type on each pass, since it exists only while create
      // runs.
      if (auto* progress = wizard.findChild<QtProgressDialog*>())
        emit progress->canceled();
    });
    canceller.start(0);
    click(&wizard, "pb_create");
    // Stopped once create returns, so no cancel reaches the checks below.
    canceller.stop();
    // No "Scaling" line: the run stopped before that step.
    QVERIFY2(!wizard.log().contains("Scaling"), qPrintable(wizard.log()));
    QVERIFY(wizard.log().endsWith("Import failed"));
    QVERIFY(loggedErrors(m_tracer).contains("*** Action aborted by user."));
    QVERIFY(!QFile::exists(out));
    // No file whose name starts with "cancelled" is left in the directory, whole or partial.
    QCOMPARE(QDir(dir.filePath("")).entryList({"cancelled*"}, QDir::Files), QStringList());
  }

  void settingsRoundTrip()
  {
    QSettings settings(outPath("settings.ini"), QSettings::IniFormat);
    {
      Wizard wizard;
      wizard.le_infile1->setText("/rec/in.riq");
      wizard.rb_sc_up->setChecked(true);
      wizard.le_outfile->setText("/rec/out.wv");
      wizard.te_comment->setPlainText("two\nlines");
      wizard.le_copyright->setText("lab");
      wizard.le_clockrate->setVal(2.5e6);
      // The first wizard is destroyed at the end of this scope, so the second reads only what the
      // settings hold.
      wizard.writeSettings(settings);
    }
    // Scale down only is stored as 2.
    QCOMPARE(settings.value("Riq2Wv/scaling").toInt(), 2);
    Wizard wizard;
    wizard.readSettings(settings);
    QCOMPARE(wizard.le_infile1->text(), QString("/rec/in.riq"));
    QVERIFY(wizard.rb_sc_up->isChecked());
    QCOMPARE(wizard.le_outfile->text(), QString("/rec/out.wv"));
    QCOMPARE(wizard.te_comment->toPlainText(), QString("two\nlines"));
    QCOMPARE(wizard.le_copyright->text(), QString("lab"));
    QCOMPARE(wizard.le_clockrate->value(), 2.5e6);
  }

  void settingsDefaultsAndLimits()
  {
    QSettings settings(outPath("limits.ini"), QSettings::IniFormat);
    // 0 is no stored scaling and 1e9 lies beyond the 600 MHz the clock field holds, so both fall
    // back.
    settings.setValue("Riq2Wv/scaling", 0);
    settings.setValue("Riq2Wv/clock", 1e9);
    Wizard wizard;
    wizard.readSettings(settings);
    // Outside the form: the defaults.
    QVERIFY(wizard.rb_sc_auto->isChecked());
    QCOMPARE(wizard.le_clockrate->value(), 100e6);
    QCOMPARE(wizard.le_infile1->text(), QString());

    QSettings empty(outPath("empty.ini"), QSettings::IniFormat);
    // rb_sc_no is checked first, so the fall back to auto on empty settings can be seen.
    wizard.rb_sc_no->setChecked(true);
    wizard.readSettings(empty);
    QVERIFY(wizard.rb_sc_auto->isChecked());
    QCOMPARE(wizard.le_clockrate->value(), 100e6);
  }
};

ZINTARA_TEST_MAIN(TestDlgWvFromRiq)
#include "tst_dlgwvfromriq.moc"
