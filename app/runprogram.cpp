#include "runprogram.h"

#include "colorset.h"
#include "mainwindow.h"
#include "settingsstore.h"

#include <QApplication>

namespace {

const int kWindowFailedExitCode = 1;

} // namespace

int runProgram()
{
  // The colour store is read before any window exists and written only
  // after the event loop, so the main window's settings are saved first.
  const auto colorStore = SettingsStore::colors();
  ColorSet colorSet;
  ColorSet::copyPresetToUser();
  ColorSet::load(*colorStore);
  qApp->setStyleSheet(ColorSet::styleSheet());
  MainWindow* window = new MainWindow;
  if (!window->isStarted()) {
    // It has told the user why; nothing of this run is kept.
    delete window;
    return kWindowFailedExitCode;
  }
  window->show();
  const int result = QApplication::exec();
  ColorSet::save(*colorStore);
  return result;
}
