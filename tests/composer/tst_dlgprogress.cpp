#include "composer/dlgprogress.h"
#include "tests/support/testmain.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>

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
    QCOMPARE(dlg.logText(), QString("plain\nbad thing"));
    dlg.clearLog();
    QCOMPARE(dlg.logText(), QString());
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
    QCOMPARE(canceled.count(), 1);
  }
};

ZINTARA_TEST_MAIN(TestDlgProgress)
#include "tst_dlgprogress.moc"
