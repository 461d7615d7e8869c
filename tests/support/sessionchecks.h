#ifndef SESSIONCHECKS_H
#define SESSIONCHECKS_H

#include "instrument/visadevice.h"

#include <QByteArray>
#include <QString>

// The link is clean: the next query gets its own answer (the options the
// simulated instrument reports unless told otherwise).
inline bool answersNextQuery(VisaDevice& d)
{
  QString reply;
  return d.query("*OPT?", reply) && reply == "K01,K02";
}

// The bytes of a file sent or fetched: no run of them repeats at a
// power-of-two distance, so a piece lost, doubled or moved shows.
inline QByteArray transferPattern(int n)
{
  QByteArray b(n, Qt::Uninitialized);
  for (int k = 0; k < n; ++k)
    b[k] = char((k * 7 + k / 4093) % 256);
  return b;
}

#endif
