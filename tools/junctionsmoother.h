#ifndef JUNCTIONSMOOTHER_H
#define JUNCTIONSMOOTHER_H

#include "core/iqdata.h"

#include <QList>

// Smooths the seam in the middle of a junction block (the end of a loop
// followed by its start): over `range` samples on each side the block fades
// from the source into its low-pass filtered copy and back. The filter has
// unity gain at DC and the two weights add up to one, so a constant or a
// seam that is already continuous passes unchanged, while a step is spread
// over the correction range.
class JunctionSmoother
{
public:
  static const int Taps = 63;

  // relativeCutoff is the one-sided bandwidth over the clock rate. False,
  // logged, when the range or the cutoff cannot be used on this block.
  static bool smooth(QList<IQData>& block, int range, double relativeCutoff);
};

#endif
