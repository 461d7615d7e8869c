#ifndef WAVEFORMPARAMS_H
#define WAVEFORMPARAMS_H

#include <QList>
#include <QString>
#include <QtGlobal>

#include "core/waveformformat.h"

// Description of one waveform that a tool hands to the .wv writer.
// The samples come either from listI/listQ or from a data stream given to
// the writer, the markers either from listMarkers or from a marker stream.
class WaveformParams
{
public:
  WaveformParams() = default;

  WaveformFormat iType = WaveformFormat::Kvr; // the family written
  double dClock = 0.0;                        // Hz
  double dMarkerClock = 0.0;                  // Hz
  qint64 lSamples = 0;                        // number of I/Q pairs
  double dRmsOffset = 0.0;                    // dB below full scale
  double dPeakOffset = 0.0;                   // dB below full scale
  QString sComment;
  QString sCopyright;
  bool bLevelOffsetsGiven = false; // write the offsets above unmeasured
  QList<float> listI;              // full scale 1.0
  QList<float> listQ;
  QList<quint8> listMarkers; // bit n-1 is marker n
};

#endif
