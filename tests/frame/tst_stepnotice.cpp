/*
 * Tests StepNotice, which gathers the error traces issued while it lives and, on refusal, shows
 * them over its dialog. ScriptedPrompts records each prompt's title and text instead of showing
 * it, and init clears it so each test counts prompts from zero.
 */
#include "frame/stepnotice.h"
#include "tests/support/testmain.h"

#include <QDialog>
#include <QThread>

class TestStepNotice : public QObject
{
  Q_OBJECT
private slots:
  void init() { ScriptedPrompts::current()->clear(); }

  void gathersTheErrorsOfItsStepFromEveryThread()
  {
    // Issued before the notice exists, so it must not be gathered.
    trace(TraceError, "before the step");
    QDialog dialog;
    StepNotice notice(&dialog);
    // Info and warning lines are left out; only errors are gathered, in the order they were
    // traced.
    trace(TraceInfo, "information");
    trace(TraceWarning, "warning");
    trace(TraceError, "*** Reading failed.");
    // The worker is joined before errors() is read, so its trace is certainly in.
    QThread* worker = QThread::create([] { trace(TraceError, "from a worker"); });
    worker->start();
    worker->wait();
    delete worker;
    QCOMPARE(notice.errors(), QStringList({"*** Reading failed.", "from a worker"}));
  }

  void refusalShowsThemOverTheDialog()
  {
    QDialog dialog;
    dialog.setWindowTitle("a.wv[*] - Edit Markers");
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    {
      // With no errors, refuse() still returns false but asks nothing.
      const StepNotice quiet(&dialog);
      QVERIFY(!quiet.refuse());
      QCOMPARE(prompts->asked.size(), 0);
    }
    StepNotice notice(&dialog);
    trace(TraceError, "Waveform is too short. Use at least 2048 samples.");
    trace(TraceError, "Reading failed.");
    QVERIFY(!notice.refuse());
    QCOMPARE(prompts->asked.size(), 1);
    // The title drops the [*] modified marker the dialog's own title carries.
    QCOMPARE(prompts->asked.first().title, QString("a.wv - Edit Markers"));
    QCOMPARE(prompts->asked.first().text,
             QString("Waveform is too short. Use at least 2048 samples.\nReading failed."));
  }

  void quotedMarkupIsShownNotObeyed()
  {
    QDialog dialog;
    StepNotice notice(&dialog);
    trace(TraceError, "Tag name '<b>x</b>' is invalid.");
    notice.refuse();
    const QString shown = ScriptedPrompts::current()->asked.first().text;
    QVERIFY2(shown.contains("&lt;b&gt;x&lt;/b&gt;"), qPrintable(shown));
  }

  void aRefusalOfTheDialogsOwnIsLoggedAndShown()
  {
    QDialog dialog;
    dialog.setWindowTitle("Filter Waveform");
    Tracer log;
    log.takeLines();
    // refuseWith traces its text as an error and then shows it, so exactly one line reaches the
    // log.
    QVERIFY(!StepNotice::refuseWith(&dialog, "Output file name is empty."));
    const QList<TraceLine> lines = log.takeLines();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().second, unsigned(TraceError));
    QVERIFY(lines.first().first.endsWith("Output file name is empty."));
    const auto asked = ScriptedPrompts::current()->asked;
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().title, QString("Filter Waveform"));
    QCOMPARE(asked.first().text, QString("Output file name is empty."));
  }
};

ZINTARA_TEST_MAIN(TestStepNotice)
#include "tst_stepnotice.moc"
