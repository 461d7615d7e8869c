/*
 * Builds the five-page import wizard that the concrete importers share, and runs its common steps.
 * The constructor stacks the source, content, preview, output and status pages and hands them to
 * WizardPages, which binds the "<<" buttons, while the ">>", scaling and Run buttons call the step
 * slots wrapped as jobs. Subclasses fill each page's content area and supply the content, preview
 * and create steps, using showPreview, scaleAndSave and the status helpers. A run goes through
 * beginStatus, then runImport, then finishStatus, and the run's reasons collect in m_runNotice and
 * m_runReasons between those calls. Settings round-trip through formSettings and showSettings,
 * with scaling stored as one bit of ScalingBits.
 */
#include "import/importwizard.h"
#include "base/outputname.h"
#include "base/statusline.h"
#include "base/storedvalue.h"
#include "core/leveltext.h"
#include "core/siprefix.h"
#include "core/wvsamples.h"
#include "frame/outputcheck.h"
#include "frame/stepnotice.h"
#include "frame/userprompt.h"
#include "frame/wizardpages.h"

#include "base/tracer.h"
#include "core/importjob.h"
#include "core/samplestore.h"
#include "core/vhfileio.h"
#include "core/waveformformat.h"
#include "core/workerteam.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "widgets/cwidgetconstellation.h"
#include "widgets/cwidgetiqtrace.h"
#include "widgets/cwidgetspectrum.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>
#include <vector>

namespace {

// Escapes the text first, so a message that holds '<' or '&' shows literally inside the bold
// coloured markup.
QString warningHtml(const QString& text)
{
  return "<font color=\"#C0C000\"><b>" + text.toHtmlEscaped() + "</b></font>";
}

// The size of the page buttons ("<<", ">>", "Run") and the least of Close.
const int ButtonWidth = 80;
const int ButtonHeight = 30;

// Sets only the object name and caption: Close takes a minimum size from this, and the page
// buttons take a fixed one.
QPushButton* navButton(const QString& name, const QString& caption, QWidget* parent)
{
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  return button;
}

QPushButton* pageButton(const QString& name, const QString& caption, QWidget* parent)
{
  QPushButton* button = navButton(name, caption, parent);
  button->setFixedSize(ButtonWidth, ButtonHeight);
  return button;
}

// The row of navigation buttons at the foot of a page.
QHBoxLayout* navRow(QPushButton* prev, QPushButton* next)
{
  // Either button may be null: the first page has no "<<" and the status page no ">>". The stretch
  // keeps ">>" at the right edge even when it stands alone.
  auto* row = new QHBoxLayout;
  if (prev)
    row->addWidget(prev);
  row->addStretch();
  if (next)
    row->addWidget(next);
  return row;
}

// The caption sits above the display, and the display takes all the stretch, so the three previews
// share the height alike.
QWidget* captioned(const QString& caption, QWidget* display, QWidget* parent)
{
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(caption, box));
  layout->addWidget(display, 1);
  return box;
}

// The bits of the stored scaling choice.
enum ScalingBits { ScalingBitNo = 1, ScalingBitUp = 2, ScalingBitAuto = 4 };
// The clock field's initial value and the fallback when stored settings are read, in Hz, the
// field's unit.
const double DefaultClock = 100000000.0;
const int SeparatorHeight = 3;
const int StatusTabStop = 120;
// Between a scaling button and its own label, and between two choices.
const int PairSpacing = 4;
const int ChoiceSpacing = 24;

// The value the file will hold for a sample, as the previews show it:
// beyond full scale it saturates as the file does, never wraps.
double quantised(float value)
{
  return WvSamples::asWritten(value);
}

} // namespace

