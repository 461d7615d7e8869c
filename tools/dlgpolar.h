#ifndef DLGPOLAR_H
#define DLGPOLAR_H

#include "core/waveformsource.h"
#include "tools/sourcetool.h"

#include <memory>

class SampleReader;
class QtProgressDialog;
class VhFileIO;
class Ui_DlgPolar;
class WaveformParams;
class WrittenLevels;
class WvReadContext;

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
  void slot_prev1();
  void slot_next2();
  void slot_prev2();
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
  // One of the two files a run writes and the part it holds.
  struct PolarOutput
  {
    QString file;
    const SampleReader* part;
  };
  void savePolarFiles(const WaveformSource& source, const PolarOutput& phase,
                      const PolarOutput& amplitude, const WrittenLevels& amplitudeLevels,
                      VhFileIO* fileIO, QtProgressDialog* progress);
  void appendLevels(const WaveformParams& params);
  void failSaving(QtProgressDialog* progress);
  void appendStatus(const QString& text);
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
