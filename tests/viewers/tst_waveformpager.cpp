/*
 * Checks WaveformPager against ramp files, each sample of which lets RampWaveform recover its own
 * index and marker, so verifyPage can prove that the page shown is exactly the samples from
 * pageStart on. Ramp files are written once per sample count into one temporary folder and shared
 * by every test. Data rows replay space-separated operations through apply and then compare
 * displayPoints and pageStart. The other tests cover spectrum limits, frequency zoom, playing, how
 * many samples the cache reads, a file cut while open, cancelling or releasing during a load, a
 * load started inside another, and the refusal messages. TempFolder and openFilesIn together check
 * that loading keeps no temporary copies open.
 */
#include "viewers/waveformpager.h"

#include "core/sourcestamp.h"
#include "frame/qtprogressdialog.h"
#include "tests/core/tracecapture.h"
#include "tests/support/testmain.h"
#include "tests/viewers/rampwaveform.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// Points the pager's temporary files into dir while it lives.
class TempFolder
{
public:
  // Keeps the caller's TMPDIR so the destructor can restore it; Qt on Unix takes its temporary
  // path from TMPDIR, so only files created while this object lives land in dir.
  explicit TempFolder(const QString& dir)
      : m_previous(qgetenv("TMPDIR"))
  {
    qputenv("TMPDIR", dir.toLocal8Bit());
  }
  ~TempFolder() { qputenv("TMPDIR", m_previous); }

private:
  // TMPDIR as it was before construction, put back by the destructor.
  QByteArray m_previous;
};

// The files this process holds open in dir, largest first, as paths that
// reach them: temporary files may have no name in the folder at all.
QStringList openFilesIn(const QString& dir)
{
  // Each entry of /proc/self/fd is a link for one open descriptor; QDir::System keeps links whose
  // target no longer exists, as for an unlinked file, and matching the target's prefix still finds
  // those.
  QFileInfoList open;
  for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System))
    if (fd.symLinkTarget().startsWith(dir))
      open << fd;
  // The size of a descriptor link is that of the file it reaches, so the largest open file comes
  // first.
  std::sort(open.begin(), open.end(),
            [](const QFileInfo& a, const QFileInfo& b) { return a.size() > b.size(); });
  QStringList paths;
  for (const QFileInfo& fd : open)
    paths << fd.absoluteFilePath();
  return paths;
}

} // namespace

class TestWaveformPager : public QObject
{
  Q_OBJECT

private:
  // Holds the ramp files for the whole run; initTestCase fails every test if it could not be
  // created.
  QTemporaryDir m_dir;
  // Ramp paths by sample count, so a size asked for by several tests is written only once.
  QMap<int, QString> m_files;
  // Parent handed to every pager; the cancel test finds the pager's progress dialog among this
  // widget's children.
  QWidget m_owner;

  // A ramp waveform of that many samples at 1 MHz, written once.
  QString ramp(int samples)
  {
    // A failed write is not cached and returns an empty path, so the next load of it fails and a
    // later call tries the write again.
    if (!m_files.contains(samples)) {
      const QString path = m_dir.filePath(QString("ramp%1.wv").arg(samples));
      if (!RampWaveform::write(path, samples, 1e6))
        return QString();
      m_files.insert(samples, path);
    }
    return m_files.value(samples);
  }

  static bool loadAndShow(WaveformPager& pager, const QString& path)
  {
    // Short-circuit: the page is filled only if the load succeeded, at whatever start the load
    // left.
    return pager.load(path) && pager.fillDisplay(pager.pageStart());
  }

  // The page holds exactly the samples from the page start on, with their markers.
  static void verifyPage(const WaveformPager& pager)
  {
    const QList<IQData>& page = pager.page();
    QCOMPARE(page.size(), pager.displayPoints());
    // The first and last samples must carry the indices pageStart and pageStart + size - 1, so the
    // page is neither shifted nor short.
    QCOMPARE(RampWaveform::indexOf(page.first()), pager.pageStart());
    QCOMPARE(RampWaveform::indexOf(page.last()), pager.pageStart() + page.size() - 1);
    QCOMPARE(pager.pageMarkers().size(), page.size());
    // The markers must be the same count as the samples and line up with them at both ends.
    QCOMPARE(quint8(pager.pageMarkers().first()), RampWaveform::markerAt(pager.pageStart()));
    QCOMPARE(quint8(pager.pageMarkers().last()),
             RampWaveform::markerAt(pager.pageStart() + page.size() - 1));
  }

