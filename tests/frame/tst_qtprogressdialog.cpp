#include "base/progressloop.h"
#include "frame/qtprogressdialog.h"
#include "tests/support/generousbound.h"
#include "tests/support/testmain.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

namespace {

// A long operation as the tools run it: on the GUI thread, processing
// events, reporting progress and polling the flag its cancel() sets. It
// ends by itself only after a minute at the least: what ends it sooner is
// the Cancel.
class Worker : public QObject
{
  Q_OBJECT
public:
  static constexpr int MaxSteps = 12000;

  bool run()
  {
    for (int step = 0; !m_abort && step < MaxSteps; ++step) {
      QThread::msleep(5);
      emit ProgressUpdate(step / (MaxSteps / 10)); // stays low: looks long
      QCoreApplication::processEvents();
    }
    return !m_abort;
  }

signals:
  void ProgressUpdate(int iPercentage);

public slots:
  void cancel() { m_abort = true; }

private:
  bool m_abort = false;
};

// A pass far shorter than one progress interval that, like the readers,
// clears its flag when it begins.
class ShortPass : public QObject
{
  Q_OBJECT
public:
  bool run()
  {
    m_abort = false;
    ProgressLoop progress(
        m_abort, [this](int percent) { emit ProgressUpdate(percent); }, "stopped");
    for (int step = 0; step < Steps; ++step)
      if (!progress.poll(step, Steps))
        return false;
    return true;
  }

signals:
  void ProgressUpdate(int iPercentage);

public slots:
  void cancel() { m_abort = true; }

private:
  static constexpr int Steps = 3;
  bool m_abort = false;
};

// The dialog looks at its show rule this often.
const int ShowLookMs = 200;

// Counts the times a window was shown, however briefly.
class ShowCounter : public QObject
{
public:
  explicit ShowCounter(QWidget& window) { window.installEventFilter(this); }
  int count = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override
  {
    count += event->type() == QEvent::Show;
    return false;
  }
};

QString percentText(QtProgressDialog& dialog)
{
  return dialog.findChild<QLabel*>("l_percent")->text();
}

void tick(QtProgressDialog& dialog)
{
  QMetaObject::invokeMethod(&dialog, "timerUpdate");
}

} // namespace

class TestQtProgressDialog : public QObject
{
  Q_OBJECT
private slots:
  void showRule_data()
  {
    QTest::addColumn<int>("value");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<bool>("show");
    QTest::newRow("no progress yet") << 0 << qint64(200) << true;
    QTest::newRow("95 % after 200 ms") << 95 << qint64(200) << true;
    QTest::newRow("96 % after 200 ms") << 96 << qint64(200) << false;
    QTest::newRow("done") << 100 << qint64(5000) << false;
    QTest::newRow("half way, long") << 50 << qint64(1000) << true;
    QTest::newRow("half way, short") << 50 << qint64(5) << false;
    QTest::newRow("no time yet") << 10 << qint64(0) << false;
  }

  void showRule()
  {
    QFETCH(int, value);
    QFETCH(qint64, elapsed);
    QFETCH(bool, show);
    QCOMPARE(QtProgressDialog::shouldShow(value, elapsed), show);
  }

  // An operation that ends before the first look at the show rule never
  // shows the window, not even for a moment after it ended: the wait
  // outlasts the look that finish() must have called off.
  void shortOperationNeverShows()
  {
    QtProgressDialog dialog(nullptr);
    ShowCounter shows(dialog);
    dialog.start("Short");
    dialog.finish();
    QTest::qWait(3 * ShowLookMs);
    QCOMPARE(shows.count, 0);
    QVERIFY(!dialog.isVisible());
  }

