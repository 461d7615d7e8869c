#ifndef SOURCETOOL_H
#define SOURCETOOL_H

#include "frame/dlgbase.h"

class OutputCheck;
class QAbstractButton;
class QLabel;
class QtProgressDialog;
class ToolJob;
class QLineEdit;
class QStackedWidget;
class QTextEdit;
class WaveformSource;
class WvReadContext;
class WizardPages;

// The frame of the tools that make new files from one source waveform
// (Resample, To Polar, Filter, Wrap-around): the wizard's pages (the last
// one the run's status, whose "<<" goes back to the output page before it,
// every value there kept), the source
// and output fields with their choosers, and what the source's header fills
// in. Each tool keeps its work in its own jobs.
class SourceTool : public DlgBase
{
  Q_OBJECT
public:
  using DlgBase::DlgBase;
  ~SourceTool() override;

protected:
  // The widgets of the tool's form that the frame fills.
  struct Form
  {
    QStackedWidget* pages = nullptr;
    QLineEdit* source = nullptr;
    QLineEdit* output = nullptr;
    QTextEdit* comment = nullptr;
    QLineEdit* copyright = nullptr;
    QTextEdit* status = nullptr;
    // The status page's way back.
    QAbstractButton* statusBack = nullptr;
    // Inserted before the source's extension to name the output.
    QString suffix;
  };

  void setForm(const Form& form);
  void showPage(int page);
  // A "<<" that only turns back to a page.
  void backTo(QAbstractButton* button, int page);
  // The status page of a run, whose way back leads to the output page.
  void beginRun();
  // The output check of a run: a refusal ends the status with failure; a
  // "No" to the question is no failure and shows the page Run was pressed
  // on again, nothing written, nothing failed.
  bool acceptsOutput(const OutputCheck& check, const QString& failure);
  // The first page, with the selected source in its field as this platform
  // writes paths and the output named after it; returns the source as shown.
  QString propose(const QString& selected);
  // The output named after a source, as this platform writes paths; a name
  // the user typed stands.
  void proposeOutput(const QString& source);
  // Opens the file as the source, read where it lies from now to the end of
  // the run (its header now, its samples then), and shows its clock and
  // sample count in the labels and its texts on the output page; false,
  // logged, the labels showing none, when it cannot be read.
  bool openSource(WaveformSource* source, const QString& path, QLabel* clock, QLabel* samples);
  // The source field names another file than the open source (typed in, or
  // restored from the settings).
  bool sourceChanged(const WaveformSource& source) const;
  // The file the source field names, taken as if selected: its figures are
  // shown on the first page before anything runs with them; a file that
  // cannot be read is told over the dialog.
  bool enterSource();
  // A run refused because the source field names another file than the open
  // source: that file is entered and the user told to check its figures.
  void refuseChangedSource();
  // The open source is still the file its figures came from; otherwise the
  // refusal that names it is shown over the dialog.
  bool sourceUnchanged(const WaveformSource& source);
  // A source's texts on the output page; what the user typed there stands,
  // through a refusal, a way back and another source.
  void showTexts(const QString& comment, const QString& copyright);
  // Runs a job of the tool on a thread of its own under a progress window
  // of its own: show is told on the GUI thread of each step it begins, with
  // the step before it, and its warnings go on the status pane. The job goes
  // on meanwhile: a show reads only the run's settings and the job's figures
  // that are final when its step begins. True when the job did its work.
  using JobStepShow = std::function<void(QtProgressDialog& progress, int step, int lastStep)>;
  bool runSourceJob(ToolJob& job, const std::function<bool()>& run, const JobStepShow& show);
  // The last steps of a job that brings its result to the source's peak:
  // the full-scale check, and the write, after `written` has added the
  // lines of what the file states, if any.
  void showCheckOrSave(QtProgressDialog& progress, int step, int lastStep,
                       const std::function<void()>& written = nullptr);
  // Lines of the status pane: one as it is, a level pair (" Peak Offset:",
  // " Peak/RMS:", in dB), a source's figures (file, clock, samples, levels),
  // and a warning the user must read beside the result.
  void appendStatus(const QString& text);
  void appendLevels(double peakOffset, double peakToRms);
  void appendSourceFigures(const WvReadContext& source);
  void appendWarning(const QString& text);
  // A chosen source is taken as if it were selected in a pane.
  void chooseSource(const QString& caption);
  void chooseOutput(QLineEdit* field, const QString& caption);
  // The file an output field names as Run writes it: a name without a
  // folder lies in the source's folder, with the ending the tools look for.
  // The field shows it from then on.
  QString outputFile(QLineEdit* field) const;

private:
  Form m_form;
  WizardPages* m_pages = nullptr;
  // What the tool itself last put into the output page's fields: a field
  // holding anything else holds what the user typed.
  QString m_filledOutput;
  QString m_filledComment;
  QString m_filledCopyright;
};

#endif
