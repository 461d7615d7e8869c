/*
 * A three-page tool that loads a measured waveform into m_source, previews a resampling filter on
 * its first samples and writes the filtered waveform through a FilterJob. slot_next1 loads the
 * file, copies its clock into both clock fields, fits the bandwidth range to that clock and shows
 * page 1 with a first preview. Each user change of bandwidth, type, window, length or parameter
 * rebuilds the preview, filtered by a Resample engine and rescaled to the source's peak level.
 * FilterSettings carries the path and kernel between the form and QSettings. m_source stays open
 * from a successful load until slot_prev1, leave, the next load or destruction.
 */
#include "tools/dlgfilter.h"
#include "ui_dlgfilter.h"

#include "base/statusline.h"
#include "base/storedvalue.h"
#include "base/tracer.h"
#include "core/filterjob.h"
#include "core/peakmatch.h"
#include "core/resample.h"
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
#include "widgets/cwidgetspectrum.h"

#include <QCoreApplication>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Limits of both clock fields in Hz; the 1 MHz step is also used by the bandwidth field.
const double kMinClock = 1000.0;
const double kMaxClock = MaxClockHz;
const double kDefaultClock = 100000000.0;
const double kClockStep = 1000000.0;
// Bandwidth limits that apply before a file is loaded; showLoadedSource replaces them with shares
// of the file's clock.
const double kMinBandwidth = 1000.0;
const double kMaxBandwidth = 300000000.0;
const double kDefaultBandwidth = 50000000.0;
// After a load the bandwidth may reach half the clock and starts at 0.4 of it.
const double kMaxBandwidthShare = 0.5;
const double kStartBandwidthShare = 0.4;
// For slow files the lowest bandwidth follows the clock down.
const double kLowestBandwidthShare = 0.001;
// Default and least filter length; the most is Resample::MaxFilterLength.
const double kDefaultLength = 150.0;
const double kMinLength = 5.0;
const double kDefaultParameter = 0.22;
const int kDefaultWindow = HannSquaredWindow;
// The preview filters at most this many samples.
const int kPreviewSamples = 10000;
// The spectrum display needs a few blocks of 512 samples to average.
const int kMinDisplaySamples = 2048;
// The preview's own window keeps this short value of pi.
const double kPreviewPi = 3.1415;

// The failure text shared by the status line and the output check.
const char* const kFailed = "Filtering failed";

// The entries of the type chooser and the engine's filter type behind each.
struct FilterTypeEntry
{
  const char* text;
  FilterType engineType;
};
// The rows of the type chooser appear in this order. Each row's item data is its engine type, but
// the settings store the row, so reordering these entries changes what stored settings mean.
const FilterTypeEntry kFilterTypes[] = {
    {QT_TRANSLATE_NOOP("DlgFilter", "Rectangular"), SincFilter},
    {QT_TRANSLATE_NOOP("DlgFilter", "Cosine"), RaisedCosineFilter},
    {QT_TRANSLATE_NOOP("DlgFilter", "Root Cosine"), RootCosineFilter},
    {QT_TRANSLATE_NOOP("DlgFilter", "Gauss"), GaussianFilter},
};

// In the engine's window order: the index is the window number.
const char* const kWindows[] = {
    QT_TRANSLATE_NOOP("DlgFilter", "None"),      QT_TRANSLATE_NOOP("DlgFilter", "Rife Vincent"),
    QT_TRANSLATE_NOOP("DlgFilter", "Hann"),      QT_TRANSLATE_NOOP("DlgFilter", "Hanning"),
    QT_TRANSLATE_NOOP("DlgFilter", "Blackmann"), QT_TRANSLATE_NOOP("DlgFilter", "Bl. Harris"),
    QT_TRANSLATE_NOOP("DlgFilter", "Flat Top"),
};

// Shared set-up of the source and target clock fields: Hz with SI prefixes, limits
// kMinClock..kMaxClock, and a start value of 100 MHz.
void setUpClockField(QtNumericEdit* field, const QString& tip)
{
  field->setUnit("Hz");
  field->setMin(kMinClock);
  field->setMax(kMaxClock);
  field->setPrefixEnabled(true);
  field->setStep(kClockStep);
  field->setVal(kDefaultClock);
  // Every digit of a typed or a file's clock reaches the CLOCK tag.
  field->setDecimals(QtNumericEdit::MaxDecimals);
  field->setToolTip(tip);
}

