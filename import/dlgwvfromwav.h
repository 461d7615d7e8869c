#ifndef DLGWVFROMWAV_H
#define DLGWVFROMWAV_H

#include "import/importwizard.h"
#include "import/wavfileaccess.h"

// Imports a 16-bit stereo PCM .wav file as a waveform: the first channel
// becomes I, the second Q. Page 1 shows the header, page 2 a preview of
// the first samples; the import streams all samples through one temporary
// file into the writer.
class DlgWvFromWav : public ImportWizard
{
  Q_OBJECT
public:
  explicit DlgWvFromWav(QWidget* parent = nullptr);

  bool init(const QString& path) override;

protected slots:
  void slot_next1() override;
  void slot_infile1();
  void slot_create() override;

protected:
  QString settingsGroup() const override;
  bool createPreview() override;

  QtNumericEdit* le_file_clock;
  QtNumericEdit* le_file_samples;
  QtNumericEdit* le_file_playtime;
  // Why the header page shows no figures, in place of them, or a warning
  // beside them.
  QLabel* l_refusal;

private:
  void buildHeaderContent();
  void readWavHeader();
  // The figures, or in their place why the file was refused; a note is
  // shown whenever there is one.
  void showHeader(bool valid, const QString& note);
  // The cached header, or a trace and false when there is none.
  bool cachedHeader(WavHeader* header);
  bool importSamples(quint32 samples, SampleStore& data, QtProgressDialog& progress);

  WavFileAccess m_wav;
  QWidget* m_figures;
};

#endif
