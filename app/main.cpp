#include "colorset.h"
#include "mainwindow.h"
#include "settingsstore.h"

#include <QApplication>

int main(int argc, char* argv[])
{
  QApplication::setEffectEnabled(Qt::UI_FadeTooltip, true);
  QApplication app(argc, argv);
  int result = 0;
  {
    // The colour store is read before any window exists and written only
    // after the event loop, so the main window's settings are saved first.
    const auto colorStore = SettingsStore::colors();
    ColorSet colorSet;
    ColorSet::copyPresetToUser();
    ColorSet::load(*colorStore);
    app.setStyleSheet(ColorSet::styleSheet());
    (new MainWindow)->show();
    result = app.exec();
    ColorSet::save(*colorStore);
  }
  return result;
}
