#include "viewers/dlgrescale.h"

#include "base/outputname.h"
#include "base/tracer.h"
#include "core/leveltag.h"
#include "core/leveltext.h"
#include "core/rangeleveljob.h"
#include "core/vhfileio.h"
#include "core/workerteam.h"
#include "frame/outputcheck.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "frame/stepnotice.h"
#include "ui_dlgrescale.h"
#include "widgets/cwidgetiqtrace.h"
#include "widgets/cwidgettimeline.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace {

const int LastViewMode = 3;
const int DefaultViewMode = 1;
const double LevelLimit = 50.0;
// The level tag holds its offsets with six decimals: a target typed with
// more is rounded to what the file will hold, and the user is told.
const int LevelTagDecimals = 6;
// One step of the 16-bit words at full scale, in dB: a measured peak this
// close to the stated one is the same level read through the words.
const double WordStepDb = 20.0 * std::log10(32767.0 / 32766.0);
const char* const NoTagValue = "--- dB";

WaveformPager::Style rescaleStyle()
{
  WaveformPager::Style style;
  style.context = "DlgRescale";
  style.readMarkers = false;
  style.keepTags = true;
  return style;
}

// A level as the tag will hold it: a measured figure or a difference of
// two carries residues beyond the tag's decimals ("3.8997109999999995").
double atTagPrecision(double dB)
{
  const double scale = std::pow(10.0, LevelTagDecimals);
  return std::isfinite(dB) ? std::round(dB * scale) / scale : dB;
}

QString decibels(double value)
{
  return LevelText::decibels(value) + " dB";
}

void setupField(QtNumericEdit* field, const QString& unit, bool limits, double min, double max,
                bool prefix, double step, double value, const QString& tip)
{
  field->setUnit(unit);
  field->setLimitsEnabled(limits);
  field->setMin(min);
  field->setMax(max);
  field->setPrefixEnabled(prefix);
  field->setStep(step);
  field->setVal(value);
  field->setToolTip(tip);
}

} // namespace

DlgRescale::DlgRescale(QWidget* parent)
    : PagedDialog(parent, rescaleStyle(), "Rescale")
    , m_ui(std::make_unique<Ui_DlgRescale>())
{
  describe({tr("Level"), tr("/Edit/Level"), ToolDescriptor::Files, "WV"});
  setWindowModified(false);
  m_ui->setupUi(this);
  for (QtNumericEdit* field : {m_ui->le_peak, m_ui->le_pkrms})
    field->setDecimals(LevelTagDecimals);
  setupField(m_ui->le_peak, "dB", true, -LevelLimit, LevelLimit, false, 1, 0,
             tr("Peak Level Offset. Negative values decrease level."));
  setupField(m_ui->le_pkrms, "dB", true, -LevelLimit, LevelLimit, false, 1, 0,
             tr("Peak/RMS Level"));
  m_ui->cb_ViewMode->setCurrentIndex(DefaultViewMode);
  setupPaging({m_ui->pb_rev, m_ui->pb_fwd, m_ui->pb_revlittle, m_ui->pb_fwdlittle, m_ui->pb_play,
               m_ui->pb_stop, m_ui->pb_zoomin, m_ui->pb_zoomout, m_ui->pb_start, m_ui->pb_end,
               m_ui->l_set, m_ui->w_iqtrace, m_ui->w_timeline});
  m_iqTrace->setShowRangeMarkers(true);
  const MarkerCursorPair::Widgets first = {m_ui->le_mkrpos_1, m_ui->le_mkrpostime_1, m_ui->pb_set_1,
                                           m_ui->pb_mkr1_start, m_ui->pb_mkr1_stop};
  const MarkerCursorPair::Widgets second = {m_ui->le_mkrpos_2, m_ui->le_mkrpostime_2,
                                            m_ui->pb_set_2, m_ui->pb_mkr2_start,
                                            m_ui->pb_mkr2_stop};
  MarkerCursorPair::Style cursorStyle;
  cursorStyle.clampToPage = true;
  m_cursors =
      new MarkerCursorPair(this, &m_pager, m_iqTrace, m_timeline, first, second, cursorStyle);
  for (QtNumericEdit* field : {first.sample, first.time})
    field->setToolTip(tr("Marker Cursor Position 1"));
  for (QtNumericEdit* field : {second.sample, second.time})
    field->setToolTip(tr("Marker Cursor Position 2"));

  connect(m_ui->le_peak, &QtNumericEdit::valueUpdated, this,
          [this](double entered) { m_peakTarget = entered; });
  connect(m_ui->le_pkrms, &QtNumericEdit::valueUpdated, this,
          [this](double entered) { m_peakToRmsTarget = entered; });
  connect(m_ui->cb_ViewMode, &QComboBox::currentIndexChanged, this, &DlgRescale::slot_view_mode);
  connect(m_ui->pb_calculate, &QPushButton::clicked, this, &DlgRescale::slot_calc);
  connect(m_ui->pb_create, &QPushButton::clicked, this, &DlgRescale::slot_create);
  connect(m_ui->cb_close, &QPushButton::clicked, this, &DlgRescale::close);
}

