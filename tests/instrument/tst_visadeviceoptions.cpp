// Option capabilities of sessions identified by the simulated instrument;
// they come from the stored "*OPT?" reply and hold after close.

#include "tests/core/tracecapture.h"
#include "tests/support/simsession.h"
#include "tests/support/testmain.h"

// Opens sessions through SimSession as a given model with a given "*OPT?" reply, then asks for RF
// and baseband capabilities after the session is closed.
class TestVisaDeviceOptions : public QObject
{
  Q_OBJECT

  SimSession s;

private slots:
  void initTestCase() { QVERIFY(s.start()); }

  // Each capability is written as text so one row holds both paths: RF as "lo-hi" in whole Hz,
  // baseband as "samples,bandwidth,clock", and an empty string where the call returns false.
  void capabilities_data()
  {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("rf1");
    QTest::addColumn<QString>("rf2");
    QTest::addColumn<QString>("bb1");
    QTest::addColumn<QString>("bb2");
    const QString kvr = "KVR-MB,KVR-MA,KVR-FD,KVR-GB,KVR-ZZ";
    QTest::newRow("KVR9") << "KVR9" << kvr << "100000-6000000000"
                          << "100000-3000000000"
                          << "16777216,40000000,100000000"
                          << "67108864,40000000,100000000";
    // The options unlock path 1 only, so every path 2 column is empty.
    QTest::newRow("HEW7 no path 2") << "HEW7"
                                    << "HEW-FA,HEW-MC"
                                    << "100000-2200000000"
                                    << ""
                                    << "134217728,40000000,100000000"
                                    << "";
    QTest::newRow("JOLT7") << "JOLT7"
                           << "JOLT-MA,JOLT-XC,JOLT-FD"
                           << "9000-6000000000"
                           << ""
                           << "268435456,120000000,150000000"
                           << "";
    // The options list ends with its last option and no trailing comma; that option must count
    // like the others.
    QTest::newRow("last option without comma") << "CORVI9"
                                               << "CORVI-MB,CORVI-FC"
                                               << "100000-4000000000"
                                               << ""
                                               << "16777216,40000000,100000000"
                                               << "";
    QTest::newRow("TLD8") << "TLD8"
                          << "TLD-MC,TLD-MB"
                          << ""
                          << ""
                          << "536870912,264000000,600000000"
                          << "1073741824,264000000,600000000";
    // A model that gets no capability on either path, even with options that give KVR9 its ranges.
    QTest::newRow("analyzer") << "QEB"
                              << "KVR-MB,KVR-FD"
                              << ""
                              << ""
                              << ""
                              << "";
  }

  void capabilities()
  {
    QFETCH(QString, model);
    QFETCH(QString, options);
    QFETCH(QString, rf1);
    QFETCH(QString, rf2);
    QFETCH(QString, bb1);
    QFETCH(QString, bb2);
    QVERIFY(s.openAs(model, options));
    // Closing before the queries shows that the answers come from what was stored at open, not
    // from a live link.
    QVERIFY(s.device.close());
    TraceCapture log;
    const QString rf[] = {rf1, rf2};
    const QString bb[] = {bb1, bb2};
    // Paths are numbered 1 and 2, so path - 1 picks the expected column.
    for (int path = 1; path <= 2; ++path) {
      double lo = 0, hi = 0;
      QString got;
      if (s.device.rfRange(lo, hi, path))
        got = QString::number(qint64(lo)) + "-" + QString::number(qint64(hi));
      QCOMPARE(got, rf[path - 1]);
      uint samples = 0, bandwidth = 0, clock = 0;
      got.clear();
      if (s.device.basebandCapabilities(samples, bandwidth, clock, path))
        got = QString("%1,%2,%3").arg(samples).arg(bandwidth).arg(clock);
      QCOMPARE(got, bb[path - 1]);
    }
    // A path without a capability gives false without logging anything.
    QVERIFY(log.texts().isEmpty());
  }

  // With an empty options reply, each query fails and logs two lines: first its own message, then
  // the shared "No option information available.".
  void emptyReplyIsReported()
  {
    QVERIFY(s.openAs("KVR9", ""));
    TraceCapture log;
    double lo = 0, hi = 0;
    uint samples = 0, bandwidth = 0, clock = 0;
    QVERIFY(!s.device.rfRange(lo, hi, 1));
    QVERIFY(!s.device.basebandCapabilities(samples, bandwidth, clock, 1));
    QCOMPARE(log.texts(), (QStringList{"Cannot determine instrument RF options.",
                                       "No option information available.",
                                       "Cannot determine instrument baseband options.",
                                       "No option information available."}));
  }
};

ZINTARA_TEST_MAIN(TestVisaDeviceOptions)
#include "tst_visadeviceoptions.moc"
