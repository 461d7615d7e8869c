#include "frame/stepnotice.h"

#include "frame/userprompt.h"

#include <QTextDocument>
#include <QWidget>

namespace {

// A title without the window-modified placeholder, as the window shows it.
QString shownTitle(const QWidget* dialog)
{
  return dialog ? QString(dialog->window()->windowTitle()).remove("[*]") : QString();
}

} // namespace

StepNotice::StepNotice(QWidget* dialog, unsigned levels)
    : m_dialog(dialog)
    , m_levels(levels)
{
}

void StepNotice::observe(unsigned level, const QString& text)
{
  if ((level & m_levels) == 0)
    return;
  QMutexLocker lock(&m_mutex);
  m_errors << text.trimmed();
}

QStringList StepNotice::errors() const
{
  QMutexLocker lock(&m_mutex);
  return m_errors;
}

bool StepNotice::refuse() const
{
  const QStringList reasons = errors();
  if (!reasons.isEmpty())
    tell(m_dialog, reasons.join('\n'));
  return false;
}

void StepNotice::tell(QWidget* dialog, const QString& text)
{
  // Reasons may quote a file's or an instrument's words: they must show as
  // they are, never as markup the box would obey.
  const QString shown =
      Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
  UserPrompt::handler()->message(QMessageBox::Warning, dialog, shownTitle(dialog), shown,
                                 QMessageBox::Ok, QMessageBox::Ok);
}

bool StepNotice::refuseWith(QWidget* dialog, const QString& reason)
{
  trace(TraceError, reason);
  tell(dialog, reason);
  return false;
}