DlgRescale::~DlgRescale() = default;

DlgRescale::LevelOffsets DlgRescale::targetOffsets(double peak, double peakToRms)
{
  return LevelOffsets{peakToRms - peak, -peak};
}

QString DlgRescale::outputName(const QString& source)
{
  return OutputName::withWvEnding(source, "_rescale.wv");
}

bool DlgRescale::init(const QString& path)
{
  setWindowModified(false);
  if (!loadFile(path))
    return false;
  if (!measureSource()) {
    releasePage();
    showNothingLoaded();
    return false;
  }
  slot_view_mode(m_ui->cb_ViewMode->currentIndex());
  setNavigationEnabled(true);
  const qint64 samples = m_pager.sampleCount();
  m_cursors->fitTo(samples, m_pager.clock());
  const WvReadContext& ctx = m_pager.context();
  // The Peak target starts at the samples' peak; where the tag states the
  // same peak, as the words give it back, the tag's own figure, so that Run
  // right after loading writes the tag back unchanged (a full-scale word
  // reads back a hair below full scale). Without a level tag the Peak/RMS
  // target starts at the samples' own, so that Run alone writes no tag
  // that claims a crest factor of 0 dB.
  const bool tagIsData =
      ctx.tagLevelsTaken() && std::fabs(ctx.dTagPeakOffs - ctx.dPeakOffs) <= WordStepDb;
  // Another program's tag that states no level is told, not shown as targets.
  if (ctx.bTagLevelOffs && !ctx.tagLevelsTaken())
    StepNotice::tell(this, LevelTag::outside(ctx.dTagRmsOffs, ctx.dTagPeakOffs) + " " +
                               tr("The levels the samples measure are shown instead."));
  showLevels(tagIsData ? -ctx.dTagPeakOffs : -ctx.dPeakOffs,
             ctx.statedRmsOffs() - ctx.statedPeakOffs());
  m_pager.fillDisplay(m_pager.pageStart());
  m_cursors->place(0, 0.0);
  m_cursors->place(1, double(samples - 1));
  setWindowTitle(QDir::toNativeSeparators(path) + "[*] - Rescale Waveform");
  showFileFacts(m_ui->l_total, m_ui->l_rate);
  return true;
}

bool DlgRescale::leave()
{
  // Nothing here marks the waveform modified, so the question is only asked
  // if a future edit does.
  const auto save = [this] {
    slot_create();
    return !isWindowModified();
  };
  if (!mayClose(tr("Rescale Waveform"), save))
    return false;
  releasePage();
  return true;
}

void DlgRescale::showPage()
{
  m_iqTrace->setData(m_pager.page());
  m_iqTrace->setClock(m_pager.clock());
  m_cursors->showOnTrace();
  m_iqTrace->setCursor(m_pager.pageIndex(m_pager.cursor()));
  m_iqTrace->update();
  showSpan({m_ui->l_smin, m_ui->l_smax, m_ui->l_addinfo, m_ui->l_tmin, m_ui->l_tmax},
           tr("%1 samples"));
}

void DlgRescale::showLevels(double peakTarget, double peakToRmsTarget)
{
  const WvReadContext& ctx = m_pager.context();
  // Without a LEVEL OFFS tag there is no tag value: the form's "---" says so.
  m_ui->l_PkOfsTag->setText(ctx.bTagLevelOffs ? decibels(-ctx.dTagPeakOffs) : NoTagValue);
  m_ui->l_RmsOfsTag->setText(ctx.bTagLevelOffs ? decibels(ctx.dTagRmsOffs - ctx.dTagPeakOffs)
                                               : NoTagValue);
  m_ui->l_PkOfsData->setText(decibels(-ctx.dPeakOffs));
  m_ui->l_RmsOfsData->setText(decibels(ctx.dRmsOffs - ctx.dPeakOffs));
  m_peakTarget = atTagPrecision(peakTarget);
  m_peakToRmsTarget = atTagPrecision(peakToRmsTarget);
  // What the fields show is no input of the user's; a level beyond the range
  // they take typed (a 60 dB pulse) shows as it is.
  const QSignalBlocker quietPeak(m_ui->le_peak);
  const QSignalBlocker quietRatio(m_ui->le_pkrms);
  m_ui->le_peak->setFileValue(m_peakTarget, -LevelLimit, LevelLimit);
  m_ui->le_pkrms->setFileValue(m_peakToRmsTarget, -LevelLimit, LevelLimit);
}

bool DlgRescale::targetsWritable()
{
  const QList<QPair<QString, double>> targets = {{tr("Peak"), m_peakTarget},
                                                 {tr("Peak/RMS"), m_peakToRmsTarget}};
  for (const auto& target : targets)
    if (!std::isfinite(target.second))
      return StepNotice::refuseWith(this, tr("The %1 target is %2, no level a file can hold: "
                                             "enter one before Run.")
                                              .arg(target.first, QString::number(target.second)));
  return true;
}

