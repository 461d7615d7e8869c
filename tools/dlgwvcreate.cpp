#include "tools/dlgwvcreate.h"
#include "ui_createwaveform.h"

#include "base/tracer.h"
#include "core/samplestore.h"
#include "core/waveformformat.h"
#include "frame/stepnotice.h"
#include "frame/userprompt.h"
#include "frame/wizardpages.h"
#include "widgets/cwidgetconstellation.h"
#include "widgets/cwidgetiqtrace.h"
#include "widgets/cwidgetspectrum.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QStyle>

// The wizard's frame: its pages, the kinds and their steps, the first
// page's clock limits and the way from a kind's page to the preview. Each
// kind's fields and steps stand in dlgwvcreate_function.cpp (function, multi
// carrier), dlgwvcreate_modulation.cpp (FM, FM sweep, AM, PM),
// dlgwvcreate_pulse.cpp and dlgwvcreate_noise.cpp; the preview and the run
// in dlgwvcreate_signal.cpp, the settings in dlgwvcreate_settings.cpp.

namespace {

const char* const kNewSignal = "NewSignal.wv";

void placePlot(QWidget* holder, QWidget* plot)
{
  auto* layout = new QGridLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(plot);
}

} // namespace

struct DlgWvCreate::Kind
{
  const char* text;
  int id;
  QList<QPair<const char*, int>> subTypes;
  // Next on the start page and Back on the preview page, for this kind.
  Step next;
  Step back;
};

// In combo order; the id is the engine's type id.
const QList<DlgWvCreate::Kind>& DlgWvCreate::kinds()
{
  static const QList<Kind> list = {
      {"Function",
       CreateSignal::Function,
       {{"Sine", 0}, {"Square", 1}, {"Triangular", 2}, {"Sawtooth", 3}},
       &DlgWvCreate::slot_next_function,
       &DlgWvCreate::slot_prev_function},
      {"AM",
       CreateSignal::Am,
       {{"Regular", 0},
        {"LSB", 1},
        {"USB", 2},
        {"LSB+C", 3},
        {"USB+C", 4},
        {"LSB+USB", 5},
        {"2-Tone", 6},
        {"2-Tone w/o C", 7}},
       &DlgWvCreate::slot_next_am,
       &DlgWvCreate::slot_prev_am},
      {"PM", CreateSignal::Pm, {}, &DlgWvCreate::slot_next_pm, &DlgWvCreate::slot_prev_pm},
      {"FM",
       CreateSignal::Fm,
       {{"Single Tone", 0}, {"Two Tone", 1}},
       &DlgWvCreate::slot_next_fm,
       &DlgWvCreate::slot_prev_fm},
      {"FM Sweep",
       CreateSignal::FmSweep,
       {{"Linear", 0}, {"Sine", 1}, {"Tringular", 2}},
       &DlgWvCreate::slot_next_fmsweep,
       &DlgWvCreate::slot_prev_fmsweep},
      {"Multi Carrier",
       CreateSignal::MultiCarrier,
       {},
       &DlgWvCreate::slot_next_multicw,
       &DlgWvCreate::slot_prev_multicw},
      {"Pulse",
       CreateSignal::Pulse,
       {{"Single", 0}, {"Chirp", 2}},
       &DlgWvCreate::slot_next_pulse,
       &DlgWvCreate::slot_prev_pulse},
      {"Noise",
       CreateSignal::Noise,
       {{"White", 0}, {"Pink 1/f", 1}, {"Brown 1/f^2", 2}},
       &DlgWvCreate::slot_next_noise,
       &DlgWvCreate::slot_prev_noise},
  };
  return list;
}

