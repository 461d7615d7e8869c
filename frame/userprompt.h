#ifndef USERPROMPT_H
#define USERPROMPT_H

#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <QStringList>

class QAction;
class QDialog;
class QMenu;
class QWidget;

// Every modal interaction of the system goes through the current handler, so
// headless tests can answer it instead of a person.
class PromptHandler
{
public:
  virtual ~PromptHandler();

  virtual QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget* parent,
                                              const QString& title, const QString& text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton) = 0;
  virtual QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                               const QString& filter) = 0;
  // The name of a file to write. The chooser asks nothing about a file
  // already there: the name may still get its ending, and the output check
  // that follows asks about the file that is written, by its name.
  virtual QString outputFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
  virtual QString existingDirectory(QWidget* parent, const QString& caption,
                                    const QString& dir) = 0;
  // The input boxes return false when the user cancels; the value is in and out.
  virtual bool text(QWidget* parent, const QString& title, const QString& label,
                    QString& value) = 0;
  virtual bool item(QWidget* parent, const QString& title, const QString& label,
                    const QStringList& items, int& current) = 0;
  virtual bool number(QWidget* parent, const QString& title, const QString& label, double& value,
                      double min, double max, int decimals) = 0;
  virtual QAction* menu(QMenu* menu, const QPoint& pos) = 0;
  virtual int dialog(QDialog* dialog) = 0;
};

class UserPrompt
{
public:
  // Installs a handler (not owned) and returns the previous one; null
  // restores the real dialogs.
  static PromptHandler* setHandler(PromptHandler* handler);
  static PromptHandler* handler();

  static QMessageBox::StandardButton
  question(QWidget* parent, const QString& title, const QString& text,
           QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
  static QMessageBox::StandardButton information(QWidget* parent, const QString& title,
                                                 const QString& text);
  static QMessageBox::StandardButton warning(QWidget* parent, const QString& title,
                                             const QString& text);
  static QMessageBox::StandardButton critical(QWidget* parent, const QString& title,
                                              const QString& text);
  static QString openFileName(QWidget* parent, const QString& caption,
                              const QString& dir = QString(), const QString& filter = QString());
  static QString outputFileName(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter);
  static QString existingDirectory(QWidget* parent, const QString& caption,
                                   const QString& dir = QString());
  static bool text(QWidget* parent, const QString& title, const QString& label, QString& value);
  static bool item(QWidget* parent, const QString& title, const QString& label,
                   const QStringList& items, int& current);
  static bool number(QWidget* parent, const QString& title, const QString& label, double& value,
                     double min, double max, int decimals);
  static QAction* execMenu(QMenu* menu, const QPoint& pos);
  static int execDialog(QDialog* dialog);
};

#endif
