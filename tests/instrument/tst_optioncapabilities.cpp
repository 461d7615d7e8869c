/*
 * Checks OptionCapabilities against a comma-separated option reply for a given table row.
 * rfRange() gives the lowest and highest frequency of an RF path, and basebandCapabilities() gives
 * the sample count, bandwidth and top clock of a baseband path. Options match only as whole
 * comma-separated names, the last one included. Rows with no table, or not of this kind, report
 * nothing found. Where nothing is found, the outputs must still equal the zeros they start at.
 */
#include "instrument/optioncapabilities.h"
#include "tests/support/testmain.h"

namespace {
// Values are the rows' positions as the functions take them; the gaps are rows no test uses.
enum Row {
  HEW7 = 0,
  KVR9 = 1,
  CORVI9 = 2,
  ZEB7 = 3,
  TLD7 = 4,
  UXT9 = 6,
  TLD8 = 10,
  JOLT7 = 11,
  QEB = 17
};
}

class TestOptionCapabilities : public QObject
{
  Q_OBJECT
private slots:
  void rfRange_data()
  {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("path");
    QTest::addColumn<bool>("found");
    QTest::addColumn<double>("fMin");
    QTest::addColumn<double>("fMax");
    // Path 1 takes the frequency option KVR-FD (6 GHz), and path 2 takes KVR-GB (3 GHz); the M
    // options and KVR-ZZ leave the range alone.
    const QString kvr = "KVR-MB,KVR-MA,KVR-FD,KVR-GB,KVR-ZZ";
    QTest::newRow("KVR9 path 1") << int(KVR9) << kvr << 1 << true << 100e3 << 6e9;
    QTest::newRow("KVR9 path 2") << int(KVR9) << kvr << 2 << true << 100e3 << 3e9;
    // The 2.2 GHz result is chosen by table order, not by place in the reply.
    QTest::newRow("first in table order wins")
        << int(CORVI9) << "CORVI-FD,CORVI-FA,X" << 1 << true << 100e3 << 2.2e9;
    // HEW7 has no path 2 range even with a G option.
    QTest::newRow("HEW7 has no path 2")
        << int(HEW7) << "HEW-FB,HEW-GB," << 2 << false << 0.0 << 0.0;
    QTest::newRow("HEW7 2.2 GHz") << int(HEW7) << "HEW-FA,HEW-MB" << 1 << true << 100e3 << 2.2e9;
    QTest::newRow("CORVI9 4 GHz") << int(CORVI9) << "CORVI-FC,B" << 1 << true << 100e3 << 4e9;
    QTest::newRow("CORVI9 path 2 6 GHz")
        << int(CORVI9) << "CORVI-GD,CORVI-FB" << 2 << true << 100e3 << 6e9;
    QTest::newRow("KVR9 path 2 2.2 GHz")
        << int(KVR9) << "KVR-GA,KVR-FB" << 2 << true << 100e3 << 2.2e9;
    // JOLT7's range starts at 9 kHz, not at 100 kHz as in the other rows.
    QTest::newRow("JOLT7 3 GHz") << int(JOLT7) << "JOLT-FB,JOLT-MA" << 1 << true << 9e3 << 3e9;
    QTest::newRow("JOLT7 6 GHz") << int(JOLT7) << "JOLT-FD,JOLT-MA" << 1 << true << 9e3 << 6e9;
    QTest::newRow("JOLT7 has no path 2")
        << int(JOLT7) << "JOLT-FD,JOLT-GB," << 2 << false << 0.0 << 0.0;
    // The reply's last option has no comma after it and must still count.
    QTest::newRow("last option without comma")
        << int(KVR9) << "KVR-MB,KVR-FB" << 1 << true << 100e3 << 3e9;
    // KVR-FBX must not match KVR-FB as a prefix.
    QTest::newRow("longer option name")
        << int(KVR9) << "KVR-FBX,KVR-MB" << 1 << false << 0.0 << 0.0;
    // ZEB7 has no range table, so even its frequency options give nothing.
    QTest::newRow("row without table") << int(ZEB7) << "ZEB-FB,ZEB-FD" << 1 << false << 0.0 << 0.0;
    // An analyzer row is refused even though its reply holds an F option.
    QTest::newRow("analyzer row") << int(QEB) << "QEB-FB," << 1 << false << 0.0 << 0.0;
    QTest::newRow("no frequency option")
        << int(KVR9) << "KVR-MB,KVR-ZZ" << 1 << false << 0.0 << 0.0;
  }

  void rfRange()
  {
    QFETCH(int, row);
    QFETCH(QString, options);
    QFETCH(int, path);
    QFETCH(bool, found);
    QFETCH(double, fMin);
    QFETCH(double, fMax);
    // Both outputs start at 0 so that a failed call is seen to leave zeros.
    double lo = 0, hi = 0;
    QCOMPARE(OptionCapabilities::rfRange(row, options, lo, hi, path), found);
    QCOMPARE(lo, fMin);
    QCOMPARE(hi, fMax);
  }