// The range of the parameter field for a filter type; the rectangular
// kernel has no parameter and keeps the field's first range.
struct ParameterRange
{
  double min;
  double max;
};

// Gauss takes a B*T from 0.001 to 2.5, and every other type takes 0.05 to 0.99, which is also the
// field's first range.
ParameterRange parameterRange(int type)
{
  return type == GaussianFilter ? ParameterRange{0.001, 2.5} : ParameterRange{0.05, 0.99};
}

// The selected row's item data as an int. For the type chooser this is the engine type, not the
// row.
int currentData(const QComboBox* box)
{
  return box->currentData().toInt();
}

// The codes 0 .. count - 1 of a chooser's rows.
QList<int> rowsOf(int count)
{
  // Example: 4 gives 0, 1, 2, 3, the valid choices passed to StoredValue::choice.
  QList<int> rows;
  for (int row = 0; row < count; ++row)
    rows << row;
  return rows;
}

// The type chooser's rows stand in their own order, not the engine's: the
// settings keep the row.
FilterType typeOfRow(int row)
{
  // There is no range check here; the only caller passes a row already checked against rowsOf.
  return kFilterTypes[row].engineType;
}

int rowOfType(FilterType type)
{
  int row = 0;
  // A linear search that stops at the last row, Gauss, when no entry matches, so it never runs
  // past the table. Example: RaisedCosineFilter gives 1.
  while (row + 1 < int(std::size(kFilterTypes)) && kFilterTypes[row].engineType != type)
    ++row;
  return row;
}

// The source's load runs on the GUI thread: the window paints between its
// steps.
void processEvents()
{
  QCoreApplication::processEvents();
}

} // namespace

