#ifndef CREATESIGNALJOB_H
#define CREATESIGNALJOB_H

#include "base/tooljob.h"

#include <QString>

#include <memory>

class CreateSignal;
class SampleStore;

// The Create Signal tool's job: the engine's signal made into a store of its
// own, brought to full scale when auto scaling is chosen, clipped to full
// scale as the writer would, and saved with its levels. A signal made before
// at the same settings (the preview's) is handed in and written as it is,
// not made again; the signal made last is handed back for the next run.
class CreateSignalJob : public ToolJob
{
  Q_OBJECT
public:
  // Creating and Scaling are told whether or not the signal is made again:
  // a held signal is written as it was made.
  enum Step { Creating, Scaling, Clipping, Saving };

  // A signal made, its figures, and what was done to it.
  struct Signal
  {
    std::unique_ptr<SampleStore> store;
    bool autoScaled = false;
    int count = 0;
    double rms = 0.0;
    double peak = 0.0;
    bool clipDone = false;
    qint64 clipped = 0;
  };

  struct Settings
  {
    bool autoScale = true;
    // The crest factor written as none.
    bool zeroCrest = false;
    QString outfile;
    QString comment;
    QString copyright;
  };

  // The engine stands set up; a held signal is written as it is, an empty
  // one made anew.
  explicit CreateSignalJob(CreateSignal* engine);
  CreateSignalJob(CreateSignal* engine, Signal held);
  ~CreateSignalJob() override;

  // Makes the signal and scales it when asked: the preview's part. False,
  // logged, when a pass fails or is cancelled; the signal is then dropped.
  bool make(bool autoScale);
  // Makes (or takes the held), scales, clips and saves. False, logged, when
  // a pass fails or is cancelled.
  bool run(const Settings& settings);

  // Whether the signal was handed in, so no pass makes or scales it.
  bool held() const { return m_held; }
  const Signal& signal() const { return m_signal; }
  Signal takeSignal();
  // The file's figures, known from the Saving step on.
  double clock() const;
  double peakOffset() const { return m_peakOffset; }
  double rmsOffset() const { return m_rmsOffset; }

private:
  bool clip();
  bool save(const Settings& settings);

  CreateSignal* m_engine;
  Signal m_signal;
  bool m_held = false;
  double m_peakOffset = 0.0;
  double m_rmsOffset = 0.0;
};

#endif
