// The simulated instrument as a peer sees it: what a client may send it and
// what it keeps of that.
#include "tests/support/generousbound.h"
#include "tests/support/siminstrumentprocess.h"
#include "tests/support/testmain.h"

#include <QTcpSocket>

class TestSimConnection : public QObject
{
  Q_OBJECT

  SimInstrumentProcess m_sim;

private slots:
  void initTestCase() { QVERIFY(m_sim.start()); }

  // A client that never sends the newline overruns the input buffer: the
  // simulator drops that connection instead of growing without end, and
  // goes on serving the others.
  void unterminatedLineIsBounded()
  {
    QTcpSocket peer;
    peer.connectToHost("127.0.0.1", m_sim.port());
    QVERIFY(peer.waitForConnected(GenerousMs));
    const QByteArray chunk(256 * 1024, 'A');
    for (int n = 0; n < 16 && peer.state() == QAbstractSocket::ConnectedState; ++n) {
      peer.write(chunk);
      peer.waitForBytesWritten(GenerousMs);
    }
    QVERIFY(peer.state() == QAbstractSocket::UnconnectedState ||
            peer.waitForDisconnected(GenerousMs));
    QCOMPARE(m_sim.query("*IDN?").left(9), QByteArray("Varnholt,"));
  }

  // A long message with a definite-length block is no overrun.
  void blockIsNoOverrun()
  {
    const QByteArray data(3 * 1024 * 1024, 'b');
    QTcpSocket peer;
    peer.connectToHost("127.0.0.1", m_sim.port());
    QVERIFY(peer.waitForConnected(GenerousMs));
    peer.write(":SIM:BLOCK #7" + QByteArray::number(data.size()) + data + "\n*OPC?\n");
    QVERIFY(peer.waitForBytesWritten(GenerousMs));
    while (!peer.canReadLine() && peer.waitForReadyRead(GenerousMs)) {
    }
    QCOMPARE(peer.readLine(), QByteArray("1\n"));
    QCOMPARE(m_sim.query(":SIM:BLOCK:SIZE?"), QByteArray::number(data.size()));
  }
};

ZINTARA_TEST_MAIN(TestSimConnection)
#include "tst_simconnection.moc"
