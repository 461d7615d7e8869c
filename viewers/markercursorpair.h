#ifndef MARKERCURSORPAIR_H
#define MARKERCURSORPAIR_H

#include <QObject>
#include <QtGlobal>

class CWidgetIQTrace;
class CWidgetTimeline;
class QPushButton;
class QtNumericEdit;
class WaveformPager;

// The two marker cursors of the Edit Markers and Level dialogs, which bound
// the range they work on. Each has a sample field (numbers from 0, as View counts) and a time
// field that follow each other, a button to the paging cursor and buttons to
// the first and the last sample; it shows as trace range marker 1 or 2 and as
// timeline marker 0 or 1.
class MarkerCursorPair : public QObject
{
  Q_OBJECT
public:
  struct Widgets
  {
    QtNumericEdit* sample;
    QtNumericEdit* time;
    QPushButton* set;
    QPushButton* first;
    QPushButton* last;
  };
  // Where the dialogs differ.
  struct Style
  {
    // The paging cursor moves with an edited marker cursor.
    bool cursorFollows = false;
    // Trace markers off the page sit just beside it instead of where they lie.
    bool clampToPage = false;
  };

  MarkerCursorPair(QObject* parent, WaveformPager* pager, CWidgetIQTrace* trace,
                   CWidgetTimeline* timeline, const Widgets& first, const Widgets& second,
                   const Style& style);

  // The fields' ranges for a loaded file.
  void fitTo(qint64 samples, double clock);
  // 0-based sample of cursor which (0 or 1).
  qint64 position(int which) const { return m_position[which]; }
  // Sets cursor which to a sample number, whether or not the field changes.
  void place(int which, double sampleNumber);
  // Both cursors as the trace's range markers on the page just read.
  void showOnTrace();

private:
  void setupFields(const Widgets& w);
  void connectCursor(int which);
  void moveTo(int which, double sampleNumber);
  void setFromTime(int which, double seconds);
  void showTime(int which);
  int traceIndex(qint64 sample) const;

  WaveformPager* m_pager;
  CWidgetIQTrace* m_trace;
  CWidgetTimeline* m_timeline;
  Widgets m_widgets[2];
  Style m_style;
  qint64 m_position[2] = {0, 0};
};

#endif
