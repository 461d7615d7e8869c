/*
 * Tests ComposerSetup with Qt Test: the track limit and deletion of tracks, bounds checks on
 * lookups, copy semantics, target clock and time conversions, segment borders, frequency offset
 * adjustment, and how the target length is chosen. Each slot builds a fresh setup, usually through
 * the addLayout fixture, then checks the results and the trace messages that TraceCapture
 * collects. Each call to TraceCapture::texts returns only the messages logged since the previous
 * call, so the checks can run one after another. Data-driven slots pair a _data function, which
 * declares the columns and rows, with a body that fetches them through QFETCH.
 */
#include "composer/composersetup.h"
#include "tests/composer/composerfixtures.h"
#include "tests/core/tracecapture.h"
#include "tests/support/testmain.h"

#include <QtTest>

// The test framework runs each private slot as one test, and a slot with a _data twin runs once
// per row.
class TestComposerSetup : public QObject
{
  Q_OBJECT

private slots:
  void addTrackStopsAtSixteen();
  void deleteSelectedTracks_data();
  void deleteSelectedTracks();
  void accessOutOfRange();
  void copiesAreIndependent();
  void clearKeepsTargetName();
  void targetSamplesAndBorders();
  void bordersRefuseInvalidClocks();
  void segmentTests();
  void adjustedFreqOffset_data();
  void adjustedFreqOffset();
  void targetTimeAndClock();
  void clockChangeKeepsNeighboursAdjacent_data();
  void clockChangeKeepsNeighboursAdjacent();
  void clockChangeCarriesASampleAlong();
  void refusesUnusableTimeAndClock();
  void conversions();
  void highestClockAndAdjust();
  void lengthModes();
  void trackEnd_data();
  void trackEnd();
  void longestRefusesInvalidSegmentClock();
  void truncSampleHoldsRange();
};

void TestComposerSetup::addTrackStopsAtSixteen()
{
  ComposerSetup setup;
  for (int i = 0; i < 16; ++i)
    setup.addTrack();
  QCOMPARE(setup.trackCount(), 16);
  QVERIFY(setup.track(0)->bEnable);
  QVERIFY(setup.track(0)->bSelect);
  // Capture starts only after the sixteen successful adds, so the check sees just the refusal's
  // two error lines and the count stays at 16.
  TraceCapture log;
  setup.addTrack();
  QCOMPARE(setup.trackCount(), 16);
  QCOMPARE(log.texts(TraceError),
           QStringList({"Cannot add more tracks.", "Maxumum number is 16 tracks."}));
}

void TestComposerSetup::deleteSelectedTracks_data()
{
  QTest::addColumn<QString>("selected");
  QTest::addColumn<QString>("left");
  QTest::addColumn<QString>("message");
  // Each character of "selected" selects the track at that index, and "left" lists the index-named
  // tracks that survive, in order.
  QTest::newRow("all") << "111"
                       << ""
                       << "3 tracks deleted.";
  QTest::newRow("first two") << "110"
                             << "2"
                             << "2 tracks deleted.";
  QTest::newRow("outer") << "101"
                         << "1"
                         << "2 tracks deleted.";
  QTest::newRow("none") << "000"
                        << "012"
                        << "0 tracks deleted.";
}

void TestComposerSetup::deleteSelectedTracks()
{
  QFETCH(QString, selected);
  QFETCH(QString, left);
  QFETCH(QString, message);
  ComposerSetup setup;
  for (int i = 0; i < selected.size(); ++i) {
    setup.addTrack();
    setup.track(i)->bSelect = selected.at(i) == '1';
    // Each track's only segment is named after its index, so the survivors can be read back in
    // order through segment(i, 0).
    setup.track(i)->appendSegment(makeSegment(0, 1, 1e6, QString::number(i)));
  }
  TraceCapture log;
  setup.deleteSelectedTracks();
  QString names;
  for (int i = 0; i < setup.trackCount(); ++i)
    names += setup.segment(i, 0)->sName;
  QCOMPARE(names, left);
  // The count message is logged even when nothing was deleted, as the "none" row shows.
  QCOMPARE(log.texts(TraceInfo), QStringList{message});
}

