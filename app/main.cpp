#include "runprogram.h"

#include <QApplication>

int main(int argc, char* argv[])
{
  QApplication::setEffectEnabled(Qt::UI_FadeTooltip, true);
  QApplication app(argc, argv);
  return runProgram();
}
