#ifndef DLGSPAIMPORT_H
#define DLGSPAIMPORT_H

#include "core/iqdata.h"
#include "import/importwizard.h"
#include "instrument/analyzercapture.h"

#include <QList>

#include <memory>

class InstrRecord;
class QComboBox;
class QTimer;
class QtProgressWidget;
class VisaDevice;
class SampleStore;

// The Import From Analyzer tool's settings, as its group "SpaImport" keeps
// them: the capture's settings and the output page.
struct SpaImportSettings
{
  int inputRow = 0;
  double sampleRate = 0.0;
  int samples = 0;
  double rbw = 0.0;
  int pretrigger = 0;
  int triggerSourceRow = 0;
  int triggerSlopeRow = 0;
  double triggerLevel = 0.0;
  ImportOutputSettings output;

  void read(QSettings& settings);
  void write(QSettings& settings) const;
};

// Records one block of I/Q samples from a signal analyzer over VISA, shows a
// preview with the scaling choice and writes it as a waveform file. Page 0
// holds the acquisition settings, page 1 the capture with its log; a capture
// is held in a temporary store until it is written or dropped, and the
// window's modified mark says that one is held unsaved.
class DlgSpaImport : public ImportWizard
{
  Q_OBJECT
public:
  explicit DlgSpaImport(QWidget* parent = nullptr);
  ~DlgSpaImport() override;

  bool init(const QString& path) override;
  // The analyzers of the instrument list are the devices it offers; no
  // other tool takes the list.
  void setInstrumentList(const QList<InstrRecord*>& list);

  bool hasCapture() const { return m_capture != nullptr; }
  qint64 capturedSamples() const { return m_samples; }

public slots:
  void captureData();
  void abortCapture();
  void updtProgress();
  void updtProgress(int percent);
  // The preview's copy of the samples scaled by the captured peak: mode 0
  // clips to full scale, 1 divides by a peak above 1.0, 2 by any peak but 0.
  QList<IQData> scaleData(int iScalingMode, QList<IQData> indata);

protected slots:
  void slot_next1() override;
  void slot_next2() override;
  void slot_next3() override;
  void slot_create() override;
  void slot_outfile() override;
  void slot_samplemode();
  void slot_updatesettings(double);

protected:
  // True when the preview was drawn.
  bool createPreview() override;
  bool leave() override;

  QComboBox* cb_device;
  QComboBox* cb_input;
  QComboBox* cb_triggersource;
  QComboBox* cb_triggerslope;
  QtNumericEdit* le_samplerate;
  QtNumericEdit* le_samples;
  QtNumericEdit* le_rbw;
  QtNumericEdit* le_pretrigger;
  QtNumericEdit* le_time;
  QtNumericEdit* le_triggerlevel;
  QRadioButton* rb_samples;
  QRadioButton* rb_time;
  QLabel* l_warn;
  QTextEdit* te_capture;
  QPushButton* pb_capture;
  QPushButton* pb_abort;
  QWidget* w_progress;

private:
  SpaImportSettings formSettings() const;
  void showSettings(const SpaImportSettings& stored);
  // What the capture reads from page 0 when it starts, and what the
  // analyzer reports during it.
  using Acquisition = AnalyzerCapture::Settings;
  using Reported = AnalyzerCapture::Reported;
  void buildSettingsContent();
  void buildCaptureContent();
  void setUpFields();
  void connectSignals();
  void updateTitle();
  void showCaptureTime(double seconds);
  bool askToSave();

  // A store for the capture's samples before the instrument is asked for
  // them; false, with the reason on the capture page, when none can be made.
  bool createTempBuffer(qint64 samples);
  void releaseTempBuffer();

  Acquisition acquisition() const;
  void appendCapture(const QString& html);
  bool runCapture(VisaDevice& device, const Acquisition& a, Reported& r);
  void logSettings(const Acquisition& a, const Reported& r);
  bool readData(VisaDevice& device, AnalyzerCapture& capture);
  bool measureLevels(AnalyzerCapture& capture, qint64 samples);
  void finishCapture(bool ok, const Acquisition& a, const Reported& r);
  QString captureComment(const Acquisition& a, const Reported& r) const;

  // What a step of the conversion shows: the progress window's text, the
  // status lines of what the steps before found.
  void showStep(QtProgressDialog& progress, const ImportJob& job, int step);

  QtProgressWidget* m_busy;
  std::unique_ptr<SampleStore> m_capture;
  double m_peak = 0.0;
  double m_rms = 0.0;
  qint64 m_samples = 0;
  bool m_abort = false;
};

#endif
