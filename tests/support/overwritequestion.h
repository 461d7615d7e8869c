#ifndef OVERWRITEQUESTION_H
#define OVERWRITEQUESTION_H

#include "tests/support/filefixture.h"
#include "tests/support/formlookup.h"
#include "tests/support/scriptedprompts.h"

#include <QTest>

// The question a tool asks before it replaces an earlier result: the table
// of the user's two answers, the earlier file, and what the run left.
inline void overwriteAnswers()
{
  QTest::addColumn<int>("answer");
  QTest::addColumn<bool>("replaced");
  QTest::newRow("yes") << int(QMessageBox::Yes) << true;
  QTest::newRow("no") << int(QMessageBox::No) << false;
}

// Leaves an earlier result at `output` and scripts the user's answer.
inline bool earlierResult(const QString& output, int answer)
{
  ScriptedPrompts::current()->clear();
  ScriptedPrompts::current()->answer(answer);
  return writeFile(output, "earlier result");
}

// The run asked once, and wrote its waveform over the earlier result only
// when the user agreed.
inline void checkReplaced(const QString& output, bool replaced)
{
  QCOMPARE(ScriptedPrompts::current()->titles(), QStringList{"Overwrite File"});
  QCOMPARE(readFile(output).startsWith("{TYPE:"), replaced);
  QCOMPARE(readFile(output) == "earlier result", !replaced);
}

// A "No" is the user's choice, no failure: the status says nothing failed,
// and the page of Run shows again with the values typed there.
inline void checkDeclined(QObject* dialog)
{
  QVERIFY(!child<QTextEdit>(dialog, "te_result")->toPlainText().contains("failed"));
  QVERIFY(child<QStackedWidget>(dialog, "sw_assist")
              ->currentWidget()
              ->isAncestorOf(child<QWidget>(dialog, "pb_create")));
}

#endif