  static void apply(WaveformPager& pager, const QString& operation)
  {
    // mid(7) and mid(9) drop the "cursor:" and "position:" prefixes and leave the number. QFAIL
    // here returns only from apply; the caller goes on looping but the test is already failed.
    if (operation.startsWith("cursor:"))
      pager.setCursorInPage(operation.mid(7).toInt());
    else if (operation.startsWith("position:"))
      pager.setPosition(operation.mid(9).toDouble());
    else if (operation == "in")
      pager.zoomIn();
    else if (operation == "out")
      pager.zoomOut();
    else if (operation == "fwd")
      pager.forward();
    else if (operation == "rev")
      pager.reverse();
    else if (operation == "fwdlittle")
      pager.forwardLittle();
    else if (operation == "revlittle")
      pager.reverseLittle();
    else if (operation == "start")
      pager.moveStart();
    else if (operation == "end")
      pager.moveEnd();
    else
      QFAIL(qPrintable("unknown operation " + operation));
  }

private slots:
  void initTestCase() { QVERIFY(m_dir.isValid()); }

  // The rows expect 5000 points at first and a zoom ladder through 50, 100, 200, 500, 1000, 2000,
  // 5000, 10000, 20000, 50000, 100000, never past the sample count. Zooming keeps the cursor's
  // sample at the same place on screen, by default the middle. For example, "in from 5000" has its
  // cursor at 2500 and shows 2000 points from 2500 - 1000 = 1500. Starts are clamped to 0 and to
  // samples - points. With "zoom out near the end", the cursor is at 95000 + 4999 and the page of
  // 10000 is clamped to 90000, then the page of 20000 to 80000.
  void zoomAndPagePositions_data()
  {
    QTest::addColumn<int>("samples");
    QTest::addColumn<QString>("operations");
    QTest::addColumn<int>("points");
    QTest::addColumn<qint64>("start");
    QTest::newRow("short file shows all") << 3000 << "" << 3000 << qint64(0);
    QTest::newRow("short file zoom out") << 3000 << "out" << 3000 << qint64(0);
    QTest::newRow("short file zoom out twice") << 3000 << "out out" << 3000 << qint64(0);
    QTest::newRow("below 50 zoom in") << 30 << "in" << 30 << qint64(0);
    QTest::newRow("below 50 zoom out") << 30 << "out" << 30 << qint64(0);
    QTest::newRow("short file zoom in") << 3000 << "in" << 2000 << qint64(500);
    QTest::newRow("in from 5000") << 100000 << "in" << 2000 << qint64(1500);
    QTest::newRow("in to the floor") << 100000 << "in in in in in in in in" << 50 << qint64(2475);
    QTest::newRow("out from 5000") << 100000 << "out" << 10000 << qint64(0);
    QTest::newRow("out to the top") << 1000000 << "out out out out out" << 100000 << qint64(0);
    QTest::newRow("out centres on cursor")
        << 1000000 << "position:0.5 cursor:2500 out" << 10000 << qint64(495000);
    QTest::newRow("in centres on cursor") << 100000 << "cursor:4000 in" << 2000 << qint64(3000);
    QTest::newRow("in keeps start") << 100000 << "cursor:1000 in" << 2000 << qint64(0);
    QTest::newRow("forward") << 100000 << "fwd" << 5000 << qint64(5000);
    QTest::newRow("forward at the end") << 12000 << "fwd fwd fwd" << 5000 << qint64(7000);
    QTest::newRow("reverse at the start") << 12000 << "rev" << 5000 << qint64(0);
    // A little step is a twentieth of the page: 250 + 250 - 250 = 250.
    QTest::newRow("steps") << 100000 << "fwdlittle fwdlittle revlittle" << 5000 << qint64(250);
    QTest::newRow("step back at the start") << 100000 << "revlittle" << 5000 << qint64(0);
    // From the end at 10100 - 5000 = 5100, a little step forward has nowhere to go.
    QTest::newRow("step at the end") << 10100 << "end fwdlittle" << 5000 << qint64(5100);
    QTest::newRow("end") << 100000 << "end" << 5000 << qint64(95000);
    QTest::newRow("end then reverse") << 100000 << "end rev" << 5000 << qint64(90000);
    QTest::newRow("end then start") << 100000 << "end start" << 5000 << qint64(0);
    // setPosition centres the page on that fraction of the file: 50000 - 2500 = 47500, clamped at
    // either end as in the next two rows.
    QTest::newRow("position middle") << 100000 << "position:0.5" << 5000 << qint64(47500);
    QTest::newRow("position past the end") << 100000 << "position:1.0" << 5000 << qint64(95000);
    QTest::newRow("position before the start") << 100000 << "position:0.01" << 5000 << qint64(0);
    QTest::newRow("zoom out near the end")
        << 100000 << "end cursor:4999 out out" << 20000 << qint64(80000);
  }

