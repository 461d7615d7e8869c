#ifndef DLGVIEW_H
#define DLGVIEW_H

#include "dlgbase.h"
#include "waveformpager.h"

#include <memory>

class CWidgetConstellation;
class CWidgetIQTrace;
class CWidgetSpectrum;
class CWidgetTimeline;
class QCloseEvent;
class Ui_DlgView;

// The "View Waveform" tool: pages through a local .wv waveform and shows each
// page at once as an I/Q trace with its marker lane, a spectrum or waterfall,
// a constellation and a timeline of the whole file, with a cursor readout and
// its distance to a reference cursor.
class DlgView : public DlgBase
{
  Q_OBJECT
public:
  explicit DlgView(QWidget* parent = nullptr);
  ~DlgView() override;

  bool init(const QString& path) override;
  QString title() override;
  QString menuPath() override;
  bool isAvailable(bool local) override;
  bool acceptsSelection(bool isFile) override;
  bool acceptsType(QString type) override;

public slots:
  void writeSettings(QSettings& settings) override;
  void readSettings(QSettings& settings) override;

protected:
  void closeEvent(QCloseEvent* event) override;

private slots:
  void slot_reverse();
  void slot_forward();
  void slot_reverse_little();
  void slot_forward_little();
  void slot_play();
  void slot_stop();
  void slot_zoomin();
  void slot_zoomout();
  void slot_zoomin_y();
  void slot_zoomout_y();
  void slot_move_start();
  void slot_move_end();
  void slot_view_mode(int iIndex);
  void slot_spectrum_mode(int iIndex);
  void update_position(double dPos);
  void set_position(double dPos);
  void state_position(bool bState);
  void set_csr_data(qlonglong lSample, double dI, double dQ);
  void set_zoom_position(int iPosition);
  void fix_ref_csr(bool bChecked);

private:
  void clearDisplays();
  void showPage();
  void setNavigationEnabled(bool on);
  // An absolute sample as an index within the page; outside it stays outside.
  int pageIndex(qint64 sample) const;

  std::unique_ptr<Ui_DlgView> m_ui;
  WaveformPager m_pager;
  CWidgetSpectrum* m_spectrum;
  CWidgetConstellation* m_constellation;
  CWidgetIQTrace* m_iqTrace;
  CWidgetTimeline* m_timeline;
};

#endif
