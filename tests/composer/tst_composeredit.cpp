/*
 * Exercises the editing side of ComposerSetup on small tracks built by addLayout: insert,
 * overwrite, extract and lift, the refusals and traces they emit, the rule that no edit keeps a
 * segment without a target sample, and the lookups segmentAt, selectSegmentsAt, snapPosition,
 * targetLength and usedWithin. Each case builds a fresh setup, applies its calls in order and
 * reads tracks back through describe. Edits reach only tracks whose bSelect is set, and
 * TraceCapture collects what a call logs.
 */
#include "composer/composersetup.h"
#include "composer/compositionplan.h"
#include "tests/composer/composerfixtures.h"
#include "tests/core/tracecapture.h"
#include "tests/support/testmain.h"

#include <QtTest>

class TestComposerEdit : public QObject
{
  Q_OBJECT

private slots:
  void edit_data();
  void edit();
  void editsOnlySelectedTracks();
  void wrapClearedByPlacingOnly();
  void refusals_data();
  void refusals();
  void failingBordersStop();
  void overwriteTraces();
  void overwriteLeavesNoOverlap();
  void noEmptySegmentIsKept_data();
  void noEmptySegmentIsKept();
  void lengthOnTheTargetAndItsInverse();
  void segmentAtGivesFreeRange();
  void selectSegmentsAt();
  void snapPosition_data();
  void snapPosition();
};

// Every case starts from one track described as "target:samples[@clock] ...",
// at a 1 MHz target, and is read back as "lTarget+lStart/lUsed ...".
void TestComposerEdit::edit_data()
{
  QTest::addColumn<QString>("op");
  QTest::addColumn<QString>("layout");
  QTest::addColumn<qint64>("pos");
  QTest::addColumn<qint64>("samples");
  QTest::addColumn<QString>("expected");

  // The 2000-sample segment splits at 500. Its first 500 samples stay, the new 1000 go at 500, and
  // the remaining 1500 follow at 1500, starting from source sample 500.
  QTest::newRow("insert inside") << "insert"
                                 << "0:2000" << qint64(500) << qint64(1000)
                                 << "0+0/500 500+0/1000 1500+500/1500";
  QTest::newRow("insert at first sample")
      << "insert"
      << "1000:1000 2000:100" << qint64(1000) << qint64(500) << "1000+0/500 1500+0/1000 2500+0/100";
  QTest::newRow("insert after last")
      << "insert"
      << "0:1000" << qint64(5000) << qint64(500) << "0+0/1000 5000+0/500";
  QTest::newRow("insert into empty track") << "insert"
                                           << "" << qint64(300) << qint64(100) << "300+0/100";
  // Everything after the split point shifts by the inserted 200 samples: the segment that began at
  // 1000 now begins at 1200.
  QTest::newRow("insert moves later") << "insert"
                                      << "0:1000 1000:1000" << qint64(500) << qint64(200)
                                      << "0+0/500 500+0/200 700+500/500 1200+0/1000";
  // At a 2 MHz source on a 1 MHz target, target sample 500 is source sample 1000. The split
  // therefore keeps 1000 source samples before the new segment and 3000 after it.
  QTest::newRow("insert into faster source")
      << "insert"
      << "0:4000@2e6" << qint64(500) << qint64(1000) << "0+0/1000 500+0/1000 1500+1000/3000";

  // Overwrite does not shift anything. The covered target samples 500..1499 are cut out, so the
  // rest resumes at 1500 with source sample 1500 and 500 samples left.
  QTest::newRow("overwrite inside")
      << "overwrite"
      << "0:2000" << qint64(500) << qint64(1000) << "0+0/500 500+0/1000 1500+1500/500";
  QTest::newRow("overwrite at first sample")
      << "overwrite"
      << "0:2000" << qint64(0) << qint64(1000) << "0+0/1000 1000+1000/1000";
  // The second segment loses its first 500 samples to the new one, which covers 500..1499. The
  // third segment is untouched.
  QTest::newRow("overwrite trims next")
      << "overwrite"
      << "0:1000 1000:1000 2000:1000" << qint64(500) << qint64(1000)
      << "0+0/500 500+0/1000 1500+500/500 2000+0/1000";
  QTest::newRow("overwrite removes covered") << "overwrite"
                                             << "0:1000 1000:500 1500:1000" << qint64(500)
                                             << qint64(1000) << "0+0/500 500+0/1000 1500+0/1000";
  QTest::newRow("overwrite across several") << "overwrite"
                                            << "0:100 100:100 200:100 300:100" << qint64(50)
                                            << qint64(200) << "0+0/50 50+0/200 250+50/50 300+0/100";
  // The new segment covers 200..1199, so the first 200 samples of the segment at 1000 are gone. It
  // resumes at 1200 from source sample 200 with 800 left.
  QTest::newRow("overwrite in gap")
      << "overwrite"
      << "1000:1000" << qint64(200) << qint64(1000) << "200+0/1000 1200+200/800";
  QTest::newRow("overwrite after last")
      << "overwrite"
      << "0:1000" << qint64(3000) << qint64(100) << "0+0/1000 3000+0/100";
  // At 2 MHz, target 1500 is source sample 3000, so after the covered stretch 1000 source samples
  // remain.
  QTest::newRow("overwrite faster source")
      << "overwrite"
      << "0:4000@2e6" << qint64(500) << qint64(1000) << "0+0/1000 500+0/1000 1500+3000/1000";

  // Extract removes the segment under the position and moves every later segment back by its
  // length, here from 2000 to 1000.
  QTest::newRow("extract middle") << "extract"
                                  << "0:1000 1000:1000 2000:1000" << qint64(1500) << qint64(0)
                                  << "0+0/1000 1000+0/1000";
  // A position in a gap removes nothing, yet the call still reports success.
  QTest::newRow("extract in gap") << "extract"
                                  << "0:1000 2000:1000" << qint64(1500) << qint64(0)
                                  << "0+0/1000 2000+0/1000";
  // Lift removes the segment but leaves the gap: the last segment stays at 2000.
  QTest::newRow("lift middle") << "lift"
                               << "0:1000 1000:1000 2000:1000" << qint64(1500) << qint64(0)
                               << "0+0/1000 2000+0/1000";
  // Sample 1999 is the last one of the segment at 1000, so that segment is lifted.
  QTest::newRow("lift last sample")
      << "lift"
      << "0:1000 1000:1000" << qint64(1999) << qint64(0) << "0+0/1000";
}

