#include "viewers/dlgview.h"

#include "core/siprefix.h"
#include "core/waveformformat.h"
#include "ui_dlgview.h"
#include "widgets/cwidgetconstellation.h"
#include "widgets/cwidgetiqtrace.h"
#include "widgets/cwidgetspectrum.h"
#include "widgets/cwidgettimeline.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace {

const int FrequencyView = 5;
const int WaterfallMode = 1;
const double LogFloor = 1e-12;
const double Pi = 3.141592654;
const char* const NoReadout = "---";
// The step between two neighbouring 16-bit sample words at full scale 1.0.
const double WordStep = 1.0 / 32767.0;

// The phase of a sample in radians, with the axes exact.
double phaseOf(double i, double q)
{
  if (i == 0.0)
    return q > 0.0 ? Pi / 2 : -Pi / 2;
  if (q == 0.0)
    return i > 0.0 ? 0.0 : Pi;
  return std::atan2(q, i);
}

// A readout with the decimals its quantity resolves: the last digit shown
// is no finer than what one word step changes (step > 0; infinite for none).
QString resolved(double value, double step)
{
  const int decimals = std::isfinite(step) ? std::max(0, int(std::floor(-std::log10(step)))) : 0;
  const double scale = std::pow(10.0, decimals);
  const double rounded = std::round(value * scale) / scale;
  // What rounds to nothing reads 0, not -0.
  return QString::number(rounded == 0.0 ? 0.0 : rounded, 'f', decimals);
}

// One word step changes I or Q by a step, the magnitude m by up to a step,
// so its level by 20 log10(1 + step / m) dB and its phase by up to
// atan(step / m).
double levelStep(double magnitude)
{
  return magnitude > 0.0 ? 20.0 * std::log10(1.0 + WordStep / magnitude) : HUGE_VAL;
}

double phaseStepDegrees(double magnitude)
{
  return std::atan2(WordStep, magnitude) * 180.0 / Pi;
}

WaveformPager::Style viewStyle()
{
  WaveformPager::Style style;
  style.context = "DlgView";
  return style;
}

} // namespace

DlgView::DlgView(QWidget* parent)
    : PagedDialog(parent, viewStyle(), "View")
    , m_ui(std::make_unique<Ui_DlgView>())
{
  describe({tr("View"), tr("/Analyze/View Content"), ToolDescriptor::Files, "WV"});
  m_ui->setupUi(this);
  m_spectrum = placeIn<CWidgetSpectrum>(m_ui->w_spectrum);
  m_constellation = placeIn<CWidgetConstellation>(m_ui->w_constellation);
  setupPaging({m_ui->pb_rev, m_ui->pb_fwd, m_ui->pb_revlittle, m_ui->pb_fwdlittle, m_ui->pb_play,
               m_ui->pb_stop, m_ui->pb_zoomin, m_ui->pb_zoomout, m_ui->pb_start, m_ui->pb_end,
               m_ui->l_set, m_ui->w_iqtrace, m_ui->w_timeline});
  m_spectrum->setShowReadout(true);
  m_iqTrace->setShowMarkerLane(true);

  connect(m_ui->pb_zoomin_y, &QPushButton::clicked, this, &DlgView::slot_zoomin_y);
  connect(m_ui->pb_zoomout_y, &QPushButton::clicked, this, &DlgView::slot_zoomout_y);
  connect(m_ui->pb_csr_ref, &QPushButton::clicked, this, &DlgView::fix_ref_csr);
  connect(m_ui->cb_ViewMode, &QComboBox::currentIndexChanged, this, &DlgView::slot_view_mode);
  connect(m_ui->cb_SMode, &QComboBox::currentIndexChanged, this, &DlgView::slot_spectrum_mode);
  connect(m_ui->cb_close, &QPushButton::clicked, this, &DlgView::close);
  connect(m_iqTrace, &CWidgetIQTrace::mouseCsrData, this, &DlgView::set_csr_data);
}

DlgView::~DlgView() = default;

bool DlgView::init(const QString& path)
{
  if (!loadFile(path))
    return false;
  // The reference outlives the load; fixed far into a longer file, it would
  // give deltas to a sample this one does not have.
  m_pager.setReferenceCursor(
      std::clamp<qint64>(m_pager.referenceCursor(), 0, m_pager.sampleCount() - 1));
  slot_view_mode(m_ui->cb_ViewMode->currentIndex());
  setNavigationEnabled(true);
  m_pager.fillDisplay(m_pager.pageStart());
  const double clock = m_pager.clock();
  const qint64 samples = m_pager.sampleCount();
  setWindowTitle(QDir::toNativeSeparators(path) + " - View Waveform");
  m_ui->l_playtime->setText(formatWithSiPrefix(double(samples) / clock, "s"));
  m_ui->l_samples->setText(QString("%1").arg(samples));
  m_ui->l_rate->setText(formatWithSiPrefix(clock, "Hz", ClockResolutionHz));
  return true;
}

bool DlgView::leave()
{
  releasePage();
  return true;
}

void DlgView::clearDisplays()
{
  m_spectrum->clear();
  m_constellation->clear();
  m_iqTrace->clear();
}

