#ifndef WINDOWPLACE_H
#define WINDOWPLACE_H

#include <QPoint>
#include <QRect>

class QScreen;
class QWidget;

// Where a window comes back: at its stored place and size, fitted to the
// screen it opens on. A place on a screen since removed (a laptop taken
// from its second monitor) would put the window out of sight, and a size
// larger than the screen the window now opens on would put its far side,
// and the title bar's buttons, beyond the screen's edge.
class WindowPlace
{
public:
  // Moves the window to stored when it meets a screen there, else to
  // fallback; a window larger than that screen's free area is made as
  // large as it, and then moved so that it lies wholly on it.
  static void restore(QWidget* window, const QPoint& stored, const QPoint& fallback);
  // The place (the frame's corner) and size the window has when it is not
  // maximised, the ones to keep: kept maximised, the screen's size would
  // come back as a plain window larger than the screen.
  static QRect normalShape(const QWidget* window);
  // A window kept maximised is shown maximised; its own place and size
  // come back when it leaves that.
  static void keepMaximized(QWidget* window, bool maximized);

private:
  static const QScreen* screenMeeting(const QRect& area);
  static void fit(QWidget* window, const QPoint& place, const QRect& available);
};

#endif
