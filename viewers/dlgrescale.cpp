#include "dlgrescale.h"

#include "bufferedio.h"
#include "cwidgetiqtrace.h"
#include "cwidgettimeline.h"
#include "outputname.h"
#include "progressloop.h"
#include "qtnumericedit.h"
#include "qtprogressdialog.h"
#include "tracer.h"
#include "ui_dlgrescale.h"
#include "userprompt.h"
#include "vhfileio.h"

#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QMessageBox>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

const int TimelineColorRole = 26;
const int LastViewMode = 3;
const int DefaultViewMode = 1;
const qint64 DataHeaderBytes = 3;
const qint64 BytesPerSample = 8;
// Samples summed per read: large enough that a read costs nothing per sample.
const qint64 MeasureBlock = 1 << 16;
const double MaxCursorSample = 4000000000.0;
const double TimeStep = 0.000001;
const double LevelLimit = 50.0;
const int FieldDecimals = 3;
const QPoint DefaultPosition(100, 100);
const QSize DefaultSize(550, 500);

template <class Display>
Display* placeIn(QWidget* placeholder)
{
  auto* grid = new QGridLayout(placeholder);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* display = new Display(placeholder);
  grid->addWidget(display, 0, 0);
  return display;
}

WaveformPager::Style rescaleStyle()
{
  WaveformPager::Style style;
  style.context = "DlgRescale";
  style.readMarkers = false;
  style.keepTags = true;
  return style;
}

QString decibels(double value)
{
  return QString("%1 dB").arg(value, 0, 'f', 2);
}

