#include "tools/dlgwvcreate.h"
#include "ui_createwaveform.h"

#include "base/statusline.h"
#include "base/storedvalue.h"
#include "base/tracer.h"
#include "core/leveltext.h"
#include "core/markersoff.h"
#include "core/samplestore.h"
#include "core/siprefix.h"
#include "core/streamops.h"
#include "core/vhfileio.h"
#include "core/waveformformat.h"
#include "core/workerteam.h"
#include "core/wvsamples.h"
#include "frame/outputcheck.h"
#include "frame/qtprogressdialog.h"
#include "frame/stepnotice.h"
#include "frame/userprompt.h"
#include "tools/writtenlevels.h"
#include "widgets/cwidgetconstellation.h"
#include "widgets/cwidgetiqtrace.h"
#include "widgets/cwidgetspectrum.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QStyle>

#include <cmath>
#include <vector>

namespace {

const int kPreviewPage = 10;
const int kOutputPage = 11;
const int kStatusPage = 12;
// The most samples the preview draws; a longer signal shows its head.
const int kPreviewLimit = 1000000;
const char* const kNewSignal = "NewSignal.wv";
// A field's limit on the noise duration, shown exactly at 4 significant digits.
const int kDurationDigits = 4;
const int kFewSamples = 512;
const int kSpectrumMinimum = 2048;

const char* const kFailed = "Creation failed";

// Runs one worker's long operation under the progress dialog: the dialog
// drives exactly this worker while the operation runs, and is closed again
// whatever the result.
template <class Worker, class Operation>
bool runWithProgress(QtProgressDialog& progress, Worker* worker, const QString& text, Operation op)
{
  progress.start(text);
  const bool ok = progress.drive(worker, op);
  progress.finish();
  return ok;
}

// Brings the peak to full scale; rms and peak follow the samples.
bool scaleToFullScale(QtProgressDialog& progress, const QString& text, int count, double& rms,
                      double& peak, SampleStore* stream)
{
  StreamOps scaler;
  scaler.setThreads(WorkerTeam::allCores());
  const double factor = 1.0 / peak;
  if (!runWithProgress(progress, &scaler, text,
                       [&] { return scaler.scale(count, factor, stream); }))
    return false;
  rms *= factor;
  peak = 1.0;
  return true;
}

// Clips the values beyond full scale, as the writer would, so that rms and
// peak describe the samples the file holds.
bool clipToFullScale(QtProgressDialog& progress, int count, double& rms, double& peak,
                     qint64& clipped, SampleStore* stream)
{
  StreamOps clipper;
  return runWithProgress(progress, &clipper, DlgWvCreate::tr("Clipping..."),
                         [&] { return clipper.clip(count, stream, &peak, &rms, &clipped); });
}

// x rounded down to the digits a field shows exactly, so that the field
// never holds a value above x.
double floorToDigits(double x, int digits)
{
  if (!(x > 0.0))
    return 0.0;
  const double scale = std::pow(10.0, std::floor(std::log10(x)) - (digits - 1));
  return std::floor(x / scale) * scale;
}

double levelOffset(double x)
{
  const double dB = 20.0 * std::log10(1.0 / (x + 1e-12));
  // Full scale is 0 dB, not the hair below it that the guard term leaves.
  return std::fabs(dB) < 1e-9 ? 0.0 : dB;
}

// The first version of the stored keys; older settings hold other keys.
const double kSettingsVersion = 1.0;

// The stored numeric fields; whole numbers are stored as integers.
struct NumberKey
{
  const char* key;
  QtNumericEdit* Ui_CreateWaveform::*field;
  bool whole;
};

const NumberKey kNumberKeys[] = {
    {"clk.max", &Ui_CreateWaveform::le_maxclock, false},
    {"clk.min", &Ui_CreateWaveform::le_minclock, false},
    {"fn.freq", &Ui_CreateWaveform::le_freq, false},
    {"fn.ampi", &Ui_CreateWaveform::le_ampi, false},
    {"fn.ampq", &Ui_CreateWaveform::le_ampq, false},
    {"fn.ofsi", &Ui_CreateWaveform::le_ofsi, false},
    {"fn.ofsq", &Ui_CreateWaveform::le_ofsq, false},
    {"fn.phsq", &Ui_CreateWaveform::le_phaseq, false},
    {"fn.over", &Ui_CreateWaveform::le_over, true},
    {"pulse.tres", &Ui_CreateWaveform::le_pulseresolution, false},
    {"pulse.rise", &Ui_CreateWaveform::le_trise, false},
    {"pulse.on", &Ui_CreateWaveform::le_ton, false},
    {"pulse.fall", &Ui_CreateWaveform::le_tfall, false},
    {"pulse.blank", &Ui_CreateWaveform::le_tblank, false},
    {"chirp.tres", &Ui_CreateWaveform::le_pulseresolution_2, false},
    {"chirp.rise", &Ui_CreateWaveform::le_trise_2, false},
    {"chirp.on", &Ui_CreateWaveform::le_ton_2, false},
    {"chirp.fall", &Ui_CreateWaveform::le_tfall_2, false},
    {"chirp.blank", &Ui_CreateWaveform::le_tblank_2, false},
    {"chirp.range", &Ui_CreateWaveform::le_chirprange, false},
    {"fm.modf", &Ui_CreateWaveform::le_modfreq, false},
    {"fm.dev", &Ui_CreateWaveform::le_dev, false},
    {"fm.modf2", &Ui_CreateWaveform::le_modfreq_2, false},
    {"fm.dev2", &Ui_CreateWaveform::le_dev_2, false},
    {"fmswe.dev", &Ui_CreateWaveform::le_sweepdev, false},
    {"fmswe.time", &Ui_CreateWaveform::le_sweeptime, false},
    {"fmswe.pstart", &Ui_CreateWaveform::le_startphase, false},
    {"fmswe.modf", &Ui_CreateWaveform::le_stopphase, false},
    {"am.modf", &Ui_CreateWaveform::le_ammodfreq, false},
    {"am.dep", &Ui_CreateWaveform::le_amdepth, false},
    {"am.modf2", &Ui_CreateWaveform::le_ammodfreq_2, false},
    {"am.dep2", &Ui_CreateWaveform::le_amdepth_2, false},
    {"mc.spc", &Ui_CreateWaveform::le_spacing, false},
    {"mc.carr", &Ui_CreateWaveform::le_carriers, true},
    {"mc.iofs", &Ui_CreateWaveform::le_ioffset, false},
    {"pm.modf", &Ui_CreateWaveform::le_pmmodfreq, false},
    {"pm.dev", &Ui_CreateWaveform::le_pmdev, false},
    {"noise.bw", &Ui_CreateWaveform::le_noisebw, false},
    {"noise.time", &Ui_CreateWaveform::le_noiseduration, false},
};

// The stored combo indexes, as doubles.
struct ComboKey
{
  const char* key;
  QComboBox* Ui_CreateWaveform::*combo;
};

const ComboKey kComboKeys[] = {
    {"wv.main", &Ui_CreateWaveform::cb_waveform},
    {"wv.sub", &Ui_CreateWaveform::cb_wtype},
    {"pulse.ramp", &Ui_CreateWaveform::cb_rtype},
    {"chirp.ramp", &Ui_CreateWaveform::cb_rtype_2},
};

// A field holds a value parsed from what it shows: at a limit such as 100 ns
// that value can lie a unit in the last place beyond it, and a stored copy
// of it still is the field's own.
const double LimitHair = 1e-12;

double widenedBelow(double limit)
{
  return limit - std::fabs(limit) * LimitHair;
}

double widenedAbove(double limit)
{
  return limit + std::fabs(limit) * LimitHair;
}

// The codes of a chooser's rows; an empty chooser's only code is its -1.
QList<int> rowsOf(const QComboBox* combo)
{
  QList<int> rows;
  for (int row = 0; row < combo->count(); ++row)
    rows << row;
  return rows.isEmpty() ? QList<int>{-1} : rows;
}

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
  // Next on page 0 and Back on the preview page, for this kind.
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
  m_ui->setupUi(this);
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
  m_ui->sw_assist->setCurrentIndex(0);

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
      {m_ui->pb_prev_4, &DlgWvCreate::slot_prev4},
      {m_ui->pb_prev_5, &DlgWvCreate::slot_prev5},
      {m_ui->pb_out, &DlgWvCreate::slot_outfile},
      {m_ui->pb_create, &DlgWvCreate::slot_create}};
  for (const auto& [button, step] : steps)
    connect(button, &QAbstractButton::clicked, this, step);
  for (QPushButton* back : {m_ui->pb_prev_2_1, m_ui->pb_prev_2_2, m_ui->pb_prev_2_3,
                            m_ui->pb_prev_2_4, m_ui->pb_prev_2_5, m_ui->pb_prev_2_6,
                            m_ui->pb_prev_2_7, m_ui->pb_prev_2_8, m_ui->pb_prev_2_9})
    connect(back, &QPushButton::clicked, this, &DlgWvCreate::slot_first);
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

  m_ui->le_freq->initHz(100, 2e7, 1e4);
  m_ui->le_freq->setToolTip(tr("Frequency"));
  m_ui->le_ampi->initPlain(0, 1, 0.707);
  m_ui->le_ampi->setToolTip(tr("I Signal Amplitude"));
  m_ui->le_ampq->initPlain(0, 1, 0.707);
  m_ui->le_ampq->setToolTip(tr("Q Signal Amplitude"));
  m_ui->le_ofsi->initPlain(-1, 1, 0);
  m_ui->le_ofsi->setToolTip(tr("I Signal Offset"));
  m_ui->le_ofsq->initPlain(-1, 1, 0);
  m_ui->le_ofsq->setToolTip(tr("Q Signal Offset"));
  m_ui->le_phaseq->initDeg(-180, 180, 90);
  m_ui->le_phaseq->setToolTip(tr("Q Signal Phase Offset"));
  m_ui->le_over->setWholeNumbers(true);
  m_ui->le_over->initPlain(4, 1e5, 100);
  m_ui->le_over->setToolTip(tr("Prefer a Custom Oversampling Ratio"));

  for (QtNumericEdit* resolution : {m_ui->le_pulseresolution, m_ui->le_pulseresolution_2})
    resolution->initSeconds(1e-9, 1e-7, 1e-7);
  for (QtNumericEdit* rise : {m_ui->le_trise, m_ui->le_trise_2}) {
    rise->initSeconds(0, 0.1, 1e-5);
    rise->setToolTip(tr("Rise Time"));
  }
  for (QtNumericEdit* on : {m_ui->le_ton, m_ui->le_ton_2}) {
    on->initSeconds(0, 0.1, 1e-4);
    on->setToolTip(tr("Pulse On Time"));
  }
  for (QtNumericEdit* fall : {m_ui->le_tfall, m_ui->le_tfall_2}) {
    fall->initSeconds(0, 0.1, 1e-5);
    fall->setToolTip(tr("Fall Time"));
  }
  for (QtNumericEdit* blank : {m_ui->le_tblank, m_ui->le_tblank_2}) {
    blank->initSeconds(0, 0.5, 1e-4);
    blank->setToolTip(tr("Blank Time"));
  }
  m_ui->le_chirprange->initHz(100, 2e7, 1e6);
  m_ui->le_chirprange->setToolTip(tr("Overall Chirp Range"));

  m_ui->le_modfreq->initHz(100, 2.5e7, 1e3);
  m_ui->le_modfreq->setToolTip(tr("Modulation Frequency"));
  m_ui->le_dev->initHz(100, 4e7, 1e4);
  m_ui->le_dev->setToolTip(tr("Deviation"));
  m_ui->le_modfreq_2->initHz(100, 2.5e7, 2e3);
  m_ui->le_modfreq_2->setToolTip(tr("Modulation Frequency, 2nd Tone"));
  m_ui->le_dev_2->initHz(100, 4e7, 1e4);
  m_ui->le_dev_2->setToolTip(tr("Deviation, 2nd Tone"));

  m_ui->le_sweepdev->initHz(1e3, 2e8, 1e5);
  m_ui->le_sweepdev->setToolTip(tr("Deviation"));
  m_ui->le_sweeptime->initSeconds(1e-5, 2, 0.01);
  m_ui->le_sweeptime->setToolTip(tr("Sweep Time"));
  m_ui->le_startphase->initDeg(-360, 360, 0);
  m_ui->le_startphase->setToolTip(tr("Start Phase of Envelope"));
  m_ui->le_stopphase->initDeg(-360, 360, 360);
  m_ui->le_stopphase->setToolTip(tr("Stop Phase of Envelope"));

  m_ui->le_ammodfreq->initHz(100, 2.5e7, 1e4);
  m_ui->le_ammodfreq->setToolTip(tr("Modulation Frequency"));
  m_ui->le_amdepth->initPlain(0, 100, 100);
  m_ui->le_amdepth->setUnit("%");
  m_ui->le_amdepth->setToolTip(tr("Deviation"));
  m_ui->le_ammodfreq_2->initHz(100, 2.5e7, 1.5e4);
  m_ui->le_ammodfreq_2->setToolTip(tr("Modulation Frequency, 2nd Tone"));
  m_ui->le_amdepth_2->initPlain(0, 100, 100);
  m_ui->le_amdepth_2->setUnit("%");
  m_ui->le_amdepth_2->setToolTip(tr("Deviation, 2nd Tone"));

  m_ui->le_spacing->initHz(1e4, 2.5e7, 1e4);
  m_ui->le_spacing->setToolTip(tr("Frequeny Spacing"));
  m_ui->le_carriers->setWholeNumbers(true);
  m_ui->le_carriers->initPlain(2, 1e4, 100);
  m_ui->le_carriers->setToolTip(tr("Number of Carriers"));
  m_ui->le_ioffset->initPlain(-1, 1, 0);
  m_ui->le_ioffset->setToolTip(tr("I Signal Offset"));

  m_ui->le_pmmodfreq->initHz(100, 2.5e7, 1e4);
  m_ui->le_pmmodfreq->setToolTip(tr("Modulation Frequency"));
  m_ui->le_pmdev->initDeg(-180, 180, 180);
  m_ui->le_pmdev->setToolTip(tr("Deviation"));

  m_ui->le_noisebw->initHz(100, 2e7, 1e6);
  m_ui->le_noisebw->setToolTip(tr("Total Noise Bandwidth"));
  m_ui->le_noiseduration->initSeconds(1e-4, 1, 0.01);
  m_ui->le_noiseduration->setToolTip(tr("Duration of Noise Signal"));
  // Every digit typed reaches the signal, and every digit of its clock and
  // levels shows as it is written.
  for (QtNumericEdit* field : findChildren<QtNumericEdit*>())
    field->setDecimals(QtNumericEdit::MaxDecimals);
  connect(m_ui->le_noisebw, &QtNumericEdit::valueUpdated, this, &DlgWvCreate::limitNoiseDuration);
  limitNoiseDuration();
}

