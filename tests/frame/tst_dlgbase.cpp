#include "base/progressloop.h"
#include "base/tooljob.h"
#include "frame/dlgbase.h"
#include "frame/qtprogressdialog.h"
#include "tests/support/testmain.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A job of one pass that looks at its loop a few times.
class LookingJob : public ToolJob
{
  Q_OBJECT
public:
  bool run()
  {
    bool abort = false;
    ProgressLoop loop(abort, nullptr, "stopped");
    for (int look = 0; look < 3; ++look)
      if (!loop.report(look))
        return false;
    return true;
  }
};

// A tool whose Run starts its job with no hold of its own.
class BareTool : public DlgBase
{
  Q_OBJECT
public:
  BareTool()
  {
    describe(ToolDescriptor("Bare", QString(), ToolDescriptor::Files));
    run = new QPushButton("Run", this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(run);
    connect(run, &QPushButton::clicked, this, [this] {
      ++runs;
      QtProgressDialog progress(this);
      LookingJob job;
      done = runJob(progress, job, [&] { return job.run(); }).done();
    });
  }
  bool init(const QString&) override { return true; }

  QPushButton* run;
  int runs = 0;
  bool done = false;
};

} // namespace

class TestDlgBase : public QObject
{
  Q_OBJECT
private slots:
  // Whoever starts a job, the window is held while it runs: a second Run,
  // the registry's invoke and the close are refused, and the job ends whole.
  void aJobHoldsTheWindowWhateverStartsIt()
  {
    BareTool tool;
    tool.show();
    bool tried = false;
    bool busy = false, invoked = true, closed = true;
    ProgressLoop::setEventHook([&] {
      if (tried)
        return;
      tried = true;
      busy = tool.isBusy();
      QTest::mouseClick(tool.run, Qt::LeftButton);
      invoked = tool.invoke("file.wv");
      closed = tool.close();
    });
    QTest::mouseClick(tool.run, Qt::LeftButton);
    ProgressLoop::setEventHook(nullptr);
    QVERIFY(tried);
    QVERIFY(busy);
    QCOMPARE(tool.runs, 1);
    QVERIFY(!invoked);
    QVERIFY(!closed);
    QVERIFY(tool.done);
    QVERIFY(!tool.isBusy());
    QVERIFY(tool.run->isEnabled());
  }
};

ZINTARA_TEST_MAIN(TestDlgBase)
#include "tst_dlgbase.moc"
