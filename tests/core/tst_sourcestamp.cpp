/*
 * Tests SourceStamp, which records a file when a reader opens it and later tells whether the file
 * is still as it was. Each case creates a small header-plus-body file, stamps it, changes it
 * through ScriptedRewrite or system calls, then asks holds() by path or intact() through a
 * descriptor kept open. A failed holds() must trace exactly SourceStamp::changedText for the path.
 * A change between begin and seal must make seal fail.
 */
#include "core/sourcestamp.h"

#include "tests/core/tracecapture.h"
#include "tests/support/scriptedrewrite.h"
#include "tests/support/testmain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Its length is the byte count passed to take and seal, so the stamp covers these header bytes.
const QByteArray Head = "{TYPE: KVR-WV,0}{CLOCK: 1000000}";
const QByteArray Body = "#0123456789abcdef";

bool create(const QString& path, const QByteArray& bytes)
{
  QFile f(path);
  // True only when the open, the full write and the flush all succeed.
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// A rewrite of the whole file in place, its time put back as a write within
// the same tick of the clock leaves it.
bool rewriteKeepingTime(const QString& path, const QByteArray& bytes)
{
  // The modification time is saved first and restored afterwards, so the time alone does not
  // reveal that the content changed.
  const timespec before = ScriptedRewrite::modified(path);
  return ScriptedRewrite::inPlace(path, bytes) && ScriptedRewrite::setModified(path, before);
}

} // namespace

// The stamp as the readers use it: begun on the descriptor they read the
// header from, sealed over the header once read, asked before later reads.
class TestSourceStamp : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;