ImportWizard::ImportWizard(bool fileImport, QWidget* parent)
    : DlgBase(parent)
{
  // The three member pointers give the settings machinery a way to read the form, fill it back in,
  // and name the group the values live under.
  keepSettings(&ImportWizard::formSettings, &ImportWizard::showSettings,
               &ImportWizard::settingsGroup);
  // The order of these calls fixes the order of m_content: the source, content, preview and output
  // pages each append one content area, so pageContent(0..3) matches pages 0..3, and the status
  // page adds none.
  sw_assist = named<QStackedWidget>("sw_assist", this);
  sw_assist->addWidget(buildSourcePage(fileImport));
  sw_assist->addWidget(buildContentPage());
  sw_assist->addWidget(buildPreviewPage());
  sw_assist->addWidget(buildOutputPage());
  sw_assist->addWidget(buildStatusPage(fileImport));
  m_pages = new WizardPages(sw_assist);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(sw_assist, 1);
  auto* separator = named<QFrame>("frame", this);
  separator->setFrameShape(QFrame::StyledPanel);
  separator->setFrameShadow(QFrame::Raised);
  separator->setFixedHeight(SeparatorHeight);
  layout->addWidget(separator);
  layout->addLayout(buildCloseRow());

  // reject ends a modal exec with a Rejected result, while close only closes the window.
  if (fileImport)
    connect(cb_close, &QPushButton::clicked, this, &QDialog::reject);
  else
    connect(cb_close, &QPushButton::clicked, this, &QWidget::close);
  // Only file imports have le_infile1, so only they let the proposed output name follow the input.
  if (fileImport)
    connect(le_infile1, &QLineEdit::textChanged, this, &ImportWizard::followInput);
  // Reading the input, the preview and the import let events run: each is
  // one job of the wizard.
  const auto asJob = [this](void (ImportWizard::*step)()) {
    // The member pointer keeps virtual dispatch, so a subclass's override of slot_next1 is the one
    // that runs inside the job.
    return [this, step] {
      const Job job(this);
      (this->*step)();
    };
  };
  connect(pb_next_1, &QPushButton::clicked, this, asJob(&ImportWizard::slot_next1));
  m_pages->back(pb_prev_2, "page");
  connect(pb_next_2, &QPushButton::clicked, this, asJob(&ImportWizard::slot_next2));
  m_pages->back(pb_prev_3, "page_2");
  // This step only switches pages, so it is not wrapped as a job.
  connect(pb_next_3, &QPushButton::clicked, this, &ImportWizard::slot_next3);
  m_pages->back(pb_prev_4, "page_3");
  // This ties the output page, the status page and pb_prev_5 together, so the status page's "<<"
  // leads back to the output settings, as its tooltip says.
  m_pages->setRunPages("page_4", "page_5", pb_prev_5);
  connect(pb_create, &QPushButton::clicked, this, asJob(&ImportWizard::slot_create));
  connect(pb_out, &QToolButton::clicked, this, &ImportWizard::slot_outfile);
  // Each scaling choice recomputes the preview at once, so the displays show the samples as the
  // chosen mode would write them.
  for (QRadioButton* button : {rb_sc_no, rb_sc_up, rb_sc_auto})
    connect(button, &QRadioButton::clicked, this, asJob(&ImportWizard::slot_scaling));

  m_iqTrace = new CWidgetIQTrace(w_iq);
  m_constellation = new CWidgetConstellation(w_constellation);
  m_spectrum = new CWidgetSpectrum(w_spectrum);
  // The casts give the initializer list a single element type.
  for (QWidget* display : {static_cast<QWidget*>(m_iqTrace), static_cast<QWidget*>(m_constellation),
                           static_cast<QWidget*>(m_spectrum)}) {
    // Each display fills the placeholder that buildPreviewPage made, with no margin around it.
    // This must come after the pages are built, since the placeholders are their parents.
    auto* holder = new QVBoxLayout(display->parentWidget());
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(display);
  }
  showPage0();
}

ImportWizard::~ImportWizard() = default;