void DlgWvCreate::limitNoiseDuration()
{
  // The longest duration the field takes is the longest the engine makes.
  const double clock = CreateSignal::noiseClock(m_ui->le_noisebw->value());
  m_ui->le_noiseduration->setMax(
      floorToDigits(CreateSignal::sampleLimit(CreateSignal::Noise) / clock, kDurationDigits));
}

bool DlgWvCreate::init(const QString& path)
{
  m_ui->sw_assist->setCurrentIndex(0);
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

int DlgWvCreate::pulsePage() const
{
  return subType() == 2 ? 3 : 2;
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

void DlgWvCreate::startKind(int type, int page)
{
  m_engine.setType(type);
  m_engine.setClockMin(m_ui->le_minclock->value());
  m_engine.setClockMax(m_ui->le_maxclock->value());
  m_ui->sw_assist->setCurrentIndex(page);
}

void DlgWvCreate::slot_first()
{
  m_ui->sw_assist->setCurrentIndex(0);
}

void DlgWvCreate::slot_next_function()
{
  startKind(CreateSignal::Function, 1);
}

void DlgWvCreate::slot_next_pulse()
{
  startKind(CreateSignal::Pulse, pulsePage());
}

void DlgWvCreate::slot_next_fm()
{
  const bool twoTones = subType() == 1;
  m_ui->le_modfreq_2->setEnabled(twoTones);
  m_ui->le_dev_2->setEnabled(twoTones);
  startKind(CreateSignal::Fm, 4);
}

void DlgWvCreate::slot_next_fmsweep()
{
  startKind(CreateSignal::FmSweep, 5);
}

void DlgWvCreate::slot_next_am()
{
  const bool twoTones = subType() == 6 || subType() == 7;
  m_ui->le_ammodfreq_2->setEnabled(twoTones);
  m_ui->le_amdepth_2->setEnabled(twoTones);
  startKind(CreateSignal::Am, 6);
}

void DlgWvCreate::slot_next_multicw()
{
  startKind(CreateSignal::MultiCarrier, 7);
}

void DlgWvCreate::slot_next_pm()
{
  startKind(CreateSignal::Pm, 8);
}

void DlgWvCreate::slot_next_noise()
{
  startKind(CreateSignal::Noise, 9);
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

void DlgWvCreate::slot_nextp_function()
{
  CreateSignal::FunctionSetup fn;
  fn.shape = subType();
  fn.frequency = m_ui->le_freq->value();
  fn.ampI = m_ui->le_ampi->value();
  fn.ampQ = m_ui->le_ampq->value();
  fn.offsetI = m_ui->le_ofsi->value();
  fn.offsetQ = m_ui->le_ofsq->value();
  fn.phaseQ = m_ui->le_phaseq->value();
  fn.customOversampling = m_ui->cb_over->isChecked();
  fn.oversampling = m_ui->le_over->intValue();
  afterSetup([&] { return m_engine.setup(fn); });
}

void DlgWvCreate::slot_nextp_pulse()
{
  // The chirp has a page of its own, with the range.
  const bool chirp = subType() == 2;
  if (!chirp && subType() != 0) {
    slot_next_preview();
    return;
  }
  CreateSignal::PulseSetup pulse;
  pulse.kind = subType();
  pulse.rise = (chirp ? m_ui->le_trise_2 : m_ui->le_trise)->value();
  pulse.on = (chirp ? m_ui->le_ton_2 : m_ui->le_ton)->value();
  pulse.fall = (chirp ? m_ui->le_tfall_2 : m_ui->le_tfall)->value();
  pulse.blank = (chirp ? m_ui->le_tblank_2 : m_ui->le_tblank)->value();
  pulse.rampType = (chirp ? m_ui->cb_rtype_2 : m_ui->cb_rtype)->currentData(Qt::UserRole).toInt();
  pulse.resolution = (chirp ? m_ui->le_pulseresolution_2 : m_ui->le_pulseresolution)->value();
  pulse.chirpRange = m_ui->le_chirprange->value();
  afterSetup([&] { return m_engine.setup(pulse); });
}

void DlgWvCreate::slot_nextp_fm()
{
  CreateSignal::FmSetup fm;
  fm.kind = subType();
  fm.modFrequency = m_ui->le_modfreq->value();
  fm.deviation = m_ui->le_dev->value();
  fm.modFrequency2 = m_ui->le_modfreq_2->value();
  fm.deviation2 = m_ui->le_dev_2->value();
  afterSetup([&] { return m_engine.setup(fm); });
}

void DlgWvCreate::slot_nextp_fmsweep()
{
  CreateSignal::SweepSetup sweep;
  sweep.kind = subType();
  sweep.deviation = m_ui->le_sweepdev->value();
  sweep.time = m_ui->le_sweeptime->value();
  sweep.startPhase = m_ui->le_startphase->value();
  sweep.stopPhase = m_ui->le_stopphase->value();
  afterSetup([&] { return m_engine.setup(sweep); });
}

void DlgWvCreate::slot_nextp_am()
{
  CreateSignal::AmSetup am;
  am.kind = subType();
  am.modFrequency = m_ui->le_ammodfreq->value();
  am.depth = m_ui->le_amdepth->value();
  am.modFrequency2 = m_ui->le_ammodfreq_2->value();
  am.depth2 = m_ui->le_amdepth_2->value();
  afterSetup([&] { return m_engine.setup(am); });
}

void DlgWvCreate::slot_nextp_multicw()
{
  CreateSignal::MultiCarrierSetup mc;
  mc.spacing = m_ui->le_spacing->value();
  mc.carriers = m_ui->le_carriers->intValue();
  mc.iOffset = m_ui->le_ioffset->value();
  mc.randomPhase = m_ui->cb_randomphase->checkState() == Qt::Checked;
  afterSetup([&] { return m_engine.setup(mc); });
}

void DlgWvCreate::slot_nextp_pm()
{
  CreateSignal::PmSetup pm;
  pm.modFrequency = m_ui->le_pmmodfreq->value();
  pm.deviation = m_ui->le_pmdev->value();
  afterSetup([&] { return m_engine.setup(pm); });
}

void DlgWvCreate::slot_nextp_noise()
{
  CreateSignal::NoiseSetup noise;
  noise.kind = subType();
  noise.bandwidth = m_ui->le_noisebw->value();
  noise.duration = m_ui->le_noiseduration->value();
  afterSetup([&] { return m_engine.setup(noise); });
}

void DlgWvCreate::slot_prev_function()
{
  m_ui->sw_assist->setCurrentIndex(1);
}

void DlgWvCreate::slot_prev_pulse()
{
  m_ui->sw_assist->setCurrentIndex(pulsePage());
}

void DlgWvCreate::slot_prev_fm()
{
  m_ui->sw_assist->setCurrentIndex(4);
}

void DlgWvCreate::slot_prev_fmsweep()
{
  m_ui->sw_assist->setCurrentIndex(5);
}

void DlgWvCreate::slot_prev_am()
{
  m_ui->sw_assist->setCurrentIndex(6);
}

void DlgWvCreate::slot_prev_multicw()
{
  m_ui->sw_assist->setCurrentIndex(7);
}

void DlgWvCreate::slot_prev_pm()
{
  m_ui->sw_assist->setCurrentIndex(8);
}

void DlgWvCreate::slot_prev_noise()
{
  m_ui->sw_assist->setCurrentIndex(9);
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
    m_ui->sw_assist->setCurrentIndex(kPreviewPage);
}

void DlgWvCreate::slot_next_outfile()
{
  m_ui->sw_assist->setCurrentIndex(kOutputPage);
}

void DlgWvCreate::slot_prev4()
{
  m_ui->sw_assist->setCurrentIndex(kPreviewPage);
}

void DlgWvCreate::slot_prev5()
{
  m_ui->sw_assist->setCurrentIndex(kOutputPage);
}

void DlgWvCreate::slot_scaling()
{
  createPreview();
}

void DlgWvCreate::slot_crf(int)
{
  createPreview();
}

void DlgWvCreate::slot_over_enable(int)
{
  m_ui->le_over->setEnabled(m_ui->cb_over->isChecked());
}

bool DlgWvCreate::createPreview()
{
  if (!m_constellation || !m_spectrum || !m_iqTrace)
    return false;
  const Job job(this);
  const bool zeroCrest = m_ui->cb_zerocrf->isChecked();
  m_constellation->clear();
  m_spectrum->clear();
  m_iqTrace->clear();
  // No figures of an earlier signal stay beside a preview that fails.
  for (QtNumericEdit* figure : {m_ui->le_samples, m_ui->le_arbclock, m_ui->le_peak, m_ui->le_crf})
    figure->setVal(0.0);
  const double clock = m_engine.clockRate();

  QtProgressDialog progress(this);
  if (!makeSignal(progress, false))
    return false;
  const int count = m_made.count;
  const double rms = m_made.rms;
  const double peak = m_made.peak;
  m_ui->l_warn->setVisible(count < kFewSamples);

  // The displays hold what they draw: a long signal shows its head.
  const int shown = qMin(count, kPreviewLimit);
  QList<IQData> list;
  list.reserve(shown);
  const int block = 8192;
  std::vector<float> samples(2 * block);
  for (int done = 0; done < shown;) {
    const int n = qMin(block, shown - done);
    if (!m_made.store->readPairs(done, n, samples.data()))
      break;
    for (int k = 0; k < n; ++k)
      list.append({WvSamples::asWritten(samples[2 * k]), WvSamples::asWritten(samples[2 * k + 1])});
    done += n;
  }
  m_constellation->setData(list);
  m_iqTrace->setData(list);
  QList<IQData> spectrum = list;
  while (!list.isEmpty() && spectrum.size() < kSpectrumMinimum)
    spectrum += list;
  m_spectrum->setClock(clock);
  m_spectrum->setData(spectrum);

  m_ui->le_samples->setVal(count);
  m_ui->le_arbclock->setVal(clock);
  m_ui->le_peak->setVal(peak);
  m_ui->le_crf->setVal(rms == 0.0 || zeroCrest ? 0.0 : 20.0 * std::log10(peak / rms));
  m_ui->le_clockrate->setVal(clock);
  return true;
}

bool DlgWvCreate::leave()
{
  m_made = Made();
  return true;
}

bool DlgWvCreate::autoScaling() const
{
  return m_ui->rb_sc_auto->isChecked() && !m_ui->rb_sc_no->isChecked();
}

bool DlgWvCreate::holdsSignal(bool autoScale) const
{
  // The engine answers only while no setup has come since it made the signal.
  int count = 0;
  double rms = 0.0;
  double peak = 0.0;
  return m_made.store && m_made.autoScaled == autoScale && m_engine.getResult(count, rms, peak);
}

bool DlgWvCreate::makeSignal(QtProgressDialog& progress, bool run)
{
  const bool autoScale = autoScaling();
  if (run)
    m_ui->te_result->append(tr("\n<b>Creating signal</b>"));
  const bool held = run && holdsSignal(autoScale);
  if (!held) {
    // The older signal goes before a new one is made.
    m_made = Made();
    auto store = std::make_unique<SampleStore>(SampleStore::Content::Floats, false);
    if (!store->open())
      return false;
    m_engine.setOutput(store.get());
    if (!runWithProgress(progress, &m_engine, "Creating waveform data...",
                         [this] { return m_engine.create(); })) {
      if (run)
        m_ui->te_result->append(StatusLine::failure(tr(kFailed)));
      trace(TraceError, tr("Cannot create waveform."));
      return false;
    }
    m_made.store = std::move(store);
    m_made.autoScaled = autoScale;
    m_engine.getResult(m_made.count, m_made.rms, m_made.peak);
  }
  if (!autoScale || !(m_made.peak > 0.0))
    return true;
  if (run)
    m_ui->te_result->append(tr("\n<b>Level scaling</b>"));
  if (held)
    return true;
  if (!scaleToFullScale(progress, run ? tr("Scaling...") : tr("Rescaling..."), m_made.count,
                        m_made.rms, m_made.peak, m_made.store.get())) {
    // Samples scaled in part are no signal to write.
    m_made = Made();
    if (run)
      m_ui->te_result->append(StatusLine::failure(tr(kFailed)));
    trace(TraceError, tr("Cannot rescale waveform data."));
    return false;
  }
  return true;
}

bool DlgWvCreate::clipSignal(QtProgressDialog& progress)
{
  if (m_made.peak > 1.0 && !m_made.clipDone) {
    if (!clipToFullScale(progress, m_made.count, m_made.rms, m_made.peak, m_made.clipped,
                         m_made.store.get())) {
      m_made = Made();
      m_ui->te_result->append(StatusLine::failure(tr(kFailed)));
      trace(TraceError, tr("Cannot clip waveform data."));
      return false;
    }
    m_made.clipDone = true;
  }
  WrittenLevels::tellClipped(m_made.clipped, m_ui->te_result);
  return true;
}

void DlgWvCreate::slot_outfile()
{
  const QString name = UserPrompt::outputFileName(
      this, tr("Select waveform file"), m_ui->le_outfile->text(), tr("Waveform File (*.wv)"));
  if (!name.isEmpty())
    m_ui->le_outfile->setText(name);
}

void DlgWvCreate::slot_create()
{
  const Job job(this);
  const bool zeroCrest = m_ui->cb_zerocrf->isChecked();
  m_ui->te_result->clear();
  m_ui->sw_assist->setCurrentIndex(kStatusPage);
  QCoreApplication::processEvents();

  const QString fileName = m_ui->le_outfile->text();
  if (!OutputCheck(fileName).accepts(this, m_ui->te_result, tr("Creation aborted")))
    return;
  QtProgressDialog progress(this);
  if (!makeSignal(progress, true) || !clipSignal(progress))
    return;
  const int count = m_made.count;
  const double rms = m_made.rms;
  const double peak = m_made.peak;

  VhFileIO writer;
  WaveformParams params;
  // The field only shows the engine's clock, rounded to its decimals.
  params.dClock = m_engine.clockRate();
  params.dPeakOffset = levelOffset(peak);
  params.dRmsOffset = zeroCrest ? params.dPeakOffset : levelOffset(rms);

  m_ui->te_result->append(tr("\n<b>Signal statistics</b>"));
  m_ui->te_result->append(tr(" Samples:    \t%1").arg(count));
  m_ui->te_result->append(
      tr(" Clock:      \t%1").arg(formatWithSiPrefix(params.dClock, "Hz", ClockResolutionHz)));
  m_ui->te_result->append(tr(" Peak Offset:\t%1 dB").arg(LevelText::decibels(params.dPeakOffset)));
  m_ui->te_result->append(
      tr(" Peak/RMS:   \t%1 dB").arg(LevelText::decibels(params.dRmsOffset - params.dPeakOffset)));
  QCoreApplication::processEvents();
  m_ui->te_result->append(tr("\n<b>Saving file</b>"));
  QCoreApplication::processEvents();

  params.iType = WaveformFormat::Kvr;
  params.dMarkerClock = params.dClock;
  params.lSamples = count;
  params.sComment = m_ui->te_comment->toPlainText();
  params.sCopyright = m_ui->le_copyright->text();
  params.bLevelOffsetsGiven = true;
  const MarkersOff markers(count);
  if (!runWithProgress(progress, &writer, tr("Saving file..."), [&] {
        return writer.createWaveform(&params, fileName, m_made.store.get(), &markers);
      })) {
    trace(TraceError, tr("Waveform generation failed."));
    m_ui->te_result->append(StatusLine::failure(tr(kFailed)));
    return;
  }
  m_ui->te_result->append(StatusLine::success(tr("Signal creation completed")));
}

void WvCreateSettings::write(QSettings& settings) const
{
  settings.beginGroup("WvCreate");
  settings.setValue("ver", kSettingsVersion);
  for (int k = 0; k < numbers.size(); ++k) {
    if (kNumberKeys[k].whole)
      settings.setValue(kNumberKeys[k].key, int(numbers[k]));
    else
      settings.setValue(kNumberKeys[k].key, numbers[k]);
  }
  for (int k = 0; k < rows.size(); ++k)
    settings.setValue(kComboKeys[k].key, double(rows[k]));
  settings.setValue("fn.overen", oversampling ? 1 : 0);
  settings.setValue("mc.rndp", randomPhase);
  settings.setValue("outfile", outfile);
  settings.setValue("comment", comment);
  settings.setValue("copyright", copyright);
  settings.endGroup();
}

void DlgWvCreate::writeSettings(QSettings& settings)
{
  formSettings().write(settings);
}

void DlgWvCreate::readSettings(QSettings& settings)
{
  settings.beginGroup("WvCreate");
  // Settings written before the keys had a version restore nothing.
  if (settings.value("ver", 0.0).toDouble() >= kSettingsVersion)
    restoreSettings(settings);
  settings.endGroup();
}

WvCreateSettings DlgWvCreate::formSettings() const
{
  WvCreateSettings form;
  for (const NumberKey& entry : kNumberKeys) {
    const QtNumericEdit* edit = (*m_ui).*entry.field;
    form.numbers.append(entry.whole ? double(edit->intValue()) : edit->value());
  }
  for (const ComboKey& entry : kComboKeys)
    form.rows.append(((*m_ui).*entry.combo)->currentIndex());
  form.oversampling = m_ui->cb_over->isChecked();
  form.randomPhase = int(m_ui->cb_randomphase->checkState());
  form.outfile = m_ui->le_outfile->text();
  form.comment = m_ui->te_comment->toPlainText();
  form.copyright = m_ui->le_copyright->text();
  return form;
}

// Each value within what its field or chooser takes when it is read, in the
// keys' order: the kind before its sub-type (choosing it refills the
// sub-types), the noise bandwidth before the duration whose maximum follows
// it. A value outside, or a key missing, leaves the field's own value; one
// outside is told in a warning.
void DlgWvCreate::restoreSettings(QSettings& settings)
{
  for (const ComboKey& entry : kComboKeys) {
    QComboBox* combo = (*m_ui).*entry.combo;
    combo->setCurrentIndex(
        StoredValue::choice(settings, entry.key, combo->currentIndex(), rowsOf(combo)));
  }
  for (const NumberKey& entry : kNumberKeys) {
    QtNumericEdit* field = (*m_ui).*entry.field;
    if (entry.whole)
      field->setVal(StoredValue::integer(settings, entry.key, field->intValue(),
                                         int(field->minimum()), int(field->maximum())));
    else
      field->setVal(StoredValue::number(settings, entry.key, field->value(),
                                        widenedBelow(field->minimum()),
                                        widenedAbove(field->maximum())));
  }
  const int over = m_ui->cb_over->isChecked() ? 1 : 0;
  m_ui->cb_over->setChecked(StoredValue::choice(settings, "fn.overen", over, {0, 1}) != 0);
  // The run asks only whether the box is checked: a third state would show what it does not use.
  m_ui->cb_randomphase->setCheckState(Qt::CheckState(StoredValue::choice(
      settings, "mc.rndp", m_ui->cb_randomphase->checkState(), {Qt::Unchecked, Qt::Checked})));
  m_ui->le_outfile->setText(settings.value("outfile", QString()).toString());
  // Plain text: a stored comment that looks like markup stays the user's words.
  m_ui->te_comment->setPlainText(settings.value("comment", QString()).toString());
  m_ui->le_copyright->setText(settings.value("copyright", QString()).toString());
}
