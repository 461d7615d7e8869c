#ifndef LINKROWS_H
#define LINKROWS_H

#include "tests/support/siminstrumentprocess.h"

#include <QTest>

// The rows of a test that runs over every link to the simulated
// instrument: its column "link" holds a SimInstrumentProcess::Link.
inline void linkRows()
{
  QTest::addColumn<int>("link");
  QTest::newRow("socket") << int(SimInstrumentProcess::Socket);
  QTest::newRow("vxi-11") << int(SimInstrumentProcess::Vxi11);
  QTest::newRow("hislip") << int(SimInstrumentProcess::Hislip);
  QTest::newRow("usb-tmc") << int(SimInstrumentProcess::UsbTmc);
}

#endif
