#include "app/runprogram.h"

#include "app/mainwindow.h"
#include "core/samplestore.h"
#include "frame/settingsstore.h"
#include "widgets/applicationstyle.h"
#include "widgets/colorset.h"

#include <QApplication>

#include <memory>

namespace {

const int kWindowFailedExitCode = 1;

} // namespace

int runProgram()
{
  SampleStore::removeLeftovers();
  // The colour store is read before any window exists and written only
  // after the event loop, so the main window's settings are saved first.
  const auto colorStore = SettingsStore::colors();
  ColorSet colorSet;
  ColorSet::copyPresetToUser();
  ColorSet::load(*colorStore);
  ApplicationStyle::apply();
  // Deleted only once the event loop has returned: a tool whose work lets
  // events run, and so the close, is off the stack by then.
  const auto window = std::make_unique<MainWindow>();
  if (!window->isStarted()) {
    // It has told the user why; nothing of this run is kept.
    return kWindowFailedExitCode;
  }
  window->show();
  const int result = QApplication::exec();
  ColorSet::save(*colorStore);
  // The log has gone with the window: a failure can only be told here.
  QString failure;
  if (!SettingsStore::commit(*colorStore, &failure))
    qWarning("The settings file cannot be written. %s", qPrintable(failure));
  return result;
}
