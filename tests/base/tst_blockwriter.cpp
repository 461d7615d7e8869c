#include "base/blockwriter.h"

#include <QTest>

#include <cstring>
#include <future>

// A caller that must not wait long (the GUI thread) waits for the block
// before in slices: waitWritten tells, without waiting past its slice,
// whether the next write would wait, and the blocks still arrive whole and
// in order.
class TestBlockWriter : public QObject
{
  Q_OBJECT

private slots:
  void waitsInSlices()
  {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    QByteArray written;
    BlockWriter writer(
        [&](const char* data, qint64 n) {
          released.wait();
          written.append(data, int(n));
          return true;
        },
        4);
    QVERIFY(writer.waitWritten(0)); // nothing handed over yet
    std::memcpy(writer.buffer(), "abcd", 4);
    QVERIFY(writer.write(4));
    std::memcpy(writer.buffer(), "ef", 2);
    // The first block is held by its write: a slice ends without it.
    QVERIFY(!writer.waitWritten(1));
    release.set_value();
    while (!writer.waitWritten(1)) {
    }
    QVERIFY(writer.write(2));
    QVERIFY(writer.finish());
    QCOMPARE(written, QByteArray("abcdef"));
  }

  void failureIsTold()
  {
    BlockWriter writer([](const char*, qint64) { return false; }, 4);
    QVERIFY(writer.write(1));
    while (!writer.waitWritten(1)) {
    }
    QVERIFY(!writer.write(1));
    QVERIFY(!writer.finish());
  }
};

QTEST_GUILESS_MAIN(TestBlockWriter)
#include "tst_blockwriter.moc"
