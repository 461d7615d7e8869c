#include "modulesdb.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

// Until the main window exists, the entry shows the tool menus alone.
int main(int argc, char* argv[])
{
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Varnholt Zintara");
  ModulesDb modules;
  window.menuBar()->addMenu("File");
  modules.buildMenus(window.menuBar());
  window.resize(800, 600);
  window.show();
  return app.exec();
}