DlgFilter::DlgFilter(QWidget* parent)
    : SourceTool(parent)
    , m_ui(std::make_unique<Ui_DlgFilter>())
{
  describe({tr("Filter"), tr("/Edit/Filter"), ToolDescriptor::Files, "WV"});
  // Pairs formSettings, which reads the form, with showSettings, which fills it, for SourceTool to
  // use.
  keepSettings(&DlgFilter::formSettings, &DlgFilter::showSettings);
  // setupUi must run before any m_ui widget below is touched.
  m_ui->setupUi(this);
  setForm({m_ui->sw_assist, m_ui->le_infile, m_ui->le_outfile, m_ui->te_comment, m_ui->le_copyright,
           m_ui->te_result, m_ui->pb_prev_3, "_filter"});
  // The spectrum widgets become children of the placeholder frames and are added to the
  // placeholders' layouts, which must already exist.
  m_spectrumIn = new CWidgetSpectrum(m_ui->w_spectrum_1);
  m_spectrumOut = new CWidgetSpectrum(m_ui->w_spectrum_2);
  m_ui->w_spectrum_1->layout()->addWidget(m_spectrumIn);
  m_ui->w_spectrum_2->layout()->addWidget(m_spectrumOut);
  m_spectrumIn->setShowReadout(true);
  m_spectrumOut->setShowReadout(true);

  setUpClockField(m_ui->le_src_clock, tr("Source File Clockrate"));
  m_ui->le_filterfreq->setUnit("Hz");
  m_ui->le_filterfreq->setMin(kMinBandwidth);
  m_ui->le_filterfreq->setMax(kMaxBandwidth);
  m_ui->le_filterfreq->setPrefixEnabled(true);
  m_ui->le_filterfreq->setStep(kClockStep);
  m_ui->le_filterfreq->setVal(kDefaultBandwidth);
  // Every digit typed shapes the kernel.
  m_ui->le_filterfreq->setDecimals(QtNumericEdit::MaxDecimals);
  m_ui->le_filterfreq->setToolTip(tr("One-sided Filter Bandwidth"));
  setUpClockField(m_ui->le_clockrate, tr("Target File Clockrate"));
  // Each type row carries its engine type as item data, which currentData reads back.
  for (const FilterTypeEntry& entry : kFilterTypes)
    m_ui->cb_filtertype->addItem(tr(entry.text), entry.engineType);
  m_ui->cb_filtertype->setCurrentIndex(0);
  for (int window = 0; window < int(std::size(kWindows)); ++window)
    m_ui->cb_windowtype->addItem(tr(kWindows[window]), window);
  // The window row index equals the window code, so the default code selects its row directly.
  m_ui->cb_windowtype->setCurrentIndex(kDefaultWindow);
  m_ui->le_filterlength->setMin(kMinLength);
  m_ui->le_filterlength->setMax(double(Resample::MaxFilterLength));
  m_ui->le_filterlength->setPrefixEnabled(false);
  // The length takes whole numbers only, and formSettings reads it with intValue.
  m_ui->le_filterlength->setWholeNumbers(true);
  m_ui->le_filterlength->setStep(1.0);
  m_ui->le_filterlength->setVal(kDefaultLength);
  m_ui->le_filterlength->setDecimals(4);
  m_ui->le_filterlength->setToolTip(tr("Filter Length"));
  // The parameter starts with the rectangular type's range; update_filter_settings at the end of
  // the constructor sets up the field for the current type.
  m_ui->le_filterparam->setMin(parameterRange(SincFilter).min);
  m_ui->le_filterparam->setMax(parameterRange(SincFilter).max);
  m_ui->le_filterparam->setPrefixEnabled(false);
  m_ui->le_filterparam->setStep(0.1);
  m_ui->le_filterparam->setVal(kDefaultParameter);
  m_ui->le_filterparam->setDecimals(QtNumericEdit::MaxDecimals);
  m_ui->le_filterparam->setToolTip(tr("Filter Parameter"));

  showPage(0);
  connect(m_ui->pb_next_1, &QPushButton::clicked, this, &DlgFilter::slot_next1);
  connect(m_ui->pb_prev_1, &QPushButton::clicked, this, &DlgFilter::slot_prev1);
  connect(m_ui->pb_next_2, &QPushButton::clicked, this, &DlgFilter::slot_next2);
  // pb_prev_2 returns to page 1 through backTo.
  backTo(m_ui->pb_prev_2, 1);
  connect(m_ui->pb_in1, &QToolButton::clicked, this, &DlgFilter::slot_infile);
  connect(m_ui->pb_out, &QToolButton::clicked, this, &DlgFilter::slot_outfile);
  connect(m_ui->pb_create, &QPushButton::clicked, this, &DlgFilter::slot_create);
  // Changes to bandwidth, window, length and parameter all lead to one preview. qOverload picks
  // the int or double overload of slot_createpreview to match each signal.
  connect(m_ui->le_filterfreq, &QtNumericEdit::valueUpdated, this,
          qOverload<double>(&DlgFilter::slot_createpreview));
  // A change of type first updates the parameter field and then previews.
  connect(m_ui->cb_filtertype, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &DlgFilter::slot_ftype);
  connect(m_ui->cb_windowtype, qOverload<int>(&QComboBox::currentIndexChanged), this,
          qOverload<int>(&DlgFilter::slot_createpreview));
  connect(m_ui->le_filterlength, &QtNumericEdit::valueUpdated, this,
          qOverload<double>(&DlgFilter::slot_createpreview));
  connect(m_ui->le_filterparam, &QtNumericEdit::valueUpdated, this,
          qOverload<double>(&DlgFilter::slot_createpreview));
  // The field shows the output clock with its own digits; only the user's
  // entries change it.
  connect(m_ui->le_clockrate, &QtNumericEdit::valueUpdated, this,
          [this](double entered) { m_outputClock = entered; });
  // Sets the field states for the first type, rectangular: parameter disabled and bandwidth
  // enabled.
  update_filter_settings();
}

DlgFilter::~DlgFilter()
{
  // Closes m_source if it is still open.
  releaseTemporaries();
}

bool DlgFilter::init(const QString& path)
{
  // propose fills in the given path and the result pane is emptied; the call always returns true.
  propose(path);
  m_ui->te_result->clear();
  return true;
}