QLayout* ImportWizard::buildCloseRow()
{
  // A minimum size rather than a fixed one, so a longer translated caption still fits.
  cb_close = navButton("cb_close", tr("Close"), this);
  cb_close->setIcon(QIcon(":/icons16/Resources/fileclose.png"));
  cb_close->setMinimumSize(ButtonWidth, ButtonHeight);
  // Auto-default is off, so the button does not become the dialog's default button and Enter in a
  // field does not trigger Close.
  cb_close->setAutoDefault(false);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(cb_close);
  row->addStretch();
  return row;
}

QLabel* ImportWizard::namedLabel(const QString& name, const QString& text, QWidget* parent)
{
  auto* label = named<QLabel>(name, parent);
  label->setText(text);
  return label;
}

void ImportWizard::captionInput(const QString& name, const QString& text)
{
  // Valid only for file imports, where buildSourcePage created m_inputCaption; otherwise the
  // pointer is null.
  m_inputCaption->setObjectName(name);
  m_inputCaption->setText(text);
}

void ImportWizard::setUpField(QtNumericEdit* field, const FieldSetup& s, const QString& tip)
{
  field->setLimitsEnabled(true);
  field->setUnit(s.unit);
  field->setMin(s.min);
  field->setMax(s.max);
  field->setPrefixEnabled(s.prefix);
  field->setStep(s.step);
  field->setVal(s.value);
  field->setDecimals(s.decimals);
  field->setToolTip(tip);
}

QToolButton* ImportWizard::pickerButton(const QString& name, QWidget* parent)
{
  auto* button = named<QToolButton>(name, parent);
  button->setIcon(QIcon(":/icons32/Resources/folder.png"));
  return button;
}

QWidget* ImportWizard::buildSourcePage(bool fileImport)
{
  // The page is made without a parent; adding it to the stacked widget reparents it, and the
  // stacked widget then owns it.
  QWidget* p = named<QWidget>("page", nullptr);
  auto* layout = new QVBoxLayout(p);
  // The file leads the page; what a wizard adds follows below it.
  if (fileImport) {
    m_inputCaption = new QLabel(p);
    layout->addWidget(m_inputCaption);
    auto* row = new QHBoxLayout;
    le_infile1 = named<QLineEdit>("le_infile1", p);
    pb_in1 = pickerButton("pb_in1", p);
    row->addWidget(le_infile1, 1);
    row->addWidget(pb_in1);
    layout->addLayout(row);
  }
  addContentArea(layout, 1);
  pb_next_1 = pageButton("pb_next_1", ">>", p);
  layout->addLayout(navRow(nullptr, pb_next_1));
  return p;
}

void ImportWizard::addContentArea(QVBoxLayout* layout, int stretch)
{
  // The index an area gets is the number of earlier calls, which pageContent depends on.
  m_content.append(new QWidget(layout->parentWidget()));
  layout->addWidget(m_content.last(), stretch);
}

QWidget* ImportWizard::buildContentPage()
{
  QWidget* p = named<QWidget>("page_2", nullptr);
  auto* layout = new QVBoxLayout(p);
  pb_prev_2 = pageButton("pb_prev_2", "<<", p);
  pb_next_2 = pageButton("pb_next_2", ">>", p);
  addContentArea(layout, 1);
  layout->addLayout(navRow(pb_prev_2, pb_next_2));
  return p;
}

