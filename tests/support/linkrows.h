#ifndef LINKROWS_H
#define LINKROWS_H

#include "tests/support/siminstrumentprocess.h"

#include <QTest>

#include <QList>
#include <QPair>
#include <QString>

// Every link to the simulated instrument with the name of its rows, for
// tables that cross the links with cases of their own.
inline QList<QPair<QString, int>> namedLinks()
{
  return {{"socket", SimInstrumentProcess::Socket},
          {"vxi-11", SimInstrumentProcess::Vxi11},
          {"hislip", SimInstrumentProcess::Hislip},
          {"usb-tmc", SimInstrumentProcess::UsbTmc}};
}

// The rows of a test that runs over every link to the simulated
// instrument: its column "link" holds a SimInstrumentProcess::Link.
inline void linkRows()
{
  QTest::addColumn<int>("link");
  for (const QPair<QString, int>& link : namedLinks())
    QTest::newRow(qPrintable(link.first)) << link.second;
}

#endif
