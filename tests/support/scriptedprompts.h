#ifndef SCRIPTEDPROMPTS_H
#define SCRIPTEDPROMPTS_H

#include "frame/userprompt.h"

#include <QList>
#include <QVariant>
#include <functional>

// Answers prompts from a queue of scripted answers and records every prompt
// asked. An empty queue answers as a user who cancels: the default button
// (or No / Cancel / Ok), an empty file name, a cancelled input box, no menu
// entry, a rejected dialog.
class ScriptedPrompts : public PromptHandler
{
public:
  struct Asked
  {
    QString kind; // "message", "open", "save", "dir", "text", "item", "number", "menu", "dialog"
    QString title;
    QString text;
    QString filter = QString(); // of the file choosers
    // The window the prompt was asked over (its parent).
    const QWidget* parent = nullptr;
  };

  static void install(ScriptedPrompts* prompts);
  static ScriptedPrompts* current();

  // Answers in order: a QMessageBox::StandardButton (int) for messages, a
  // QString for files and text, an int for items, a double for numbers, a
  // QString action text for menus, an int result for dialogs.
  void answer(const QVariant& value) { m_answers.append(value); }
  // Runs on the next dialog before it is answered (to fill its fields).
  void onDialog(std::function<int(QDialog*)> handler) { m_dialogHandler = std::move(handler); }
  // Runs whenever a prompt is asked, before it is answered: what the user
  // does while the prompt is open. Null: nothing. clear() drops it.
  void onAsk(std::function<void(const Asked&)> hook) { m_askHook = std::move(hook); }

  QList<Asked> asked;
  // The titles of the prompts asked, in order.
  QStringList titles() const;
  void clear();

  QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                      const QString& text, QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton defaultButton) override;
  QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter) override;
  QString outputFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
  QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir) override;
  bool text(QWidget* parent, const QString& title, const QString& label, QString& value) override;
  bool item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
            int& current) override;
  bool number(QWidget* parent, const QString& title, const QString& label, double& value,
              double min, double max, int decimals) override;
  QAction* menu(QMenu* menu, const QPoint& pos) override;
  int dialog(QDialog* dialog) override;

private:
  void record(const Asked& prompt);
  bool take(QVariant& value);
  QList<QVariant> m_answers;
  std::function<int(QDialog*)> m_dialogHandler;
  std::function<void(const Asked&)> m_askHook;
};

#endif