QWidget* ImportWizard::buildPreviewPage()
{
  QWidget* p = named<QWidget>("page_3", nullptr);
  auto* layout = new QVBoxLayout(p);
  auto* displays = new QHBoxLayout;
  w_iq = named<QWidget>("w_iq", p);
  w_constellation = named<QWidget>("w_constellation", p);
  w_spectrum = named<QWidget>("w_spectrum", p);
  displays->addWidget(captioned(tr("IQ vs Time"), w_iq, p), 1);
  displays->addWidget(captioned(tr("Constellation"), w_constellation, p), 1);
  displays->addWidget(captioned(tr("Spectrum"), w_spectrum, p), 1);
  layout->addLayout(displays, 1);

  l_info = named<QLabel>("l_info", p);
  l_info->setText("---");
  layout->addWidget(l_info);

  // The radio buttons carry no text; the label to the left of each names
  // it, close to its own button and well apart from the next choice.
  auto* scaling = new QHBoxLayout;
  scaling->setSpacing(ChoiceSpacing);
  rb_sc_no = named<QRadioButton>("rb_sc_no", p);
  rb_sc_up = named<QRadioButton>("rb_sc_up", p);
  rb_sc_auto = named<QRadioButton>("rb_sc_auto", p);
  const QList<QPair<QRadioButton*, QLabel*>> choices = {
      {rb_sc_no, namedLabel("label_14", tr("Do Not Scale,\nClip if Required"), p)},
      {rb_sc_up, namedLabel("label_16", tr("Only Scale Down,\nif Required"), p)},
      {rb_sc_auto, namedLabel("label_11", tr("Full Auto Scaling"), p)}};
  scaling->addStretch();
  for (const auto& choice : choices) {
    auto* pair = new QHBoxLayout;
    pair->setSpacing(PairSpacing);
    choice.second->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    choice.second->setBuddy(choice.first);
    pair->addWidget(choice.second);
    pair->addWidget(choice.first);
    scaling->addLayout(pair);
  }
  scaling->addStretch();
  // Full auto is the initial choice, matching ScalingBitAuto as the stored default in
  // ImportOutputSettings::read.
  rb_sc_auto->setChecked(true);
  layout->addLayout(scaling);

  pb_prev_3 = pageButton("pb_prev_3", "<<", p);
  pb_next_3 = pageButton("pb_next_3", ">>", p);
  // Stretch 0 here, so the three displays keep the page's spare height.
  addContentArea(layout, 0);
  layout->addLayout(navRow(pb_prev_3, pb_next_3));
  return p;
}

QWidget* ImportWizard::buildOutputPage()
{
  QWidget* p = named<QWidget>("page_4", nullptr);
  auto* layout = new QVBoxLayout(p);
  auto* grid = new QGridLayout;
  le_outfile = named<QLineEdit>("le_outfile", p);
  pb_out = pickerButton("pb_out", p);
  te_comment = named<QTextEdit>("te_comment", p);
  te_comment->setAcceptRichText(false);
  le_copyright = named<QLineEdit>("le_copyright", p);
  le_clockrate = named<QtNumericEdit>("le_clockrate", p);
  // The file imports' common clock set-up; a wizard may narrow it.
  setUpField(le_clockrate, {"Hz", MinClockHz, MaxClockHz, true, 1000000.0, DefaultClock, 6},
             tr("ARB Clockrate"));
  grid->addWidget(new QLabel(tr("Output File"), p), 0, 0);
  grid->addWidget(le_outfile, 0, 1);
  grid->addWidget(pb_out, 0, 2);
  grid->addWidget(new QLabel(tr("Comment"), p), 1, 0);
  grid->addWidget(te_comment, 1, 1, 1, 2);
  grid->addWidget(new QLabel(tr("Copyright"), p), 2, 0);
  grid->addWidget(le_copyright, 2, 1, 1, 2);
  grid->addWidget(new QLabel(tr("Clock Rate"), p), 3, 0);
  grid->addWidget(le_clockrate, 3, 1, 1, 2);
  layout->addLayout(grid);
  pb_prev_4 = pageButton("pb_prev_4", "<<", p);
  pb_create = pageButton("pb_create", tr("Run"), p);
  pb_create->setIcon(QIcon(":/icons16/bulb.png"));
  addContentArea(layout, 1);
  layout->addLayout(navRow(pb_prev_4, pb_create));
  return p;
}