// Each value within what its field or chooser takes, so that the form shows
// what a run uses; one outside gives the default and a warning.
void FilterSettings::read(QSettings& settings)
{
  settings.beginGroup("Filter");
  infile = settings.value("infile", QString()).toString();
  // The stored bandwidth is checked against 1 kHz .. 300 MHz.
  kernel.cutoff =
      StoredValue::number(settings, "filterfreq", kMaxBandwidth, kMinBandwidth, kMaxBandwidth);
  // The stored type is a chooser row, checked against rows 0 .. 3 and then turned into the engine
  // type.
  kernel.type = typeOfRow(
      StoredValue::choice(settings, "filtertype", 0, rowsOf(int(std::size(kFilterTypes)))));
  // The window chooser stands in the engine's order: its row is the code.
  kernel.window =
      StoredValue::choice(settings, "windowtype", kDefaultWindow, rowsOf(int(std::size(kWindows))));
  kernel.length = StoredValue::integer(settings, "filterlength", int(kDefaultLength),
                                       int(kMinLength), Resample::MaxFilterLength);
  // The parameter is checked against the range of the type just read, so a Gauss B*T up to 2.5 is
  // kept while a roll-off is held to 0.99 at most.
  const ParameterRange range = parameterRange(kernel.type);
  kernel.parameter =
      StoredValue::number(settings, "filterparam", kDefaultParameter, range.min, range.max);
  settings.endGroup();
}

void FilterSettings::write(QSettings& settings) const
{
  settings.beginGroup("Filter");
  settings.setValue("infile", infile);
  settings.setValue("filterfreq", kernel.cutoff);
  // The type is stored as its row, and the window as its code, which is also its row.
  settings.setValue("filtertype", rowOfType(kernel.type));
  settings.setValue("windowtype", kernel.window);
  settings.setValue("filterlength", kernel.length);
  settings.setValue("filterparam", kernel.parameter);
  settings.endGroup();
}

FilterSettings DlgFilter::formSettings() const
{
  FilterSettings form;
  form.infile = m_ui->le_infile->text();
  form.kernel.type = FilterType(currentData(m_ui->cb_filtertype));
  form.kernel.parameter = m_ui->le_filterparam->value();
  form.kernel.window = currentData(m_ui->cb_windowtype);
  // The length is read as a whole number.
  form.kernel.length = m_ui->le_filterlength->intValue();
  form.kernel.cutoff = m_ui->le_filterfreq->value();
  return form;
}

void DlgFilter::showSettings(const FilterSettings& stored)
{
  m_ui->le_infile->setText(stored.infile);
  // Restoring the fields is no change of the user's: it starts no preview.
  const QSignalBlocker frequency(m_ui->le_filterfreq);
  const QSignalBlocker type(m_ui->cb_filtertype);
  const QSignalBlocker window(m_ui->cb_windowtype);
  const QSignalBlocker length(m_ui->le_filterlength);
  const QSignalBlocker parameter(m_ui->le_filterparam);
  m_ui->le_filterfreq->setVal(stored.kernel.cutoff);
  // The chooser is blocked, so slot_ftype does not run; update_filter_settings is called by hand
  // below instead.
  m_ui->cb_filtertype->setCurrentIndex(rowOfType(stored.kernel.type));
  // The stored window code is used directly as the row.
  m_ui->cb_windowtype->setCurrentIndex(stored.kernel.window);
  m_ui->le_filterlength->setVal(stored.kernel.length);
  // The parameter's range is the restored type's, so a B*T above the
  // largest roll-off comes back as it was saved.
  update_filter_settings();
  m_ui->le_filterparam->setVal(stored.kernel.parameter);
}

