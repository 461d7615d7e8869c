#ifndef TRACKEDITFIXTURE_H
#define TRACKEDITFIXTURE_H

#include "composer/cwidgettrackedit.h"

#include <QPoint>

// Margins 5/5/2/2: a width of 1090 gives a time axis of exactly 1000 pixels
// from x = 85; a height of 274 gives rows of 100 pixels for two tracks from y = 22.
const int widgetWidth = 1090;
const int widgetHeight = 274;
const int axisLeft = 85;
const int rowTop = 22;
const int rowHeight = 100;

// The widget with its composition reachable, as the editing side sees it.
class TrackEdit : public CWidgetTrackEdit
{
public:
  TrackEdit()
      : CWidgetTrackEdit(nullptr)
  {
    resize(widgetWidth, widgetHeight);
  }
  using CWidgetTrackEdit::setup;
};

inline QPoint rowPoint(int track, int x)
{
  return QPoint(x, rowTop + track * rowHeight + rowHeight / 2);
}

#endif