void TestComposerSetup::accessOutOfRange()
{
  ComposerSetup setup;
  addLayout(setup, "0:10 10:10");
  // A negative or past-the-end track or segment index gives a count of zero or a null pointer
  // rather than a failure.
  QCOMPARE(setup.segmentCount(-1), 0);
  QCOMPARE(setup.segmentCount(1), 0);
  QCOMPARE(setup.segmentCount(0), 2);
  QVERIFY(!setup.segment(0, -1));
  QVERIFY(!setup.segment(0, 2));
  QVERIFY(!setup.segment(1, 0));
  QVERIFY(setup.segment(0, 1));
  // segmentAt with an index past the end returns a default segment: empty name, no samples, offset
  // adjustment on with a limit of 0.1.
  const ComposerSegment& empty = setup.track(0)->segmentAt(5);
  QVERIFY(empty.sName.isEmpty());
  QCOMPARE(empty.lSamples, 0);
  QVERIFY(empty.bAdjOfs);
  QCOMPARE(empty.dAdjLim, 0.1);
  QVERIFY(!setup.track(0)->removeSegment(2));
  // Insertion at index 2, equal to the count, appends, while a negative index is refused, and
  // removeSegment refuses that same index 2.
  QVERIFY(!setup.track(0)->insertSegment(-1, empty));
  QVERIFY(setup.track(0)->insertSegment(2, empty));
  QCOMPARE(setup.segmentCount(0), 3);
}

void TestComposerSetup::copiesAreIndependent()
{
  ComposerSetup setup;
  addLayout(setup, "0:10");
  setup.segment(0, 0)->bMissing = true;
  setup.segment(0, 0)->bSelected = true;
  // The copy is deep: edits to the copy's segments, target and track list leave the original
  // unchanged, and the bMissing and bSelected flags are carried over.
  ComposerSetup copy(setup);
  copy.segment(0, 0)->lTarget = 99;
  copy.target().dUsrClk = 5e6;
  copy.addTrack();
  QCOMPARE(setup.segment(0, 0)->lTarget, 0);
  QCOMPARE(setup.targetClock(), 1e6);
  QCOMPARE(setup.trackCount(), 1);
  QVERIFY(copy.segment(0, 0)->bMissing);
  QVERIFY(copy.segment(0, 0)->bSelected);
  setup = copy;
  QCOMPARE(setup.segment(0, 0)->lTarget, 99);
  QCOMPARE(setup.targetClock(), 5e6);
}

void TestComposerSetup::clearKeepsTargetName()
{
  ComposerSetup setup;
  QCOMPARE(setup.target().sName, QString("compositing.wv"));
  QVERIFY(setup.target().bClk);
  addLayout(setup, "0:10");
  setup.target().sName = "/tmp/out.wv";
  setup.target().iLenMode = 2;
  setup.target().dUsrClk = 3e6;
  setup.target().bClk = false;
  // clear drops all tracks and resets the target's length mode, clock and bClk to their defaults,
  // but keeps the output name.
  setup.clear();
  QCOMPARE(setup.trackCount(), 0);
  QCOMPARE(setup.target().sName, QString("/tmp/out.wv"));
  QCOMPARE(setup.target().iLenMode, 0);
  QCOMPARE(setup.targetClock(), 1e6);
  QVERIFY(setup.target().bClk);
}

