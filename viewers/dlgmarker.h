#ifndef DLGMARKER_H
#define DLGMARKER_H

#include "pageddialog.h"

#include <QByteArray>

#include <memory>

class QCloseEvent;
class QtNumericEdit;
class Ui_DlgMarker;

// The "Edit Markers" tool: pages through a local .wv waveform, sets, clears,
// toggles or patterns the chosen marker signals between two marker cursors,
// and writes the result as a new file whose samples stay those of the source.
class DlgMarker : public PagedDialog
{
  Q_OBJECT
public:
  enum Action { High = 0, Low = 1, Toggle = 2, Pattern = 3 };

  explicit DlgMarker(QWidget* parent = nullptr);
  ~DlgMarker() override;

  bool init(const QString& path) override;
  QString title() override;
  QString menuPath() override;

  // The file Run writes for a source.
  static QString outputName(const QString& source);
  // Edits count marker bytes; offset is the first byte's distance from the
  // lower cursor, which sets the toggle phase and the pattern position.
  static void editMarkers(char* bytes, qint64 count, quint8 mask, Action action,
                          const QByteArray& pattern, qint64 offset);

protected:
  void closeEvent(QCloseEvent* event) override;

private slots:
  void slot_view_mode(int iIndex);
  void set_mkr_position_1();
  void set_mkr_position_2();
  void slot_mkr_pos_user_1(double dPosition);
  void slot_mkr_pos_user_2(double dPosition);
  void slot_mkr_pos_time_user_1(double dTime);
  void slot_mkr_pos_time_user_2(double dTime);
  void slot_mkr1_start();
  void slot_mkr2_start();
  void slot_mkr1_stop();
  void slot_mkr2_stop();
  void slot_maction(int iIndex);
  void slot_mtraces(int iIndex);
  void slot_mapply();
  void slot_create();

private:
  struct MarkerCursor
  {
    QtNumericEdit* sampleField;
    QtNumericEdit* timeField;
    int traceMarker;
    int timelineMarker;
    qint64 position = 0;
  };

  void showPage() override;
  void moveMarkerCursor(MarkerCursor& cursor, double sampleNumber);
  void setFromTime(MarkerCursor& cursor, double seconds);
  bool editBetween(qint64 lo, qint64 hi, quint8 mask, Action action, const QByteArray& pattern);
  bool save();

  std::unique_ptr<Ui_DlgMarker> m_ui;
  MarkerCursor m_cursor1;
  MarkerCursor m_cursor2;
  bool m_writing = false;
};

#endif
