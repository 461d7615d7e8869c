// Which run of the program made a record, and whether that run has
// provably ended: the runs of other machines and of other spaces of
// process numbers, and marks that cannot be read, may still be at work.

#include "base/runmark.h"
#include "tests/support/leftoverfiles.h"
#include "tests/support/testmain.h"

#include <unistd.h>

namespace {

enum Part { Host, Boot, Space, Pid, Started };

// This process's mark with some of its parts replaced.
QString markWith(const QList<QPair<Part, QString>>& changes)
{
  QStringList parts = RunMark::here().text().split('-');
  for (const auto& [part, value] : changes)
    parts[part] = value;
  return parts.join('-');
}

QString otherHash(Part part)
{
  return RunMark::here().text().split('-')[part] == "00000000" ? "00000001" : "00000000";
}

} // namespace

class TestRunMark : public QObject
{
  Q_OBJECT

private slots:
  void endedOnlyWhenProvably_data()
  {
    QTest::addColumn<QString>("mark");
    QTest::addColumn<bool>("ended");
    const QStringList here = RunMark::here().text().split('-');
    QCOMPARE(here.size(), 5);
    const QString endedPid = QString::number(LeftoverFiles::endedProcess());
    const qint64 parent = ::getppid();
    QTest::newRow("this run") << RunMark::here().text() << false;
    QTest::newRow("a process that has ended") << markWith({{Pid, endedPid}}) << true;
    QTest::newRow("a live process")
        << markWith({{Pid, QString::number(parent)},
                     {Started, QString::number(RunMark::startOf(parent))}})
        << false;
    QTest::newRow("its number reused by another process")
        << markWith({{Started, QString::number(here[Started].toLongLong() + 1)}}) << true;
    QTest::newRow("an earlier boot") << markWith({{Boot, otherHash(Boot)}}) << true;
    QTest::newRow("another machine, its process ended")
        << markWith({{Pid, endedPid}, {Host, otherHash(Host)}}) << false;
    QTest::newRow("another space of process numbers")
        << markWith({{Pid, endedPid}, {Space, otherHash(Space)}}) << false;
    QTest::newRow("unreadable") << "3abda07c-1cc3d07e" << false;
    QTest::newRow("empty") << QString() << false;
  }

  void endedOnlyWhenProvably()
  {
    QFETCH(QString, mark);
    QFETCH(bool, ended);
    QCOMPARE(RunMark::fromText(mark).ended(), ended);
  }

  void textReadBack()
  {
    const QString text = RunMark::here().text();
    QCOMPARE(RunMark::fromText(text).text(), text);
    QVERIFY(RunMark::startOf(::getpid()) > 0);
    QCOMPARE(RunMark::startOf(LeftoverFiles::endedProcess()), qint64(-1));
  }
};

ZINTARA_TEST_MAIN(TestRunMark)
#include "tst_runmark.moc"