  void zoomAndPagePositions()
  {
    QFETCH(int, samples);
    QFETCH(QString, operations);
    WaveformPager pager(&m_owner, WaveformPager::Style());
    QVERIFY(loadAndShow(pager, ramp(samples)));
    // SkipEmptyParts lets an empty operations string apply nothing, so the row checks the view
    // right after loading.
    for (const QString& op : operations.split(' ', Qt::SkipEmptyParts))
      apply(pager, op);
    QTEST(pager.displayPoints(), "points");
    QTEST(pager.pageStart(), "start");
    verifyPage(pager);
  }

  // A style limit caps the ladder: four zoom outs stop at 20000 instead of reaching 100000, and
  // zooming in from the cap steps back down the ladder to 10000.
  void laddersOfTheMarkerEditorStopAt20000()
  {
    WaveformPager::Style style;
    style.maxDisplayPoints = 20000;
    WaveformPager pager(&m_owner, style);
    QVERIFY(loadAndShow(pager, ramp(1000000)));
    for (int k = 0; k < 4; ++k)
      pager.zoomOut();
    QCOMPARE(pager.displayPoints(), 20000);
    pager.zoomIn();
    QCOMPARE(pager.displayPoints(), 10000);
    verifyPage(pager);
  }

  void spectrumTop_data()
  {
    QTest::addColumn<double>("clock");
    QTest::addColumn<double>("top");
    QTest::newRow("100 MHz") << 100e6 << 50e6;
    QTest::newRow("122.88 MHz") << 122.88e6 << 70e6;
    QTest::newRow("1 MHz") << 1e6 << 500e3;
    QTest::newRow("250 MHz") << 250e6 << 200e6;
    // A zero clock gives a zero top rather than failing.
    QTest::newRow("no clock") << 0.0 << 0.0;
  }

  void spectrumTop()
  {
    QFETCH(double, clock);
    QTEST(WaveformPager::spectrumTop(clock), "top");
  }

  // The expected values match x * 32767 truncated toward zero and divided by 32767: 0.5 gives
  // 16383.5, stored as 16383, and 0.99999 gives 32766. The full-scale values -1 and 1 come back
  // unchanged.
  void spectrumSeesSixteenBitWords()
  {
    const QList<IQData> page = {{-1.0, 1.0}, {0.5, -0.5}, {0.0, 0.99999}};
    const QList<IQData> view = WaveformPager::sixteenBitView(page);
    QCOMPARE(view.size(), 3);
    QCOMPARE(view[0].i, -1.0);
    QCOMPARE(view[0].q, 1.0);
    QCOMPARE(view[1].i, 16383 / 32767.0);
    QCOMPARE(view[1].q, -16383 / 32767.0);
    QCOMPARE(view[2].q, 32766 / 32767.0);
  }