void TestComposerEdit::edit()
{
  QFETCH(QString, op);
  QFETCH(QString, layout);
  QFETCH(qint64, pos);
  QFETCH(qint64, samples);
  QFETCH(QString, expected);
  ComposerSetup setup;
  addLayout(setup, layout);
  // Extract and lift use only pos; the segment built here matters to insert and overwrite.
  const ComposerSegment seg = makeSegment(pos, samples);
  bool ok = false;
  if (op == "insert")
    ok = setup.insertSegment(seg);
  else if (op == "overwrite")
    ok = setup.overwriteSegment(seg);
  else if (op == "extract")
    ok = setup.extractAt(pos);
  else
    ok = setup.liftAt(pos);
  QVERIFY(ok);
  QCOMPARE(describe(setup, 0), expected);
}

void TestComposerEdit::editsOnlySelectedTracks()
{
  ComposerSetup setup;
  addLayout(setup, "0:2000");
  addLayout(setup, "0:2000");
  addLayout(setup, "0:2000");
  // With track 1 left out, both edits below act on tracks 0 and 2 alike.
  setup.track(1)->bSelect = false;
  QVERIFY(setup.insertSegment(makeSegment(500, 1000)));
  QCOMPARE(describe(setup, 0), QString("0+0/500 500+0/1000 1500+500/1500"));
  QCOMPARE(describe(setup, 1), QString("0+0/2000"));
  QCOMPARE(describe(setup, 2), describe(setup, 0));
  // 700 lies inside the inserted 500+0/1000 segment, so lift removes it and leaves the gap at
  // 500..1499.
  QVERIFY(setup.liftAt(700));
  QCOMPARE(describe(setup, 0), QString("0+0/500 1500+500/1500"));
  QCOMPARE(describe(setup, 1), QString("0+0/2000"));
}

