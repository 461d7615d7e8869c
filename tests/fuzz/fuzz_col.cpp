// Colour-set files (INI): loading a set and building the style sheet from it.
#include "tests/fuzz/fuzzworkspace.h"
#include "widgets/colorset.h"

#include <QGuiApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
  static FuzzWorkspace ws(".col");
  static int argc = 1;
  static char name[] = "colfuzz";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  Q_UNUSED(app);
  if (!ws.write(bytes, size))
    return 0;
  ColorSet::loadFromFile(ws.path);
  ColorSet::styleSheet();
  return 0;
}
