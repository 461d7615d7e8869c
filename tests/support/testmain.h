#ifndef TESTMAIN_H
#define TESTMAIN_H

#include "tests/support/diewithparent.h"
#include "tests/support/scriptedprompts.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The headless platform with one screen of a common desktop's size, its
// description written into folder: the platform's own screen is smaller
// than the windows' first sizes, which would then be fitted to it.
inline void useDesktopScreen(const QString& folder)
{
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (!platform.isEmpty() && platform != "offscreen")
    return;
  const QString config = folder + "/screen.json";
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write("{\"screens\": [{\"name\": \"Desktop\", \"x\": 0, \"y\": 0, \"width\": "
                 "1920, \"height\": 1080, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, "
                 "\"dpr\": 1}]}") < 0)
    return;
  file.close();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
}

// Runs a test class headless, with settings in a fresh folder of its own and
// every prompt answered by the script (nothing ever blocks); it dies with
// whatever runs it, and the processes it starts die with it.
#define ZINTARA_TEST_MAIN(TestClass)                                                               \
  int main(int argc, char* argv[])                                                                 \
  {                                                                                                \
    dieWithRunner();                                                                               \
    QTemporaryDir settingsDir;                                                                     \
    useDesktopScreen(settingsDir.path());                                                          \
    qputenv("XDG_CONFIG_HOME", settingsDir.path().toLocal8Bit());                                  \
    QApplication app(argc, argv);                                                                  \
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());            \
    ScriptedPrompts prompts;                                                                       \
    ScriptedPrompts::install(&prompts);                                                            \
    TestClass tc;                                                                                  \
    QTEST_SET_MAIN_SOURCE_PATH                                                                     \
    return QTest::qExec(&tc, argc, argv);                                                          \
  }

#endif
