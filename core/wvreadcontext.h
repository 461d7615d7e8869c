#ifndef WVREADCONTEXT_H
#define WVREADCONTEXT_H

#include <QString>
#include <QtGlobal>

#include "core/leveltag.h"
#include "core/waveformformat.h"

// The facts of an opened .wv file, as VhFileIO::openWaveform reads them
// from its header (and VhFileIO::measureLevels from its samples).
class WvReadContext
{
public:
  WvReadContext() = default;
  WvReadContext(const WvReadContext&) = delete;
  WvReadContext& operator=(const WvReadContext&) = delete;

  double dClock = 0.0;
  qint64 lSamples = 0;
  qint64 lControlLength = 0;
  qint32 lWaveformHead = 0; // number before a comma in the sample block's head
  double dRmsOffs = 0.0;    // measured on the stored samples
  double dPeakOffs = 0.0;
  double dTagRmsOffs = 0.0; // as the LEVEL OFFS tag states them
  double dTagPeakOffs = 0.0;
  bool bTagLevelOffs = false; // the file has a LEVEL OFFS tag
  WaveformFormat iFormat = WaveformFormat::Unknown;
  QString sComment;
  QString sCopyright;
  QString sSystem;
  QString sDate;

  // Whether the LEVEL OFFS tag states levels a waveform can have; another
  // program's NaN, Inf or 1e300 is told and not taken.
  bool tagLevelsTaken() const
  {
    return bTagLevelOffs && LevelTag::stated(dTagRmsOffs, dTagPeakOffs);
  }
  // The levels the file states: its LEVEL OFFS tag's, or its samples' where
  // it has none that can be taken, never the 0 dB of a tag that is not there.
  double statedRmsOffs() const { return tagLevelsTaken() ? dTagRmsOffs : dRmsOffs; }
  double statedPeakOffs() const { return tagLevelsTaken() ? dTagPeakOffs : dPeakOffs; }

  double dGain = 0.0; // dB applied to every sample read
  QString sFileName;
};

#endif