// Insert and overwrite clear the wrap flag on every segment of an edited track, the new segment's
// included. Extract keeps it: removing the segment at 0 leaves the two flagged ones, hence 2. The
// unselected track keeps its flag in all three cases.
void TestComposerEdit::wrapClearedByPlacingOnly()
{
  for (const QString& op : QStringList{"insert", "overwrite", "extract"}) {
    ComposerSetup setup;
    addLayout(setup, "0:1000 1000:1000 5000:10");
    addLayout(setup, "0:1000");
    setup.track(1)->bSelect = false;
    setup.segment(0, 1)->bWrap = true;
    setup.segment(0, 2)->bWrap = true;
    setup.segment(1, 0)->bWrap = true;
    ComposerSegment seg = makeSegment(100, 10);
    seg.bWrap = true;
    if (op == "insert")
      QVERIFY(setup.insertSegment(seg));
    else if (op == "overwrite")
      QVERIFY(setup.overwriteSegment(seg));
    else
      QVERIFY(setup.extractAt(100));
    int wrapped = 0;
    for (int i = 0; i < setup.segmentCount(0); ++i)
      wrapped += setup.segment(0, i)->bWrap;
    QCOMPARE(wrapped, op == "extract" ? 2 : 0);
    QVERIFY(setup.segment(1, 0)->bWrap);
  }
}

void TestComposerEdit::refusals_data()
{
  QTest::addColumn<double>("targetClock");
  QTest::addColumn<double>("sourceClock");
  QTest::addColumn<qint64>("used");
  QTest::addColumn<qint64>("samples");
  QTest::addColumn<QString>("reason");
  // The target clock must be above zero, so -1 and 0 give the same refusal.
  QTest::newRow("target clock") << -1.0 << 1e6 << qint64(10) << qint64(10)
                                << "Target clock rate is invalid.";
  QTest::newRow("zero target clock")
      << 0.0 << 1e6 << qint64(10) << qint64(10) << "Target clock rate is invalid.";
  QTest::newRow("source clock") << 1e6 << 0.0 << qint64(10) << qint64(10)
                                << "Clock rate is invalid.";
  // A segment that uses only 5 of its 10 samples is refused, as is one with no samples at all.
  QTest::newRow("cut segment") << 1e6 << 1e6 << qint64(5) << qint64(10) << "Invalid sample count.";
  QTest::newRow("no samples") << 1e6 << 1e6 << qint64(0) << qint64(0) << "Invalid sample count.";
}

void TestComposerEdit::refusals()
{
  QFETCH(double, targetClock);
  QFETCH(double, sourceClock);
  QFETCH(qint64, used);
  QFETCH(qint64, samples);
  QFETCH(QString, reason);
  ComposerSetup setup;
  addLayout(setup, "0:2000");
  setup.target().dUsrClk = targetClock;
  ComposerSegment seg = makeSegment(500, samples, sourceClock);
  seg.lUsed = used;
  TraceCapture log;
  // Both calls are tried on the same segment, so the log must hold both refusals, in call order.
  // The track must still read as it was built.
  QVERIFY(!setup.insertSegment(seg));
  QVERIFY(!setup.overwriteSegment(seg));
  QCOMPARE(log.texts(TraceError), QStringList({"Cannot insert segment. " + reason,
                                               "Cannot overwrite with segment. " + reason}));
  QCOMPARE(describe(setup, 0), QString("0+0/2000"));
}

// The second segment has clock 0, so its borders cannot be computed. Every call that needs them
// fails, yet the boundary message is logged once for the three of them.
void TestComposerEdit::failingBordersStop()
{
  ComposerSetup setup;
  addLayout(setup, "0:100 100:100@0");
  TraceCapture log;
  QVERIFY(!setup.insertSegment(makeSegment(150, 10)));
  QVERIFY(!setup.extractAt(150));
  QVERIFY(!setup.trimFollowing(0, 1, 150));
  QCOMPARE(log.texts(TraceError), QStringList{"Cannot get segment boundaries."});
  // No nearest border without every border: the position stays as it is.
  QCOMPARE(setup.snapPosition(150), 150);
}