QWidget* ImportWizard::buildStatusPage(bool fileImport)
{
  QWidget* p = named<QWidget>("page_5", nullptr);
  auto* layout = new QVBoxLayout(p);
  // Each wizard names its status page.
  l_status = named<QLabel>("label_15", p);
  layout->addWidget(l_status);
  te_result = named<QTextEdit>("te_result", p);
  te_result->setReadOnly(true);
  // For file imports only, a small font and a tab stop line up the "\t" columns of the statistics
  // lines.
  if (fileImport) {
    QFont font("Arial", 8);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    te_result->setFont(font);
    te_result->setTabStopDistance(StatusTabStop);
  }
  layout->addWidget(te_result);
  pb_prev_5 = pageButton("pb_prev_5", "<<", p);
  pb_prev_5->setToolTip(tr("Back to the output settings"));
  layout->addLayout(navRow(pb_prev_5, nullptr));
  return p;
}

// The base ignores the path; subclasses use it, for example to set the file names.
bool ImportWizard::init(const QString& path)
{
  Q_UNUSED(path);
  showPage0();
  return true;
}

QString ImportWizard::settingsGroup() const
{
  return QString();
}

void ImportWizardSettings::read(QSettings& settings, const QString& group)
{
  // Every key, including those the output settings write, lives inside the group. endGroup puts
  // QSettings back at the level it had before.
  settings.beginGroup(group);
  infile1 = settings.value("infile1", QString()).toString();
  output.read(settings);
  settings.endGroup();
}

void ImportWizardSettings::write(QSettings& settings, const QString& group) const
{
  settings.beginGroup(group);
  settings.setValue("infile1", infile1);
  output.write(settings);
  settings.endGroup();
}

ImportWizardSettings ImportWizard::formSettings() const
{
  ImportWizardSettings form;
  form.infile1 = le_infile1->text();
  form.output = outputSettings();
  return form;
}

void ImportWizard::showSettings(const ImportWizardSettings& stored)
{
  le_infile1->setText(stored.infile1);
  showOutputSettings(stored.output);
}

QString ImportWizard::setFileNames(const QString& path)
{
  // Clears what m_fieldsSource recorded of the previous source before a new input is set.
  m_fieldsSource.forget();
  const QString input = QDir::toNativeSeparators(path);
  // This may fire followInput through textChanged; either way, the next lines set the proposal and
  // the output field unconditionally, so a name the user chose earlier is replaced.
  le_infile1->setText(input);
  m_proposedOutput = OutputName::withExtension(input, ".wv");
  le_outfile->setText(m_proposedOutput);
  return input;
}

// Example: the input was A and the output field holds A's proposal; switching the input to B fills
// in B's proposal. Had the user typed their own name, it stays and only m_proposedOutput moves on.
void ImportWizard::followInput(const QString& input)
{
  // A name other than the one proposed for the previous input is the user's.
  const bool proposed = le_outfile->text() == m_proposedOutput;
  m_proposedOutput = OutputName::withExtension(input, ".wv");
  if (proposed)
    le_outfile->setText(m_proposedOutput);
}

QWidget* ImportWizard::pageContent(int page) const
{
  // QList::value returns null for an index out of range, such as 4 for the status page, which has
  // no content area.
  return m_content.value(page, nullptr);
}

int ImportWizard::scalingMode() const
{
  // The checks run in this order, and when no button is checked the result falls through to
  // NoScaling.
  if (rb_sc_auto->isChecked())
    return ImportScaling::FullAuto;
  if (rb_sc_up->isChecked())
    return ImportScaling::ScaleDownOnly;
  return ImportScaling::NoScaling;
}

void ImportWizard::showPage0()
{
  m_pages->show("page");
}

void ImportWizard::showPage1()
{
  m_pages->show("page_2");
}

void ImportWizard::showPage2()
{
  m_pages->show("page_3");
}

void ImportWizard::showPage3()
{
  m_pages->show("page_4");
}

void ImportWizard::slot_next2()
{
  // The preview page is shown even when the preview fails, so the reason in l_info is what the
  // user sees.
  previewOrReason();
  showPage2();
}

void ImportWizard::slot_next3()
{
  showPage3();
}

