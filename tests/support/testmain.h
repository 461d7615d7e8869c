#ifndef TESTMAIN_H
#define TESTMAIN_H

#include "tests/support/scriptedprompts.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// Runs a test class headless, with settings in a fresh folder of its own and
// every prompt answered by the script (nothing ever blocks).
#define ZINTARA_TEST_MAIN(TestClass)                                                               \
  int main(int argc, char* argv[])                                                                 \
  {                                                                                                \
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                            \
      qputenv("QT_QPA_PLATFORM", "offscreen");                                                     \
    QTemporaryDir settingsDir;                                                                     \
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
