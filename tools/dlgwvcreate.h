#ifndef DLGWVCREATE_H
#define DLGWVCREATE_H

#include "core/createsignal.h"
#include "core/createsignaljob.h"
#include "frame/dlgbase.h"

#include <functional>
#include <memory>

class CWidgetConstellation;
class CWidgetIQTrace;
class CWidgetSpectrum;
class QtProgressDialog;
class SampleStore;
class Ui_CreateWaveform;
class WizardPages;

// The Create Signal tool's settings, as its group "WvCreate" keeps them: the
// numeric fields and the choosers' rows in the order of the tool's keys. The
// dialog reads them back into its form, each within what its field takes
// at that moment.
struct WvCreateSettings
{
  QList<double> numbers;
  // The kind, its sub-type and the pulse's and the chirp's ramps.
  QList<int> rows;
  bool oversampling = false;
  int randomPhase = 0; // a check state, as stored
  QString outfile;
  QString comment;
  QString copyright;

  void write(QSettings& settings) const;
};

// The "Create Signal" wizard: the start page chooses the signal kind and the ARB
// clock limits, one settings page per kind configures the engine, then the
// preview with the scaling choice, the output page and the status page.
// Every parameter lives in the widgets; the dialog's only state besides the
// shown page is the engine's configuration. The frame stands in
// dlgwvcreate.cpp, each kind's fields and steps in dlgwvcreate_function.cpp,
// dlgwvcreate_modulation.cpp, dlgwvcreate_pulse.cpp and
// dlgwvcreate_noise.cpp, the preview and the run in dlgwvcreate_signal.cpp
// and the settings in dlgwvcreate_settings.cpp.
class DlgWvCreate : public DlgBase
{
  Q_OBJECT
public:
  explicit DlgWvCreate(QWidget* parent = nullptr);
  ~DlgWvCreate() override;

  bool init(const QString& path) override;

protected:
  // Lets the signal made last go with the window.
  bool leave() override;

private slots:
  void slot_next_function();
  void slot_next_pulse();
  void slot_next_fm();
  void slot_next_fmsweep();
  void slot_next_am();
  void slot_next_multicw();
  void slot_next_pm();
  void slot_next_noise();
  void slot_nextp_function();
  void slot_nextp_pulse();
  void slot_nextp_fm();
  void slot_nextp_fmsweep();
  void slot_nextp_am();
  void slot_nextp_multicw();
  void slot_nextp_pm();
  void slot_nextp_noise();
  void slot_prev_function();
  void slot_prev_pulse();
  void slot_prev_fm();
  void slot_prev_fmsweep();
  void slot_prev_am();
  void slot_prev_multicw();
  void slot_prev_pm();
  void slot_prev_noise();
  void slot_next_preview();
  void slot_next_outfile();
  // Back from the status page, to name another file or run again.
  void slot_outfile();
  void slot_waveform(int iWaveform);
  void slot_scaling();
  void slot_crf(int);
  void slot_over_enable(int);
  void slot_create();
  bool createPreview();
  // The noise duration's maximum follows the bandwidth.
  void limitNoiseDuration();

private:
  using Step = void (DlgWvCreate::*)();
  WvCreateSettings formSettings() const;
  // Each value is read within what its field takes at that moment, in
  // order, so the settings are read into the fields straight, not into a
  // record first.
  void restoreSettings(QSettings& settings);
  void restoreFields(QSettings& settings);
  struct Kind;
  // The kinds of signal in the combo's order, with the steps of each.
  static const QList<Kind>& kinds();
  void setupFields();
  // Each part of the form sets up its own fields.
  void setupFrameFields();
  void setupFunctionFields();
  void setupPulseFields();
  void setupModulationFields();
  void setupNoiseFields();
  // The wizard's pages are switched by the form's names for them.
  void showPage(QWidget* page);
  void startKind(int type, QWidget* page);
  // Runs an engine setup; a refused one says why in the wizard.
  void afterSetup(const std::function<bool()>& setup);
  int subType() const;
  // The single pulse's page or the chirp's, by the sub-type.
  QWidget* pulsePage() const;
  bool autoScaling() const;
  bool holdsSignal(bool autoScale) const;
  // Shows a run's step on the status page and in the progress window.
  void showStep(QtProgressDialog& progress, const CreateSignalJob& job, int step);

  std::unique_ptr<Ui_CreateWaveform> m_ui;
  WizardPages* m_pages = nullptr;
  CWidgetConstellation* m_constellation;
  CWidgetSpectrum* m_spectrum;
  CWidgetIQTrace* m_iqTrace;
  CreateSignal m_engine;
  // The signal made last, as a run writes it, and its figures; held until
  // the window closes or another signal is made, so that a run at the
  // preview's settings writes the preview's samples instead of making them
  // again.
  CreateSignalJob::Signal m_made;
};

#endif
