/*
 * Carries out the shared frame of the single-source tools: page switching through WizardPages, the
 * proposal of output names, opening and checking the source, and writing lines to the status pane.
 * Fields the tool fills in are tracked in m_filled*, so follows() lets a new source replace only
 * text the user has not typed over. openSource reads the header under a progress window and fills
 * in the labels and texts; enterSource, refuseChangedSource and sourceUnchanged use StepNotice to
 * refuse a run when the source shown is not the one opened. runSourceJob and showCheckOrSave run a
 * job and turn its steps into progress text and status lines.
 */
#include "tools/sourcetool.h"

#include "base/outputname.h"
#include "base/statusline.h"
#include "base/tooljob.h"
#include "base/tracer.h"
#include "core/leveltext.h"
#include "core/peakmatchedjob.h"
#include "core/siprefix.h"
#include "core/vhfileio.h"
#include "core/waveformformat.h"
#include "core/waveformsource.h"
#include "frame/outputcheck.h"
#include "frame/qtprogressdialog.h"
#include "frame/stepnotice.h"
#include "frame/userprompt.h"
#include "frame/wizardpages.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTextEdit>

namespace {

// What a source's figure label shows while no source is open.
const char* const NoFigure = "---";

// Whether a field holding `now` may take what the tool fills in: it is empty
// or holds what the tool put there last.
bool follows(const QString& now, const QString& filled)
{
  return now.isEmpty() || now == filled;
}

} // namespace

SourceTool::~SourceTool() = default;

void SourceTool::setForm(const Form& form)
{
  m_form = form;
  m_pages = new WizardPages(form.pages);
  // The output page with Run comes last before the status page.
  const int status = form.pages->count() - 1;
  m_pages->setRunPages(form.pages->widget(status - 1)->objectName(),
                       form.pages->widget(status)->objectName(), form.statusBack);
}

void SourceTool::showPage(int page)
{
  m_pages->show(m_form.pages->widget(page));
}

void SourceTool::backTo(QAbstractButton* button, int page)
{
  m_pages->back(button, m_form.pages->widget(page)->objectName());
}

void SourceTool::beginRun()
{
  m_pages->beginRun();
}

bool SourceTool::acceptsOutput(const OutputCheck& check, const QString& failure)
{
  if (check.accepts(this, m_form.status, failure))
    return true;
  if (check.declined())
    m_pages->returnFromRun();
  return false;
}

QString SourceTool::propose(const QString& selected)
{
  const QString source = QDir::toNativeSeparators(selected);
  showPage(0);
  m_form.source->setText(source);
  proposeOutput(source);
  return source;
}

void SourceTool::proposeOutput(const QString& source)
{
  const QString proposed = OutputName::withSuffix(QDir::toNativeSeparators(source), m_form.suffix);
  // A field showing a.wv that the tool proposed takes b.wv when another source is chosen; once the
  // user has typed a different name, it keeps that name.
  if (follows(m_form.output->text(), m_filledOutput))
    m_form.output->setText(proposed);
  // The proposal is remembered even when the field keeps the user's name, so the next comparison
  // is against what the tool would have filled in.
  m_filledOutput = proposed;
}

bool SourceTool::openSource(WaveformSource* source, const QString& path, QLabel* clock,
                            QLabel* samples)
{
  VhFileIO io;
  QtProgressDialog progress(this);
  progress.start(tr("Reading Waveform..."));
  // The header is read through the progress window's drive, which runs openWaveform with the
  // progress window shown.
  const bool opened = progress.drive(&io, [&] { return io.openWaveform(source, path, true); });
  progress.finish();
  if (!opened) {
    // Closing the source on failure makes sourceChanged report a change, so a later run cannot use
    // what was open before.
    source->close();
    // No figures of an earlier source may stand beside this one's name.
    clock->setText(NoFigure);
    samples->setText(NoFigure);
    trace(TraceError, tr("Cannot read waveform information."));
    return false;
  }
  clock->setText(formatWithSiPrefix(source->facts().dClock, "Hz", ClockResolutionHz));
  // Every digit of the count: a rounded one would hide the samples counted on.
  samples->setText(formatWithSiPrefix(double(source->facts().lSamples), "", 1.0));
  showTexts(source->facts().sComment, source->facts().sCopyright);
  return true;
}

bool SourceTool::sourceChanged(const WaveformSource& source) const
{
  // True when no source is open or when the field's text differs from the open file's name.
  return !source.isOpen() || m_form.source->text() != source.facts().sFileName;
}

