// The texts of the instrument list's device rows, and the detail rows of
// identified simulated instruments.

#include "instrument/visadevice.h"
#include "panes/devicerowtext.h"
#include "tests/support/siminstrumentprocess.h"
#include "tests/support/testmain.h"

using Details = QList<DeviceRowText::Detail>;
// Registers the list of label and value pairs as a metatype, so that a QTest data column can hold
// it and QFETCH can read it back in details().
Q_DECLARE_METATYPE(Details)

class TestDeviceRowText : public QObject
{
  Q_OBJECT

  SimInstrumentProcess m_sim;

private slots:
  void initTestCase()
  {
    // The variable is set before the simulator starts and before any VisaDevice is created, so
    // every session opened in this test loads the simulator's VISA library.
    qputenv("ZINTARA_VISA_LIBRARY", SimInstrumentProcess::visaLibrary().toLocal8Bit());
    QVERIFY(m_sim.start());
  }

  void formats_data()
  {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("title") << DeviceRowText::title("KVR9", "100123") << "KVR9, 100123";
    // Worked values for rfRange: 9000 Hz is 9.0 kHz and gets a leading blank so that it is as wide
    // as "100.0", which 100e3 Hz fills alone; 260 Hz is 0.26 kHz and is rounded to one decimal as
    // 0.3; 12.76e9 Hz becomes 12.8 GHz.
    QTest::newRow("rf, padded kHz") << DeviceRowText::rfRange(9000.0, 6e9) << " 9.0 kHz - 6.0 GHz";
    QTest::newRow("rf, wide kHz") << DeviceRowText::rfRange(100e3, 2.2e9) << "100.0 kHz - 2.2 GHz";
    QTest::newRow("rf, rounded") << DeviceRowText::rfRange(260.0, 12.76e9) << " 0.3 kHz - 12.8 GHz";
    // memorySize divides by 1048576 and drops the rest: 1048575 gives 0, 3 * 1048576 - 1 gives 2
    // rather than 3, and the largest 32-bit value, 4294967295, gives 4095 rather than 4096.
    QTest::newRow("size below one MS") << DeviceRowText::memorySize(1048575u) << "0 MS";
    QTest::newRow("size 256 MS") << DeviceRowText::memorySize(268435456u) << "256 MS";
    QTest::newRow("size truncated") << DeviceRowText::memorySize(3u * 1048576u - 1u) << "2 MS";
    QTest::newRow("size 4 GS") << DeviceRowText::memorySize(4294967295u) << "4095 MS";
    // rate always shows MHz and drops trailing zeros: 12500000 Hz is 12.5, 123456789 Hz is rounded
    // to three decimals as 123.457, and 1000000000 Hz stays in MHz as 1000.
    QTest::newRow("rate 300") << DeviceRowText::rate(300000000u) << "300 MHz";
    QTest::newRow("rate 264") << DeviceRowText::rate(264000000u) << "264 MHz";
    QTest::newRow("rate fraction") << DeviceRowText::rate(12500000u) << "12.5 MHz";
    QTest::newRow("rate six digits") << DeviceRowText::rate(123456789u) << "123.457 MHz";
    QTest::newRow("rate 1 GHz") << DeviceRowText::rate(1000000000u) << "1000 MHz";
  }

  void formats()
  {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
  }

  void details_data()
  {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("options");
    QTest::addColumn<Details>("expected");
    // Every expected list begins with the simulator's own resource, so the first row is the same
    // whatever the model and options.
    const QString res = m_sim.resource();
    // Which RF and baseband rows appear depends on the row's model and option list: a model with
    // no options keeps only the resource, firmware and user-data rows.
    QTest::newRow("two RF paths, two basebands") << "KVR9"
                                                 << "KVR-FD,KVR-GB,KVR-MA,KVR-MC"
                                                 << Details{{"VISA resource", res},
                                                            {"Firmware", "2.10"},
                                                            {"User data", "D:"},
                                                            {"RF 1", "100.0 kHz - 6.0 GHz"},
                                                            {"RF 2", "100.0 kHz - 3.0 GHz"},
                                                            {"BB1 size", "64 MS"},
                                                            {"BB1 max. clock", "100 MHz"},
                                                            {"BB1 bandwidth", "40 MHz"},
                                                            {"BB2 size", "128 MS"},
                                                            {"BB2 max. clock", "100 MHz"},
                                                            {"BB2 bandwidth", "40 MHz"}};
    QTest::newRow("one RF path from 9 kHz, one baseband")
        << "JOLT7"
        << "JOLT-FD,JOLT-XA" << Details{{"VISA resource", res},      {"Firmware", "2.10"},
                                        {"User data", "/var/user/"}, {"RF 1", " 9.0 kHz - 6.0 GHz"},
                                        {"BB1 size", "32 MS"},       {"BB1 max. clock", "150 MHz"},
                                        {"BB1 bandwidth", "120 MHz"}};
    QTest::newRow("large memory, fast clock")
        << "TLD8"
        << "TLD-MA" << Details{{"VISA resource", res},        {"Firmware", "2.10"},
                               {"User data", "D:"},           {"BB1 size", "256 MS"},
                               {"BB1 max. clock", "600 MHz"}, {"BB1 bandwidth", "264 MHz"}};
    QTest::newRow("no options") << "PIK7"
                                << ""
                                << Details{{"VISA resource", res},
                                           {"Firmware", "2.10"},
                                           {"User data", "/var/user/"}};
    QTest::newRow("several user folders")
        << "PEL"
        << "" << Details{{"VISA resource", res}, {"Firmware", "2.10"}, {"User data", "D:, E:, F:"}};
  }

  // Read from the identification a closed session keeps, as the list does.
  void details()
  {
    QFETCH(QString, model);
    QFETCH(QString, options);
    QFETCH(Details, expected);
    // Rewrites the simulator's identification for this row: the serial is the part after the
    // slash, and "2.10" is the firmware that every expected list shows.
    QVERIFY(m_sim.command(":SIM:IDN 'Varnholt," + model + ",1234.5678K02/100123,2.10'"));
    // An empty option string is sent as well, so a row without options does not inherit the
    // previous row's list.
    QVERIFY(m_sim.command(":SIM:OPT '" + options + "'"));
    VisaDevice session;
    QVERIFY(session.open(m_sim.resource()));
    QVERIFY(session.close());
    QCOMPARE(DeviceRowText::details(session), expected);
  }
};

// Expands to the test's main function for this class; the moc include below provides the slots'
// meta-object.
ZINTARA_TEST_MAIN(TestDeviceRowText)
#include "tst_devicerowtext.moc"
