#include "composer/dlgprogress.h"

#include "base/statusline.h"
#include "ui_dlgprogress.h"

#include <QCoreApplication>
#include <QScrollBar>

DlgProgress::DlgProgress(QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui_DlgProgress)
{
  m_ui->setupUi(this);
  connect(m_ui->pb_cancel, &QPushButton::clicked, this, &DlgProgress::canceled);
  connect(m_ui->pb_close, &QPushButton::clicked, this, &DlgProgress::reject);
  followTheEnd();
}

DlgProgress::~DlgProgress() = default;

void DlgProgress::followTheEnd()
{
  QScrollBar* bar = m_ui->te_messages->verticalScrollBar();
  // Only the user's own scrolling (wheel, keys, the bar) moves the view off
  // the end or back onto it.
  connect(bar, &QAbstractSlider::actionTriggered, this,
          [this, bar] { m_following = bar->sliderPosition() >= bar->maximum(); });
  // The text edit follows an append only when its view was at the end, so a
  // document that grows otherwise (lines that wrap once the bar takes its
  // room, a narrower window) would leave the view, and every later line,
  // behind.
  connect(bar, &QAbstractSlider::rangeChanged, this, [this, bar](int, int maximum) {
    if (m_following)
      bar->setValue(maximum);
  });
}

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
  m_following = true;
}

void DlgProgress::setRunning(bool running)
{
  m_ui->pb_cancel->setEnabled(running);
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
