#include "frame/windowplace.h"

#include "base/tracer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// A window not yet shown has no frame of its own: room for a window
// manager's borders and title bar.
const int FrameAllowanceWidth = 16;
const int FrameAllowanceHeight = 48;

// The window's frame around its contents, as the window manager draws it
// once shown; before that, the allowance.
QSize frameMargins(const QWidget* window)
{
  const QSize margins = window->frameGeometry().size() - window->size();
  if (margins.width() > 0 || margins.height() > 0)
    return margins;
  return QSize(FrameAllowanceWidth, FrameAllowanceHeight);
}

int fitted(int place, int length, int start, int room)
{
  return length >= room ? start : std::clamp(place, start, start + room - length);
}

} // namespace

void WindowPlace::restore(QWidget* window, const QPoint& stored, const QPoint& fallback)
{
  const QSize frame = window->size() + frameMargins(window);
  const QScreen* screen = screenMeeting(QRect(stored, frame));
  if (screen) {
    fit(window, stored, screen->availableGeometry());
    // The stored place goes with the next save: the log keeps it.
    if (window->pos() != stored)
      trace(TraceWarning,
            QCoreApplication::translate("WindowPlace", "The stored window place %1, %2 lies "
                                                       "partly beyond the screen: %3, %4 is used.")
                .arg(stored.x())
                .arg(stored.y())
                .arg(window->x())
                .arg(window->y()));
    return;
  }
  // The stored place goes with the next save: the log keeps it.
  trace(TraceWarning,
        QCoreApplication::translate("WindowPlace", "The stored window place %1, %2 "
                                                   "lies on no screen: %3, %4 is used.")
            .arg(stored.x())
            .arg(stored.y())
            .arg(fallback.x())
            .arg(fallback.y()));
  screen = screenMeeting(QRect(fallback, frame));
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  if (screen)
    fit(window, fallback, screen->availableGeometry());
  else
    window->move(fallback);
}

QRect WindowPlace::normalShape(const QWidget* window)
{
  const QRect shown = window->geometry();
  const QRect normal = window->isMaximized() && window->normalGeometry().isValid()
                           ? window->normalGeometry()
                           : shown;
  // pos() is the frame's corner, the geometries the contents'.
  return QRect(normal.topLeft() - (shown.topLeft() - window->pos()), normal.size());
}

void WindowPlace::keepMaximized(QWidget* window, bool maximized)
{
  if (maximized)
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

// The screen that holds most of the area, or none.
const QScreen* WindowPlace::screenMeeting(const QRect& area)
{
  const QScreen* best = nullptr;
  qint64 most = 0;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect common = screen->geometry().intersected(area);
    const qint64 shared = qint64(common.width()) * common.height();
    if (!common.isEmpty() && shared > most) {
      most = shared;
      best = screen;
    }
  }
  return best;
}

void WindowPlace::fit(QWidget* window, const QPoint& place, const QRect& available)
{
  const QSize margins = frameMargins(window);
  const QSize room = available.size() - margins;
  const QSize was = window->size();
  const QSize size = was.boundedTo(room).expandedTo(window->minimumSize());
  if (size != was) {
    // The stored size goes with the next save: the log keeps it.
    trace(TraceWarning,
          QCoreApplication::translate("WindowPlace", "The stored window size %1 x %2 is larger "
                                                     "than the screen: %3 x %4 is used.")
              .arg(was.width())
              .arg(was.height())
              .arg(size.width())
              .arg(size.height()));
    window->resize(size);
  }
  const QSize frame = size + margins;
  window->move(fitted(place.x(), frame.width(), available.left(), available.width()),
               fitted(place.y(), frame.height(), available.top(), available.height()));
}