bool SourceTool::enterSource()
{
  const StepNotice notice(this);
  // The field's text goes through init just like a selected file; when init fails, the notice's
  // refusal gives the result.
  return init(m_form.source->text()) || notice.refuse();
}

void SourceTool::refuseChangedSource()
{
  const QString entered = m_form.source->text();
  // The refusal is shown only when the named file could be entered; a file that cannot be read has
  // already been reported by enterSource.
  if (enterSource())
    StepNotice::refuseWith(this, tr("The source field names %1, whose figures were not shown: "
                                    "they are shown now. Check them, then run again.")
                                     .arg(entered));
}

bool SourceTool::sourceUnchanged(const WaveformSource& source)
{
  const StepNotice notice(this);
  return source.unchanged() || notice.refuse();
}

void SourceTool::showTexts(const QString& comment, const QString& copyright)
{
  if (follows(m_form.comment->toPlainText(), m_filledComment))
    m_form.comment->setPlainText(comment);
  if (follows(m_form.copyright->text(), m_filledCopyright))
    m_form.copyright->setText(copyright);
  // The texts are remembered even when a field kept the user's text, so the next source compares
  // against what the tool would have filled in.
  m_filledComment = comment;
  m_filledCopyright = copyright;
}

bool SourceTool::runSourceJob(ToolJob& job, const std::function<bool()>& run,
                              const JobStepShow& show)
{
  QtProgressDialog progress(this);
  connect(&job, &ToolJob::warned, this, &SourceTool::appendWarning);
  const bool done = runJob(progress, job, run, [&](int step, int lastStep) {
                      show(progress, step, lastStep);
                    }).done();
  progress.finish();
  return done;
}

void SourceTool::showCheckOrSave(QtProgressDialog& progress, int step, int lastStep,
                                 const std::function<void()>& written)
{
  // The full-scale check shows only its own progress text; any later step is the save.
  if (step == PeakMatchedJob::CheckingFullScale) {
    progress.start(tr("Checking full scale..."));
    return;
  }
  // The check's progress window is finished before the save's progress starts.
  if (lastStep == PeakMatchedJob::CheckingFullScale)
    progress.finish();
  if (written)
    written();
  progress.start(tr("Saving..."));
  appendStatus(tr("\n<b>Saving</b>"));
  appendStatus(StatusLine::plain(tr(" File:       \t") + m_form.output->text()));
}

void SourceTool::appendStatus(const QString& text)
{
  m_form.status->append(text);
}

void SourceTool::appendLevels(double peakOffset, double peakToRms)
{
  appendStatus(tr(" Peak Offset:\t%1 dB").arg(LevelText::decibels(peakOffset)));
  appendStatus(tr(" Peak/RMS:   \t%1 dB").arg(LevelText::decibels(peakToRms)));
}

void SourceTool::appendSourceFigures(const WvReadContext& source)
{
  appendStatus(StatusLine::plain(tr(" File:       \t") + source.sFileName));
  appendStatus(
      tr(" Clock Rate: \t%1").arg(formatWithSiPrefix(source.dClock, "Hz", ClockResolutionHz)));
  appendStatus(tr(" Samples:    \t%1").arg(source.lSamples));
  // Peak/RMS is given as the RMS offset minus the peak offset, matching the other status lines.
  appendLevels(source.dPeakOffs, source.dRmsOffs - source.dPeakOffs);
}

void SourceTool::appendWarning(const QString& text)
{
  // A job's warning is escaped so that markup in it is shown as text in the HTML status pane.
  appendStatus(StatusLine::warning(text.toHtmlEscaped()));
}

void SourceTool::chooseSource(const QString& caption)
{
  const QString name =
      UserPrompt::openFileName(this, caption, m_form.source->text(), tr("Waveform File (*.wv)"));
  // A cancelled dialog returns an empty name, and the current source stays.
  if (!name.isEmpty())
    init(name);
}

QString SourceTool::outputFile(QLineEdit* field) const
{
  const QString source = m_form.source->text();
  // With an empty source field there is no folder, so a bare name gets none.
  const QString folder = source.isEmpty() ? QString() : QFileInfo(source).absolutePath();
  const QString file = OutputName::waveformFile(field->text(), folder);
  field->setText(file);
  return file;
}

void SourceTool::chooseOutput(QLineEdit* field, const QString& caption)
{
  const QString name =
      UserPrompt::outputFileName(this, caption, field->text(), tr("Waveform File (*.wv)"));
  if (!name.isEmpty())
    field->setText(name);
}
