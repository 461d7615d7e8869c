#ifndef WINDOWPLACE_H
#define WINDOWPLACE_H

#include <QPoint>

class QWidget;

// Where a window comes back: at its stored place only where it meets a
// screen present now. A place on a screen since removed (a laptop taken
// from its second monitor) would put the window out of sight.
class WindowPlace
{
public:
  // Moves the window, at its present size, to stored when it meets a
  // screen there, else to fallback.
  static void restore(QWidget* window, const QPoint& stored, const QPoint& fallback);
};

#endif