  void baseband_data()
  {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("path");
    QTest::addColumn<bool>("found");
    QTest::addColumn<uint>("samples");
    QTest::addColumn<uint>("bandwidth");
    QTest::addColumn<uint>("maxClock");
    const QString kvr = "KVR-MB,KVR-MA,KVR-FD,KVR-GB,KVR-ZZ";
    // Ordered by position in the reply, not by table order.
    QTest::newRow("KVR9 baseband 1")
        << int(KVR9) << kvr << 1 << true << 16777216u << 40000000u << 100000000u;
    // Path 2 takes the second baseband option in the reply, KVR-MA, with 67108864 samples against
    // KVR-MB's 16777216; bandwidth and clock stay the same.
    QTest::newRow("KVR9 baseband 2")
        << int(KVR9) << kvr << 2 << true << 67108864u << 40000000u << 100000000u;
    // Only two baseband options are present, so path 3 and path 0 both find nothing.
    QTest::newRow("KVR9 no baseband 3") << int(KVR9) << kvr << 3 << false << 0u << 0u << 0u;
    QTest::newRow("path 0") << int(KVR9) << kvr << 0 << false << 0u << 0u << 0u;
    // The same option listed twice counts as two paths.
    QTest::newRow("two of a kind") << int(HEW7) << "HEW-MC,HEW-MC,HEW-FD" << 2 << true << 134217728u
                                   << 40000000u << 100000000u;
    QTest::newRow("one baseband path 1")
        << int(UXT9) << "UXT-MC,UXT-FB" << 1 << true << 134217728u << 40000000u << 100000000u;
    // UXT9 with one baseband option has no second path.
    QTest::newRow("one baseband path 2")
        << int(UXT9) << "UXT-MC,UXT-FB" << 2 << false << 0u << 0u << 0u;
    QTest::newRow("last without comma")
        << int(CORVI9) << "CORVI-FB,CORVI-MA" << 1 << true << 67108864u << 40000000u << 100000000u;
    // TLD7's two options give 2^30 and 2^28 samples, with 100 MHz bandwidth and 300 MHz clock on
    // both paths.
    QTest::newRow("TLD7") << int(TLD7) << "TLD-MB,TLD-MA" << 1 << true << 1073741824u << 100000000u
                          << 300000000u;
    QTest::newRow("TLD7 second") << int(TLD7) << "TLD-MB,TLD-MA" << 2 << true << 268435456u
                                 << 100000000u << 300000000u;
    QTest::newRow("TLD8") << int(TLD8) << "TLD-MC," << 1 << true << 536870912u << 264000000u
                          << 600000000u;
    // TLD8 succeeds even without a TLD option, giving samples 0 with its 264 MHz bandwidth and 600
    // MHz clock.
    QTest::newRow("TLD8 foreign code")
        << int(TLD8) << "KVR-MB," << 1 << true << 0u << 264000000u << 600000000u;
    // MA followed by XC gives JOLT7 268435456 samples at 120 MHz bandwidth and 150 MHz clock, on
    // one path only.
    QTest::newRow("JOLT7 MA XC") << int(JOLT7) << "JOLT-MA,JOLT-XC" << 1 << true << 268435456u
                                 << 120000000u << 150000000u;
    QTest::newRow("JOLT7 path 2") << int(JOLT7) << "JOLT-MA,JOLT-XC" << 2 << false << 0u << 0u
                                  << 0u;
    QTest::newRow("JOLT7 XB") << int(JOLT7) << "JOLT-XB" << 1 << true << 33554432u << 60000000u
                              << 90000000u;
    QTest::newRow("JOLT7 XA") << int(JOLT7) << "JOLT-XA,JOLT-FB" << 1 << true << 33554432u
                              << 120000000u << 150000000u;
    // The same two options in the other order give samples 0 at 60 MHz and 90 MHz, so for JOLT7
    // the order in the reply changes the result.
    QTest::newRow("JOLT7 XC first")
        << int(JOLT7) << "JOLT-XC,JOLT-MA" << 1 << true << 0u << 60000000u << 90000000u;
    QTest::newRow("no baseband") << int(KVR9) << "KVR-FB,KVR-ZZ" << 1 << false << 0u << 0u << 0u;
    // The analyzer row gives nothing, even for an option another row knows.
    QTest::newRow("analyzer row") << int(QEB) << "KVR-MB," << 1 << false << 0u << 0u << 0u;
  }

  void baseband()
  {
    QFETCH(int, row);
    QFETCH(QString, options);
    QFETCH(int, path);
    QFETCH(bool, found);
    QFETCH(uint, samples);
    QFETCH(uint, bandwidth);
    QFETCH(uint, maxClock);
    // All three outputs start at 0 for the same reason as in rfRange().
    uint s = 0, b = 0, c = 0;
    QCOMPARE(OptionCapabilities::basebandCapabilities(row, options, s, b, c, path), found);
    QCOMPARE(s, samples);
    QCOMPARE(b, bandwidth);
    QCOMPARE(c, maxClock);
  }
};

ZINTARA_TEST_MAIN(TestOptionCapabilities)
#include "tst_optioncapabilities.moc"
