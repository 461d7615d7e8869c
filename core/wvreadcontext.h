#ifndef WVREADCONTEXT_H
#define WVREADCONTEXT_H

#include <QString>
#include <QtGlobal>

#include "waveformformat.h"

class BufferedIO;

// In/out record of VhFileIO::readWaveform. The caller sets dGain,
// sFileName and the streams; the reader resets and fills the rest.
class WvReadContext
{
public:
  WvReadContext() = default;
  WvReadContext(const WvReadContext&) = delete;
  WvReadContext& operator=(const WvReadContext&) = delete;

  double dClock = 0.0;
  qint64 lSamples = 0;
  qint64 lControlLength = 0;
  qint32 lWaveformHead = 0;   // number before a comma in the sample block's head
  double dRmsOffs = 0.0;      // measured on the stored samples
  double dPeakOffs = 0.0;
  double dTagRmsOffs = 0.0;   // as the LEVEL OFFS tag states them
  double dTagPeakOffs = 0.0;
  WaveformFormat iFormat = WaveformFormat::Unknown;
  QString sComment;
  QString sCopyright;
  QString sSystem;
  QString sDate;

  double dGain = 0.0;         // dB applied to every sample read
  QString sFileName;
  BufferedIO* pData = nullptr;    // receives "IQF" and float32 I/Q pairs
  BufferedIO* pMarker = nullptr;  // receives one marker byte per sample
  BufferedIO* pTags = nullptr;    // optional: tags the reader does not evaluate
};

#endif
