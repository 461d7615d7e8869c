#include "core/waveformclock.h"

#include "core/waveformformat.h"

#include <cmath>

namespace {

const double HzPerMHz = 1e6;
// As many digits as a double holds reliably: a clock told as refused shows
// the digits that made it so.
const int ShownDigits = 15;

} // namespace

bool WaveformClock::stated(double hz)
{
  return hz > AboveHz && hz <= MaxClockHz;
}

bool WaveformClock::writable(double hz)
{
  // As the tag holds it: 0.0010004 Hz is written "0.001000", which no
  // reader takes.
  return std::isfinite(hz) && stated(QString::asprintf("%f", hz).toDouble());
}

QString WaveformClock::outside(double hz)
{
  return tr("The clock rate %1 Hz lies outside what a waveform file can state: %2.")
      .arg(shown(hz), limits());
}

QString WaveformClock::limits()
{
  return tr("above %1 Hz and at most %2 MHz")
      .arg(QString::number(AboveHz), QString::number(MaxClockHz / HzPerMHz));
}

QString WaveformClock::shown(double hz)
{
  return QString::number(hz, 'g', ShownDigits);
}