void TestComposerEdit::overwriteTraces()
{
  const unsigned mask = traceMask();
  // With bit 16 added to the trace mask, the debug lines compared below are recorded. The old mask
  // is put back before the comparisons.
  setTraceMask(mask | 16);
  ComposerSetup setup;
  addLayout(setup, "0:2000 2000:100");
  setup.segment(0, 1)->sName = "b.wv";
  TraceCapture log;
  QVERIFY(setup.overwriteSegment(makeSegment(500, 1000)));
  QVERIFY(setup.overwriteSegment(makeSegment(1200, 1000)));
  setTraceMask(mask);
  // Messages number segments and tracks from 1 and count the new segment too. The position 1501 is
  // one above the 0-based 1500 at which the rest resumes.
  QCOMPARE(
      log.texts(TraceDebug),
      QStringList({"Segment 1 in track 1 updated.", " ( Truncated to 500 samples. )",
                   "Remaining fraction from segment 1 in track 1.",
                   "  ( 500 samples starting at position 1501 )", "Segment 2 in track 1 updated.",
                   " ( Truncated to 700 samples. )", "No remaining data from segment 2 in track 1.",
                   "Removing segment 4 from track 1", "  because '' ends at sample 2000.",
                   "Removing segment 4 from track 1", "  because 'b.wv' ends at sample 2100."}));
  // The second overwrite covers 1200..2199. That swallows both the rest left by the first
  // overwrite and all of b.wv, so both are removed.
  QCOMPARE(describe(setup, 0), QString("0+0/500 500+0/700 1200+0/1000"));
}

// Two 3 MHz samples take one 1 MHz target sample: the rest of the segment
// underneath must start after it, not on it.
void TestComposerEdit::overwriteLeavesNoOverlap()
{
  ComposerSetup setup;
  // At 3 MHz, 3000 samples cover target samples 0..999.
  addLayout(setup, "0:3000@3e6 1000:10");
  QVERIFY(setup.overwriteSegment(makeSegment(100, 2, 3e6)));
  // Two 3 MHz samples need two-thirds of target sample 100, so the rest starts at target 101. That
  // is source sample 303, which leaves 3000 - 303 = 2697.
  QCOMPARE(describe(setup, 0), QString("0+0/300 100+0/2 101+303/2697 1000+0/10"));
  QVERIFY(setup.overwriteSegment(makeSegment(998, 5, 3e6)));
  // Five samples at 998 reach into target 999, so the middle segment now ends before 998: 897
  // target samples, which is 2691 source samples.
  QCOMPARE(describe(setup, 0), QString("0+0/300 100+0/2 101+303/2691 998+0/5 1000+0/10"));
  // Each segment must end before the next one starts, checked through the borders that
  // segmentBorders reports.
  for (int i = 1; i < setup.segmentCount(0); ++i) {
    qint64 first, last, nextFirst, nextLast;
    QVERIFY(setup.segmentBorders(setup.segment(0, i - 1), &first, &last));
    QVERIFY(setup.segmentBorders(setup.segment(0, i), &nextFirst, &nextLast));
    QVERIFY(last < nextFirst);
  }
}

// Every road that used to leave a segment without a sample on the target:
// the steps run in order ("op@position:samples[@clock]", "empty@index" sets
// a segment's used samples to 0 as an older edit left them, "load" saves and
// loads the composition), and afterwards every segment plays.
void TestComposerEdit::noEmptySegmentIsKept_data()
{
  QTest::addColumn<QString>("layout");
  QTest::addColumn<QString>("steps");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<QString>("warning");

  QTest::newRow("overwrite at a segment's first sample") << "0:2000"
                                                         << "overwrite@0:1000"
                                                         << "0+0/1000 1000+1000/1000"
                                                         << "";
  QTest::newRow("overwrite at a later segment's first sample") << "0:1000 1000:1000"
                                                               << "overwrite@1000:500"
                                                               << "0+0/1000 1000+0/500 1500+500/500"
                                                               << "";
  // 2500 samples at 2.5 MHz cover target 0..999. Target sample 1 is source sample 2.5, so 2 whole
  // source samples stay, and nothing is left after 999.
  QTest::newRow("overwrite leaving less than a sample at the end") << "0:2500@2.5e6"
                                                                   << "overwrite@1:999"
                                                                   << "0+0/2 1+0/999"
                                                                   << "";
  // At 500 kHz, target sample 1 is source sample 0.5, so no whole source sample lies before it. No
  // empty head is kept, and the whole segment moves to 101.
  QTest::newRow("insert at a slower segment's second sample") << "0:1000@5e5"
                                                              << "insert@1:100"
                                                              << "1+0/100 101+0/1000"
                                                              << "";
  QTest::newRow("extract after an overwrite at the start") << "0:2000"
                                                           << "overwrite@0:1000 extract@0"
                                                           << "0+1000/1000"
                                                           << "";
  QTest::newRow("lift after an overwrite at the start") << "0:2000"
                                                        << "overwrite@0:1000 lift@0"
                                                        << "1000+1000/1000"
                                                        << "";
  // Segment 0 is emptied by hand; saving and loading drops it with a warning and keeps the other
  // two.
  QTest::newRow("load of a file that holds one")
      << "0:1000 0:1000 1000:1000"
      << "empty@0 load"
      << "0+0/1000 1000+0/1000"
      << "Segment 1 in track 1 of the settings file plays no sample: it is left out.";
}

