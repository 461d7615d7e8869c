#ifndef IMPORTSCALING_H
#define IMPORTSCALING_H

#include <QtGlobal>

class SampleStore;

// Brings imported samples into the full-scale range by the user's scaling
// choice: 0 leave them (clipped where beyond full scale), 1 scale down only
// when the peak exceeds 1.0, 2 scale to a peak of 1.0 whenever it differs.
class ImportScaling
{
public:
  enum Mode { NoScaling = 0, ScaleDownOnly = 1, FullAuto = 2 };

  // Scales the first `uiDataLength` samples of the stream in place. False
  // after a reported failure; mode 0 never touches the stream.
  static bool scaleData(quint32 uiDataLength, int iScaling, SampleStore& WvBuffer);

  // What the create-time level step (ImportJob::levelStep) yields: the
  // level offsets in dB below full scale of the samples as the file will
  // hold them.
  struct Levels
  {
    double peakOffset = 0.0;
    double rmsOffset = 0.0;
    qint64 clipped = 0; // samples with a value beyond full scale
    // What the file's writer adds to every value of the stream.
    double shift = 0.0;
  };

  // Whether the mode asks for a scaling pass at this peak (exact compares);
  // never at a peak of zero or one that is not finite.
  static bool wantsScaling(int mode, double peak);
};

#endif
