// The program is killed right after the user added an instrument: the next
// start finds the instrument listed. The program runs as a process of its
// own (this test started again with "--program"), killed without warning.

#include "app/mainwindow.h"
#include "app/runprogram.h"
#include "panes/dlginstrconfig.h"
#include "tests/app/mainwindowtesting.h"
#include "tests/support/diewithparent.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/siminstrumentprocess.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

const char* const ProgramSwitch = "--program";
// The child prints this line on stdout once the instrument is listed; the parent compares it after
// trimming the newline.
const char* const AddedLine = "added";
// One limit, in milliseconds, for the child's start, for its line and for its end after the kill.
const int StartedMs = 60000;

// Returns the first MainWindow among the top-level widgets, or null when there is none.
MainWindow* programWindow()
{
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<MainWindow*>(top))
      return window;
  return nullptr;
}

// The user adds the instrument by hand in the configuration dialog; the
// parent is told once the dialog lists it, and kills the program then.
void addInstrument(const QString& resource)
{
  MainWindow* window = programWindow();
  DlgInstrConfig* config = window ? window->instrumentConfig() : nullptr;
  // Without a window or dialog nothing is printed, so the parent's read runs to its deadline and
  // the comparison fails.
  if (!config)
    return;
  window->tb_instruments_1->click();
  config->findChild<QLineEdit*>("le_manualrsc")->setText(resource);
  config->findChild<QPushButton*>("pb_addmanual")->click();
  // The line is printed only when exactly one instrument is listed. The flush is needed because
  // stdout into a pipe is block-buffered, and the parent would otherwise wait for a line still
  // held in the child.
  if (config->instrumentList().size() == 1) {
    std::printf("%s\n", AddedLine);
    std::fflush(stdout);
  }
}

int runAsProgram(int argc, char* argv[])
{
  QApplication app(argc, argv);
  ScriptedPrompts prompts;
  ScriptedPrompts::install(&prompts);
  const QString resource = QString::fromLocal8Bit(argv[2]);
  // A zero-delay timer fires only once runProgram's event loop runs, so the window exists by then.
  QTimer::singleShot(0, [resource] { addInstrument(resource); });
  return runProgram();
}

} // namespace

class TestKilledProgram : public QObject
{
  Q_OBJECT

private slots:
  void killedAfterAddingAnInstrumentKeepsIt()
  {
    SimInstrumentProcess sim;
    // The simulated instrument identifies as model KVR9, serial 123456, which gives the source box
    // text "KVR9, 123456 (socket)" checked at the end.
    QVERIFY(sim.start({"--idn", "Varnholt,KVR9,123456,1.0"}));
    QTemporaryDir home;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    // The child's stderr shows in the test output, while its stdout stays readable for the line.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(), {ProgramSwitch, sim.resource()});
    QVERIFY(program.waitForStarted(StartedMs));
    QDeadlineTimer until(StartedMs);
    // Waits until a whole line is in, the deadline passes, or the child ends.
    while (!program.canReadLine() && !until.hasExpired() && program.state() == QProcess::Running)
      program.waitForReadyRead(int(until.remainingTime()));
    QCOMPARE(program.readLine().trimmed(), QByteArray(AddedLine));
    program.kill();
    QVERIFY(program.waitForFinished(StartedMs));
    // A kill gives CrashExit, so no clean shutdown wrote the settings.
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);

    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
    MainWindow* w = new MainWindow(nullptr, {"zintara"});
    w->show();
    const QList<InstrRecord> listed = w->instrumentConfig()->instrumentList();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed[0].instr, sim.resource());
    QCOMPARE(w->cb_dev_1->itemText(1), QString("KVR9, 123456 (socket)"));
    closeWindow(w);
  }
};

int main(int argc, char* argv[])
{
  dieWithRunner();
  if (argc == 3 && qstrcmp(argv[1], ProgramSwitch) == 0)
    return runAsProgram(argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ScriptedPrompts prompts;
  ScriptedPrompts::install(&prompts);
  TestKilledProgram test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_killedprogram.moc"