void TestComposerEdit::noEmptySegmentIsKept()
{
  QFETCH(QString, layout);
  QFETCH(QString, steps);
  QFETCH(QString, expected);
  QFETCH(QString, warning);
  ComposerSetup setup;
  addLayout(setup, layout);
  QTemporaryDir dir;
  TraceCapture log;
  for (const QString& step : steps.split(' ')) {
    // Splitting on either sign gives op, pos and samples; "load" has no parts after the op, and
    // "empty" uses pos as a segment index.
    const QStringList parts = step.split(QRegularExpression("[@:]"));
    const QString op = parts.at(0);
    const qint64 pos = parts.size() > 1 ? parts.at(1).toLongLong() : 0;
    const qint64 samples = parts.size() > 2 ? parts.at(2).toLongLong() : 0;
    if (op == "insert")
      QVERIFY(setup.insertSegment(makeSegment(pos, samples)));
    else if (op == "overwrite")
      QVERIFY(setup.overwriteSegment(makeSegment(pos, samples)));
    else if (op == "extract")
      QVERIFY(setup.extractAt(pos));
    else if (op == "lift")
      QVERIFY(setup.liftAt(pos));
    else if (op == "empty")
      setup.segment(0, int(pos))->lUsed = 0;
    else {
      const QString file = dir.filePath("mix.cms");
      QVERIFY(setup.saveSettings(file));
      QVERIFY(setup.loadSettings(file));
    }
  }
  QCOMPARE(describe(setup, 0), expected);
  for (int j = 0; j < setup.segmentCount(0); ++j)
    QCOMPARE(CompositionPlan::unplayable(setup, 0, j), QString());
  // Only the load row expects a warning; all other rows must log none.
  QCOMPARE(log.texts(TraceWarning), warning.isEmpty() ? QStringList() : QStringList{warning});
}

// The dialog bounds a segment by its gap with the length the composer places.
void TestComposerEdit::lengthOnTheTargetAndItsInverse()
{
  const struct
  {
    double target, source;
    qint64 used, length;
  } cases[] = {{2e6, 3e6, 1000, 667}, {1e6, 1e6, 1000, 1000}, {1e6, 2.5e6, 1, 0},
               {1e6, 2.5e6, 2, 1},    {1e6, 5e5, 1, 2},       {1e6, 0.0, 10, 0}};
  for (const auto& c : cases) {
    QCOMPARE(ComposerSetup::targetLength(c.target, c.source, c.used), c.length);
    // The inverse is checked only for lengths above zero.
    if (c.length > 0) {
      // The most samples that fit in the length, and one more does not fit.
      const qint64 most = ComposerSetup::usedWithin(c.target, c.source, c.length);
      QVERIFY(most >= c.used);
      QVERIFY(ComposerSetup::targetLength(c.target, c.source, most) <= c.length);
      QVERIFY(ComposerSetup::targetLength(c.target, c.source, most + 1) > c.length);
    }
  }
  QCOMPARE(ComposerSetup::usedWithin(1e6, 1e6, 0), 0);
  // At 1 GHz on a 1 MHz target, 1499 samples last 1.499 target samples, counted as 1. The test
  // expects 1500 no longer to fit.
  QCOMPARE(ComposerSetup::usedWithin(1e6, 1e9, 1), 1499);
}