void DlgFilter::update_filter_settings()
{
  const int type = currentData(m_ui->cb_filtertype);
  // Changes to the parameter's range made here start no preview.
  const QSignalBlocker noPreview(m_ui->le_filterparam);
  // The field is disabled first, so the rectangular type, which returns early, leaves it disabled.
  m_ui->le_filterparam->setEnabled(false);
  // The Gaussian kernel takes its band from B*T alone.
  m_ui->le_filterfreq->setEnabled(type != GaussianFilter);
  // For the rectangular type the parameter's label and tooltip stay as they were.
  if (type == SincFilter)
    return;
  const ParameterRange range = parameterRange(type);
  const QString name = type == GaussianFilter ? tr("B*T") : tr("Roll Off");
  m_ui->le_filterparam->setEnabled(true);
  m_ui->le_filterparam->setMin(range.min);
  m_ui->le_filterparam->setMax(range.max);
  m_ui->le_filterparam->setToolTip(name);
  // The label and tooltip name the parameter after the type: B*T for Gauss and Roll Off for the
  // others.
  m_ui->l_filterparam->setText(name);
  // The rectangular kernel has no parameter: the field keeps its last range.
}

bool DlgFilter::haveTemporaries() const
{
  // The loaded source store is the only temporary.
  return m_source.isOpen();
}

void DlgFilter::releaseTemporaries()
{
  m_source.close();
}

void DlgFilter::slot_infile()
{
  chooseSource(tr("Select import file 1"));
}

void DlgFilter::slot_outfile()
{
  chooseOutput(m_ui->le_outfile, tr("Select waveform file"));
}

void DlgFilter::slot_next1()
{
  // Nothing happens until an input path is entered.
  if (m_ui->le_infile->text().isEmpty())
    return;
  // A load that returns true but leaves m_source closed also stops here.
  if (!loadSource() || !haveTemporaries())
    return;
  showLoadedSource();
  showPage(1);
  // The preview is built after the page change, once the fields hold the file's clock.
  slot_createpreview(0.0);
}

bool DlgFilter::loadSource()
{
  const Job job(this);
  const StepNotice notice(this);
  // Any source loaded before is closed before the new one is read.
  releaseTemporaries();
  VhFileIO fileIO;
  QtProgressDialog progress(this);
  progress.start(tr("Reading Waveform..."));
  processEvents();
  const QString path = m_ui->le_infile->text();
  appendStatus(tr("<b>Reading waveform</b>"));
  processEvents();
  // drive runs openMeasured while the progress dialog is shown; false covers both a failed read
  // and the user's Cancel.
  if (!progress.drive(&fileIO, [&] { return fileIO.openMeasured(&m_source, path, true); })) {
    progress.finish();
    trace(TraceError, tr("Reading failed."));
    appendFailure();
    // Half-read stores are no source to filter.
    releaseTemporaries();
    // The user's own Cancel needs no telling.
    return progress.wasCanceled() ? false : notice.refuse();
  }
  progress.finish();
  return true;
}

void DlgFilter::showLoadedSource()
{
  const double clock = m_source.facts().dClock;
  m_ui->le_src_clock->setFileValue(clock, kMinClock, kMaxClock);
  {
    // The field is blocked so the valueUpdated lambda does not copy the shown value into
    // m_outputClock; the line after this block sets the file's exact clock instead.
    const QSignalBlocker noInput(m_ui->le_clockrate);
    m_ui->le_clockrate->setFileValue(clock, kMinClock, kMaxClock);
  }
  m_outputClock = clock;
  {
    // The bandwidth range and start value follow the clock without starting a preview, since
    // slot_next1 previews afterwards. Example: a 10 MHz file gives 1 kHz .. 5 MHz starting at 4
    // MHz, while a 200 kHz file lowers the least bandwidth to 200 Hz.
    const QSignalBlocker noPreview(m_ui->le_filterfreq);
    m_ui->le_filterfreq->setMin(std::min(kMinBandwidth, clock * kLowestBandwidthShare));
    m_ui->le_filterfreq->setMax(kMaxBandwidthShare * clock);
    m_ui->le_filterfreq->setVal(kStartBandwidthShare * clock);
  }
  showTexts(m_source.facts().sComment, m_source.facts().sCopyright);
}

void DlgFilter::slot_prev1()
{
  // Going back to the file page closes the loaded source.
  releaseTemporaries();
  showPage(0);
}

void DlgFilter::slot_next2()
{
  showPage(2);
}

bool DlgFilter::leave()
{
  // Leaving the tool frees the source and always returns true.
  releaseTemporaries();
  return true;
}

