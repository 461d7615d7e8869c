#include "core/markerruns.h"
#include "tests/support/testmain.h"

#include <QRandomGenerator>

#include <vector>

namespace {

// The byte-per-sample trace the runs stand for, written the plain way: a
// list writes each position up to its last entry (keeping an existing
// byte's marker bit, clearing it in a new byte), then ORs its final state
// into the bytes that already exist after it; bytes past the end stand for
// the last one.
class ByteTrace
{
public:
  void list(int marker, const std::vector<std::pair<qint64, bool>>& entries)
  {
    const quint8 bit = quint8(1 << (marker - 1));
    qint64 p = 0;
    quint8 s = 0;
    auto put = [&](qint64 k) {
      const quint8 base = k < qint64(m_bytes.size()) ? m_bytes[size_t(k)] : quint8(last() & ~bit);
      const quint8 byte = quint8(base | s);
      if (k < qint64(m_bytes.size()))
        m_bytes[size_t(k)] = byte;
      else
        m_bytes.push_back(byte);
    };
    for (const auto& [q, on] : entries) {
      for (; p < q; ++p)
        put(p);
      s = on ? bit : 0;
      put(p++);
    }
    for (; p < qint64(m_bytes.size()); ++p)
      m_bytes[size_t(p)] |= s;
  }

  quint8 at(qint64 k) const { return k < qint64(m_bytes.size()) ? m_bytes[size_t(k)] : last(); }
  qint64 end() const { return qint64(m_bytes.size()); }

private:
  quint8 last() const { return m_bytes.empty() ? 0 : m_bytes.back(); }
  std::vector<quint8> m_bytes;
};

std::vector<std::pair<qint64, bool>> randomList(QRandomGenerator& random, qint64 reach)
{
  std::vector<std::pair<qint64, bool>> entries;
  qint64 q = random.bounded(3);
  const int count = random.bounded(6);
  for (int k = 0; k < count && q < reach; ++k) {
    entries.push_back({q, random.bounded(2) == 1});
    q += 1 + random.bounded(qint64(12));
  }
  return entries;
}

} // namespace

class TestMarkerRuns : public QObject
{
  Q_OBJECT

private slots:
  // Random lists, repeated markers among them, against the plain trace.
  void matchesTheByteTrace()
  {
    QRandomGenerator random(20261211);
    for (int round = 0; round < 2000; ++round) {
      ByteTrace plain;
      MarkerRuns runs;
      const int lists = 1 + random.bounded(5);
      for (int l = 0; l < lists; ++l) {
        const int marker = 1 + random.bounded(4);
        const auto entries = randomList(random, 60);
        plain.list(marker, entries);
        runs.beginList(marker);
        for (const auto& [q, on] : entries)
          QVERIFY(runs.switchAt(q, on));
        QVERIFY(runs.finishList());
      }
      QCOMPARE(runs.end(), plain.end());
      std::vector<quint8> bytes(90);
      runs.read(0, 90, bytes.data());
      for (qint64 k = 0; k < 90; ++k)
        QVERIFY2(bytes[size_t(k)] == plain.at(k),
                 qPrintable(QString("round %1, sample %2").arg(round).arg(k)));
      // A read from within the runs gives the same bytes.
      const qint64 first = random.bounded(80);
      std::vector<quint8> part(10);
      runs.read(first, 10, part.data());
      QVERIFY(std::equal(part.begin(), part.end(), bytes.begin() + first));
    }
  }

  void farPositionsCostNoMemory()
  {
    MarkerRuns runs;
    runs.beginList(2);
    QVERIFY(runs.switchAt(0, true));
    QVERIFY(runs.switchAt(1999999999, false));
    QVERIFY(runs.finishList());
    QCOMPARE(runs.runCount(), qint64(2));
    QCOMPARE(runs.end(), qint64(2000000000));
    quint8 bytes[4];
    runs.read(1999999997, 4, bytes);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(bytes), 4), QByteArray("\2\2\0\0", 4));
  }

  void noListIsAllOff()
  {
    MarkerRuns runs;
    quint8 bytes[3] = {7, 7, 7};
    runs.read(5, 3, bytes);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(bytes), 3), QByteArray(3, '\0'));
    QCOMPARE(runs.last(), quint8(0));
  }
};

ZINTARA_TEST_MAIN(TestMarkerRuns)
#include "tst_markerruns.moc"