// The field's value as a sample number: wider than an int, as files may be.
qint64 sampleNumber(const QtNumericEdit* field)
{
  return qint64(std::llround(field->value()));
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
    : DlgBase(parent)
    , m_ui(std::make_unique<Ui_DlgRescale>())
    , m_pager(this, rescaleStyle())
{
  // A child, so that the dialog's page can be found like its widgets.
  m_pager.setParent(this);
  setWindowModified(false);
  m_ui->setupUi(this);
  setupField(m_ui->le_mkrpos_1, QString(), false, 1, MaxCursorSample, false, 1, 1,
             tr("Marker Cursor Position 1"));
  setupField(m_ui->le_mkrpos_2, QString(), false, 1, MaxCursorSample, false, 1, 1,
             tr("Marker Cursor Position 2"));
  for (QtNumericEdit* field : {m_ui->le_mkrpostime_1, m_ui->le_mkrpostime_2})
    field->setDecimals(FieldDecimals);
  setupField(m_ui->le_mkrpostime_1, "s", true, 0, 1, true, TimeStep, 0, tr("Marker Cursor Position 1"));
  setupField(m_ui->le_mkrpostime_2, "s", true, 0, 1, true, TimeStep, 0, tr("Marker Cursor Position 2"));
  for (QtNumericEdit* field : {m_ui->le_peak, m_ui->le_pkrms})
    field->setDecimals(FieldDecimals);
  setupField(m_ui->le_peak, "dB", true, -LevelLimit, LevelLimit, false, 1, 0, tr("Peak Level"));
  setupField(m_ui->le_pkrms, "dB", true, -LevelLimit, LevelLimit, false, 1, 0, tr("Peak to RMS Ratio"));
  m_ui->l_set->hide();
  m_ui->cb_ViewMode->setCurrentIndex(DefaultViewMode);
  m_iqTrace = placeIn<CWidgetIQTrace>(m_ui->w_iqtrace);
  m_timeline = placeIn<CWidgetTimeline>(m_ui->w_timeline);
  m_timeline->setColorRole(TimelineColorRole);
  m_iqTrace->setShowCursor(true);
  m_iqTrace->setShowRangeMarkers(true);

  connect(m_ui->pb_rev, &QPushButton::clicked, this, &DlgRescale::slot_reverse);
  connect(m_ui->pb_fwd, &QPushButton::clicked, this, &DlgRescale::slot_forward);
  connect(m_ui->pb_revlittle, &QPushButton::clicked, this, &DlgRescale::slot_reverse_little);
  connect(m_ui->pb_fwdlittle, &QPushButton::clicked, this, &DlgRescale::slot_forward_little);
  connect(m_ui->pb_play, &QPushButton::clicked, this, &DlgRescale::slot_play);
  connect(m_ui->pb_stop, &QPushButton::clicked, this, &DlgRescale::slot_stop);
  connect(m_ui->pb_zoomin, &QPushButton::clicked, this, &DlgRescale::slot_zoomin);
  connect(m_ui->pb_zoomout, &QPushButton::clicked, this, &DlgRescale::slot_zoomout);
  connect(m_ui->pb_start, &QPushButton::clicked, this, &DlgRescale::slot_move_start);
  connect(m_ui->pb_end, &QPushButton::clicked, this, &DlgRescale::slot_move_end);
  connect(m_ui->cb_ViewMode, &QComboBox::currentIndexChanged, this, &DlgRescale::slot_view_mode);
  connect(m_ui->le_mkrpos_1, &QtNumericEdit::valueUpdated, this, &DlgRescale::slot_mkr_pos_user_1);
  connect(m_ui->le_mkrpos_2, &QtNumericEdit::valueUpdated, this, &DlgRescale::slot_mkr_pos_user_2);
  connect(m_ui->le_mkrpostime_1, &QtNumericEdit::valueUpdated, this,
          &DlgRescale::slot_mkr_pos_time_user_1);
  connect(m_ui->le_mkrpostime_2, &QtNumericEdit::valueUpdated, this,
          &DlgRescale::slot_mkr_pos_time_user_2);
  connect(m_ui->pb_set_1, &QPushButton::clicked, this, &DlgRescale::set_mkr_position_1);
  connect(m_ui->pb_set_2, &QPushButton::clicked, this, &DlgRescale::set_mkr_position_2);
  connect(m_ui->pb_mkr1_start, &QPushButton::clicked, this, &DlgRescale::slot_mkr1_start);
  connect(m_ui->pb_mkr2_start, &QPushButton::clicked, this, &DlgRescale::slot_mkr2_start);
  connect(m_ui->pb_mkr1_stop, &QPushButton::clicked, this, &DlgRescale::slot_mkr1_stop);
  connect(m_ui->pb_mkr2_stop, &QPushButton::clicked, this, &DlgRescale::slot_mkr2_stop);
  connect(m_ui->pb_calculate, &QPushButton::clicked, this, &DlgRescale::slot_calc);
  connect(m_ui->pb_create, &QPushButton::clicked, this, &DlgRescale::slot_create);
  connect(m_ui->cb_close, &QPushButton::clicked, this, &DlgRescale::close);

  connect(m_iqTrace, &CWidgetIQTrace::mouseZoomSet, this, &DlgRescale::set_zoom_position);
  connect(m_iqTrace, &CWidgetIQTrace::zoom_in, this, &DlgRescale::slot_zoomin);
  connect(m_iqTrace, &CWidgetIQTrace::zoom_out, this, &DlgRescale::slot_zoomout);
  connect(m_timeline, &CWidgetTimeline::mouse_xpos, this, &DlgRescale::update_position);
  connect(m_timeline, &CWidgetTimeline::set_xpos, this, &DlgRescale::set_position);
  connect(m_timeline, &CWidgetTimeline::state_xpos, this, &DlgRescale::state_position);

  connect(&m_pager, &WaveformPager::pageCleared, this, &DlgRescale::clearDisplays);
  connect(&m_pager, &WaveformPager::pageShown, this, &DlgRescale::showPage);
  connect(&m_pager, &WaveformPager::playingChanged, this,
          [this](bool playing) { setNavigationEnabled(!playing); });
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
  if (!m_pager.load(path))
    return false;
  slot_view_mode(m_ui->cb_ViewMode->currentIndex());
  setNavigationEnabled(true);
  const qint64 samples = m_pager.sampleCount();
  const double clock = m_pager.clock();
  for (QtNumericEdit* field : {m_ui->le_mkrpos_1, m_ui->le_mkrpos_2})
    field->setMax(double(samples));
  for (QtNumericEdit* field : {m_ui->le_mkrpostime_1, m_ui->le_mkrpostime_2}) {
    field->setMax(double(samples) / clock);
    field->setStep(1.0 / clock);
  }
  const WvReadContext& ctx = m_pager.context();
  showLevels(-ctx.dPeakOffs, ctx.dTagRmsOffs - ctx.dTagPeakOffs);
  m_pager.fillDisplay(m_pager.pageStart());
  m_ui->le_mkrpos_1->setVal(1.0);
  slot_mkr_pos_user_1(1.0);
  m_ui->le_mkrpos_2->setVal(double(samples));
  slot_mkr_pos_user_2(double(samples));
  setWindowTitle(QDir::toNativeSeparators(path) + "[*] - Rescale Waveform");
  m_ui->l_total->setText("Signal Duration: " + formatWithSiPrefix(double(samples) / clock, "s (") +
                         QString::number(samples) + " samples)");
  m_ui->l_rate->setText("Sample Rate: " + formatWithSiPrefix(clock, "Hz"));
  return true;
}

QString DlgRescale::title()
{
  return tr("Level");
}

QString DlgRescale::menuPath()
{
  return tr("/Edit/Level");
}

bool DlgRescale::isAvailable(bool local)
{
  return local;
}

bool DlgRescale::acceptsSelection(bool isFile)
{
  return isFile;
}

bool DlgRescale::acceptsType(QString type)
{
  return type == "WV";
}

void DlgRescale::writeSettings(QSettings& settings)
{
  settings.beginGroup("Rescale");
  settings.setValue("pos", pos());
  settings.setValue("size", size());
  settings.endGroup();
}

void DlgRescale::readSettings(QSettings& settings)
{
  settings.beginGroup("Rescale");
  move(settings.value("pos", DefaultPosition).toPoint());
  resize(settings.value("size", DefaultSize).toSize());
  settings.endGroup();
}

void DlgRescale::closeEvent(QCloseEvent* event)
{
  // Nothing here marks the waveform modified, so the question is only asked
  // if a future edit does.
  if (isWindowModified()) {
    const QMessageBox::StandardButton answer = UserPrompt::question(
        this, tr("Rescale Waveform"),
        tr("The waveform has been modified.\nDo you want to save your changes?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Cancel) {
      event->ignore();
      return;
    }
    if (answer == QMessageBox::Save) {
      slot_create();
      if (isWindowModified()) {
        event->ignore();
        return;
      }
    }
  }
  m_pager.stop();
  setWindowModified(false);
  m_pager.release();
  event->accept();
}

int DlgRescale::pageIndex(qint64 sample) const
{
  const qint64 index = sample - m_pager.pageStart();
  return int(std::clamp<qint64>(index, -1, m_pager.page().size()));
}

QtNumericEdit* DlgRescale::positionField(int which) const
{
  return which == 0 ? m_ui->le_mkrpos_1 : m_ui->le_mkrpos_2;
}

QtNumericEdit* DlgRescale::timeField(int which) const
{
  return which == 0 ? m_ui->le_mkrpostime_1 : m_ui->le_mkrpostime_2;
}

void DlgRescale::clearDisplays()
{
  m_iqTrace->clear();
}

void DlgRescale::showPage()
{
  const qint64 start = m_pager.pageStart();
  const int points = m_pager.displayPoints();
  const double clock = m_pager.clock();
  m_iqTrace->setData(m_pager.page());
  m_iqTrace->setClock(clock);
  m_iqTrace->setMarker(1, pageIndex(m_markerCursor[0]));
  m_iqTrace->setMarker(2, pageIndex(m_markerCursor[1]));
  m_iqTrace->setCursor(pageIndex(m_pager.cursor()));
  m_iqTrace->update();
  m_timeline->setTotal(double(m_pager.sampleCount()));
  m_timeline->setViewStart(double(start));
  m_timeline->setViewLength(double(points));
  m_timeline->update();
  m_ui->l_smin->setText(QString("%1").arg(start + 1));
  m_ui->l_smax->setText(QString("%1").arg(start + points + 1));
  m_ui->l_addinfo->setText(tr("%1 samples").arg(points));
  m_ui->l_tmin->setText(formatWithSiPrefix(double(start) / clock, "s"));
  m_ui->l_tmax->setText(formatWithSiPrefix(double(start + points) / clock, "s"));
}

void DlgRescale::setNavigationEnabled(bool on)
{
  for (QPushButton* button : {m_ui->pb_play, m_ui->pb_rev, m_ui->pb_fwd, m_ui->pb_revlittle,
                              m_ui->pb_fwdlittle, m_ui->pb_start, m_ui->pb_end, m_ui->pb_zoomin,
                              m_ui->pb_zoomout})
    button->setEnabled(on);
  m_timeline->setScaleMode(on);
  m_ui->pb_stop->setEnabled(!on);
}

void DlgRescale::setActionsEnabled(bool on)
{
  m_ui->pb_calculate->setEnabled(on);
  m_ui->pb_create->setEnabled(on);
}

void DlgRescale::showLevels(double peakTarget, double peakToRmsTarget)
{
  const WvReadContext& ctx = m_pager.context();
  m_ui->l_PkOfsTag->setText(decibels(-ctx.dTagPeakOffs));
  m_ui->l_RmsOfsTag->setText(decibels(ctx.dTagRmsOffs - ctx.dTagPeakOffs));
  m_ui->l_PkOfsData->setText(decibels(-ctx.dPeakOffs));
  m_ui->l_RmsOfsData->setText(decibels(ctx.dRmsOffs - ctx.dPeakOffs));
  m_ui->le_peak->setVal(peakTarget);
  m_ui->le_pkrms->setVal(peakToRmsTarget);
}

void DlgRescale::slot_reverse()
{
  m_pager.reverse();
}

void DlgRescale::slot_forward()
{
  m_pager.forward();
}

void DlgRescale::slot_reverse_little()
{
  m_pager.reverseLittle();
}

void DlgRescale::slot_forward_little()
{
  m_pager.forwardLittle();
}

void DlgRescale::slot_play()
{
  m_pager.play();
}

void DlgRescale::slot_stop()
{
  m_pager.stop();
  setNavigationEnabled(true);
}

void DlgRescale::slot_zoomin()
{
  m_pager.zoomIn();
}

void DlgRescale::slot_zoomout()
{
  m_pager.zoomOut();
}

void DlgRescale::slot_move_start()
{
  m_pager.moveStart();
}

void DlgRescale::slot_move_end()
{
  m_pager.moveEnd();
}

void DlgRescale::slot_view_mode(int)
{
  const int mode = m_ui->cb_ViewMode->currentIndex();
  if (mode >= 0 && mode <= LastViewMode)
    m_iqTrace->setLayout(mode);
  m_iqTrace->update();
}

void DlgRescale::update_position(double dPos)
{
  const double seconds = double(m_pager.sampleCount()) / m_pager.clock() * dPos;
  m_ui->l_set->setText(formatWithSiPrefix(seconds, "s"));
}

void DlgRescale::set_position(double dPos)
{
  m_pager.setPosition(dPos);
}

void DlgRescale::state_position(bool bState)
{
  m_ui->l_set->setVisible(bState);
}

void DlgRescale::set_zoom_position(int iPosition)
{
  m_pager.setCursorInPage(iPosition);
  m_iqTrace->setCursor(iPosition);
  m_iqTrace->update();
}

void DlgRescale::setMarkerCursor(int which, double position)
{
  const qint64 sample = qint64(std::trunc(position)) - 1;
  m_markerCursor[which] = sample;
  QtNumericEdit* time = timeField(which);
  const QSignalBlocker quiet(time);
  time->setVal(double(sample) / m_pager.clock());
  m_iqTrace->setMarker(which + 1, pageIndex(sample));
  m_iqTrace->update();
  m_timeline->setMarker(which, double(sample), true);
  m_timeline->update();
}

void DlgRescale::setMarkerTime(int which, double time)
{
  // Sample number N is shown as the time (N - 1) / clock; the inverse keeps
  // the marker where it is when the time field is refreshed.
  positionField(which)->setVal(qlonglong(std::llround(time * m_pager.clock())) + 1);
}

void DlgRescale::slot_mkr_pos_user_1(double dPosition)
{
  setMarkerCursor(0, dPosition);
}

void DlgRescale::slot_mkr_pos_user_2(double dPosition)
{
  setMarkerCursor(1, dPosition);
}

void DlgRescale::slot_mkr_pos_time_user_1(double dTime)
{
  setMarkerTime(0, dTime);
}

void DlgRescale::slot_mkr_pos_time_user_2(double dTime)
{
  setMarkerTime(1, dTime);
}

void DlgRescale::set_mkr_position_1()
{
  m_ui->le_mkrpos_1->setVal(qlonglong(m_pager.cursor() + 1));
}

void DlgRescale::set_mkr_position_2()
{
  m_ui->le_mkrpos_2->setVal(qlonglong(m_pager.cursor() + 1));
}

void DlgRescale::slot_mkr1_start()
{
  m_ui->le_mkrpos_1->setVal(1.0);
}

void DlgRescale::slot_mkr2_start()
{
  m_ui->le_mkrpos_2->setVal(1.0);
}

void DlgRescale::slot_mkr1_stop()
{
  m_ui->le_mkrpos_1->setVal(qlonglong(m_pager.sampleCount()));
}

void DlgRescale::slot_mkr2_stop()
{
  m_ui->le_mkrpos_2->setVal(qlonglong(m_pager.sampleCount()));
}

void DlgRescale::cancel()
{
  m_abort = true;
}

void DlgRescale::endStoreUse()
{
  m_pager.setBusy(false);
  m_pager.resetCache();
  m_pager.fillDisplay(m_pager.pageStart());
  setActionsEnabled(true);
}

bool DlgRescale::measure(qint64 lo, qint64 hi, double* sum)
{
  BufferedIO* data = m_pager.dataStore();
  if (!data->restartAtPosition(DataHeaderBytes + BytesPerSample * lo)) {
    trace(TraceError, tr("Cannot set I/Q data stream start position."));
    return false;
  }
  QtProgressDialog progress(this);
  connect(&progress, &QtProgressDialog::canceled, this, &DlgRescale::cancel);
  progress.start("Calculating...");
  m_abort = false;
  ProgressLoop loop(m_abort, [&](int percent) { progress.setValue(percent); },
                    tr("Action aborted by user."));
  std::vector<float> block;
  const qint64 total = hi - lo + 1;
  *sum = 0.0;
  for (qint64 done = 0; done < total;) {
    if (!loop.poll(done, total)) {
      progress.finish();
      return false;
    }
    const qint64 count = std::min(MeasureBlock, total - done);
    block.resize(size_t(2 * count));
    if (!data->readBytes(int(BytesPerSample * count), reinterpret_cast<char*>(block.data()))) {
      progress.finish();
      trace(TraceError, tr("Cannot read I/Q data."));
      return false;
    }
    for (float v : block)
      *sum += double(v) * double(v);
    done += count;
  }
  progress.finish();
  return true;
}

void DlgRescale::slot_calc()
{
  m_rangeRmsOffset = 0.0;
  if (!m_pager.isLoaded() || m_pager.isBusy()) {
    trace(TraceError, tr("Internal error: Buffers not available."));
    return;
  }
  const qint64 a = sampleNumber(m_ui->le_mkrpos_1) - 1;
  const qint64 b = sampleNumber(m_ui->le_mkrpos_2) - 1;
  const qint64 lo = std::min(a, b);
  const qint64 hi = std::max(a, b);
  const qint64 samples = m_pager.sampleCount();
  if (lo < 0 || hi < 0 || lo >= samples || hi >= samples)
    return;
  trace(TraceInfo, tr("Rescaling from pos. %1 to pos %2.").arg(lo + 1).arg(hi + 1));
  setActionsEnabled(false);
  // Page reads would move the store under the measurement.
  m_pager.stop();
  m_pager.setBusy(true);
  double sum = 0.0;
  const bool measured = measure(lo, hi, &sum);
  endStoreUse();
  if (!measured)
    return;
  const double rms = std::sqrt(sum / double(hi - lo + 1));
  m_rangeRmsOffset = 20.0 * std::log10(1.0 / rms);
  const WvReadContext& ctx = m_pager.context();
  // An all-zero range has no finite level: the field's top stands for it.
  const double peakToRms = std::isfinite(m_rangeRmsOffset) ? m_rangeRmsOffset - ctx.dPeakOffs
                                                           : LevelLimit;
  showLevels(-ctx.dTagPeakOffs, peakToRms);
}

bool DlgRescale::writeCopy(const QString& output)
{
  const WvReadContext& ctx = m_pager.context();
  const LevelOffsets offsets = targetOffsets(m_ui->le_peak->value(), m_ui->le_pkrms->value());
  WaveformParams params;
  params.iType = VhFileIO::typeWordForFormat(&ctx.iFormat);
  params.dClock = ctx.dClock;
  params.dMarkerClock = ctx.dClock;
  params.lSamples = ctx.lSamples;
  params.dRmsOffset = offsets.rms;
  params.dPeakOffset = offsets.peak;
  params.sComment = ctx.sComment;
  params.sCopyright = ctx.sCopyright;
  params.bLevelOffsetsGiven = true;
  QtProgressDialog progress(this);
  progress.start("Saving waveform...");
  VhFileIO io;
  const bool saved = progress.drive(&io, [&] {
    return io.createWaveform(&params, output, m_pager.dataStore(), m_pager.markerStore(),
                             m_pager.tagsStore());
  });
  progress.finish();
  return saved;
}

void DlgRescale::slot_create()
{
  setActionsEnabled(false);
  trace(TraceInfo, tr("Creating rescaled waveform..."));
  if (!m_pager.isLoaded() || !m_pager.tagsStore() || m_pager.isBusy()) {
    trace(TraceError, tr("Internal error: Buffers not available."));
    setActionsEnabled(!m_pager.isBusy());
    return;
  }
  const QString output = outputName(m_pager.context().sFileName);
  // The writer reads the stores from their start: no page read may move them.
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