void DlgFilter::slot_ftype(int)
{
  update_filter_settings();
  slot_createpreview(0.0);
}

void DlgFilter::slot_createpreview(int)
{
  // The chooser's index is not used.
  slot_createpreview(0.0);
}

void DlgFilter::slot_createpreview(double)
{
  const Job job(this);
  createPreview();
}

KernelSettings DlgFilter::kernel() const
{
  // The kernel's values are taken straight from the form.
  KernelSettings kernel = formSettings().kernel;
  // The file's own clock: its field may show it, but must not bend it.
  kernel.reference = m_source.facts().dClock;
  return kernel;
}

bool DlgFilter::configure(Resample& engine, qint64 samples, SampleStore* out) const
{
  // In this file only filterPreview calls this; it passes `samples` in both count places, the
  // source as input and `out` as the target, and uses all cores.
  return engine.setUp(kernel(), {&m_source, samples, samples, out}, WorkerTeam::allCores());
}

void DlgFilter::createPreview()
{
  trace(TraceInfo, tr("Creating preview of filtered data..."));
  if (!haveTemporaries()) {
    trace(TraceError, tr("Internal errors: Buffers not available."));
    return;
  }
  // The old spectra are cleared before any check, so a preview that fails leaves both displays
  // empty.
  m_spectrumIn->clear();
  m_spectrumOut->clear();
  SampleStore filtered(SampleStore::Content::Floats, false);
  if (!filtered.open(tr("for filtered data"), kPreviewSamples))
    return;
  // n is the source length capped at 10000; a source of 3000 samples previews all 3000.
  const int n = int(std::min<qint64>(m_source.facts().lSamples, kPreviewSamples));
  if (m_source.facts().lSamples <= 0) {
    trace(TraceError, tr("No input data."));
    return;
  }
  if (filterPreview(n, &filtered))
    showPreview(n, &filtered);
}

// The first n samples filtered into `out` at the source's peak level.
bool DlgFilter::filterPreview(int n, SampleStore* out)
{
  Resample engine;
  if (!configure(engine, n, out) || !engine.resample()) {
    trace(TraceError, tr("Filtering of the waveform failed."));
    return false;
  }
  // The scale factor comes from the engine's peak and RMS offsets and the source's peak offset.
  const PeakMatch level(engine.peakOffset(), engine.rmsOffset(), m_source.facts().dPeakOffs);
  StreamOps scaler;
  // Scales the first n samples of out by that factor.
  if (!scaler.scale(n, level.factor, out)) {
    trace(TraceError, tr("Rescaling of the waveform failed."));
    return false;
  }
  return true;
}

void DlgFilter::showPreview(int n, const SampleReader* filtered)
{
  trace(TraceDebug, tr("Creating FFT traces..."));
  QList<double> weights;
  weights.reserve(n);
  // A Hann-shaped weight that is 0 at i = 0 and 1 at i = n/2; n = 4 gives 0, 0.5, 1, 0.5, up to
  // the short pi.
  for (int i = 0; i < n; ++i)
    weights << (1.0 - std::cos(2.0 * kPreviewPi * i / n)) * 0.5;
  // The input and the filtered output use the same weights, so their spectra compare.
  if (!showSpectrum(m_spectrumIn, &m_source, n, weights) ||
      !showSpectrum(m_spectrumOut, filtered, n, weights))
    return;
  // The axis labels run from minus half to plus half the file's clock, each padded with a blank on
  // its outer side.
  const QString lower = " " + formatWithSiPrefix(-m_source.facts().dClock / 2.0, "Hz");
  const QString upper = formatWithSiPrefix(m_source.facts().dClock / 2.0, "Hz") + " ";
  m_ui->l_f1_min->setText(lower);
  m_ui->l_f2_min->setText(lower);
  m_ui->l_f1_max->setText(upper);
  m_ui->l_f2_max->setText(upper);
  m_ui->l_addinfo->setText(tr("The preview is based on the first %1 samples.").arg(n));
}