void TestComposerEdit::segmentAtGivesFreeRange()
{
  ComposerSetup setup;
  addLayout(setup, "100:100 500:100 1000:100");
  qint64 from = -7, to = -7;
  // At 550 the hit is the middle segment. Its free range runs from 200, just after the previous
  // segment, to 999, the sample before the next one.
  QCOMPARE(setup.segmentAt(0, 550, &from, &to), setup.segment(0, 1));
  QCOMPARE(from, 200);
  QCOMPARE(to, 999);
  QCOMPARE(setup.segmentAt(0, 1099, &from, &to), setup.segment(0, 2));
  QCOMPARE(from, 600);
  // The last segment has no segment after it, so the upper bound comes back as -1.
  QCOMPARE(to, -1);
  // A null pointer for the upper bound is allowed; before the first segment the range starts at 0.
  QCOMPARE(setup.segmentAt(0, 100, &from, nullptr), setup.segment(0, 0));
  QCOMPARE(from, 0);
  from = to = -7;
  // A gap or a track that does not exist returns null and leaves both outputs unchanged, as the -7
  // values show.
  QVERIFY(!setup.segmentAt(0, 300, &from, &to));
  QVERIFY(!setup.segmentAt(1, 150, &from, &to));
  QCOMPARE(from, -7);
  QCOMPARE(to, -7);
}

void TestComposerEdit::selectSegmentsAt()
{
  ComposerSetup setup;
  addLayout(setup, "0:100 100:100");
  addLayout(setup, "50:100");
  addLayout(setup, "0:1000");
  setup.track(2)->bSelect = false;
  // 120 lies in track 0's second segment (100..199) and track 1's only one (50..149). Track 2 is
  // unselected, so its segment stays unselected although it covers 120.
  QVERIFY(setup.selectSegmentsAt(120, -1));
  QVERIFY(!setup.segment(0, 0)->bSelected);
  QVERIFY(setup.segment(0, 1)->bSelected);
  QVERIFY(setup.segment(1, 0)->bSelected);
  QVERIFY(!setup.segment(2, 0)->bSelected);
  // The second call replaces the first selection, deselecting segments it does not pick.
  QVERIFY(setup.selectSegmentsAt(10, 0));
  QVERIFY(setup.segment(0, 0)->bSelected);
  QVERIFY(!setup.segment(0, 1)->bSelected);
  QVERIFY(!setup.segment(1, 0)->bSelected);
}

void TestComposerEdit::snapPosition_data()
{
  QTest::addColumn<QString>("layout");
  QTest::addColumn<qint64>("sample");
  QTest::addColumn<qint64>("expected");
  QTest::newRow("to first") << "2000:1000" << qint64(1990) << qint64(2000);
  QTest::newRow("to end") << "2000:1000" << qint64(2990) << qint64(3000);
  QTest::newRow("to zero") << "2000:1000" << qint64(10) << qint64(0);
  QTest::newRow("to target end") << "2000:1000" << qint64(9990) << qint64(10000);
  // 1000 is equally far from 0 and 2000. The segment border 2000 wins, so the borders are
  // candidates ahead of zero.
  QTest::newRow("tie keeps earlier candidate") << "2000:1000" << qint64(1000) << qint64(2000);
  // The segment border at 0 counts as a found candidate like any other.
  QTest::newRow("tie with border at zero") << "0:1000 1000:1000" << qint64(500) << qint64(0);
  // 3900 goes to 4000, not to 1000.
  QTest::newRow("second segment") << "0:1000 4000:1000" << qint64(3900) << qint64(4000);
}

void TestComposerEdit::snapPosition()
{
  QFETCH(QString, layout);
  QFETCH(qint64, sample);
  QFETCH(qint64, expected);
  ComposerSetup setup;
  // The target length 10000 gives the end candidate used by the "to target end" row.
  setup.target().lSamples = 10000;
  addLayout(setup, layout);
  // This 1500:1 track is unselected. Its borders at 1500 and 1501 would be the nearest for several
  // rows if unselected tracks counted.
  addLayout(setup, "1500:1");
  setup.track(1)->bSelect = false;
  QCOMPARE(setup.snapPosition(sample), expected);
}

ZINTARA_TEST_MAIN(TestComposerEdit)
#include "tst_composeredit.moc"
