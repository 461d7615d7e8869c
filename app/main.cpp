#include "app/runprogram.h"
#include "core/avxstate.h"

#include <QApplication>

int main(int argc, char* argv[])
{
  QApplication::setEffectEnabled(Qt::UI_FadeTooltip, true);
  QApplication app(argc, argv);
  // The GUI library's start-up leaves the registers in a state that slows
  // this thread's computing, and every thread it starts.
  AvxState::clearUpperHalves();
  return runProgram();
}
