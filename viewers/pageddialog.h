#ifndef PAGEDDIALOG_H
#define PAGEDDIALOG_H

#include "frame/dlgbase.h"
#include "viewers/waveformpager.h"

#include <QGridLayout>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QSize>

#include <functional>

class CWidgetIQTrace;
class CWidgetTimeline;
class QLabel;
class QPushButton;

// A paging dialog's settings, as the dialog's own group keeps them: the
// window's place.
struct PagedDialogSettings
{
  QPoint pos;
  QSize size;
  bool maximized = false;

  void read(QSettings& settings, const QString& group);
  void write(QSettings& settings, const QString& group) const;
};

// What the View, Edit Markers and Level dialogs share around their pager: a
// local .wv file as the selection, the navigation buttons, the I/Q trace and
// the timeline with the time under the mouse, and the window's place kept in
// the dialog's settings group. Each dialog shows the page in its own way.
class PagedDialog : public DlgBase
{
  Q_OBJECT
public:
  ~PagedDialog() override;

protected:
  // The controls each paging form holds under the same names.
  struct Controls
  {
    QPushButton* reverse;
    QPushButton* forward;
    QPushButton* reverseLittle;
    QPushButton* forwardLittle;
    QPushButton* play;
    QPushButton* stop;
    QPushButton* zoomIn;
    QPushButton* zoomOut;
    QPushButton* start;
    QPushButton* end;
    QLabel* mouseTime;
    QWidget* tracePlace;
    QWidget* timelinePlace;
  };
  // The labels of the shown span: first and last sample, its length, its times.
  struct SpanLabels
  {
    QLabel* first;
    QLabel* last;
    QLabel* length;
    QLabel* startTime;
    QLabel* endTime;
  };

  PagedDialog(QWidget* parent, const WaveformPager::Style& style, const char* settingsGroup);

  // A display filling a form's placeholder, margins zero.
  template <class Display> static Display* placeIn(QWidget* placeholder)
  {
    auto* grid = new QGridLayout(placeholder);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* display = new Display(placeholder);
    grid->addWidget(display, 0, 0);
    return display;
  }

  // After setupUi: places the trace and the timeline and connects the
  // navigation, the displays and the pager.
  void setupPaging(const Controls& controls);
  // The navigation while not playing; only Stop while playing.
  void setNavigationEnabled(bool on);
  // The timeline and the span labels for the page just read; lengthFormat
  // takes the display points as its %1.
  void showSpan(const SpanLabels& labels, const QString& lengthFormat);
  // "Signal Duration: ..." and "Sample Rate: ..." of the loaded file.
  void showFileFacts(QLabel* duration, QLabel* rate);
  // Stops playing and drops the stores, as a close does.
  void releasePage();
  // Loads the file into the pager. On failure nothing of the previous file
  // stays on show (title, page, labels), nothing offers to move, and the
  // user is told why in this dialog, unless they cancelled.
  bool loadFile(const QString& path);
  void showNothingLoaded();
  // With the window marked modified, asks whether to save first, in a box
  // titled title: false keeps the dialog open (Cancel, or a save that failed).
  bool mayClose(const QString& title, const std::function<bool()>& save);

  // Hidden, the dialog reads no pages: playing stops.
  void hideEvent(QHideEvent* event) override;

  // Before a page is read: the displays drop what they show.
  virtual void clearDisplays();
  // A page has been read.
  virtual void showPage() = 0;
  // The cursor moved to index within the page by a click in the trace.
  virtual void showCursorMove(int index);

  WaveformPager m_pager;
  CWidgetIQTrace* m_iqTrace = nullptr;
  CWidgetTimeline* m_timeline = nullptr;

private slots:
  void slot_reverse();
  void slot_forward();
  void slot_reverse_little();
  void slot_forward_little();
  void slot_play();
  void slot_stop();
  void slot_zoomin();
  void slot_zoomout();
  void slot_move_start();
  void slot_move_end();
  void update_position(double dPos);
  void set_position(double dPos);
  void state_position(bool bState);
  void set_zoom_position(int iPosition);

private:
  PagedDialogSettings formSettings() const;
  void showSettings(const PagedDialogSettings& stored);
  QString settingsGroup() const { return m_settingsGroup; }

  const char* m_settingsGroup;
  Controls m_controls = {};
  // What the form shows before any file is loaded.
  QString m_emptyTitle;
  QList<QPair<QLabel*, QString>> m_emptyLabels;
};

#endif
