/*
 * Draws the busy animation and runs the progress dialog's two timers. start resets the percentage
 * and the clock and starts the show timer, whose 200 ms ticks ask shouldShow whether the operation
 * is worth a window. Once it is, the dialog is shown centred on the primary screen, and the
 * animation timer turns the spokes and refreshes the percentage every 100 ms. finish stops both
 * timers and hides the window, and Cancel, Escape and close all emit canceled, which sets the
 * dialog's flag.
 */
#include "frame/qtprogressdialog.h"

#include "ui_qtprogressdialog.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>

QtProgressWidget::QtProgressWidget(QWidget* parent)
    : QWidget(parent)
{
}

int QtProgressWidget::angle() const
{
  return m_angle;
}

void QtProgressWidget::updateAngle()
{
  m_angle += 30;
  update();
}

void QtProgressWidget::paintEvent(QPaintEvent* event)
{
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(event->rect());
  const QColor window = palette().color(QPalette::Window);
  painter.fillRect(rect(), window);

  const int side = qMin(width(), height());
  // Below 16 pixels only the background is painted.
  if (side < 16)
    return;
  painter.translate(width() / 2, height() / 2);
  painter.rotate(m_angle);
  for (int i = 0; i < 12; ++i) {
    // The darkest spoke leads; the others fade behind it.
    QPen pen(window.darker(200 - 15 * qMin(i, 5)), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin);
    painter.setPen(pen);
    // Each spoke runs from a quarter to half of the smaller side, measured from the centre.
    painter.drawLine(side / 4, 0, side / 2, 0);
    painter.rotate(-30.0);
  }
}

// A dialog window, so the window manager keeps it above the window it
// belongs to (a tool's, the program's): a click there leaves Cancel in sight.
QtProgressDialog::QtProgressDialog(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint)
    , m_ui(std::make_unique<Ui_QtProgressDialog>())
{
  m_ui->setupUi(this);
  // The window names its job: the tool's window it belongs to. A caller
  // whose window is not the job's (a file pane's) names it with
  // setWindowTitle.
  if (parent)
    setWindowTitle(parent->window()->windowTitle());
  QGridLayout* layout = new QGridLayout(m_ui->w_animation);
  layout->setContentsMargins(0, 0, 0, 0);
  m_animation = new QtProgressWidget(this);
  layout->addWidget(m_animation);

  m_animationTimer.setInterval(100);
  m_showTimer.setInterval(200);
  connect(&m_animationTimer, &QTimer::timeout, this, &QtProgressDialog::timerUpdate);
  connect(&m_showTimer, &QTimer::timeout, this, &QtProgressDialog::slot_showDialog);
  connect(m_ui->pb_cancel, &QPushButton::clicked, this, &QtProgressDialog::canceled);
  connect(this, &QtProgressDialog::canceled, this, [this] { m_canceled = true; });
}

QtProgressDialog::~QtProgressDialog() = default;

void QtProgressDialog::start(const QString& text)
{
  m_ui->l_text->setText(text);
  m_value = 0;
  // -1 matches no percentage, so the first animation tick always writes the label.
  m_lastPercent = -1;
  m_clock.start();
  m_showTimer.start();
}

void QtProgressDialog::finish()
{
  m_showTimer.stop();
  m_animationTimer.stop();
  hide();
}

int QtProgressDialog::value() const
{
  return m_value;
}

bool QtProgressDialog::shouldShow(int value, qint64 elapsedMs)
{
  // Without progress there is no estimate, so the window shows.
  if (value <= 0)
    return true;
  // The estimated total time, in units of 10 ms. For example, 50 % after 300 ms gives 30 / 0.5 =
  // 60, so 30 remain and the window shows; at 100 % the remainder is 0, so it stays hidden.
  const double total = elapsedMs * 0.1 / (value / 100.0);
  if (total < 1.0)
    return false;
  const double remaining = total - elapsedMs * 0.1;
  return !(remaining < 1.0);
}

void QtProgressDialog::setValue(int iVal)
{
  // Values outside 0 to 100 are ignored, and the last valid one is kept.
  if (iVal >= 0 && iVal <= 100)
    m_value = iVal;
}

void QtProgressDialog::reject()
{
  emit canceled();
}

void QtProgressDialog::setText(QString sTxt)
{
  m_ui->l_text->setText(sTxt);
}

void QtProgressDialog::slot_showDialog()
{
  if (!shouldShow(m_value, m_clock.elapsed()))
    return;
  // Stopping here ends the checks, because the window is shown once.
  m_showTimer.stop();
  show();
  raise();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move((area.width() - width()) / 2, (area.height() - height()) / 2);
  }
  m_animationTimer.start();
}

void QtProgressDialog::timerUpdate()
{
  m_animation->updateAngle();
  if (m_value != m_lastPercent) {
    m_ui->l_percent->setText(QString("%1 %").arg(m_value));
    m_lastPercent = m_value;
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}
