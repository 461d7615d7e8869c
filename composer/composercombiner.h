#ifndef COMPOSERCOMBINER_H
#define COMPOSERCOMBINER_H

#include <QCoreApplication>
#include <QtGlobal>

#include <map>
#include <vector>

class ComposerSegment;
class ComposerSetup;
class DlgProgress;
class SampleReader;
class SampleStore;
struct SegmentFiles;

// The last step of a composer run: sums the enabled tracks' segments, at
// their places and with their fades, gains and markers, into the target
// waveform, normalises it to full scale and writes it. Works on the GUI
// thread in blocks of output samples; the user's Cancel is checked between
// blocks. The target file is written only once the whole sum is built.
class ComposerCombiner
{
  Q_DECLARE_TR_FUNCTIONS(ComposerEngine)
public:
  ComposerCombiner(ComposerSetup& setup, std::map<int, SegmentFiles>& files, const bool& cancelled,
                   DlgProgress* progress);

  bool run();

  // The fade curves by code (0 linear, 1 raised cosine, 2 square root,
  // 3 blank, others none) at x in [0, 1) through the fade window.
  static double fadeInFactor(int shape, double x);
  static double fadeOutFactor(int shape, double x);

private:
  struct TrackCursor
  {
    int segment = -1;
    qint64 first = -1;
    qint64 last = -1;
    const SampleReader* data = nullptr;
    const SampleReader* markers = nullptr;
    qint64 readAt = 0; // the next sample read from the segment
    double gain = 1.0;
    bool useMarkers = true;
    qint64 fadeInLength = 0;
    qint64 fadeOutLength = 0;
    qint64 fadeInStart = 0;
    qint64 fadeOutStart = 0;
    int fadeInShape = 0;
    int fadeOutShape = 0;
    // An idle track needs no new search before this output sample.
    qint64 quietUntil = 0;
  };
  enum class Search { None, Started, Failed };

  bool buildSum(SampleStore& sum, double* peak, double* rms);
  bool mixTrack(int track, TrackCursor& cursor, qint64 begin, qint64 end);
  Search findSegment(int track, TrackCursor& cursor, qint64 pos);
  bool startSegment(int track, int index, const ComposerSegment& seg, TrackCursor& cursor,
                    qint64 first, qint64 last, qint64 pos, bool wrap);
  bool play(int track, TrackCursor& cursor, qint64 pos, int count, float* sum, char* marks);
  qint64 fadeLength(double seconds) const;
  bool stillWanted() const;
  double normalisation(double peak);
  bool writeTarget(const SampleStore& sum, double factor, double rmsOffset);

  ComposerSetup& m_setup;
  std::map<int, SegmentFiles>& m_files;
  const bool& m_cancelled;
  DlgProgress* m_progress;
  qint64 m_total = 0;
  double m_clock = 0.0;
  std::vector<TrackCursor> m_cursors;
  std::vector<float> m_samples;
  std::vector<char> m_marks;
  // One track's reads for the block being summed.
  std::vector<float> m_readSamples;
  std::vector<char> m_readMarks;
};

#endif
