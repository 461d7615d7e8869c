#ifndef BENCHPROMPTS_H
#define BENCHPROMPTS_H

#include "frame/userprompt.h"

#include <QDialog>

// A benchmark's user: takes every proposal (the output name a window
// offers, a question's default) and chooses nothing else, so that no
// measured run waits for a window nobody sees.
class BenchPrompts : public PromptHandler
{
public:
  QMessageBox::StandardButton message(QMessageBox::Icon, QWidget*, const QString&, const QString&,
                                      QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton defaultButton) override
  {
    if (defaultButton != QMessageBox::NoButton)
      return defaultButton;
    return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
  }
  QString openFileName(QWidget*, const QString&, const QString&, const QString&) override
  {
    return QString();
  }
  QString outputFileName(QWidget*, const QString&, const QString& dir, const QString&) override
  {
    return dir;
  }
  QString existingDirectory(QWidget*, const QString&, const QString&) override { return QString(); }
  bool text(QWidget*, const QString&, const QString&, QString&) override { return false; }
  bool item(QWidget*, const QString&, const QString&, const QStringList&, int&) override
  {
    return false;
  }
  bool number(QWidget*, const QString&, const QString&, double&, double, double, int) override
  {
    return false;
  }
  QAction* menu(QMenu*, const QPoint&) override { return nullptr; }
  int dialog(QDialog*) override { return QDialog::Rejected; }
};

#endif
