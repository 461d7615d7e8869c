/*
 * Routes every modal prompt through one replaceable PromptHandler. The UserPrompt statics only
 * forward to the current handler, which starts as a built-in one that opens the real Qt dialogs
 * and menus. A test installs its own handler with setHandler and gets back the previous one to
 * restore. The four message statics differ only in icon and buttons, and all of them funnel into
 * the single message call.
 */
#include "frame/userprompt.h"

#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>

PromptHandler::~PromptHandler() = default;

namespace {

class QtPromptHandler : public PromptHandler
{
public:
  QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                      const QString& text, QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton defaultButton) override
  {
    // The box lives on the stack only for this call. exec blocks until the box closes and returns
    // the button's code, which is cast back to the enum.
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
  }
  QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter) override
  {
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
  }
  QString outputFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override
  {
    // DontConfirmOverwrite keeps the file dialog from asking about replacing a file. The null
    // pointer means the filter the user picked is not reported back.
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
  }
  QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir) override
  {
    return QFileDialog::getExistingDirectory(parent, caption, dir);
  }
  bool text(QWidget* parent, const QString& title, const QString& label, QString& value) override
  {
    bool ok = false;
    // value is both the starting text and the result. It is overwritten only when the user
    // accepts, so a cancel leaves the caller's text as it was.
    const QString t = QInputDialog::getText(parent, title, label, QLineEdit::Normal, value, &ok);
    if (ok)
      value = t;
    return ok;
  }
  bool item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
            int& current) override
  {
    bool ok = false;
    // The list is not editable (false), so an accepted answer is one of items. indexOf maps it
    // back to its row; with duplicate entries, the first matching row is returned.
    const QString t = QInputDialog::getItem(parent, title, label, items, current, false, &ok);
    if (ok)
      current = items.indexOf(t);
    return ok;
  }
  bool number(QWidget* parent, const QString& title, const QString& label, double& value,
              double min, double max, int decimals) override
  {
    bool ok = false;
    // The caller's value is the start, bounded by min and max at the given number of decimals. It
    // is left untouched on cancel.
    const double v = QInputDialog::getDouble(parent, title, label, value, min, max, decimals, &ok);
    if (ok)
      value = v;
    return ok;
  }
  // Both pass through what the widgets' exec returns: the triggered action or null, and the
  // dialog's result code.
  QAction* menu(QMenu* menu, const QPoint& pos) override { return menu->exec(pos); }
  int dialog(QDialog* dialog) override { return dialog->exec(); }
};

// The default handler lives as long as the program. Because setHandler maps null back to it,
// g_handler is never null.
QtPromptHandler g_qtHandler;
PromptHandler* g_handler = &g_qtHandler;

} // namespace

PromptHandler* UserPrompt::setHandler(PromptHandler* handler)
{
  PromptHandler* previous = g_handler;
  // Returning the previous handler lets a test put it back, as in prev = setHandler(&fake); then
  // later setHandler(prev).
  g_handler = handler ? handler : &g_qtHandler;
  return previous;
}

PromptHandler* UserPrompt::handler()
{
  return g_handler;
}

QMessageBox::StandardButton UserPrompt::question(QWidget* parent, const QString& title,
                                                 const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
  return g_handler->message(QMessageBox::Question, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton UserPrompt::information(QWidget* parent, const QString& title,
                                                    const QString& text)
{
  // Information, warning and critical boxes offer only Ok, which is also their default; question
  // takes its buttons from the caller.
  return g_handler->message(QMessageBox::Information, parent, title, text, QMessageBox::Ok,
                            QMessageBox::Ok);
}

QMessageBox::StandardButton UserPrompt::warning(QWidget* parent, const QString& title,
                                                const QString& text)
{
  return g_handler->message(QMessageBox::Warning, parent, title, text, QMessageBox::Ok,
                            QMessageBox::Ok);
}

QMessageBox::StandardButton UserPrompt::critical(QWidget* parent, const QString& title,
                                                 const QString& text)
{
  return g_handler->message(QMessageBox::Critical, parent, title, text, QMessageBox::Ok,
                            QMessageBox::Ok);
}

QString UserPrompt::openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter)
{
  return g_handler->openFileName(parent, caption, dir, filter);
}

QString UserPrompt::outputFileName(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter)
{
  return g_handler->outputFileName(parent, caption, dir, filter);
}

QString UserPrompt::existingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
  return g_handler->existingDirectory(parent, caption, dir);
}

bool UserPrompt::text(QWidget* parent, const QString& title, const QString& label, QString& value)
{
  return g_handler->text(parent, title, label, value);
}

bool UserPrompt::item(QWidget* parent, const QString& title, const QString& label,
                      const QStringList& items, int& current)
{
  return g_handler->item(parent, title, label, items, current);
}

bool UserPrompt::number(QWidget* parent, const QString& title, const QString& label, double& value,
                        double min, double max, int decimals)
{
  return g_handler->number(parent, title, label, value, min, max, decimals);
}

QAction* UserPrompt::execMenu(QMenu* menu, const QPoint& pos)
{
  return g_handler->menu(menu, pos);
}

int UserPrompt::execDialog(QDialog* dialog)
{
  return g_handler->dialog(dialog);
}
