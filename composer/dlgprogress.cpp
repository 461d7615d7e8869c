#include "composer/dlgprogress.h"

#include "frame/statusline.h"
#include "ui_dlgprogress.h"

#include <QCoreApplication>

DlgProgress::DlgProgress(QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui_DlgProgress)
{
  m_ui->setupUi(this);
  connect(m_ui->pb_cancel, &QPushButton::clicked, this, &DlgProgress::canceled);
  connect(m_ui->pb_close, &QPushButton::clicked, this, &DlgProgress::reject);
}

DlgProgress::~DlgProgress() = default;

void DlgProgress::appendText(const QString& text)
{
  m_ui->te_messages->append(text);
  QCoreApplication::processEvents();
}

void DlgProgress::appendError(const QString& text)
{
  appendText(StatusLine::failure(text));
}

void DlgProgress::clearLog()
{
  m_ui->te_messages->clear();
}

int DlgProgress::overallProgress() const
{
  return m_ui->p_overall->value();
}

int DlgProgress::taskProgress() const
{
  return m_ui->p_task->value();
}

QString DlgProgress::logText() const
{
  return m_ui->te_messages->toPlainText();
}

void DlgProgress::setOverallProgress(int iProgress)
{
  m_ui->p_overall->setValue(iProgress);
}

void DlgProgress::setTaskProgress(int iProgress)
{
  m_ui->p_task->setValue(iProgress);
  QCoreApplication::processEvents();
}
