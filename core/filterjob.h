#ifndef FILTERJOB_H
#define FILTERJOB_H

#include "core/kernelsettings.h"
#include "core/peakmatchedjob.h"

// The Filter tool's job: the loaded source (opened and measured at its load)
// filtered whole on every core with the kernel the user tuned, brought to
// the source's peak level and written with the source's markers and further
// tags, the output page's clock and texts. The outputs are measured first,
// held in memory where they fit and computed again while they are written
// otherwise, then rescaled as they are written: no temporary file.
class FilterJob : public PeakMatchedJob
{
  Q_OBJECT
public:
  struct Settings
  {
    // Its clock reference is the source's own.
    KernelSettings kernel;
    OutputSettings output;
  };

  explicit FilterJob(WaveformSource* source);

  // False, logged, when a pass fails or is cancelled: nothing is written.
  bool run(const Settings& settings);
  // The filtered outputs' own levels, before the rescale; known from
  // Rescaling on. The filtering is the Computing step.
  double filteredPeakOffset() const { return m_filteredPeak; }
  double filteredRmsOffset() const { return m_filteredRms; }

private:
  double m_filteredPeak = 0.0;
  double m_filteredRms = 0.0;
};

#endif