void TestComposerSetup::targetSamplesAndBorders()
{
  ComposerSetup setup;
  setup.target().dUsrClk = 2e6;
  ComposerSegment seg = makeSegment(100, 1000, 3e6);
  // A segment of 1000 samples at 3 MHz, placed in a 2 MHz target, takes 1000 * 2 / 3 = 666.7
  // samples, which rounds to 667. Its last sample is then 100 + 667 - 1 = 766.
  QCOMPARE(setup.targetSamples(&seg), 667);
  qint64 first = 0, last = 0;
  QVERIFY(setup.segmentBorders(&seg, &first, &last));
  QCOMPARE(first, 100);
  QCOMPARE(last, 766);
  // With no used samples the range is empty, so last lands one before first.
  seg.lUsed = 0;
  QVERIFY(setup.segmentBorders(&seg, &first, &last));
  QCOMPARE(last, first - 1);
  QVERIFY(!setup.segmentBorders(&seg, nullptr, &last));
  QCOMPARE(setup.targetSamples(nullptr), 0);
}

void TestComposerSetup::bordersRefuseInvalidClocks()
{
  ComposerSetup setup;
  ComposerSegment seg = makeSegment(0, 1000, 0.0);
  qint64 first, last;
  TraceCapture log;
  // A zero segment clock is refused by both calls. After the segment clock is fixed, a negative
  // target clock is refused by both with its own messages.
  QVERIFY(!setup.segmentBorders(&seg, &first, &last));
  QCOMPARE(setup.targetSamples(&seg), 0);
  QCOMPARE(log.texts(TraceInfo),
           QStringList({"Cannot determine segment borders. Segment clock rate is invalid.",
                        "Cannot determine target samples. Segment clock rate is invalid."}));
  seg.dSrcClk = 1e6;
  setup.target().dUsrClk = -1;
  QVERIFY(!setup.segmentBorders(&seg, &first, &last));
  QCOMPARE(setup.targetSamples(&seg), 0);
  QCOMPARE(log.texts(TraceInfo),
           QStringList({"Cannot determine segment borders. Target clock rate is invalid.",
                        "Cannot determine target samples. Target clock rate is invalid."}));
}

void TestComposerSetup::segmentTests()
{
  ComposerSetup setup;
  ComposerSegment seg = makeSegment(0, 100, 1e6 + 0.5e-6);
  // A clock difference of 0.5e-6 Hz counts as equal and 1e-3 Hz as different. A frequency offset
  // of 1e-6 counts as none and 2e-6 counts.
  QVERIFY(!setup.clockDiffers(&seg));
  seg.dSrcClk = 1e6 + 1e-3;
  QVERIFY(setup.clockDiffers(&seg));
  QVERIFY(!setup.clockDiffers(nullptr));
  seg.dFOfs = 1e-6;
  QVERIFY(!ComposerSetup::hasFreqOffset(&seg));
  seg.dFOfs = 2e-6;
  QVERIFY(ComposerSetup::hasFreqOffset(&seg));
  seg.dLOfs = -3;
  QVERIFY(ComposerSetup::hasLevelOffset(&seg));
  QVERIFY(!ComposerSetup::isCutAtStart(&seg));
  QVERIFY(!ComposerSetup::isCutAtEnd(&seg));
  // With 100 source samples, lStart 10 cuts the start. lUsed 80 ends at sample 90, short of 100,
  // so the end is cut. lUsed 90 reaches 100, so it is not.
  seg.lStart = 10;
  seg.lUsed = 80;
  QVERIFY(ComposerSetup::isCutAtStart(&seg));
  QVERIFY(ComposerSetup::isCutAtEnd(&seg));
  seg.lUsed = 90;
  QVERIFY(!ComposerSetup::isCutAtEnd(&seg));
  QVERIFY(!ComposerSetup::hasLevelOffset(nullptr));
  QVERIFY(!ComposerSetup::isCutAtEnd(nullptr));
}

