#ifndef COMPOSERCOMBINER_H
#define COMPOSERCOMBINER_H

#include "composer/compositionplan.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <map>
#include <vector>

class ComposerSetup;
class DlgProgress;
class SampleStore;
struct SegmentFiles;

// The last step of a composer run: sums the enabled tracks' segments, at
// their places and with their fades, gains and markers, into the target
// waveform, normalises it to full scale and writes it. Blocks of output
// samples are summed on every thread, each sample's additions in the order
// of the tracks, and the level sums are added in sample order, so the file
// is the same byte for byte whatever the threads. The user's Cancel is
// checked between batches of blocks. The target file is written only once
// the whole sum is built.
class ComposerCombiner
{
  Q_DECLARE_TR_FUNCTIONS(ComposerEngine)
public:
  ComposerCombiner(ComposerSetup& setup, std::map<int, SegmentFiles>& files, const bool& cancelled,
                   DlgProgress* progress, int threads);

  bool run();

private:
  struct Block;

  // The fade curves by code (0 linear, 1 raised cosine, 2 square root,
  // 3 blank, others none) at x in [0, 1) through the fade window.
  static double fadeInFactor(int shape, double x);
  static double fadeOutFactor(int shape, double x);

  bool buildSum(SampleStore& sum, double* peak, double* rms);
  bool sumBlock(qint64 begin, int count, Block& block) const;
  bool play(int track, const CompositionPlan::Play& play, qint64 begin, qint64 pos, qint64 stop,
            Block& block) const;
  bool stillWanted() const;
  // Every source is still the file pass 1 opened, so the sum holds no
  // samples of a version written meanwhile.
  bool sourcesUnchanged() const;
  double normalisation(double peak);
  bool writeTarget(const SampleStore& sum, double factor, double rmsOffset);

  ComposerSetup& m_setup;
  const std::map<int, SegmentFiles>& m_files;
  const bool& m_cancelled;
  DlgProgress* m_progress;
  int m_threads;
  CompositionPlan m_plan;
  qint64 m_total = 0;
  double m_clock = 0.0;
};

#endif
