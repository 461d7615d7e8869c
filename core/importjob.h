#ifndef IMPORTJOB_H
#define IMPORTJOB_H

#include "base/outputsettings.h"
#include "base/tooljob.h"
#include "core/importscaling.h"

class SampleReader;
class SampleStore;
class WaveformParams;
struct ImportSettings;

// The file imports' conversion: samples read into a store brought to their
// levels and written as a waveform file without markers, with the output
// page's clock and texts. Import Data's job reads its files itself; the
// other imports read their samples and hand them on.
class ImportJob : public ToolJob
{
  Q_OBJECT
public:
  // Levelled: the statistics of what the file will hold are known. The
  // analyzer's capture is scaled or clipped in steps of its own.
  enum Step {
    Reading,
    Analyzing,
    Rescaling,
    Clipping,
    ScalingCapture,
    ClippingCapture,
    Levelled,
    Saving
  };

  // Import Data: the files the settings name read into `store` (opened for
  // them) with their levels measured on every core, the user told where a
  // text file states another clock, comment or copyright than the output
  // page's, which are written; then the file. False, logged, on a failure
  // or a Cancel: nothing is written.
  bool importData(ImportSettings settings, SampleStore& store, const OutputSettings& output);
  // The first `samples` of `data` brought into full scale by the mode
  // (levelStep), then written.
  bool scaleAndWrite(quint32 samples, SampleStore& data, int mode, double landing,
                     const OutputSettings& output);
  // The create-time step over every sample: measures, scales by the mode
  // (mode 0 clips values beyond full scale, as the writer would) and yields
  // the level offsets of the samples as the file will hold them. Samples
  // that the file takes unscaled are written `landing` below their value
  // (integer codes: onto their own words; 0 for other samples).
  bool levelStep(quint32 samples, int mode, SampleStore& data, double landing,
                 ImportScaling::Levels* levels);
  // The analyzer import: the first `samples` of a capture whose peak and
  // RMS are known scaled to a peak of 1.0, or clipped to full scale, as the
  // mode asks, into `prepared` (the capture stays as it was recorded until
  // a file holds it), then written.
  bool writeCapture(const SampleStore& capture, qint64 samples, double peak, double rms, int mode,
                    SampleStore& prepared, const OutputSettings& output);
  // The waveform written from `data` with every marker off, its name taken
  // only once it is whole; false, logged, when it fails.
  bool write(WaveformParams& params, const QString& file, const SampleReader& data);

  // What the writer is given for an import of `samples`: the output page's
  // clock and texts, the levels stated, no markers of its own.
  static WaveformParams outputParams(const OutputSettings& output, qint64 samples);

  // The statistics of what the file will hold, from Levelled on.
  qint64 samples() const { return m_samples; }
  double peakOffset() const { return m_levels.peakOffset; }
  double rmsOffset() const { return m_levels.rmsOffset; }
  qint64 clipped() const { return m_levels.clipped; }

private:
  // Scales to a peak of 1.0 or clips to full scale where the mode and the
  // peak ask for it, the levels following.
  bool bringToFullScale(quint32 samples, int mode, SampleStore& data, double* peak, double* rms,
                        ImportScaling::Levels* levels, bool* scaled);
  bool copyCapture(const SampleStore& capture, qint64 samples, double factor, SampleStore& copy);
  // The user told of each tag a text file states that the output page's
  // fields replace.
  void tellTagsNotWritten(const WaveformParams& file, const OutputSettings& output);

  qint64 m_samples = 0;
  ImportScaling::Levels m_levels;
};

#endif