  void shownWithoutProgress()
  {
    QtProgressDialog dialog(nullptr);
    dialog.start("Reading");
    QCOMPARE(dialog.findChild<QLabel*>("l_text")->text(), QString("Reading"));
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), GenerousMs);
    dialog.setValue(42);
    QTRY_COMPARE_WITH_TIMEOUT(percentText(dialog), QString("42 %"), GenerousMs);
    dialog.finish();
    QVERIFY(!dialog.isVisible());
  }

  void formAsDesigned()
  {
    QtProgressDialog dialog(nullptr);
    QCOMPARE(dialog.size(), QSize(590, 183));
    QCOMPARE(dialog.minimumSize(), QSize(410, 150));
    QVERIFY(!dialog.windowIcon().pixmap(32, 32).isNull());
    QCOMPARE(dialog.findChild<QLabel*>("l_percent")->text(), QString("0 %"));
    QCOMPARE(dialog.findChild<QPushButton*>("pb_cancel")->text(), QString("Cancel"));
    QVERIFY(dialog.windowFlags() & Qt::CustomizeWindowHint);
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
  }

  // The window is titled as the tool's window it belongs to, whichever of
  // its widgets made it; the program's name is no title for a job.
  void titleNamesTheTool()
  {
    QWidget tool;
    tool.setWindowTitle("Resample Waveform");
    QWidget* button = new QWidget(&tool);
    QtProgressDialog dialog(button);
    QCOMPARE(dialog.windowTitle(), QString("Resample Waveform"));
    QCOMPARE(QtProgressDialog(nullptr).windowTitle(), QString());
  }

  void valuesOutOfRangeIgnored()
  {
    QtProgressDialog dialog(nullptr);
    dialog.setValue(30);
    dialog.setValue(101);
    dialog.setValue(-1);
    QCOMPARE(dialog.value(), 30);
    dialog.setValue(100);
    QCOMPARE(dialog.value(), 100);
    dialog.start("again");
    QCOMPARE(dialog.value(), 0);
  }

  void percentLabelPerDialog()
  {
    QtProgressDialog first(nullptr);
    QtProgressDialog second(nullptr);
    first.start("one");
    first.setValue(50);
    tick(first);
    QCOMPARE(percentText(first), QString("50 %"));
    // Another dialog at the same figure must still show it.
    second.start("two");
    second.setValue(50);
    tick(second);
    QCOMPARE(percentText(second), QString("50 %"));
    first.finish();
    second.finish();
  }

  void cancelReachesWorker()
  {
    QtProgressDialog dialog(nullptr);
    Worker worker;
    connect(&dialog, &QtProgressDialog::canceled, &worker, &Worker::cancel);
    connect(&worker, &Worker::ProgressUpdate, &dialog, &QtProgressDialog::setValue);
    QSignalSpy canceled(&dialog, &QtProgressDialog::canceled);
    QTimer clicker;
    clicker.setInterval(20);
    connect(&clicker, &QTimer::timeout, [&] {
      if (dialog.isVisible())
        dialog.findChild<QPushButton*>("pb_cancel")->click();
    });
    clicker.start();
    dialog.start("Working");
    const bool completed = worker.run();
    dialog.finish();
    QVERIFY(!completed);
    QVERIFY(canceled.count() >= 1);
    QVERIFY(!dialog.isVisible());
  }

  // A Cancel given before a pass or between two passes of one operation
  // stops the next pass, however short, and every one after it.
  void cancelBeforePassStopsIt()
  {
    QtProgressDialog dialog(nullptr);
    ShortPass pass;
    dialog.start("Working");
    QVERIFY(dialog.drive(&pass, [&] { return pass.run(); }));
    dialog.findChild<QPushButton*>("pb_cancel")->click();
    QVERIFY(!dialog.drive(&pass, [&] { return pass.run(); }));
    QVERIFY(!dialog.drive(&pass, [&] { return pass.run(); }));
    dialog.finish();
    QtProgressDialog fresh(nullptr);
    fresh.start("Working");
    QVERIFY(fresh.drive(&pass, [&] { return pass.run(); }));
    fresh.finish();
  }

  // Escape and the window's close are the Cancel: the window stays, so the
  // work it shows can still be cancelled, and the next pass stops.
  void escapeAndCloseCancel_data()
  {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape") << true;
    QTest::newRow("close") << false;
  }

  void escapeAndCloseCancel()
  {
    QFETCH(bool, escape);
    QtProgressDialog dialog(nullptr);
    ShortPass pass;
    QSignalSpy canceled(&dialog, &QtProgressDialog::canceled);
    dialog.start("Working");
    dialog.show();
    if (escape)
      QTest::keyClick(&dialog, Qt::Key_Escape);
    else
      QVERIFY(!dialog.close());
    QCOMPARE(canceled.count(), 1);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.drive(&pass, [&] { return pass.run(); }));
    dialog.finish();
    QVERIFY(!dialog.isVisible());
  }

  void animationTurns()
  {
    QtProgressWidget widget(nullptr);
    QCOMPARE(widget.angle(), -90);
    widget.updateAngle();
    widget.updateAngle();
    widget.updateAngle();
    QCOMPARE(widget.angle(), 0);
  }

  void paintsSpokesOnlyWhenLargeEnough()
  {
    QtProgressWidget widget(nullptr);
    const QRgb background = widget.palette().color(QPalette::Window).rgb();
    auto darkPixels = [&](QSize size) {
      widget.resize(size);
      const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
      int count = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          count += image.pixel(x, y) != background;
      return count;
    };
    QCOMPARE(darkPixels(QSize(15, 64)), 0);
    QVERIFY(darkPixels(QSize(64, 64)) > 50);
  }
};

ZINTARA_TEST_MAIN(TestQtProgressDialog)
#include "tst_qtprogressdialog.moc"