DlgWvCreate::DlgWvCreate(QWidget* parent)
    : DlgBase(parent)
    , m_ui(new Ui_CreateWaveform)
{
  // A child as the widgets are, so that a test finds what each page gave it.
  m_engine.setParent(this);
  describe({tr("Create Signal"), tr("/File/Create"), ToolDescriptor::FilesAndFolders});
  keepSettings(&DlgWvCreate::formSettings, &DlgWvCreate::restoreSettings);
  m_ui->setupUi(this);
  m_pages = new WizardPages(m_ui->sw_assist);
  m_constellation = new CWidgetConstellation(m_ui->w_constellation);
  m_spectrum = new CWidgetSpectrum(m_ui->w_spectrum);
  m_iqTrace = new CWidgetIQTrace(m_ui->w_iq);
  placePlot(m_ui->w_constellation, m_constellation);
  placePlot(m_ui->w_spectrum, m_spectrum);
  placePlot(m_ui->w_iq, m_iqTrace);
  m_spectrum->setShowReadout(true);
  // The short-signal warning must show even where its icon is not built in.
  if (m_ui->l_warn->pixmap().isNull())
    m_ui->l_warn->setPixmap(style()->standardPixmap(QStyle::SP_MessageBoxWarning));

  m_ui->cb_waveform->clear();
  for (const Kind& kind : kinds())
    m_ui->cb_waveform->addItem(tr(kind.text), kind.id);
  m_ui->cb_waveform->setCurrentIndex(0);
  slot_waveform(0);

  setupFields();
  for (QComboBox* ramp : {m_ui->cb_rtype, m_ui->cb_rtype_2}) {
    ramp->addItem(tr("Linear"), 0);
    ramp->addItem(tr("RCOS"), 1);
    ramp->setCurrentIndex(0);
  }
  m_ui->cb_randomphase->setChecked(true);
  showPage(m_ui->page_start);

  const std::pair<QAbstractButton*, Step> steps[] = {
      {m_ui->pb_next_2_1, &DlgWvCreate::slot_nextp_function},
      {m_ui->pb_next_2_2, &DlgWvCreate::slot_nextp_pulse},
      {m_ui->pb_next_2_9, &DlgWvCreate::slot_nextp_pulse},
      {m_ui->pb_next_2_3, &DlgWvCreate::slot_nextp_fm},
      {m_ui->pb_next_2_4, &DlgWvCreate::slot_nextp_fmsweep},
      {m_ui->pb_next_2_5, &DlgWvCreate::slot_nextp_am},
      {m_ui->pb_next_2_6, &DlgWvCreate::slot_nextp_multicw},
      {m_ui->pb_next_2_7, &DlgWvCreate::slot_nextp_pm},
      {m_ui->pb_next_2_8, &DlgWvCreate::slot_nextp_noise},
      {m_ui->pb_next_3, &DlgWvCreate::slot_next_outfile},
      {m_ui->pb_out, &DlgWvCreate::slot_outfile},
      {m_ui->pb_create, &DlgWvCreate::slot_create}};
  for (const auto& [button, step] : steps)
    connect(button, &QAbstractButton::clicked, this, step);
  m_pages->setRunPages(m_ui->page_wvfile->objectName(), m_ui->page_tatataaa->objectName(),
                       m_ui->pb_prev_5);
  for (QPushButton* back : {m_ui->pb_prev_2_1, m_ui->pb_prev_2_2, m_ui->pb_prev_2_3,
                            m_ui->pb_prev_2_4, m_ui->pb_prev_2_5, m_ui->pb_prev_2_6,
                            m_ui->pb_prev_2_7, m_ui->pb_prev_2_8, m_ui->pb_prev_2_9})
    m_pages->back(back, m_ui->page_start->objectName());
  m_pages->back(m_ui->pb_prev_4, m_ui->page_scaling->objectName());
  connect(m_ui->cb_waveform, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &DlgWvCreate::slot_waveform);
  connect(m_ui->rb_sc_no, &QRadioButton::clicked, this, &DlgWvCreate::slot_scaling);
  connect(m_ui->rb_sc_auto, &QRadioButton::clicked, this, &DlgWvCreate::slot_scaling);
  connect(m_ui->cb_zerocrf, &QCheckBox::stateChanged, this, &DlgWvCreate::slot_crf);
  connect(m_ui->cb_over, &QCheckBox::stateChanged, this, &DlgWvCreate::slot_over_enable);
}

DlgWvCreate::~DlgWvCreate() = default;

void DlgWvCreate::setupFields()
{
  setupFrameFields();
  setupFunctionFields();
  setupPulseFields();
  setupModulationFields();
  setupNoiseFields();
  // Every digit typed reaches the signal, and every digit of its clock
  // shows as it is written; the level figures keep their own decimals, so a
  // crest factor of nothing reads 0, not a rounding residue.
  for (QtNumericEdit* field : findChildren<QtNumericEdit*>())
    if (field != m_ui->le_peak && field != m_ui->le_crf)
      field->setDecimals(QtNumericEdit::MaxDecimals);
  connect(m_ui->le_noisebw, &QtNumericEdit::valueUpdated, this, &DlgWvCreate::limitNoiseDuration);
  limitNoiseDuration();
}

// The first page's clock limits, the preview's figures and the written clock.
void DlgWvCreate::setupFrameFields()
{
  m_ui->le_maxclock->initHz(1e7, MaxClockHz, 1e8);
  m_ui->le_maxclock->setToolTip(tr("Maximum permissible ARB clock rate"));
  m_ui->le_minclock->initHz(1e3, 1e7, 1e5);
  m_ui->le_minclock->setToolTip(tr("Minimum permissible ARB clock rate"));
  m_ui->le_clockrate->initHz(1e3, MaxClockHz, 1e8);
  m_ui->le_clockrate->setToolTip(tr("ARB Clockrate"));
  m_ui->le_clockrate->setEnabled(false);
  m_ui->le_samples->setWholeNumbers(true);
  m_ui->le_samples->initPlain(0, double(MaxWaveformSamples), 0);
  m_ui->le_samples->setToolTip(tr("Number of Samples"));
  m_ui->le_samples->setEnabled(false);
  m_ui->le_arbclock->initHz(0, MaxClockHz, 0);
  m_ui->le_arbclock->setToolTip(tr("ARB clock rate"));
  m_ui->le_arbclock->setEnabled(false);
  m_ui->le_peak->initPlain(0, 100, 0);
  m_ui->le_peak->setToolTip(tr("Peak Vector"));
  m_ui->le_peak->setEnabled(false);
  m_ui->le_crf->initPlain(0, 100, 0);
  m_ui->le_crf->setUnit("dB");
  m_ui->le_crf->setToolTip(tr("Peak/RMS"));
  m_ui->le_crf->setEnabled(false);
}

