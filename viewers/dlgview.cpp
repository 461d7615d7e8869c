#include "dlgview.h"

#include "cwidgetconstellation.h"
#include "cwidgetiqtrace.h"
#include "cwidgetspectrum.h"
#include "cwidgettimeline.h"
#include "ui_dlgview.h"

#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>

#include <algorithm>
#include <cmath>

namespace {

const int TimelineColorRole = 26;
const int FrequencyView = 5;
const int WaterfallMode = 1;
const double LogFloor = 1e-12;
const double Pi = 3.141592654;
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

// The phase of a sample in radians, with the axes exact.
double phaseOf(double i, double q)
{
  if (i == 0.0)
    return q > 0.0 ? Pi / 2 : -Pi / 2;
  if (q == 0.0)
    return i > 0.0 ? 0.0 : Pi;
  return std::atan2(q, i);
}

WaveformPager::Style viewStyle()
{
  WaveformPager::Style style;
  style.context = "DlgView";
  return style;
}

} // namespace

DlgView::DlgView(QWidget* parent)
    : DlgBase(parent)
    , m_ui(std::make_unique<Ui_DlgView>())
    , m_pager(this, viewStyle())
{
  m_ui->setupUi(this);
  m_ui->l_set->hide();
  m_spectrum = placeIn<CWidgetSpectrum>(m_ui->w_spectrum);
  m_constellation = placeIn<CWidgetConstellation>(m_ui->w_constellation);
  m_iqTrace = placeIn<CWidgetIQTrace>(m_ui->w_iqtrace);
  m_timeline = placeIn<CWidgetTimeline>(m_ui->w_timeline);
  m_timeline->setColorRole(TimelineColorRole);
  m_spectrum->setShowReadout(true);
  m_iqTrace->setShowMarkerLane(true);
  m_iqTrace->setShowCursor(true);

  connect(m_ui->pb_rev, &QPushButton::clicked, this, &DlgView::slot_reverse);
  connect(m_ui->pb_fwd, &QPushButton::clicked, this, &DlgView::slot_forward);
  connect(m_ui->pb_revlittle, &QPushButton::clicked, this, &DlgView::slot_reverse_little);
  connect(m_ui->pb_fwdlittle, &QPushButton::clicked, this, &DlgView::slot_forward_little);
  connect(m_ui->pb_play, &QPushButton::clicked, this, &DlgView::slot_play);
  connect(m_ui->pb_stop, &QPushButton::clicked, this, &DlgView::slot_stop);
  connect(m_ui->pb_zoomin, &QPushButton::clicked, this, &DlgView::slot_zoomin);
  connect(m_ui->pb_zoomout, &QPushButton::clicked, this, &DlgView::slot_zoomout);
  connect(m_ui->pb_zoomin_y, &QPushButton::clicked, this, &DlgView::slot_zoomin_y);
  connect(m_ui->pb_zoomout_y, &QPushButton::clicked, this, &DlgView::slot_zoomout_y);
  connect(m_ui->pb_start, &QPushButton::clicked, this, &DlgView::slot_move_start);
  connect(m_ui->pb_end, &QPushButton::clicked, this, &DlgView::slot_move_end);
  connect(m_ui->pb_csr_ref, &QPushButton::clicked, this, &DlgView::fix_ref_csr);
  connect(m_ui->cb_ViewMode, &QComboBox::currentIndexChanged, this, &DlgView::slot_view_mode);
  connect(m_ui->cb_SMode, &QComboBox::currentIndexChanged, this, &DlgView::slot_spectrum_mode);
  connect(m_ui->cb_close, &QPushButton::clicked, this, &DlgView::close);

  connect(m_iqTrace, &CWidgetIQTrace::mouseZoomSet, this, &DlgView::set_zoom_position);
  connect(m_iqTrace, &CWidgetIQTrace::zoom_in, this, &DlgView::slot_zoomin);
  connect(m_iqTrace, &CWidgetIQTrace::zoom_out, this, &DlgView::slot_zoomout);
  connect(m_iqTrace, &CWidgetIQTrace::mouseCsrData, this, &DlgView::set_csr_data);
  connect(m_timeline, &CWidgetTimeline::mouse_xpos, this, &DlgView::update_position);
  connect(m_timeline, &CWidgetTimeline::set_xpos, this, &DlgView::set_position);
  connect(m_timeline, &CWidgetTimeline::state_xpos, this, &DlgView::state_position);

  connect(&m_pager, &WaveformPager::pageCleared, this, &DlgView::clearDisplays);
  connect(&m_pager, &WaveformPager::pageShown, this, &DlgView::showPage);
  connect(&m_pager, &WaveformPager::playingChanged, this,
          [this](bool playing) { setNavigationEnabled(!playing); });
}

DlgView::~DlgView() = default;

bool DlgView::init(const QString& path)
{
  if (!m_pager.load(path))
    return false;
  slot_view_mode(m_ui->cb_ViewMode->currentIndex());
  setNavigationEnabled(true);
  m_pager.fillDisplay(m_pager.pageStart());
  const double clock = m_pager.clock();
  const qint64 samples = m_pager.sampleCount();
  setWindowTitle(QDir::toNativeSeparators(path) + " - View Waveform");
  m_ui->l_playtime->setText(formatWithSiPrefix(double(samples) / clock, "s"));
  m_ui->l_samples->setText(QString("%1").arg(samples));
  m_ui->l_rate->setText(formatWithSiPrefix(clock, "Hz"));
  return true;
}

QString DlgView::title()
{
  return tr("View");
}

QString DlgView::menuPath()
{
  return tr("/Analyze/View Content");
}

bool DlgView::isAvailable(bool local)
{
  return local;
}