void TestComposerSetup::adjustedFreqOffset_data()
{
  QTest::addColumn<double>("offset");
  QTest::addColumn<bool>("adjust");
  QTest::addColumn<double>("limit");
  QTest::addColumn<double>("expected");
  QTest::addColumn<bool>("limited");
  // The segment's 1500 samples at 1 MHz last 1.5 ms, so 1000 Hz gives 1.5 cycles. That rounds to 2
  // cycles, and 2 / 1.5 ms = 1333.3 Hz, which lies within 50 % of 1000.
  QTest::newRow("two whole cycles") << 1000.0 << true << 50.0 << 4000.0 / 3 << false;
  // The rounded 1333.3 Hz moves more than 10 %, so the offset stops at 1000 * 1.1 = 1100 and the
  // limited flag is set.
  QTest::newRow("held at limit") << 1000.0 << true << 10.0 << 1100.0 << true;
  QTest::newRow("no adjustment") << 1000.0 << false << 50.0 << 1000.0 << false;
  QTest::newRow("negative") << -1000.0 << true << 50.0 << -4000.0 / 3 << false;
  QTest::newRow("below threshold") << 5e-7 << true << 50.0 << 0.0 << false;
  // 2000 Hz over 1.5 ms is exactly 3 cycles, so the offset stays as it is and the limit is not
  // reported.
  QTest::newRow("whole already") << 2000.0 << true << 10.0 << 2000.0 << false;
}

void TestComposerSetup::adjustedFreqOffset()
{
  QFETCH(double, offset);
  QFETCH(bool, adjust);
  QFETCH(double, limit);
  QFETCH(double, expected);
  QFETCH(bool, limited);
  ComposerSetup setup;
  ComposerSegment seg = makeSegment(0, 1500);
  seg.dFOfs = offset;
  seg.bAdjOfs = adjust;
  seg.dAdjLim = limit;
  // The flag starts opposite to the expected value, which proves that the call writes it in every
  // row.
  bool flag = !limited;
  QVERIFY(qAbs(setup.adjustedFreqOffset(&seg, &flag) - expected) < 1e-6);
  QCOMPARE(flag, limited);
  QCOMPARE(setup.adjustedFreqOffset(&seg, nullptr), 0.0);
}

void TestComposerSetup::targetTimeAndClock()
{
  ComposerSetup setup;
  // At the default 1 MHz clock, 0.001 s is 1000 target samples.
  QVERIFY(setup.setTargetTime(0.001));
  QCOMPARE(setup.target().lSamples, 1000);
  QCOMPARE(setup.targetTime(), 0.001);
  addLayout(setup, "3:10 100:10");
  // Changing the clock scales both the target length and the placements by the ratio: 3 and 100
  // become 6 and 200 at 2 MHz.
  QVERIFY(setup.setTargetClock(2e6));
  QCOMPARE(setup.targetClock(), 2e6);
  QCOMPARE(setup.target().lSamples, 2000);
  QCOMPARE(describe(setup, 0), QString("6+0/10 200+0/10"));
  QVERIFY(setup.setTargetClock(1e6));
  QVERIFY(setup.setTargetClock(0.5e6));
  // Positions round like lengths: 1.5 becomes 2.
  QCOMPARE(describe(setup, 0), QString("2+0/10 50+0/10"));
}

// Segments that follow each other directly still do after the target clock
// changed; rounding each position on its own made them overlap, so that the
// later one played late and lost its end. A gap keeps its time.
void TestComposerSetup::clockChangeKeepsNeighboursAdjacent_data()
{
  QTest::addColumn<QString>("layout");
  QTest::addColumn<double>("clock");
  QTest::addColumn<QString>("placed");
  // 1000 samples at 3 MHz take 333 target samples at 1 MHz, 667 at 2 MHz.
  const QString three = "0:1000@3e6 333:1000@3e6 666:1000@3e6";
  QTest::newRow("up") << three << 2e6 << "0+0/1000 667+0/1000 1334+0/1000";
  // At 0.7 MHz, 333 becomes 233.1 and rounds to 233. The next segment then follows its neighbour's
  // 1000 * 0.7 / 3 = 233 samples and lands at 466, not at 666 * 0.7 rounded.
  QTest::newRow("down") << three << 0.7e6 << "0+0/1000 233+0/1000 466+0/1000";
  QTest::newRow("odd ratio") << three << 1.3e6 << "0+0/1000 433+0/1000 866+0/1000";
  // The first segment ends at sample 335, so 500 leaves a gap. The gap keeps its time, and 500
  // doubles to 1000.
  QTest::newRow("after a gap") << "3:1000@3e6 500:1000@3e6" << 2e6 << "6+0/1000 1000+0/1000";
  // Position 10 doubles to 20. The segment at 343 directly follows the first (10 + 333), so it is
  // placed after the first's 667 samples: 20 + 667 = 687.
  QTest::newRow("a gap, then neighbours")
      << "10:1000@3e6 343:1000@3e6" << 2e6 << "20+0/1000 687+0/1000";
}

