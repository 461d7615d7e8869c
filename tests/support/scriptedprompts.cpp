/*
 * Implements the scripted prompt handler that tests put in place of real prompts. install makes
 * one instance both the global current one and the UserPrompt handler. Each prompt method first
 * records what was asked, which also runs the ask hook, then takes the next queued answer, or
 * gives a cancelling answer when the queue is empty. Answers come from one queue shared by every
 * prompt kind, so a test must queue them in the order the code asks.
 */
#include "tests/support/scriptedprompts.h"

#include <QAction>
#include <QMenu>

namespace {
// Null until install is called; current() hands it out without a check.
ScriptedPrompts* g_current = nullptr;
}

void ScriptedPrompts::install(ScriptedPrompts* prompts)
{
  g_current = prompts;
  UserPrompt::setHandler(prompts);
}

ScriptedPrompts* ScriptedPrompts::current()
{
  return g_current;
}

void ScriptedPrompts::clear()
{
  asked.clear();
  m_answers.clear();
  m_dialogHandler = nullptr;
  m_askHook = nullptr;
}

void ScriptedPrompts::record(const Asked& prompt)
{
  asked.append(prompt);
  // A copy: the hook may replace itself.
  const std::function<void(const Asked&)> hook = m_askHook;
  if (hook)
    hook(prompt);
}

QStringList ScriptedPrompts::titles() const
{
  QStringList out;
  for (const Asked& a : asked)
    out << a.title;
  return out;
}

// Pops the oldest answer; false on an empty queue sends the caller to its cancelling answer.
bool ScriptedPrompts::take(QVariant& value)
{
  if (m_answers.isEmpty())
    return false;
  value = m_answers.takeFirst();
  return true;
}

QMessageBox::StandardButton ScriptedPrompts::message(QMessageBox::Icon, QWidget* parent,
                                                     const QString& title, const QString& text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton)
{
  record({"message", title, text, QString(), parent});
  QVariant v;
  if (take(v))
    return QMessageBox::StandardButton(v.toInt());
  // With no default button, takes the first of No, Cancel and Ok that is offered: Yes|No gives No,
  // Yes alone gives NoButton.
  if (defaultButton != QMessageBox::NoButton)
    return defaultButton;
  for (QMessageBox::StandardButton b : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok})
    if (buttons & b)
      return b;
  return QMessageBox::NoButton;
}

QString ScriptedPrompts::openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                      const QString& filter)
{
  record({"open", caption, dir, filter, parent});
  QVariant v;
  return take(v) ? v.toString() : QString();
}

QString ScriptedPrompts::outputFileName(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter)
{
  record({"save", caption, dir, filter, parent});
  QVariant v;
  return take(v) ? v.toString() : QString();
}

QString ScriptedPrompts::existingDirectory(QWidget* parent, const QString& caption,
                                           const QString& dir)
{
  record({"dir", caption, dir, QString(), parent});
  QVariant v;
  return take(v) ? v.toString() : QString();
}

bool ScriptedPrompts::text(QWidget* parent, const QString& title, const QString& label,
                           QString& value)
{
  record({"text", title, label, QString(), parent});
  QVariant v;
  // A queued null QVariant cancels the box yet still uses up its place in the queue, so later
  // answers stay aligned.
  if (!take(v) || v.isNull())
    return false;
  value = v.toString();
  return true;
}

bool ScriptedPrompts::item(QWidget* parent, const QString& title, const QString& label,
                           const QStringList&, int& current)
{
  record({"item", title, label, QString(), parent});
  QVariant v;
  if (!take(v) || v.isNull())
    return false;
  current = v.toInt();
  return true;
}

bool ScriptedPrompts::number(QWidget* parent, const QString& title, const QString& label,
                             double& value, double, double, int)
{
  record({"number", title, label, QString(), parent});
  QVariant v;
  if (!take(v) || v.isNull())
    return false;
  value = v.toDouble();
  return true;
}

QAction* ScriptedPrompts::menu(QMenu* menu, const QPoint&)
{
  record({"menu", menu->title(), QString(), QString(), menu->parentWidget()});
  QVariant v;
  if (!take(v))
    return nullptr;
  const QString wanted = v.toString();
  const QList<QAction*> actions = menu->findChildren<QAction*>();
  // Looks in the menu's own action list first, then at every QAction child object, so an entry
  // listed in the menu wins over another child with the same text.
  for (QAction* a : menu->actions())
    if (a->text() == wanted)
      return a;
  for (QAction* a : actions)
    if (a->text() == wanted)
      return a;
  return nullptr;
}

int ScriptedPrompts::dialog(QDialog* dialog)
{
  record({"dialog", dialog->windowTitle(), QString(), QString(), dialog->parentWidget()});
  if (m_dialogHandler) {
    // Moved out and cleared before it runs, so a handler serves one dialog only and may set a new
    // one for the next. It takes nothing from the queue.
    auto handler = std::move(m_dialogHandler);
    m_dialogHandler = nullptr;
    return handler(dialog);
  }
  QVariant v;
  // With no handler, a queued int is the dialog's result; an empty queue rejects.
  return take(v) ? v.toInt() : int(QDialog::Rejected);
}
