#ifndef DLGRESAMPLE_H
#define DLGRESAMPLE_H

#include "core/resamplejob.h"
#include "core/waveformsource.h"
#include "tools/sourcetool.h"

#include <memory>

class QtProgressDialog;
class Ui_DlgResample;

// The Resample tool's settings, as its group "Resample" keeps them.
struct ResampleSettings
{
  QString infile;
  // The target is entered as a clock rate, not as a sample count.
  bool byClock = true;

  void read(QSettings& settings);
  void write(QSettings& settings) const;
};

// Changes the sample count (and so the clock rate) of a waveform file and
// writes the result, markers carried along and peak level kept, as a new file.
class DlgResample : public SourceTool
{
  Q_OBJECT
public:
  explicit DlgResample(QWidget* parent = nullptr);
  ~DlgResample() override;

  bool init(const QString& path) override;

protected:
  bool leave() override;

private slots:
  void slot_next1();
  void slot_infile();
  void slot_outfile();
  void slot_mode();
  void slot_create();
  void slot_updatesettings(double);
  void takeTargetClock(double entered);
  void takeTargetSamples(double entered);
  void takeEnteredSource();

private:
  ResampleSettings formSettings() const;
  void showSettings(const ResampleSettings& stored);
  void showTargets();
  // Why the targets cannot be written: a target clock that needs more
  // samples than a waveform holds, or a count that needs a clock above the
  // limit; empty when they fit.
  QString targetsRefusal() const;
  // The clock at which the target count keeps every frequency of the source.
  double countClock() const;
  // What the user must know of a typed target clock whose count is not
  // whole: the count and the clock written; empty otherwise.
  QString clockNote() const;
  // A run is refused for such targets before the source is read.
  bool targetsFit();
  bool run(const QString& output);
  // What a step of the job shows: the progress window's text, the status
  // pane's lines of what the steps before found and of the run's settings.
  void showStep(QtProgressDialog& progress, const ResampleJob& job,
                const ResampleJob::Settings& settings, int step, int lastStep);
  void appendFailure(const QString& text);

  std::unique_ptr<Ui_DlgResample> m_ui;
  // The source from the moment it is chosen or entered to the end of the
  // run: the figures shown and the samples resampled come from this one file.
  WaveformSource m_source;
  double dSrcClock = 0.0;
  qint64 lSrcSamples = 0;
  // The run's facts: the source's own values until the user enters others,
  // so a field's range and decimals never change them.
  double m_targetClock = 0.0;
  qint64 m_targetSamples = 0;
  double m_outputClock = 0.0;
};

#endif