void ImportWizard::slot_scaling()
{
  previewOrReason();
}

bool ImportWizard::previewOrReason()
{
  const StepNotice notice(this);
  const bool shown = createPreview();
  // On failure, the errors gathered during createPreview become l_info's text, joined by spaces.
  // On success, l_info is left to what createPreview wrote.
  if (!shown)
    l_info->setText(notice.errors().join(' '));
  // What the preview refused, the import would write from all the same.
  pb_next_3->setEnabled(shown);
  return shown;
}

QString ImportWizard::outputFile()
{
  // For an import without an input field, or with an empty one, the folder is empty and the name
  // is resolved without it.
  const QString input = le_infile1 ? le_infile1->text().trimmed() : QString();
  const QString folder = input.isEmpty() ? QString() : QFileInfo(input).absolutePath();
  // The resolved name is written back, so the user sees the file that will really be written.
  le_outfile->setText(OutputName::waveformFile(le_outfile->text(), folder));
  return le_outfile->text();
}

bool ImportWizard::checkOutputName(const QString& secondInput)
{
  // The output name is checked against the input names passed to keep, and accepts is asked with
  // this window as the parent.
  OutputCheck check(outputFile());
  if (le_infile1)
    check.keep(le_infile1->text().trimmed());
  return check.keep(secondInput).accepts(this);
}

void ImportWizard::beginStatus()
{
  te_result->clear();
  // A fresh notice collects what is logged from the start of the run, and the reasons of any
  // earlier run are dropped.
  m_runNotice = std::make_unique<StepNotice>(this);
  m_runReasons.clear();
  pb_prev_5->setEnabled(true);
  m_pages->beginRun();
  // What the file cannot hold of the texts is told before it is written.
  const OutputSettings output = outputPage();
  for (const QString& change : VhFileIO::headerTextChanges(output.comment, output.copyright))
    appendStatus(warningHtml(change) + "\n");
}

void ImportWizard::returnFromRun()
{
  m_pages->returnFromRun();
}

