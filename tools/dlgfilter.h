#ifndef DLGFILTER_H
#define DLGFILTER_H

#include "core/kernelsettings.h"
#include "core/waveformsource.h"
#include "tools/sourcetool.h"

#include <QList>

#include <memory>

class SampleReader;
class SampleStore;
class CWidgetSpectrum;
class FilterJob;
class QtProgressDialog;
class Resample;
class Ui_DlgFilter;

// The Filter tool's settings, as its group "Filter" keeps them: the source
// and the kernel the form shows (its clock reference is the source's own,
// never stored).
struct FilterSettings
{
  QString infile;
  KernelSettings kernel;

  void read(QSettings& settings);
  void write(QSettings& settings) const;
};

// Lowpass-filters a waveform with a chosen kernel, window, length and
// bandwidth: shows the source's and the filtered spectrum while the user
// tunes the filter, then writes the filtered waveform at the source's peak
// level, with its markers and further tags, as a new file.
class DlgFilter : public SourceTool
{
  Q_OBJECT
public:
  explicit DlgFilter(QWidget* parent = nullptr);
  ~DlgFilter() override;

  bool init(const QString& path) override;

private slots:
  void slot_next1();
  void slot_prev1();
  void slot_next2();
  void slot_infile();
  void slot_outfile();
  void slot_create();
  void slot_createpreview(double);
  void slot_createpreview(int);
  void slot_ftype(int);

protected:
  bool leave() override;

private:
  void update_filter_settings();
  bool haveTemporaries() const;
  void releaseTemporaries();
  bool loadSource();
  void showLoadedSource();
  void createPreview();
  bool filterPreview(int n, SampleStore* out);
  void showPreview(int n, const SampleReader* filtered);
  bool showSpectrum(CWidgetSpectrum* display, const SampleReader* stream, int count,
                    const QList<double>& weights);
  FilterSettings formSettings() const;
  void showSettings(const FilterSettings& stored);
  // The kernel the form shows, for the loaded source's clock.
  KernelSettings kernel() const;
  bool configure(Resample& engine, qint64 samples, SampleStore* out) const;
  // The one-sided band the filter passes, as the spectra shade it.
  double bandwidth() const;
  void createFiltered(const QString& output);
  // What a step of the job shows: the progress window's text, the status
  // pane's lines of what the steps before found.
  void showStep(QtProgressDialog& progress, const FilterJob& job, int step, int lastStep);
  void appendFailure();

  std::unique_ptr<Ui_DlgFilter> m_ui;
  CWidgetSpectrum* m_spectrumIn = nullptr;
  CWidgetSpectrum* m_spectrumOut = nullptr;
  // The source, read where it lies.
  WaveformSource m_source;
  double m_outputClock = 0.0;
};

#endif
