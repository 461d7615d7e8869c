#ifndef WRAPAROUNDJOB_H
#define WRAPAROUNDJOB_H

#include "core/iqdata.h"
#include "core/sourcejob.h"

#include <QList>

// The Wrap-around tool's job: one loop of the loaded source, from its first
// to its last sample, written with its seam corrected: its first and last
// samples taken from the corrected junction block the preview made, the
// samples between unchanged, every marker and further tag the source's.
// The loop is read from the source and the block as it is written, once
// before for its levels: no copy of it is held.
class WrapAroundJob : public SourceJob
{
  Q_OBJECT
public:
  enum Step { CopyingBody, CopyingTail, Saving };

  struct Settings
  {
    qint64 first = 0;
    qint64 last = 0;
    // Samples corrected on each side of the seam.
    int range = 0;
    // The corrected block around the seam: the loop's last samples, then
    // its first from the middle on.
    QList<IQData> junction;
    OutputSettings output;
  };

  explicit WrapAroundJob(WaveformSource* source);

  // False, logged, when a pass fails or is cancelled: nothing is written.
  bool run(const Settings& settings);
};

#endif
