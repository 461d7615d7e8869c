#ifndef DLGPOLAR_H
#define DLGPOLAR_H

#include "core/polarjob.h"
#include "core/waveformsource.h"
#include "tools/sourcetool.h"

#include <memory>

class QtProgressDialog;
class Ui_DlgPolar;

// The To Polar tool's settings, as its group "Polar" keeps them.
struct PolarSettings
{
  QString infile;

  void read(QSettings& settings);
  void write(QSettings& settings) const;
};

// Splits a .wv waveform into a phase file (unit magnitude, the source's
// phase) and an amplitude file (the magnitude mapped into an offset and an
// amplitude on I), both with the source's length and markers.
class DlgPolar : public SourceTool
{
  Q_OBJECT
public:
  explicit DlgPolar(QWidget* parent = nullptr);
  ~DlgPolar() override;

  bool init(const QString& path) override;

protected:
  bool leave() override;

private slots:
  void slot_next1();
  void slot_next2();
  void slot_infile();
  void slot_outfile();
  void slot_outfile_2();
  void slot_create();
  void takeEnteredSource();

private:
  PolarSettings formSettings() const;
  void showSettings(const PolarSettings& stored);
  void convert(const QString& phaseFile, const QString& amplitudeFile, double offset,
               double amplitude);
  // What a step of the job shows: the progress window's text, the status
  // pane's lines of what the steps before found and of the run's settings.
  void showStep(QtProgressDialog& progress, const PolarJob& job, const PolarJob::Settings& settings,
                int step);
  void appendResult(bool ok, const QString& text);

  void showClock();

  std::unique_ptr<Ui_DlgPolar> m_ui;
  // The source from the moment it is chosen or entered to the end of the
  // run: the figures shown and the files written come from this one file.
  WaveformSource m_source;
  // The clock both files get: the source's own until the user enters
  // another, so the field's range and decimals never change a file's value.
  double m_clock = 0.0;
};

#endif
