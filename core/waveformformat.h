#ifndef WAVEFORMFORMAT_H
#define WAVEFORMFORMAT_H

#include <QtGlobal>

// The waveform families that a file's TYPE tag names. The sample reader
// reports the family it read; the writer writes TLD-WV and PXN-WV as they are
// and every other family as KVR-WV.
enum class WaveformFormat : qint32 {
  Unknown = 0, // no TYPE tag read yet
  Torv = 1,    // "WV" or "WV-ADD"
  Kvr = 2,     // "KVR-WV"
  Tld = 3,     // "TLD-WV"
  Lx640 = 4,   // "LX640-WV"
  Pxn = 5,     // "PXN-WV"
};

// The highest sample clock a waveform may have, in Hz: the readers refuse a
// file above it and the tools' clock fields end there.
constexpr double MaxClockHz = 600e6;
// The CLOCK tag holds six decimals of a hertz: a clock shown to this
// resolution shows every digit a file holds.
constexpr double ClockResolutionHz = 1e-6;
// The lowest clock the tools' clock fields take from the user; a file's own
// slower clock widens a field so that it shows that clock as written.
constexpr double MinFieldClockHz = 1000.0;

// The format's SAMPLES is a positive 32-bit number: a waveform holds at
// most this many samples.
constexpr qint64 MaxWaveformSamples = 2147483647;

#endif
