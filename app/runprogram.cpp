#include "app/runprogram.h"

#include "app/mainwindow.h"
#include "base/leftoversweep.h"
#include "base/settingsstore.h"
#include "widgets/applicationstyle.h"
#include "widgets/colorset.h"

#include <QApplication>
#include <QDir>

#include <memory>

namespace {

const int kWindowFailedExitCode = 1;

} // namespace

int runProgram()
{
  // What ended runs left in the temporary folder goes, and the folders of
  // pairs whose write was cut short, recorded there, are put right.
  LeftoverSweep::sweep(QDir::tempPath());
  // The colour store is read before any window exists and written after
  // the event loop, so the main window's settings are saved first; the
  // window writes the colours into it as they change, so the last write
  // takes only what changed since.
  const auto colorStore = SettingsStore::colors();
  ColorSet colorSet;
  ColorSet::copyPresetToUser();
  ColorSet::load(*colorStore);
  ApplicationStyle::apply();
  // Deleted only once the event loop has returned: a tool whose work lets
  // events run, and so the close, is off the stack by then.
  const auto window =
      std::make_unique<MainWindow>(nullptr, QCoreApplication::arguments(), colorStore.get());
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