void TestComposerSetup::clockChangeKeepsNeighboursAdjacent()
{
  QFETCH(QString, layout);
  QFETCH(double, clock);
  QFETCH(QString, placed);
  ComposerSetup setup;
  addLayout(setup, layout);
  QVERIFY(setup.setTargetClock(clock));
  QCOMPARE(describe(setup, 0), placed);
  for (int i = 1; i < setup.segmentCount(0); ++i) {
    qint64 first, last, next, end;
    QVERIFY(setup.segmentBorders(setup.segment(0, i - 1), &first, &last));
    QVERIFY(setup.segmentBorders(setup.segment(0, i), &next, &end));
    // Each segment must start after the last sample of the segment before it.
    QVERIFY2(next > last, qPrintable(QString("segment %1 overlaps its neighbour").arg(i + 1)));
  }
}

// The editor's cursor after a segment stays after it.
void TestComposerSetup::clockChangeCarriesASampleAlong()
{
  ComposerSetup setup;
  addLayout(setup, "0:1000@3e6 333:1000@3e6");
  // Sample 666 is the first one after the second segment, and 667 at 2 MHz is where the second
  // segment starts. Sample 1000 lies past every segment.
  qint64 end = 666;
  qint64 start = 667;
  qint64 free = 1000;
  // The optional pointer is moved along with the layout: the sample after the second segment stays
  // after it (667 + 667 = 1334), the second segment's start maps back to 333, and a free sample
  // scales by the plain ratio.
  QVERIFY(setup.setTargetClock(2e6, &end));
  QCOMPARE(end, qint64(1334));
  QVERIFY(setup.setTargetClock(1e6, &start));
  QCOMPARE(start, qint64(333));
  QVERIFY(setup.setTargetClock(2e6, &free));
  QCOMPARE(free, qint64(2000));
}

void TestComposerSetup::refusesUnusableTimeAndClock()
{
  ComposerSetup setup;
  addLayout(setup, "100:10");
  TraceCapture log;
  QVERIFY(!setup.setTargetTime(-1));
  QVERIFY(!setup.setTargetTime(qInf()));
  QVERIFY(!setup.setTargetClock(0));
  QVERIFY(!setup.setTargetClock(qInf()));
  QCOMPARE(log.texts(TraceInfo),
           QStringList({"Cannot set target play time. Invalid time specified.",
                        "Cannot set target play time. Invalid time specified.",
                        "Cannot set target clock rate. Invalid value specified.",
                        "Cannot set target clock rate. Invalid value specified."}));
  // With a zero current clock both setters refuse, and the segment's placement at 100 is left
  // untouched.
  setup.target().dUsrClk = 0;
  QVERIFY(!setup.setTargetTime(1));
  QVERIFY(!setup.setTargetClock(1e6));
  QCOMPARE(log.texts(TraceInfo),
           QStringList({"Cannot set target play time. Invalid target clock rate.",
                        "Cannot set target clock rate. Current clock rate is invalid."}));
  QCOMPARE(setup.segment(0, 0)->lTarget, 100);
}