  // The ramp's clock is 1 MHz. The range starts at half the clock, doubles on zoom out only up to
  // the clock, and halves on zoom in. Nine halvings of 500 kHz give 976.5625 Hz, the first range
  // below 1 kHz, which is why the range ends between 100 Hz and 1 kHz.
  void frequencyZoomStaysWithinTheClock()
  {
    WaveformPager pager(&m_owner, WaveformPager::Style());
    QVERIFY(loadAndShow(pager, ramp(10000)));
    QCOMPARE(pager.frequencyRange(), 500e3);
    pager.zoomOutFrequency();
    QCOMPARE(pager.frequencyRange(), 1e6);
    pager.zoomOutFrequency();
    QCOMPARE(pager.frequencyRange(), 1e6);
    pager.zoomInFrequency();
    QCOMPARE(pager.frequencyRange(), 500e3);
    for (int k = 0; k < 40; ++k)
      pager.zoomInFrequency();
    // Zooming in stops once the range is below a thousandth of the clock.
    QVERIFY(pager.frequencyRange() < 1e3);
    QVERIFY(pager.frequencyRange() > 1e2);
    verifyPage(pager);
  }

  void playStopsAtTheLastPage()
  {
    WaveformPager pager(&m_owner, WaveformPager::Style());
    QVERIFY(loadAndShow(pager, ramp(20000)));
    // The spy is created before play, so its first entry is the start signal taken below.
    QSignalSpy playing(&pager, &WaveformPager::playingChanged);
    pager.play();
    QVERIFY(pager.isPlaying());
    QCOMPARE(pager.playInterval(), int(WaveformPager::PlayIntervalMs));
    QCOMPARE(playing.takeFirst().at(0).toBool(), true);
    int ticks = 0;
    // The limit of 1000 ticks makes a pager that never stops fail the test instead of hanging it.
    while (pager.isPlaying() && ticks < 1000) {
      pager.playStep();
      ++ticks;
      verifyPage(pager);
    }
    // 60 ticks of 250 samples reach 15000 = S - N; the next one ends playing.
    QCOMPARE(ticks, 61);
    QVERIFY(!pager.isPlaying());
    QCOMPARE(pager.pageStart(), qint64(15000));
    // With the start signal taken, the only entry left must be the stop.
    QCOMPARE(playing.size(), 1);
    QCOMPARE(playing.takeFirst().at(0).toBool(), false);
  }

  // The counts expect only samples missing from the cache to be read. The first page reads 5000,
  // forward reads 5000 new ones, and a little step of 250 reads only 250 to make 10250. Reversing
  // to 250 reads a whole page, giving 15250, and the forward to 5250 reads 5000 more.
  void cacheReadsOnlyWhatItLacks()
  {
    WaveformPager pager(&m_owner, WaveformPager::Style());
    QVERIFY(loadAndShow(pager, ramp(100000)));
    QCOMPARE(pager.samplesRead(), qint64(5000));
    pager.forward();
    QCOMPARE(pager.samplesRead(), qint64(10000));
    pager.forwardLittle();
    QCOMPARE(pager.samplesRead(), qint64(10250));
    verifyPage(pager);
    // Backwards the stores are repositioned and a whole page is read.
    pager.reverse();
    QCOMPARE(pager.samplesRead(), qint64(15250));
    QCOMPARE(pager.pageStart(), qint64(250));
    verifyPage(pager);
    pager.forward();
    verifyPage(pager);
    // Zooming in at the same start shows the cache's head, reading nothing.
    pager.setCursorInPage(1000);
    pager.zoomIn();
    QCOMPARE(pager.pageStart(), qint64(5250));
    QCOMPARE(pager.samplesRead(), qint64(20250));
    verifyPage(pager);
    // The step of 2000 / 20 = 100 moves to 5350, still inside what is cached, so the count stays
    // at 20250.
    pager.forwardLittle();
    QCOMPARE(pager.samplesRead(), qint64(20250));
    verifyPage(pager);
  }

