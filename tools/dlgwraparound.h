#ifndef DLGWRAPAROUND_H
#define DLGWRAPAROUND_H

#include "base/outputsettings.h"
#include "core/iqdata.h"
#include "core/waveformsource.h"
#include "core/wraparoundjob.h"
#include "tools/sourcetool.h"

#include <QList>

#include <memory>

class CWidgetIQTrace;
class CWidgetSpectrum;
class QtNumericEdit;
class QtProgressDialog;
class Ui_WrapAround;

// The Wrap-around tool's settings, as its group "WrapAround" keeps them.
struct WrapAroundSettings
{
  QString infile;
  int range = 0;       // the smoothing's span in samples
  double cutoff = 0.0; // the smoothing's bandwidth in Hz
  OutputSettings output;

  void read(QSettings& settings);
  void write(QSettings& settings) const;
};

// Shows the seam an ARB plays when it loops a chosen part of a waveform (the
// end of the part followed by its start) as time traces and a spectrum, with
// and without a smoothing of the seam, and writes the part with its seam
// smoothed as a new waveform file.
class DlgWrapAround : public SourceTool
{
  Q_OBJECT
public:
  explicit DlgWrapAround(QWidget* parent = nullptr);
  ~DlgWrapAround() override;

  bool init(const QString& path) override;

protected:
  bool leave() override;

private slots:
  void cleanup_pointers();
  void slot_next1();
  void slot_next2();
  void slot_infile1();
  void slot_outfile();
  void slot_create();
  bool createPreview();

private:
  WrapAroundSettings formSettings() const;
  void showSettings(const WrapAroundSettings& stored);
  // What a junction block was computed from; Run takes a block only for the
  // settings it shows.
  struct JunctionKey
  {
    qint64 first = 0;
    qint64 last = 0;
    int range = 0;
    double cutoff = 0.0;
    bool operator==(const JunctionKey& other) const;
  };

  bool load();
  bool loadFailed(const QString& message);
  void setLoadedRanges();
  void linkPreview(const QList<QtNumericEdit*>& fields, bool linked);
  JunctionKey currentKey() const;
  bool junctionAccepted(const JunctionKey& key);
  // A detail goes on a line of its own after the reason.
  bool previewFailed(const QString& reason, const QString& detail = QString());
  bool showPreviewFailure(const QString& text);
  bool readJunction(QList<IQData>& block, const JunctionKey& key);
  bool readSamples(qint64 start, int count, IQData* out, const QString& failure);
  void showJunction(const QList<IQData>& shown, const JunctionKey& key);
  bool junctionReady();
  // The checks before a run: the source is still the file loaded, the
  // block the one of the settings shown; `output` the file to write.
  // False, told over the dialog, when a check refuses.
  bool readyToRun(QString* output);
  bool writeCorrected(const QString& output);
  // What a step of the job shows: the progress window's text, the status
  // pane's lines of what the steps before found.
  void showStep(QtProgressDialog& progress, const WrapAroundJob& job,
                const WrapAroundJob::Settings& settings, int step);
  void showLevels(const WrapAroundJob& job);
  void appendFailure();

  std::unique_ptr<Ui_WrapAround> m_ui;
  CWidgetSpectrum* m_spectrum;
  CWidgetIQTrace* m_tail;
  CWidgetIQTrace* m_head;
  // The loaded source, read where it lies.
  WaveformSource m_source;
  // The corrected junction block of the latest preview that passed, and
  // the settings it was computed for.
  QList<IQData> m_junction;
  JunctionKey m_junctionKey;
  // The clock to write: the loaded file's own, not the field's rounded
  // figure, until the user enters another.
  double m_clock = 0.0;
};

#endif
