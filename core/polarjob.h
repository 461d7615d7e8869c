#ifndef POLARJOB_H
#define POLARJOB_H

#include "core/sourcejob.h"

class PolarReader;
class VhFileIO;
class WrittenLevels;

// The To Polar tool's job: the open source measured where it lies on every
// core, then written as two files of its length, clock and markers, each
// part made from the source as its file is written: the phase file (unit
// magnitude, full-scale levels) and the amplitude file (the magnitude placed
// by the offset and the amplitude on I), whose levels are measured first.
// Both replace their old files together, or neither does.
class PolarJob : public SourceJob
{
  Q_OBJECT
public:
  enum Step { Reading, Converting, SavingPhase, SavingAmplitude };

  struct Settings
  {
    double offset = 0.0;
    double amplitude = 1.0;
    // The output's file is the phase file's; the amplitude file gets the
    // same clock and texts.
    OutputSettings output;
    QString amplitudeFile;
  };

  // The phase file's level offsets: every sample has unit magnitude, so its
  // peak and RMS are full scale.
  static constexpr double PhasePeakOffset = 0.0;
  static constexpr double PhaseRmsOffset = 0.0;

  explicit PolarJob(WaveformSource* source);

  // False, logged, when a pass fails or is cancelled: nothing is written.
  bool run(const Settings& settings);

private:
  bool save(const Settings& settings, const PolarReader& phase, const PolarReader& amplitude,
            const WrittenLevels& amplitudeLevels);
};

#endif