  void failedReadInvalidatesTheCache()
  {
    // Pages come from the file itself: cut it inside page 20 while it is open.
    const QString path = m_dir.filePath("cut.wv");
    QVERIFY(QFile::copy(ramp(2400000), path));
    QTemporaryDir temps;
    QVERIFY(temps.isValid());
    WaveformPager pager(&m_owner, WaveformPager::Style());
    {
      // The scope limits the TMPDIR redirect to the load, which is the only step that could create
      // temporary copies.
      TempFolder folder(temps.path());
      QVERIFY(loadAndShow(pager, path));
    }
    // Nothing is copied into temporary files.
    QCOMPARE(openFilesIn(temps.path()), QStringList());
    for (int k = 0; k < 4; ++k)
      pager.zoomOut();
    // Four zoom outs from 5000 reach 100000 points, so pages now span 100000 samples each.
    QCOMPARE(pager.displayPoints(), 100000);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The cut drops 4 bytes for each of the last 350000 of the 2400000 samples. That puts the cut
    // at sample 2050000, inside page 20 (2000000 to 2099999).
    const qint64 cutAt = file.size() - 4 * (2400000 - 2050000);
    file.seek(cutAt);
    // The cut-off bytes are kept so that the same data can be written back later.
    const QByteArray tail = file.readAll();
    file.close();
    QFile cut(path);
    QVERIFY(cut.open(QIODevice::ReadWrite));
    // Resizing truncates the very file the pager has open, instead of replacing it with a new one.
    QVERIFY(cut.resize(cutAt));
    cut.close();
    // No page of the file as it now is, read at the offsets of the one loaded.
    TraceCapture log;
    // The page at 100000 lies well before the cut, yet it is refused because the file has changed
    // since it was loaded.
    pager.forward();
    QCOMPARE(log.texts(TraceError), QStringList{SourceStamp::changedText(path)});
    // The page before, which the cache held, is read again and refused too.
    pager.reverse();
    QCOMPARE(log.texts(TraceError), QStringList{SourceStamp::changedText(path)});

    // The data comes back, but as another write: loaded again, every page
    // holds its own samples.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(cutAt));
    QCOMPARE(file.write(tail), qint64(tail.size()));
    file.close();
    // Putting back the identical bytes is still a change, so the page stays refused until the file
    // is loaded again.
    pager.forward();
    QCOMPARE(log.texts(TraceError), QStringList{SourceStamp::changedText(path)});
    QVERIFY(loadAndShow(pager, path));
    // 0.9 of 2400000, less half a page, starts at 2110000, beyond the old cut, so both checked
    // pages lie in the rewritten data.
    pager.setPosition(0.9);
    verifyPage(pager);
    pager.forward();
    verifyPage(pager);
    QVERIFY(log.texts(TraceError).isEmpty());
  }

  void cancelDuringLoadLeavesNothingLoaded()
  {
    const QString first = ramp(10000);
    const QString second = ramp(100000);
    QTemporaryDir temps;
    WaveformPager pager(&m_owner, WaveformPager::Style());
    // The redirect lasts the whole test, covering both loads.
    TempFolder folder(temps.path());
    QVERIFY(loadAndShow(pager, first));
    QCOMPARE(openFilesIn(temps.path()), QStringList());
    QTimer canceller;
    // A zero-interval timer only fires while load lets events run, for example under its progress
    // dialog. Each firing cancels any dialog found under m_owner.
    connect(&canceller, &QTimer::timeout, &m_owner, [this] {
      if (auto* progress = m_owner.findChild<QtProgressDialog*>())
        emit progress->canceled();
    });
    canceller.start(0);
    TraceCapture log;
    // The cancelled load fails, and the first file is no longer loaded either.
    QVERIFY(!pager.load(second));
    canceller.stop();
    QVERIFY(log.texts(TraceError).contains("Reading failed."));
    QVERIFY(!pager.isLoaded());
    QVERIFY(!pager.fillDisplay(0));
    // With nothing loaded, filling the display reports missing buffers.
    QCOMPARE(log.texts(TraceError), QStringList() << "Internal errors: Buffers not available.");
    QCOMPARE(openFilesIn(temps.path()), QStringList());
    // The dialog is gone after the cancel, so it cannot find and cancel the next load.
    QVERIFY(!m_owner.findChild<QtProgressDialog*>());
    // A later load works as ever.
    QVERIFY(loadAndShow(pager, ramp(20000)));
    verifyPage(pager);
  }