void TestComposerSetup::conversions()
{
  ComposerSetup setup;
  // At 1 MHz, 2500 samples are 2.5 ms. A result of -1 marks a failed conversion in both
  // directions.
  QCOMPARE(setup.timeToSample(1.5e-6), 1);
  QCOMPARE(setup.sampleToTime(2500), 0.0025);
  TraceCapture log;
  QCOMPARE(setup.sampleToTime(-1), -1.0);
  // A zero rate has no time per sample: refused, not divided by.
  setup.target().dUsrClk = 0;
  QCOMPARE(setup.sampleToTime(10), -1.0);
  setup.target().dUsrClk = -1;
  QCOMPARE(setup.timeToSample(1.0), -1);
  const QString toTime = "Cannot convert sample number to time. Invalid target clock rate.";
  QCOMPARE(log.texts(TraceError),
           QStringList({toTime, toTime,
                        "Cannot convert time to sample number. Invalid target clock rate."}));
}

void TestComposerSetup::highestClockAndAdjust()
{
  ComposerSetup setup;
  TraceCapture log;
  // With no segments there is no highest clock, so 1 MHz is used and an info line says so.
  QCOMPARE(setup.highestClock(), 1e6);
  QCOMPARE(log.texts(TraceInfo),
           QStringList{"Highest clock rate cannot be determined. Using 1 MHz."});
  addLayout(setup, "0:500@500 1000:100@250");
  // The highest source clock is 500 Hz, below the composer's lowest target clock, so the target
  // runs at 1000 Hz.
  QVERIFY(setup.adjustTarget());
  QCOMPARE(setup.targetClock(), 1000.0);
  // The placement follows the rate (1000 samples at 1 MHz are 1 at 1 kHz),
  // and the track ends where its source would end: 1/1000 + 100/250 s.
  QCOMPARE(setup.segment(0, 1)->lTarget, 1);
  QVERIFY(qAbs(setup.targetTime() - 0.401) < 1e-9);
  QCOMPARE(setup.target().lSamples, 401);
  // The raise above the sources' clock is told, with the value and the
  // limit, when it moves the target; once there, again it is not.
  const QString raised = "The segments' highest clock rate, 500 Hz, is below the lowest target "
                         "clock rate the composer follows: the target runs at 1000 Hz.";
  QCOMPARE(log.texts(TraceWarning), QStringList{raised});
  QVERIFY(setup.adjustTarget());
  QCOMPARE(log.texts(TraceWarning), QStringList());
  // Lowering one source to 0.5 Hz makes 250 Hz the highest. A 2 MHz target is then pulled back to
  // 1000 Hz, and the warning now names 250 Hz.
  setup.segment(0, 0)->dSrcClk = 0.5;
  setup.target().dUsrClk = 2e6;
  QVERIFY(setup.adjustTarget());
  QCOMPARE(setup.targetClock(), 1000.0);
  QCOMPARE(log.texts(TraceWarning), QStringList{QString(raised).replace("500 Hz", "250 Hz")});
  // A source at 2 kHz gives the target its own clock back, without a word.
  setup.segment(0, 0)->dSrcClk = 2000;
  QVERIFY(setup.adjustTarget());
  QCOMPARE(setup.targetClock(), 2000.0);
  QCOMPARE(log.texts(TraceWarning), QStringList());
}

void TestComposerSetup::lengthModes()
{
  ComposerSetup setup;
  // With bClk off, adjustTarget leaves the target clock at 1 MHz and sets only the length.
  setup.target().bClk = false;
  addLayout(setup, "0:1000 1000:4000");
  setup.segment(0, 1)->lStart = 3000;
  setup.segment(0, 1)->lUsed = 1000;
  QVERIFY(setup.adjustTarget());
  // In mode 0 the length follows the track end. The second segment sits at 1000, with 4000 - 3000
  // = 1000 source samples left, so it ends at 2000.
  QCOMPARE(setup.target().lSamples, 2000);
  setup.target().iLenMode = 1;
  QVERIFY(setup.adjustTarget());
  QCOMPARE(setup.target().lSamples, 1000);
  // A second track, at 500 with 3000 samples, ends at 3500, which mode 1 then gives.
  addLayout(setup, "500:3000");
  QVERIFY(setup.adjustTarget());
  QCOMPARE(setup.target().lSamples, 3500);
  setup.target().iLenMode = 2;
  // In mode 2 the time set by hand, 0.25 s at 1 MHz, stays 250000 samples through adjustTarget.
  setup.setTargetTime(0.25);
  QVERIFY(setup.adjustTarget());
  QCOMPARE(setup.target().lSamples, 250000);
}

