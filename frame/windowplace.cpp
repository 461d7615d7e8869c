#include "frame/windowplace.h"

#include "base/tracer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

void WindowPlace::restore(QWidget* window, const QPoint& stored, const QPoint& fallback)
{
  const QRect there(stored, window->frameGeometry().size());
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen->geometry().intersects(there)) {
      window->move(stored);
      return;
    }
  }
  // The stored place goes with the next save: the log keeps it.
  trace(TraceWarning,
        QCoreApplication::translate("WindowPlace", "The stored window place %1, %2 "
                                                   "lies on no screen: %3, %4 is used.")
            .arg(stored.x())
            .arg(stored.y())
            .arg(fallback.x())
            .arg(fallback.y()));
  window->move(fallback);
}
