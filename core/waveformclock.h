#ifndef WAVEFORMCLOCK_H
#define WAVEFORMCLOCK_H

#include <QCoreApplication>
#include <QString>

// What a waveform file may state as its sample clock: above 0.001 Hz and at
// most MaxClockHz, read from the CLOCK tag's six decimals. The readers refuse
// a file that states another clock, so the writer refuses to write one, the
// composer takes no source or target clock beyond it, and every clock field
// ends within it.
class WaveformClock
{
  Q_DECLARE_TR_FUNCTIONS(WaveformClock)

public:
  // The clock a file must state more than.
  static constexpr double AboveHz = 0.001;

  // A clock as a reader takes it from a file.
  static bool stated(double hz);
  // A clock the writer may write: the six decimals it writes are one that
  // the readers take.
  static bool writable(double hz);
  // "The clock rate 800000000 Hz lies outside ...": the value and the limits.
  static QString outside(double hz);
  // The limits in words: "above 0.001 Hz and at most 600 MHz".
  static QString limits();
  // A clock in hertz with every digit it holds.
  static QString shown(double hz);
};

#endif