void TestComposerSetup::trackEnd_data()
{
  QTest::addColumn<QString>("layout");
  QTest::addColumn<qint64>("lastStart");
  QTest::addColumn<qint64>("lastUsed");
  QTest::addColumn<qint64>("end");
  QTest::newRow("whole source") << "0:1000 1000:4000" << qint64(0) << qint64(4000) << qint64(5000);
  // A segment cut at its end keeps the target as long as its whole source.
  QTest::newRow("cut at its end") << "0:1000" << qint64(0) << qint64(500) << qint64(1000);
  QTest::newRow("cut at its start")
      << "0:1000 1000:4000" << qint64(3000) << qint64(1000) << qint64(2000);
  // Starting at source sample 1000 of 4000 leaves 3000 to play from position 1000, so the track
  // ends at 4000.
  QTest::newRow("cut at both ends")
      << "0:1000 1000:4000" << qint64(1000) << qint64(1000) << qint64(4000);
  // The tail of a source split by an insert plays its last 500 samples.
  QTest::newRow("split tail") << "0:500 500:1000 1500:1000" << qint64(500) << qint64(500)
                              << qint64(2000);
}

// The longest track ends where the source of its last segment would stop
// playing from the segment's first used sample on.
void TestComposerSetup::trackEnd()
{
  QFETCH(QString, layout);
  QFETCH(qint64, lastStart);
  QFETCH(qint64, lastUsed);
  QFETCH(qint64, end);
  ComposerSetup setup;
  setup.target().bClk = false;
  addLayout(setup, layout);
  // Only the last segment's start and used count vary, and the target length is compared with
  // where its source would stop.
  ComposerSegment* last = setup.segment(0, setup.segmentCount(0) - 1);
  last->lStart = lastStart;
  last->lUsed = lastUsed;
  QVERIFY(setup.adjustTarget());
  QCOMPARE(setup.target().lSamples, end);
}

void TestComposerSetup::longestRefusesInvalidSegmentClock()
{
  ComposerSetup setup;
  setup.target().bClk = false;
  addLayout(setup, "0:1000");
  // addLayout adds a second track here, with a zero clock. Its message names it as track 1, and
  // both the longest-track and the adjust errors are logged.
  addLayout(setup, "0:1000@0");
  TraceCapture log;
  QVERIFY(!setup.adjustTarget());
  QCOMPARE(log.texts(TraceError),
           QStringList({"Cannot determine longest track. Invalid segment clock rate in track 1.",
                        "Cannot adjust target waveform play time."}));
  // longestSegmentEnd reports the same bad clock and returns -1.0.
  QCOMPARE(setup.longestSegmentEnd(), -1.0);
  QCOMPARE(log.texts(TraceError),
           QStringList{"Cannot determine longest segment. Invalid segment clock rate in track 1."});
}

void TestComposerSetup::truncSampleHoldsRange()
{
  // truncSample cuts toward zero (-2.9 gives -2), maps NaN to 0 and holds values beyond the qint64
  // range at its limits.
  QCOMPARE(ComposerSetup::truncSample(-2.9), -2);
  QCOMPARE(ComposerSetup::truncSample(qQNaN()), 0);
  QCOMPARE(ComposerSetup::truncSample(1e300), std::numeric_limits<qint64>::max());
  QCOMPARE(ComposerSetup::truncSample(-qInf()), std::numeric_limits<qint64>::min());
}

// The moc include that follows is needed because the Q_OBJECT class is declared in this .cpp file.
ZINTARA_TEST_MAIN(TestComposerSetup)
#include "tst_composersetup.moc"