bool DlgView::acceptsSelection(bool isFile)
{
  return isFile;
}

bool DlgView::acceptsType(QString type)
{
  return type == "WV";
}

void DlgView::writeSettings(QSettings& settings)
{
  settings.beginGroup("View");
  settings.setValue("pos", pos());
  settings.setValue("size", size());
  settings.endGroup();
}

void DlgView::readSettings(QSettings& settings)
{
  settings.beginGroup("View");
  move(settings.value("pos", DefaultPosition).toPoint());
  resize(settings.value("size", DefaultSize).toSize());
  settings.endGroup();
}

void DlgView::closeEvent(QCloseEvent* event)
{
  m_pager.stop();
  m_pager.release();
  event->accept();
}

int DlgView::pageIndex(qint64 sample) const
{
  const qint64 index = sample - m_pager.pageStart();
  return int(std::clamp<qint64>(index, -1, m_pager.page().size()));
}

void DlgView::clearDisplays()
{
  m_spectrum->clear();
  m_constellation->clear();
  m_iqTrace->clear();
}

void DlgView::showPage()
{
  const QList<CWidgetBase::IQData>& page = m_pager.page();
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
  m_iqTrace->setCursor(pageIndex(m_pager.cursor()));
  m_iqTrace->update();
  m_iqTrace->setMarker(1, pageIndex(m_pager.referenceCursor()));
  m_iqTrace->setMarker(2, pageIndex(m_pager.cursor()));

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

void DlgView::setNavigationEnabled(bool on)
{
  for (QPushButton* button : {m_ui->pb_play, m_ui->pb_rev, m_ui->pb_fwd, m_ui->pb_revlittle,
                              m_ui->pb_fwdlittle, m_ui->pb_start, m_ui->pb_end, m_ui->pb_zoomin,
                              m_ui->pb_zoomout})
    button->setEnabled(on);
  m_timeline->setScaleMode(on);
  m_ui->pb_stop->setEnabled(!on);
}

void DlgView::slot_reverse()
{
  m_pager.reverse();
}

void DlgView::slot_forward()
{
  m_pager.forward();
}

void DlgView::slot_reverse_little()
{
  m_pager.reverseLittle();
}

void DlgView::slot_forward_little()
{
  m_pager.forwardLittle();
}

void DlgView::slot_play()
{
  m_pager.play();
}

void DlgView::slot_stop()
{
  m_pager.stop();
  setNavigationEnabled(true);
}

void DlgView::slot_zoomin()
{
  m_pager.zoomIn();
}

void DlgView::slot_zoomout()
{
  m_pager.zoomOut();
}

void DlgView::slot_zoomin_y()
{
  m_pager.zoomInFrequency();
}

void DlgView::slot_zoomout_y()
{
  m_pager.zoomOutFrequency();
}

void DlgView::slot_move_start()
{
  m_pager.moveStart();
}

void DlgView::slot_move_end()
{
  m_pager.moveEnd();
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

void DlgView::update_position(double dPos)
{
  const double seconds = double(m_pager.sampleCount()) / m_pager.clock() * dPos;
  m_ui->l_set->setText(formatWithSiPrefix(seconds, "s"));
}

void DlgView::set_position(double dPos)
{
  m_pager.setPosition(dPos);
}

void DlgView::state_position(bool bState)
{
  m_ui->l_set->setVisible(bState);
}

void DlgView::set_csr_data(qlonglong lSample, double dI, double dQ)
{
  const qint64 sample = m_pager.pageStart() + lSample;
  const double clock = m_pager.clock();
  m_ui->l_csr_sample->setText(QString("%1").arg(sample));
  m_ui->l_csr_time->setText(formatWithSiPrefix(double(sample) / clock, "s"));
  m_ui->l_csr_i->setText(formatWithSiPrefix(dI, "V"));
  m_ui->l_csr_q->setText(formatWithSiPrefix(dQ, "V"));
  const double level = 20.0 * std::log10(std::sqrt(dI * dI + dQ * dQ) + LogFloor);
  m_ui->l_csr_logmag->setText(QString("%1 dB").arg(level, 0, 'g', 3));
  // The label names degrees, so the readout shows degrees.
  m_ui->l_csr_phase->setText(formatWithSiPrefix(phaseOf(dI, dQ) * 180.0 / Pi, QString::fromUtf8("°")));
  if (m_ui->pb_csr_ref->isChecked()) {
    const qint64 delta = sample - m_pager.referenceCursor();
    m_ui->l_csr_dsamples->setText(QString("%1").arg(delta));
    m_ui->l_csr_dtime->setText(formatWithSiPrefix(double(delta) / clock, "s"));
  }
}

void DlgView::set_zoom_position(int iPosition)
{
  m_pager.setCursorInPage(iPosition);
  m_iqTrace->setMarker(2, pageIndex(m_pager.cursor()));
  m_timeline->setMarker(1, double(m_pager.cursor()), true);
  m_timeline->update();
  m_iqTrace->update();
}

void DlgView::fix_ref_csr(bool bChecked)
{
  m_iqTrace->setShowRangeMarkers(bChecked);
  if (bChecked) {
    const qint64 cursor = m_pager.cursor();
    m_iqTrace->setMarker(1, pageIndex(cursor));
    m_iqTrace->setMarker(2, pageIndex(cursor));
    m_pager.setReferenceCursor(cursor);
    m_timeline->setMarker(0, double(cursor), true);
    m_timeline->setMarker(1, double(cursor), true);
    m_timeline->update();
  } else {
    m_ui->l_csr_dsamples->setText("---");
    m_ui->l_csr_dtime->setText("---");
  }
  m_iqTrace->update();
}
