/*
 * Qt Test cases for DlgProgress: they check its title, size, starting bar values and read-only
 * log, and that error lines are shown red and italic while logText returns them as plain text.
 * They also check that the log keeps its last line in view unless the user has scrolled away, and
 * that cancel only emits a signal while close only hides. Each test builds its own dialog, and the
 * scrolling test shows it first so the widgets have real geometry.
 */
#include "composer/dlgprogress.h"
#include "tests/support/testmain.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>

class TestDlgProgress : public QObject
{
  Q_OBJECT

private slots:
  void formAndStartValues()
  {
    DlgProgress dlg;
    QCOMPARE(dlg.windowTitle(), QString("Waveform Composer Status"));
    QCOMPARE(dlg.size(), QSize(643, 453));
    for (const char* name : {"p_overall", "p_task"}) {
      QProgressBar* bar = dlg.findChild<QProgressBar*>(name);
      QVERIFY(bar);
      // Both bars start at 24 with their text hidden, so one loop checks both names.
      QCOMPARE(bar->value(), 24);
      QVERIFY(!bar->isTextVisible());
    }
    QVERIFY(dlg.findChild<QTextEdit*>("te_messages")->isReadOnly());
    dlg.setOverallProgress(60);
    dlg.setTaskProgress(7);
    QCOMPARE(dlg.overallProgress(), 60);
    QCOMPARE(dlg.taskProgress(), 7);
  }

  void errorLinesKeepTheirMarkup()
  {
    DlgProgress dlg;
    dlg.appendText("plain");
    dlg.appendError("bad <i>thing</i>");
    const QString html = dlg.findChild<QTextEdit*>("te_messages")->toHtml();
    QVERIFY(html.contains("color:#c00000"));
    QVERIFY(html.contains("font-style:italic"));
    // logText drops the markup, so "bad <i>thing</i>" comes back as "bad thing", with lines joined
    // by "\n".
    QCOMPARE(dlg.logText(), QString("plain\nbad thing"));
    dlg.clearLog();
    QCOMPARE(dlg.logText(), QString());
  }

  // The log shows its last line after the job, also where its lines come to
  // wrap while it grows (a narrower window, the scroll bar taking its room);
  // a user who scrolls up keeps the view where they put it until they go
  // back to the end.
  void theLastLineStaysInView()
  {
    DlgProgress dlg;
    dlg.show();
    // Scroll values and cursorForPosition depend on laid-out widgets, so the window must be
    // exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    for (int k = 0; k < 30; ++k)
      dlg.appendText(
          QString("  Saving Final Waveform to /a/long/folder/of/the/user/target%1.wv").arg(k));
    auto* log = dlg.findChild<QTextEdit*>("te_messages");
    QScrollBar* bar = log->verticalScrollBar();
    // Returns the text of the block 5 pixels above the viewport's bottom, which is the last
    // visible line.
    auto lastShown = [log] {
      return log->cursorForPosition(QPoint(5, log->viewport()->height() - 5)).block().text();
    };
    // The thirty long lines must overflow the view, or the scroll checks below would prove
    // nothing.
    QVERIFY(bar->maximum() > 0);
    // Halving the width makes the lines wrap, so the log grows taller after it was scrolled.
    dlg.resize(dlg.width() / 2, dlg.height());
    QCoreApplication::processEvents();
    dlg.appendText("Job Completed");
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(lastShown(), QString("Job Completed"));

    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    dlg.appendText("one more line");
    // The view stays at the top because the user scrolled there.
    QCOMPARE(bar->value(), 0);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    dlg.appendText("the last line");
    QCOMPARE(lastShown(), QString("the last line"));

    // A new run follows its log again.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    // Clearing the log makes it follow new lines again, although the bar was left at the top.
    dlg.clearLog();
    for (int k = 0; k < 30; ++k)
      dlg.appendText(QString("line %1").arg(k));
    QCOMPARE(lastShown(), QString("line 29"));
  }

  void cancelOnlySignalsAndCloseOnlyHides()
  {
    DlgProgress dlg;
    dlg.show();
    dlg.appendText("line");
    QSignalSpy canceled(&dlg, &DlgProgress::canceled);
    dlg.findChild<QPushButton*>("pb_cancel")->click();
    QCOMPARE(canceled.count(), 1);
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.logText(), QString("line"));
    dlg.findChild<QPushButton*>("pb_close")->click();
    QVERIFY(!dlg.isVisible());
    // Close does not emit canceled, so the count stays at 1.
    QCOMPARE(canceled.count(), 1);
  }
};

ZINTARA_TEST_MAIN(TestDlgProgress)
#include "tst_dlgprogress.moc"