// The display sees what the file will hold: 16-bit samples, windowed, and
// repeated until the display has enough blocks to average.
bool DlgFilter::showSpectrum(CWidgetSpectrum* display, const SampleReader* stream, int count,
                             const QList<double>& weights)
{
  // The floats are interleaved, with pair i at 2i and 2i+1.
  std::vector<float> pairs(2 * size_t(count));
  if (!stream->readPairs(0, count, pairs.data())) {
    trace(TraceError, tr("Insufficient data."));
    return false;
  }
  QList<IQData> data;
  data.reserve(std::max(count, kMinDisplaySamples + count));
  for (int i = 0; i < count; ++i)
    data.append({WvSamples::asWritten(pairs[2 * i]) * weights[i],
                 WvSamples::asWritten(pairs[2 * i + 1]) * weights[i]});
  // Whole copies of the first count samples are appended until there are at least 2048; count 1000
  // gives 1000, 2000, then 3000. The isEmpty test ends the loop at once when count is 0.
  while (!data.isEmpty() && data.size() < kMinDisplaySamples)
    data.append(data.mid(0, count));
  display->setData(data);
  display->setClock(m_source.facts().dClock);
  // The shown span is the filter's band as bandwidth() gives it.
  display->setSpan(bandwidth());
  return true;
}

double DlgFilter::bandwidth() const
{
  // For Gauss the bandwidth field is disabled, and the band is B*T times the source clock; 0.22 at
  // 100 MHz gives 22 MHz.
  if (currentData(m_ui->cb_filtertype) == GaussianFilter)
    return m_ui->le_filterparam->value() * m_source.facts().dClock;
  return m_ui->le_filterfreq->value();
}

void DlgFilter::slot_create()
{
  trace(TraceInfo, tr("Creating filtered waveform..."));
  // Without a loaded source the run is refused at once.
  if (!haveTemporaries()) {
    appendFailure();
    StepNotice::refuseWith(this, tr("Internal error: Buffers not available."));
    return;
  }
  const Job job(this);
  beginRun();
  // When sourceUnchanged returns false, the run ends with a failure line.
  if (!sourceUnchanged(m_source)) {
    appendFailure();
    return;
  }
  const QString output = outputFile(m_ui->le_outfile);
  // The output path is checked with the source's own file name passed to keep, and the job runs
  // only if acceptsOutput agrees.
  if (acceptsOutput(OutputCheck(output).keep(m_source.facts().sFileName), tr(kFailed)))
    createFiltered(output);
}

void DlgFilter::appendFailure()
{
  appendStatus(StatusLine::failure(tr(kFailed)));
}

void DlgFilter::createFiltered(const QString& output)
{
  appendSourceFigures(m_source.facts());
  // The output clock is m_outputClock, which is the file's clock unless the user entered another,
  // while the kernel keeps the file's clock as its reference.
  FilterJob job(&m_source);
  // The job's thread reads no widget: every value is taken here.
  const FilterJob::Settings settings{
      kernel(),
      {output, m_ui->te_comment->toPlainText(), m_ui->le_copyright->text(), m_outputClock}};
  // runSourceJob runs job.run and hands showStep each step together with the last step's number.
  if (!runSourceJob(
          job, [&] { return job.run(settings); },
          [&](QtProgressDialog& progress, int step, int lastStep) {
            showStep(progress, job, step, lastStep);
          })) {
    appendFailure();
    return;
  }
  appendStatus(StatusLine::success(tr("Filtering completed")));
}

void DlgFilter::showStep(QtProgressDialog& progress, const FilterJob& job, int step, int lastStep)
{
  // Computing opens the progress bar at 0, Rescaling reports the levels, and any other step goes
  // to showCheckOrSave.
  switch (step) {
  case FilterJob::Computing:
    progress.start(tr("Filtering Waveform..."));
    progress.setValue(0);
    appendStatus(tr("\n<b>Filtering</b>"));
    break;
  case FilterJob::Rescaling:
    appendStatus(tr("\n<b>Rescaling to same peak level</b>"));
    // The second level is the filtered RMS offset minus the filtered peak offset.
    appendLevels(job.sourceFacts().dPeakOffs, job.filteredRmsOffset() - job.filteredPeakOffset());
    break;
  default:
    showCheckOrSave(progress, step, lastStep);
    break;
  }
}