void DlgView::showPage()
{
  const QList<IQData>& page = m_pager.page();
  const qint64 start = m_pager.pageStart();
  const double clock = m_pager.clock();
  const double top = WaveformPager::spectrumTop(clock);

  m_spectrum->setDataAt(WaveformPager::sixteenBitView(page), start);
  m_spectrum->setClock(clock);
  m_spectrum->setFixedRange(true, 0.0, top);
  m_constellation->setData(page);

  m_iqTrace->setDataWithMarkers(page, m_pager.pageMarkers());
  m_iqTrace->setClock(clock);
  m_iqTrace->setFrequencyRange(m_pager.frequencyRange());
  const int cursorIndex = m_pager.pageIndex(m_pager.cursor());
  // A cursor left behind by a move (|<, >|, a page) is not on show: its
  // readout would describe a sample the page does not hold.
  if (cursorIndex < 0 || cursorIndex >= page.size())
    clearCursorReadout();
  m_iqTrace->setCursor(cursorIndex);
  m_iqTrace->update();
  m_iqTrace->setMarker(1, m_pager.pageIndex(m_pager.referenceCursor()));
  m_iqTrace->setMarker(2, m_pager.pageIndex(m_pager.cursor()));

  m_timeline->setMarker(0, double(m_pager.referenceCursor()), true);
  m_timeline->setMarker(1, double(m_pager.cursor()), true);
  m_timeline->setTotal(double(m_pager.sampleCount()));
  m_timeline->setViewStart(double(start));
  m_timeline->setViewLength(double(page.size()));
  m_timeline->update();

  m_ui->l_f1_min->setText(formatWithSiPrefix(-top, "Hz"));
  m_ui->l_f1_max->setText(formatWithSiPrefix(top, "Hz"));
  m_iqTrace->setFirstSample(start + 1);
  m_iqTrace->setLastSample(start + page.size() + 1);
}

void DlgView::slot_zoomin_y()
{
  m_pager.zoomInFrequency();
}

void DlgView::slot_zoomout_y()
{
  m_pager.zoomOutFrequency();
}

void DlgView::slot_view_mode(int)
{
  const int mode = m_ui->cb_ViewMode->currentIndex();
  if (mode >= 0 && mode <= FrequencyView)
    m_iqTrace->setLayout(mode);
  m_iqTrace->update();
  m_ui->pb_zoomin_y->setEnabled(mode == FrequencyView);
  m_ui->pb_zoomout_y->setEnabled(mode == FrequencyView);
}

void DlgView::slot_spectrum_mode(int)
{
  m_spectrum->setMode(m_ui->cb_SMode->currentIndex() == WaterfallMode ? WaterfallMode : 0);
  m_spectrum->update();
}

void DlgView::set_csr_data(qlonglong lSample, double dI, double dQ)
{
  const qint64 sample = m_pager.pageStart() + lSample;
  const double clock = m_pager.clock();
  m_ui->l_csr_sample->setText(QString("%1").arg(sample));
  // One sample period as the resolution, so that late in a long file
  // neighbouring samples still read apart.
  m_ui->l_csr_time->setText(formatWithSiPrefix(double(sample) / clock, "s", 1.0 / clock));
  m_ui->l_csr_i->setText(resolved(dI, WordStep) + " V");
  m_ui->l_csr_q->setText(resolved(dQ, WordStep) + " V");
  const double magnitude = std::sqrt(dI * dI + dQ * dQ);
  const double level = 20.0 * std::log10(magnitude + LogFloor);
  m_ui->l_csr_logmag->setText(resolved(level, levelStep(magnitude)) + " dB");
  // The label names degrees, so the readout shows degrees.
  m_ui->l_csr_phase->setText(resolved(phaseOf(dI, dQ) * 180.0 / Pi, phaseStepDegrees(magnitude)) +
                             QString::fromUtf8(" °"));
  if (m_ui->pb_csr_ref->isChecked()) {
    const qint64 delta = sample - m_pager.referenceCursor();
    m_ui->l_csr_dsamples->setText(QString("%1").arg(delta));
    m_ui->l_csr_dtime->setText(formatWithSiPrefix(double(delta) / clock, "s", 1.0 / clock));
  }
}

void DlgView::clearCursorReadout()
{
  for (QLabel* label :
       {m_ui->l_csr_time, m_ui->l_csr_sample, m_ui->l_csr_i, m_ui->l_csr_q, m_ui->l_csr_logmag,
        m_ui->l_csr_phase, m_ui->l_csr_dsamples, m_ui->l_csr_dtime})
    label->setText(NoReadout);
}

void DlgView::showCursorMove(int)
{
  m_iqTrace->setMarker(2, m_pager.pageIndex(m_pager.cursor()));
  m_timeline->setMarker(1, double(m_pager.cursor()), true);
  m_timeline->update();
  m_iqTrace->update();
}

void DlgView::fix_ref_csr(bool bChecked)
{
  m_iqTrace->setShowRangeMarkers(bChecked);
  if (bChecked) {
    const qint64 cursor = m_pager.cursor();
    m_iqTrace->setMarker(1, m_pager.pageIndex(cursor));
    m_iqTrace->setMarker(2, m_pager.pageIndex(cursor));
    m_pager.setReferenceCursor(cursor);
    m_timeline->setMarker(0, double(cursor), true);
    m_timeline->setMarker(1, double(cursor), true);
    m_timeline->update();
  } else {
    m_ui->l_csr_dsamples->setText(NoReadout);
    m_ui->l_csr_dtime->setText(NoReadout);
  }
  m_iqTrace->update();
}
