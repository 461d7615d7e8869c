#include "viewers/markercursorpair.h"

#include "frame/qtnumericedit.h"
#include "tests/support/testmain.h"
#include "tests/viewers/rampwaveform.h"
#include "viewers/waveformpager.h"
#include "widgets/cwidgetiqtrace.h"
#include "widgets/cwidgettimeline.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace {

const int Samples = 20000;
const double Clock = 1e6;

// A pager on a loaded ramp with the widgets of two marker cursors.
struct Host
{
  QWidget window;
  WaveformPager pager{&window, WaveformPager::Style()};
  CWidgetIQTrace* trace = new CWidgetIQTrace(&window);
  CWidgetTimeline* timeline = new CWidgetTimeline(&window);
  MarkerCursorPair::Widgets widgets[2];
  std::unique_ptr<MarkerCursorPair> cursors;

  Host(const QString& file, bool cursorFollows)
  {
    for (MarkerCursorPair::Widgets& w : widgets)
      w = {new QtNumericEdit(&window), new QtNumericEdit(&window), new QPushButton(&window),
           new QPushButton(&window), new QPushButton(&window)};
    MarkerCursorPair::Style style;
    style.cursorFollows = cursorFollows;
    cursors = std::make_unique<MarkerCursorPair>(nullptr, &pager, trace, timeline, widgets[0],
                                                 widgets[1], style);
    if (pager.load(file) && pager.fillDisplay(0))
      cursors->fitTo(pager.sampleCount(), pager.clock());
  }
};

} // namespace

class TestMarkerCursorPair : public QObject
{
  Q_OBJECT

private:
  QTemporaryDir m_dir;
  QString m_file;

private slots:
  void initTestCase()
  {
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath("ramp.wv");
    QVERIFY(RampWaveform::write(m_file, Samples, Clock));
  }

  // The latest time a cursor takes is the last sample's, as the sample
  // field's limit is the last sample: a time typed beyond it is told with
  // the time the cursor stands at, not passed off as a rounding.
  void timeReachesTheLastSampleOnly()
  {
    Host h(m_file, true);
    QVERIFY(h.pager.isLoaded());
    QtNumericEdit* time = h.widgets[0].time;
    QCOMPARE(time->maximum(), (Samples - 1) / Clock);
    ScriptedPrompts::current()->clear();
    time->selectAll();
    QTest::keyClicks(time, "20 ms");
    QTest::keyClick(time, Qt::Key_Return);
    QCOMPARE(h.cursors->position(0), qint64(Samples - 1));
    QCOMPARE(time->value(), (Samples - 1) / Clock);
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 1);
    QVERIFY2(ScriptedPrompts::current()->asked.first().text.contains(
                 "0.02 s is above the largest value allowed here: the field holds 19.999 ms."),
             qPrintable(ScriptedPrompts::current()->asked.first().text));
    ScriptedPrompts::current()->clear();
  }

  void sampleFieldMovesTheCursorAndItsTime_data()
  {
    QTest::addColumn<bool>("cursorFollows");
    QTest::newRow("edit markers") << true;
    QTest::newRow("level") << false;
  }

  void sampleFieldMovesTheCursorAndItsTime()
  {
    QFETCH(bool, cursorFollows);
    Host h(m_file, cursorFollows);
    QVERIFY(h.pager.isLoaded());
    const qint64 pagingCursor = h.pager.cursor();
    // Sample numbers count from 0, as View's do.
    h.widgets[1].sample->setVal(1199.0);
    QCOMPARE(h.cursors->position(1), qint64(1199));
    QCOMPARE(h.cursors->position(0), qint64(0));
    QCOMPARE(h.widgets[1].time->value(), 1199 / Clock);
    QCOMPARE(h.pager.cursor(), cursorFollows ? qint64(1199) : pagingCursor);
  }

  // The time field's refresh from the sample field must not move the marker.
  void timeFieldRoundsToTheNearestSample_data()
  {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("position");
    QTest::newRow("on a sample") << 1500e-6 << qint64(1500);
    QTest::newRow("just below") << 1500.4e-6 << qint64(1500);
    QTest::newRow("just above") << 1500.6e-6 << qint64(1501);
    QTest::newRow("start") << 0.0 << qint64(0);
  }

  void timeFieldRoundsToTheNearestSample()
  {
    QFETCH(double, seconds);
    QFETCH(qint64, position);
    Host h(m_file, false);
    h.widgets[0].sample->setVal(9000.0);
    h.widgets[0].time->setVal(seconds);
    QCOMPARE(h.cursors->position(0), position);
    QCOMPARE(h.widgets[0].sample->value(), double(position));
  }

  void buttonsPlaceTheCursor()
  {
    Host h(m_file, false);
    h.pager.setCursor(4321);
    h.widgets[0].set->click();
    QCOMPARE(h.cursors->position(0), qint64(4321));
    QCOMPARE(h.widgets[0].sample->int64Value(), qint64(4321));
    h.widgets[0].last->click();
    QCOMPARE(h.cursors->position(0), qint64(Samples - 1));
    QCOMPARE(h.widgets[0].sample->int64Value(), qint64(Samples - 1));
    h.widgets[0].first->click();
    QCOMPARE(h.cursors->position(0), qint64(0));
    QCOMPARE(h.widgets[0].sample->int64Value(), qint64(0));
    // A number past the file stops at its last sample.
    h.widgets[1].sample->setVal(double(Samples) * 2);
    QCOMPARE(h.cursors->position(1), qint64(Samples - 1));
  }

  // "Set" puts the marker on the very sample of the cursor, and again on the
  // same one when pressed twice, whatever digits the field shows.
  void setPutsTheMarkerOnTheCursorsSample()
  {
    Host h(m_file, false);
    for (qint64 cursor = 0; cursor < Samples; ++cursor) {
      h.pager.setCursor(cursor);
      h.widgets[0].set->click();
      h.widgets[0].set->click();
      if (h.cursors->position(0) != cursor || h.widgets[0].sample->int64Value() != cursor)
        QFAIL(qPrintable(
            QString("cursor %1 gave marker %2").arg(cursor).arg(h.cursors->position(0))));
    }
  }

  void placeSetsTheCursorEvenWhenTheFieldStays()
  {
    Host h(m_file, false);
    h.widgets[1].sample->setVal(double(Samples - 1));
    {
      const QSignalBlocker quiet(h.widgets[1].sample);
      h.widgets[1].sample->setVal(4.0);
    }
    h.cursors->place(1, 4.0);
    QCOMPARE(h.cursors->position(1), qint64(4));
    QCOMPARE(h.widgets[1].time->value(), 4 / Clock);
  }
};

ZINTARA_TEST_MAIN(TestMarkerCursorPair)
#include "tst_markercursorpair.moc"
