/*
 * The factor 10^((peak − sourcePeak)/20) shifts both levels by the same amount: a peak offset of 3
 * with a source at 0 gives 1.41, and the RMS offset drops by 3.
 */
#include "core/peakmatch.h"

#include <cmath>

PeakMatch::PeakMatch(double peakOffset, double rmsOffset, double sourcePeakOffset)
    : factor(std::pow(10.0, (peakOffset - sourcePeakOffset) / 20.0))
    , peakOffset(sourcePeakOffset)
    , rmsOffset(rmsOffset - (peakOffset - sourcePeakOffset))
{
}