void DlgRescale::slot_view_mode(int)
{
  const int mode = m_ui->cb_ViewMode->currentIndex();
  if (mode >= 0 && mode <= LastViewMode)
    m_iqTrace->setLayout(mode);
  m_iqTrace->update();
}

void DlgRescale::endStoreUse()
{
  m_pager.setBusy(false);
  m_pager.resetCache();
  m_pager.fillDisplay(m_pager.pageStart());
}

bool DlgRescale::sourceUnchanged()
{
  const StepNotice notice(this);
  return m_pager.source()->unchanged() || notice.refuse();
}

bool DlgRescale::measureSource()
{
  // The panel's data levels: one scan of the whole file on every core.
  m_pager.setBusy(true);
  QtProgressDialog progress(this);
  progress.start("Reading Waveform...");
  VhFileIO io;
  const bool ok = progress.drive(
      &io, [&] { return io.measureLevels(m_pager.source(), WorkerTeam::allCores()); });
  progress.finish();
  m_pager.setBusy(false);
  return ok;
}

bool DlgRescale::measure(qint64 lo, qint64 hi)
{
  RangeLevelJob job(m_pager.source());
  QtProgressDialog progress(this);
  progress.start("Calculating...");
  const bool measured = runJob(progress, job, [&] { return job.measure(lo, hi); }).done();
  progress.finish();
  if (measured)
    m_rangeRmsOffset = job.rmsOffset();
  return measured;
}

void DlgRescale::slot_calc()
{
  m_rangeRmsOffset = 0.0;
  if (!m_pager.isLoaded() || m_pager.isBusy()) {
    trace(TraceError, tr("Internal error: Buffers not available."));
    return;
  }
  const qint64 a = m_ui->le_mkrpos_1->int64Value();
  const qint64 b = m_ui->le_mkrpos_2->int64Value();
  const qint64 lo = std::min(a, b);
  const qint64 hi = std::max(a, b);
  const qint64 samples = m_pager.sampleCount();
  if (lo < 0 || hi < 0 || lo >= samples || hi >= samples)
    return;
  trace(TraceInfo, tr("Rescaling from pos. %1 to pos %2.").arg(lo).arg(hi));
  const Job job(this);
  if (!sourceUnchanged())
    return;
  // Page reads would move the store under the measurement on its thread.
  m_pager.stop();
  m_pager.setBusy(true);
  const bool measured = measure(lo, hi);
  endStoreUse();
  if (!measured)
    return;
  const WvReadContext& ctx = m_pager.context();
  double peakToRms = m_rangeRmsOffset - ctx.dPeakOffs;
  // An all-zero range has no finite level: the field's top stands for it,
  // and the user is told so before Run can write it.
  if (!std::isfinite(m_rangeRmsOffset)) {
    peakToRms = LevelLimit;
    const QString told = tr("The samples from %1 to %2 are all zero: their RMS level has no "
                            "finite value, so the Peak/RMS target is set to %3 dB.")
                             .arg(lo)
                             .arg(hi)
                             .arg(LevelLimit);
    trace(TraceWarning, told);
    StepNotice::tell(this, told);
  }
  showLevels(-ctx.statedPeakOffs(), peakToRms);
}

bool DlgRescale::writeCopy(const QString& output)
{
  WaveformSource* source = m_pager.source();
  WaveformCopyJob job(source);
  const LevelOffsets offsets = targetOffsets(m_peakTarget, m_peakToRmsTarget);
  QtProgressDialog progress(this);
  progress.start("Saving waveform...");
  const JobOutcome outcome =
      runJob(progress, job, [&] { return job.write(output, source, &offsets); });
  progress.finish();
  // Why the copy could not be written (a full disk) shows over the window.
  if (outcome.failed() && !outcome.reasons.isEmpty())
    StepNotice::tell(this, outcome.reasons.join('\n'));
  return outcome.done();
}

void DlgRescale::slot_create()
{
  trace(TraceInfo, tr("Creating rescaled waveform..."));
  if (!m_pager.isLoaded() || m_pager.isBusy()) {
    trace(TraceError, tr("Internal error: Buffers not available."));
    return;
  }
  const Job job(this);
  const QString source = m_pager.context().sFileName;
  const QString output = outputName(source);
  if (!sourceUnchanged() || !targetsWritable() || !OutputCheck(output).keep(source).accepts(this))
    return;
  // The writer reads the file on its job's thread: no load may close it, and
  // no page read move it, meanwhile.
  m_pager.stop();
  m_pager.setBusy(true);
  const bool saved = writeCopy(output);
  endStoreUse();
  if (!saved) {
    trace(TraceError, tr("Waveform generation failed."));
    return;
  }
  setWindowModified(false);
}