private slots:
  void holdsOnlyTheFileAsItWas_data()
  {
    QTest::addColumn<std::function<bool(const QString&)>>("change");
    QTest::addColumn<bool>("holds");
    using Change = std::function<bool(const QString&)>;
    QTest::newRow("untouched") << Change([](const QString&) { return true; }) << true;
    QTest::newRow("read-only now") << Change([](const QString& p) {
      return ::chmod(QFile::encodeName(p).constData(), 0444) == 0;
    }) << true;
    // Swapping '1' for '2' keeps the length and the time, yet the change must still be seen.
    QTest::newRow("head rewritten, same length and time") << Change([](const QString& p) {
      return rewriteKeepingTime(p, QByteArray(Head).replace('1', '2') + Body);
    }) << false;
    QTest::newRow("body rewritten, time moved") << Change([](const QString& p) {
      const timespec later = ScriptedRewrite::secondsLater(ScriptedRewrite::modified(p), 1);
      return ScriptedRewrite::inPlace(p, Head + QByteArray(Body).replace('a', 'b')) &&
             ScriptedRewrite::setModified(p, later);
    }) << false;
    QTest::newRow("bytes added, time kept")
        << Change([](const QString& p) { return rewriteKeepingTime(p, Head + Body + "x"); })
        << false;
    // Identical bytes under the same name, but a different file now stands there, so the stamp
    // must not hold.
    QTest::newRow("replaced by the same bytes") << Change([](const QString& p) {
      const QString other = p + ".new";
      return create(other, Head + Body) &&
             ::rename(QFile::encodeName(other), QFile::encodeName(p)) == 0;
    }) << false;
    QTest::newRow("removed") << Change([](const QString& p) { return QFile::remove(p); }) << false;
    // Expected to hold, unlike the last row, where only the modification time is set.
    QTest::newRow("touched") << Change([](const QString& p) {
      return ScriptedRewrite::touch(p,
                                    ScriptedRewrite::secondsLater(ScriptedRewrite::modified(p), 5));
    }) << true;
    // The same file returns under its name, so the stamp holds.
    QTest::newRow("renamed away and back") << Change([](const QString& p) {
      return QFile::rename(p, p + ".away") && QFile::rename(p + ".away", p);
    }) << true;
    QTest::newRow("body rewritten, time put back") << Change([](const QString& p) {
      return rewriteKeepingTime(p, Head + QByteArray(Body).replace('a', 'b'));
    }) << false;
    // The system tells a time set alone as it tells a write.
    QTest::newRow("modification time set alone") << Change([](const QString& p) {
      return ScriptedRewrite::setModified(
          p, ScriptedRewrite::secondsLater(ScriptedRewrite::modified(p), 5));
    }) << false;
  }

  void holdsOnlyTheFileAsItWas()
  {
    QFETCH(std::function<bool(const QString&)>, change);
    QFETCH(bool, holds);
    // Each row gets its own file, named after the row.
    const QString path = m_dir.filePath(QTest::currentDataTag());
    QVERIFY(create(path, Head + Body));
    SourceStamp stamp;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    // The descriptor is closed before the change, so holds() works from the path alone.
    QVERIFY(stamp.take(fd, Head.size()));
    ::close(fd);
    QVERIFY(change(path));
    TraceCapture log;
    QCOMPARE(stamp.holds(path), holds);
    QCOMPARE(log.texts(TraceError),
             holds ? QStringList() : QStringList{SourceStamp::changedText(path)});
  }

  // What is read through the descriptor a reader keeps open is the file as
  // stamped while no byte of it is written, whatever its name now names.
  void intactFollowsTheKeptDescriptor_data()
  {
    QTest::addColumn<std::function<bool(const QString&)>>("change");
    QTest::addColumn<bool>("intact");
    using Change = std::function<bool(const QString&)>;
    QTest::newRow("untouched") << Change([](const QString&) { return true; }) << true;
    QTest::newRow("touched") << Change([](const QString& p) {
      return ScriptedRewrite::touch(p,
                                    ScriptedRewrite::secondsLater(ScriptedRewrite::modified(p), 5));
    }) << true;
    // The kept descriptor still reaches the stamped file after a new one takes its name, so it
    // stays intact.
    QTest::newRow("replaced") << Change([](const QString& p) {
      return create(p + ".new", "other") &&
             ::rename(QFile::encodeName(p + ".new"), QFile::encodeName(p)) == 0;
    }) << true;
    QTest::newRow("removed") << Change([](const QString& p) { return QFile::remove(p); }) << true;
    // Even the same bytes written in place, with the time restored, count as a change to the kept
    // file.
    QTest::newRow("rewritten in place, time put back")
        << Change([](const QString& p) { return rewriteKeepingTime(p, Head + Body); }) << false;
    QTest::newRow("cut short") << Change([](const QString& p) {
      return ::truncate(QFile::encodeName(p).constData(), Head.size()) == 0;
    }) << false;
  }

  void intactFollowsTheKeptDescriptor()
  {
    QFETCH(std::function<bool(const QString&)>, change);
    QFETCH(bool, intact);
    const QString path = m_dir.filePath(QString("kept ") + QTest::currentDataTag());
    QVERIFY(create(path, Head + Body));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    SourceStamp stamp;
    // Begun with true and sealed over the header, as a reader that keeps its descriptor does.
    QVERIFY(stamp.begin(fd, true) && stamp.seal(fd, Head.size()));
    QVERIFY(change(path));
    QCOMPARE(stamp.intact(), intact);
    // Cleared while the descriptor is still open.
    stamp.clear();
    ::close(fd);
  }

  // Figures read from a file that changed while they were read belong to
  // no one version of it: the stamp is not sealed.
  void aChangeWhileTheHeadIsReadIsNoStamp()
  {
    const QString path = m_dir.filePath("loading");
    QVERIFY(create(path, Head + Body));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    SourceStamp stamp;
    QVERIFY(stamp.begin(fd));
    const timespec later = ScriptedRewrite::secondsLater(ScriptedRewrite::modified(path), 1);
    // The file is rewritten and its time moved between begin and seal, as if it changed while the
    // header was read.
    QVERIFY(ScriptedRewrite::inPlace(path, Head + Body) &&
            ScriptedRewrite::setModified(path, later));
    QVERIFY(!stamp.seal(fd, Head.size()));
    ::close(fd);
    // An unsealed stamp never holds.
    QVERIFY(!stamp.holds(path));
  }
};

ZINTARA_TEST_MAIN(TestSourceStamp)

#include "tst_sourcestamp.moc"