void ImportWizard::appendStatus(const QString& html)
{
  // Line feeds and tabs of the fragments are kept as written.
  QString fragment = html;
  // Line breaks become <br>, and pre-wrap keeps the tabs and runs of spaces, such as the padding
  // in " Samples:    \t".
  fragment.replace("\n", "<br>");
  QTextCursor cursor(te_result->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertHtml("<span style=\"white-space:pre-wrap\">" + fragment + "</span>");
  // Setting the cursor at the end makes the view follow the latest line.
  te_result->setTextCursor(cursor);
}

void ImportWizard::appendStatistics(quint32 samples, double peakOffset, double rmsOffset)
{
  appendStatus(tr("\n Samples:    \t%1").arg(samples));
  appendStatus(tr("\n Peak Offset:\t%1 dB").arg(LevelText::decibels(peakOffset)));
  // Peak/RMS is formatted from the difference of the two offsets, rmsOffset minus peakOffset.
  appendStatus(tr("\n Peak/RMS:   \t%1 dB").arg(LevelText::decibels(rmsOffset - peakOffset)));
}

void ImportWizard::appendWarning(const QString& text)
{
  appendStatus("\n" + warningHtml(text));
}

void ImportWizard::appendClipWarning(qint64 clipped)
{
  // A count of zero or less adds nothing.
  if (clipped > 0)
    appendWarning(tr("%1 samples clipped at full scale").arg(clipped));
}

bool ImportWizard::fillsFieldsFrom(const QStringList& paths, const QList<SourceStamp>& stamps,
                                   const QString& part)
{
  return m_fieldsSource.changesTo(paths, stamps, part);
}

void ImportWizard::showSourceComment(const QString& comment)
{
  const QString shown = m_fieldsSource.comment(te_comment->toPlainText(), comment);
  // Writing only when the text differs avoids setPlainText clearing the user's undo history and
  // cursor position for no change.
  if (shown != te_comment->toPlainText())
    te_comment->setPlainText(shown);
}

void ImportWizard::showSourceCopyright(const QString& copyright)
{
  le_copyright->setText(m_fieldsSource.copyright(le_copyright->text(), copyright));
}

void ImportWizard::showFileClock(double clock)
{
  // Below the field's least the clock is the file's own; no waveform file
  // states one beyond MaxClockHz.
  if (clock > MaxClockHz) {
    const QString text =
        tr("The source's clock of %1 is beyond the %2 a waveform file can state: the clock "
           "field holds %2.")
            .arg(formatWithSiPrefix(clock, "Hz"), formatWithSiPrefix(MaxClockHz, "Hz"));
    trace(TraceWarning, text);
    StepNotice::tell(this, text);
  }
  le_clockrate->setFileValue(std::min(clock, MaxClockHz), MinClockHz, MaxClockHz);
}

OutputSettings ImportWizard::outputPage() const
{
  return {le_outfile->text().trimmed(), te_comment->toPlainText(), le_copyright->text(),
          le_clockrate->value()};
}

bool ImportWizard::runImport(QtProgressDialog& progress, ImportJob& job,
                             const std::function<bool()>& run,
                             const std::function<void(int step)>& shows, const QString& saveLabel)
{
  // The connection ends when the job is destroyed at the end of the caller's scope, since Qt
  // disconnects a sender that is destroyed.
  connect(&job, &ToolJob::warned, this, &ImportWizard::appendWarning);
  // From here the job's own errors are the reasons: a line logged meanwhile
  // by anything else never lands on the page.
  if (m_runNotice)
    m_runReasons << m_runNotice->errors();
  m_runNotice.reset();
  // The second progress argument is unused; each named step relabels the dialog, and any step the
  // switch does not name goes to shows.
  const JobOutcome outcome = runJob(progress, job, run, [&](int step, int) {
    switch (step) {
    case ImportJob::Reading:
      progress.start(tr("Reading Data..."));
      appendStatus("<b>" + tr("Importing user data") + "</b>\n");
      break;
    case ImportJob::Analyzing:
      progress.start(tr("Analyzing Levels..."));
      break;
    case ImportJob::Rescaling:
      progress.start(tr("Rescaling..."));
      break;
    case ImportJob::Clipping:
      progress.start(tr("Clipping..."));
      break;
    case ImportJob::Saving:
      appendStatus(tr("\n File:       \t") + le_outfile->text().toHtmlEscaped());
      progress.start(saveLabel);
      break;
    default:
      if (shows)
        shows(step);
    }
  });
  progress.finish();
  // The job's own reasons are added after the earlier ones, in that order, for endRunNotice.
  m_runReasons << outcome.reasons;
  return outcome.done();
}

bool ImportWizard::scaleAndSave(quint32 samples, SampleStore& data, double landing,
                                QtProgressDialog& progress)
{
  ImportJob job;
  // The job reads no widget: the window's values are taken first.
  const int mode = scalingMode();
  const OutputSettings output = outputPage();
  // The shows callback, run for any step that runImport's switch does not name: it reports the
  // job's levels and clipping, then heads the saving part.
  const auto levelled = [&](int) {
    appendStatistics(samples, job.peakOffset(), job.rmsOffset());
    appendClipWarning(job.clipped());
    appendStatus(tr("\n<b>Saving</b>"));
  };
  return runImport(
      progress, job, [&] { return job.scaleAndWrite(samples, data, mode, landing, output); },
      levelled, tr("Creating Waveform File..."));
}

void ImportWizard::endRunNotice(bool showReasons)
{
  // The state is always cleared, even when nothing is shown, so the next run starts empty.
  QStringList reasons = m_runReasons;
  if (m_runNotice)
    reasons << m_runNotice->errors();
  m_runNotice.reset();
  m_runReasons.clear();
  if (!showReasons)
    return;
  for (const QString& reason : reasons)
    appendStatus("\n" + reason.toHtmlEscaped());
  // The blank line is added only when some reason was written.
  if (!reasons.isEmpty())
    appendStatus("\n");
}

void ImportWizard::finishStatus(bool ok)
{
  // Reasons are shown only when the import failed.
  endRunNotice(!ok);
  if (ok)
    appendStatus(StatusLine::success(tr("Import completed")));
  else
    appendStatus(StatusLine::failure(tr("Import failed")));
}

void ImportOutputSettings::read(QSettings& settings)
{
  // Only the three single bits are accepted, and full auto is the fallback.
  scaling = StoredValue::choice(settings, "scaling", ScalingBitAuto,
                                {ScalingBitNo, ScalingBitUp, ScalingBitAuto});
  page.read(settings, DefaultClock);
  // The clock is read again with the limits applied, replacing what page.read set.
  page.clock =
      StoredValue::number(settings, "clock", DefaultClock, ImportWizard::MinClockHz, MaxClockHz);
}

void ImportOutputSettings::write(QSettings& settings) const
{
  settings.setValue("scaling", scaling);
  page.write(settings);
}

ImportOutputSettings ImportWizard::outputSettings() const
{
  ImportOutputSettings form;
  // The radio buttons are exclusive, so at most one bit is set; showOutputSettings compares
  // against single bits.
  form.scaling = (rb_sc_no->isChecked() ? ScalingBitNo : 0) |
                 (rb_sc_up->isChecked() ? ScalingBitUp : 0) |
                 (rb_sc_auto->isChecked() ? ScalingBitAuto : 0);
  form.page.outfile = le_outfile->text();
  form.page.comment = te_comment->toPlainText();
  form.page.copyright = le_copyright->text();
  form.page.clock = le_clockrate->value();
  return form;
}

void ImportWizard::showOutputSettings(const ImportOutputSettings& stored)
{
  rb_sc_no->setChecked(stored.scaling == ScalingBitNo);
  rb_sc_up->setChecked(stored.scaling == ScalingBitUp);
  rb_sc_auto->setChecked(stored.scaling == ScalingBitAuto);
  le_outfile->setText(stored.page.outfile);
  te_comment->setPlainText(stored.page.comment);
  le_copyright->setText(stored.page.copyright);
  // A file's clock may have been stored: it comes back with every digit.
  le_clockrate->setFileValue(stored.page.clock, MinClockHz, MaxClockHz);
}

bool ImportWizard::showPreview(const SampleStore& data, quint32 samples)
{
  m_iqTrace->clear();
  m_constellation->clear();
  m_spectrum->clear();
  std::vector<float> pairs(size_t(samples) * 2);
  // The displays were cleared first, so a failed read leaves them empty. Zero samples read nothing
  // and show empty data.
  if (samples > 0 && !data.readPairs(0, samples, pairs.data()))
    return false;
  QList<IQData> shown;
  shown.reserve(int(samples));
  for (quint32 k = 0; k < samples; ++k)
    shown.append({quantised(pairs[2 * k]), quantised(pairs[2 * k + 1])});
  m_iqTrace->setData(shown);
  m_constellation->setData(shown);
  m_spectrum->setData(shown);
  return true;
}

void ImportWizard::slot_outfile()
{
  const QString name = UserPrompt::outputFileName(this, tr("Select waveform file"),
                                                  le_outfile->text(), tr("Waveform File (*.wv)"));
  // An empty name means the dialog was cancelled, and the field is left unchanged.
  if (!name.isEmpty())
    le_outfile->setText(QDir::toNativeSeparators(name));
}

void ImportWizard::pickInputFile(QLineEdit* field, const QString& caption, const QString& filter)
{
  const QString name = UserPrompt::openFileName(this, caption, field->text(), filter);
  // As in slot_outfile, a cancelled dialog leaves the field as it was.
  if (!name.isEmpty())
    field->setText(QDir::toNativeSeparators(name));
}
