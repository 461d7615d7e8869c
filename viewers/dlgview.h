#ifndef DLGVIEW_H
#define DLGVIEW_H

#include "viewers/pageddialog.h"

#include <memory>

class CWidgetConstellation;
class CWidgetSpectrum;
class Ui_DlgView;

// The "View Waveform" tool: pages through a local .wv waveform and shows each
// page at once as an I/Q trace with its marker lane, a spectrum or waterfall,
// a constellation and a timeline of the whole file, with a cursor readout and
// its distance to a reference cursor.
class DlgView : public PagedDialog
{
  Q_OBJECT
public:
  explicit DlgView(QWidget* parent = nullptr);
  ~DlgView() override;

  bool init(const QString& path) override;

protected:
  bool leave() override;

private slots:
  void slot_zoomin_y();
  void slot_zoomout_y();
  void slot_view_mode(int iIndex);
  void slot_spectrum_mode(int iIndex);
  void set_csr_data(qlonglong lSample, double dI, double dQ);
  void fix_ref_csr(bool bChecked);

private:
  void clearDisplays() override;
  void showPage() override;
  void showCursorMove(int index) override;
  void clearCursorReadout();

  std::unique_ptr<Ui_DlgView> m_ui;
  CWidgetSpectrum* m_spectrum;
  CWidgetConstellation* m_constellation;
};

#endif