  void releaseDuringLoadCancelsIt()
  {
    WaveformPager pager(&m_owner, WaveformPager::Style());
    // The single shot runs only once load processes events, so release arrives in the middle of
    // the load.
    QTimer::singleShot(0, &pager, [&pager] { pager.release(); });
    QVERIFY(!pager.load(ramp(100000)));
    QVERIFY(!pager.isLoaded());
  }

  void secondLoadWaitsForTheFirst()
  {
    const QString other = ramp(10000);
    const QString path = ramp(100000);
    WaveformPager pager(&m_owner, WaveformPager::Style());
    QVERIFY(loadAndShow(pager, ramp(3000)));
    pager.play();
    // The spy starts after play, so it records only the stop caused by the next load.
    QSignalSpy playing(&pager, &WaveformPager::playingChanged);
    bool nestedLoad = true;
    bool nestedRan = false;
    // Runs during the outer load: the nested load must be refused with a warning, and the moves
    // and play requests must not change the view the outer load sets up.
    QTimer::singleShot(0, &pager, [&] {
      nestedRan = true;
      nestedLoad = pager.load(other);
      // Moves and play ticks wait until the stores are filled.
      pager.forward();
      pager.playStep();
      pager.zoomIn();
      pager.play();
    });
    TraceCapture log;
    QVERIFY(pager.load(path));
    QVERIFY(nestedRan);
    QVERIFY(!nestedLoad);
    QVERIFY(
        log.texts(TraceWarning).contains("A waveform is being loaded; wait until it has ended."));
    // Loading stopped playing, and nothing that came during it changed the new file's view.
    QCOMPARE(playing.size(), 1);
    QCOMPARE(playing.first().at(0).toBool(), false);
    QVERIFY(!pager.isPlaying());
    QCOMPARE(pager.sampleCount(), qint64(100000));
    // The new file shows its initial 5000 points from 0, untouched by the forward, zoom and play
    // requests made during loading.
    QCOMPARE(pager.displayPoints(), 5000);
    QCOMPARE(pager.pageStart(), qint64(0));
    QVERIFY(pager.fillDisplay(0));
    verifyPage(pager);
  }

  void refusals_data()
  {
    QTest::addColumn<bool>("starred");
    QTest::addColumn<QString>("buffers");
    QTest::addColumn<QString>("missing");
    QTest::newRow("view") << false << "Internal errors: Buffers not available."
                          << "Reading failed.";
    // With starredErrors set, every error text gets the "*** " prefix.
    QTest::newRow("markers") << true << "*** Internal errors: Buffers not available."
                             << "*** Reading failed.";
  }

  void refusals()
  {
    QFETCH(bool, starred);
    WaveformPager::Style style;
    style.starredErrors = starred;
    WaveformPager pager(&m_owner, style);
    TraceCapture log;
    // Before any load there are no buffers to fill from.
    QVERIFY(!pager.fillDisplay(0));
    QTEST(log.texts(TraceError).value(0), "buffers");
    QVERIFY(!pager.load(m_dir.filePath("absent.wv")));
    QTEST(log.texts(TraceError).last(), "missing");

    QVERIFY(loadAndShow(pager, ramp(12000)));
    pager.forward();
    // The discarded call leaves only the errors of the next steps to compare.
    log.texts();
    // After forward the start is 5000, and a valid start runs from 0 to 12000 - 5000 = 7000, so -1
    // and 7001 are both refused.
    QVERIFY(!pager.fillDisplay(-1));
    QVERIFY(!pager.fillDisplay(7001));
    QCOMPARE(log.texts(TraceError), QStringList() << "Invalid start sample."
                                                  << "Invalid start sample.");
    // An empty path keeps the file and its view.
    QVERIFY(!pager.load(QString()));
    QCOMPARE(log.texts(TraceError).size(), 1);
    QVERIFY(pager.isLoaded());
    QCOMPARE(pager.pageStart(), qint64(5000));
    pager.forward();
    // The view kept after the failed load still moves: forward from 5000 is clamped at 7000.
    QCOMPARE(pager.pageStart(), qint64(7000));
    verifyPage(pager);
  }
};

ZINTARA_TEST_MAIN(TestWaveformPager)
#include "tst_waveformpager.moc"
