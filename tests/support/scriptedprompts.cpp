#include "tests/support/scriptedprompts.h"

#include <QAction>
#include <QMenu>

namespace {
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
}

QStringList ScriptedPrompts::titles() const
{
  QStringList out;
  for (const Asked& a : asked)
    out << a.title;
  return out;
}

bool ScriptedPrompts::take(QVariant& value)
{
  if (m_answers.isEmpty())
    return false;
  value = m_answers.takeFirst();
  return true;
}

QMessageBox::StandardButton ScriptedPrompts::message(QMessageBox::Icon, QWidget*,
                                                     const QString& title, const QString& text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton)
{
  asked.append({"message", title, text});
  QVariant v;
  if (take(v))
    return QMessageBox::StandardButton(v.toInt());
  if (defaultButton != QMessageBox::NoButton)
    return defaultButton;
  for (QMessageBox::StandardButton b : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok})
    if (buttons & b)
      return b;
  return QMessageBox::NoButton;
}

QString ScriptedPrompts::openFileName(QWidget*, const QString& caption, const QString& dir,
                                      const QString& filter)
{
  asked.append({"open", caption, dir, filter});
  QVariant v;
  return take(v) ? v.toString() : QString();
}

QString ScriptedPrompts::saveFileName(QWidget*, const QString& caption, const QString& dir,
                                      const QString& filter)
{
  asked.append({"save", caption, dir, filter});
  QVariant v;
  return take(v) ? v.toString() : QString();
}

QString ScriptedPrompts::existingDirectory(QWidget*, const QString& caption, const QString& dir)
{
  asked.append({"dir", caption, dir});
  QVariant v;
  return take(v) ? v.toString() : QString();
}

bool ScriptedPrompts::text(QWidget*, const QString& title, const QString& label, QString& value)
{
  asked.append({"text", title, label});
  QVariant v;
  if (!take(v) || v.isNull())
    return false;
  value = v.toString();
  return true;
}

bool ScriptedPrompts::item(QWidget*, const QString& title, const QString& label, const QStringList&,
                           int& current)
{
  asked.append({"item", title, label});
  QVariant v;
  if (!take(v) || v.isNull())
    return false;
  current = v.toInt();
  return true;
}

bool ScriptedPrompts::number(QWidget*, const QString& title, const QString& label, double& value,
                             double, double, int)
{
  asked.append({"number", title, label});
  QVariant v;
  if (!take(v) || v.isNull())
    return false;
  value = v.toDouble();
  return true;
}

QAction* ScriptedPrompts::menu(QMenu* menu, const QPoint&)
{
  asked.append({"menu", menu->title(), QString()});
  QVariant v;
  if (!take(v))
    return nullptr;
  const QString wanted = v.toString();
  const QList<QAction*> actions = menu->findChildren<QAction*>();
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
  asked.append({"dialog", dialog->windowTitle(), QString()});
  if (m_dialogHandler) {
    auto handler = std::move(m_dialogHandler);
    m_dialogHandler = nullptr;
    return handler(dialog);
  }
  QVariant v;
  return take(v) ? v.toInt() : int(QDialog::Rejected);
}