bool DlgWvCreate::init(const QString& path)
{
  showPage(m_ui->page_start);
  // A new signal gets a new name in the selected folder, or in the folder of
  // the selected file, never that file's own name.
  QString folder = path.isEmpty() ? QDir::homePath() : path;
  if (!path.isEmpty() && !path.endsWith('/'))
    folder = QFileInfo(path).path();
  if (!folder.endsWith('/'))
    folder += '/';
  m_ui->le_outfile->setText(QDir::toNativeSeparators(folder + kNewSignal));
  m_engine.setClockMin(1e5);
  m_engine.setClockMax(MaxClockHz);
  return true;
}

int DlgWvCreate::subType() const
{
  return m_ui->cb_wtype->currentData(Qt::UserRole).toInt();
}

QWidget* DlgWvCreate::pulsePage() const
{
  return subType() == 2 ? m_ui->page_chirp : m_ui->page_pulse;
}

void DlgWvCreate::showPage(QWidget* page)
{
  m_pages->show(page);
}

void DlgWvCreate::slot_waveform(int iWaveform)
{
  Q_UNUSED(iWaveform);
  const int id = m_ui->cb_waveform->currentData(Qt::UserRole).toInt();
  for (const Kind& kind : kinds()) {
    disconnect(m_ui->pb_next_1, &QPushButton::clicked, this, kind.next);
    disconnect(m_ui->pb_prev_settings, &QPushButton::clicked, this, kind.back);
  }
  for (const Kind& kind : kinds()) {
    if (kind.id != id)
      continue;
    m_ui->cb_wtype->clear();
    for (const auto& sub : kind.subTypes)
      m_ui->cb_wtype->addItem(QIcon(), tr(sub.first), sub.second);
    m_ui->cb_wtype->setEnabled(!kind.subTypes.isEmpty());
    if (!kind.subTypes.isEmpty())
      m_ui->cb_wtype->setCurrentIndex(0);
    connect(m_ui->pb_next_1, &QPushButton::clicked, this, kind.next);
    connect(m_ui->pb_prev_settings, &QPushButton::clicked, this, kind.back);
    return;
  }
}

void DlgWvCreate::startKind(int type, QWidget* page)
{
  m_engine.setType(type);
  m_engine.setClockMin(m_ui->le_minclock->value());
  m_engine.setClockMax(m_ui->le_maxclock->value());
  showPage(page);
}

void DlgWvCreate::afterSetup(const std::function<bool()>& setup)
{
  // A page the engine refuses says why in the wizard, not only in the log.
  const StepNotice notice(this);
  if (!setup()) {
    trace(TraceError, tr("Cannot configure waveform creation. Check settings."));
    // The engine's reason often asks the same; the box asks it once, last.
    QStringList reasons = notice.errors();
    const QString ask = " " + tr("Check settings.");
    for (int k = 0; k + 1 < reasons.size(); ++k)
      if (reasons[k].endsWith(ask))
        reasons[k].chop(ask.size());
    StepNotice::tell(this, reasons.join('\n'));
    return;
  }
  // What the signal makes otherwise than the page states is told before
  // anything is made of it.
  if (!m_engine.changes().isEmpty())
    StepNotice::tell(this, m_engine.changes().join('\n'));
  slot_next_preview();
}

void DlgWvCreate::slot_next_preview()
{
  const int type = m_ui->cb_waveform->currentData(Qt::UserRole).toInt();
  if (double(m_engine.sampleCount()) > CreateSignal::sampleLimit(type)) {
    StepNotice::refuseWith(this, tr("Number of samples exceeds 1e6. Check settings."));
    return;
  }
  // A cancelled or failed preview leaves the user where they were.
  if (createPreview())
    showPage(m_ui->page_scaling);
}

void DlgWvCreate::slot_next_outfile()
{
  showPage(m_ui->page_wvfile);
}

void DlgWvCreate::slot_outfile()
{
  const QString name = UserPrompt::outputFileName(
      this, tr("Select waveform file"), m_ui->le_outfile->text(), tr("Waveform File (*.wv)"));
  if (!name.isEmpty())
    m_ui->le_outfile->setText(name);
}

bool DlgWvCreate::leave()
{
  m_made = CreateSignalJob::Signal();
  return true;
}
