#include "frame/wizardpages.h"
#include "tests/support/testmain.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyleHints>
#include <QVBoxLayout>

namespace {

// The double-click interval the rows are measured in, in the events' clock.
const int Interval = 400;

// What a mouse event of the window system brings, with its own time.
void mouse(QWidget* widget, QEvent::Type type, quint64 stamp)
{
  const QPointF at = QRectF(widget->rect()).center();
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
  event.setTimestamp(stamp);
  QApplication::sendEvent(widget, &event);
}

void click(QWidget* widget, quint64 stamp)
{
  mouse(widget, QEvent::MouseButtonPress, stamp);
  mouse(widget, QEvent::MouseButtonRelease, stamp + 10);
}

// Two pages whose buttons stand at one place, as ">>" and "Run" do, a
// check box beside, a status page and a button outside the pages.
struct Wizard
{
  QWidget window;
  QStackedWidget* stack = new QStackedWidget(&window);
  QWidget* first = new QWidget;
  QWidget* second = new QWidget;
  QWidget* status = new QWidget;
  QPushButton* next = new QPushButton(">>", first);
  QCheckBox* option = new QCheckBox("option", first);
  QPushButton* run = new QPushButton("Run", second);
  QPushButton* back = new QPushButton("<<", status);
  QPushButton* close = new QPushButton("Close", &window);
  WizardPages pages{stack};

  Wizard()
  {
    first->setObjectName("first");
    second->setObjectName("second");
    status->setObjectName("status");
    for (QWidget* page : {first, second, status})
      stack->addWidget(page);
    option->move(0, 60);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(stack);
    layout->addWidget(close);
    pages.back(next, "second");
    QObject::connect(run, &QPushButton::clicked, [this] { pages.beginRun(); });
    pages.setRunPages("second", "status", back);
    window.show();
  }
};

} // namespace

class TestWizardPages : public QObject
{
  Q_OBJECT

private slots:
  void init() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(Interval); }

  // What follows the click that turned the page, at the buttons of the new
  // page: dropped while it may be meant for the page before.
  void guardsTheNewPage_data()
  {
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("runs");
    QTest::newRow("the rest of a double click") << true << 50 << false;
    QTest::newRow("a click within the interval") << false << 100 << false;
    QTest::newRow("a click after the interval") << false << Interval + 10 << true;
  }

  void guardsTheNewPage()
  {
    QFETCH(bool, doubleClick);
    QFETCH(int, after);
    QFETCH(bool, runs);
    Wizard w;
    QSignalSpy ran(w.run, &QPushButton::clicked);
    click(w.next, 1000);
    QCOMPARE(w.pages.current(), w.second);
    const quint64 second = 1000 + 10 + quint64(after);
    if (doubleClick)
      mouse(w.run, QEvent::MouseButtonDblClick, second);
    else
      mouse(w.run, QEvent::MouseButtonPress, second);
    mouse(w.run, QEvent::MouseButtonRelease, second + 10);
    QCOMPARE(ran.count(), runs ? 1 : 0);
    QCOMPARE(w.pages.current(), runs ? w.status : w.second);
  }

  // Where no page turned, clicks reach their buttons as ever: a double click
  // on a check box toggles it twice, and Close takes a click at once.
  void leavesOtherClicks()
  {
    Wizard w;
    QSignalSpy toggled(w.option, &QCheckBox::toggled);
    click(w.option, 1000);
    mouse(w.option, QEvent::MouseButtonDblClick, 1050);
    mouse(w.option, QEvent::MouseButtonRelease, 1060);
    QCOMPARE(toggled.count(), 2);
    QSignalSpy closed(w.close, &QPushButton::clicked);
    click(w.next, 2000);
    click(w.close, 2030);
    QCOMPARE(closed.count(), 1);
  }

  // The status page's way back returns to the page of Run, and so does a
  // run that returns at once (a "No" to its question).
  void returnsFromARun()
  {
    Wizard w;
    click(w.next, 1000);
    click(w.run, 2000);
    QCOMPARE(w.pages.current(), w.status);
    click(w.back, 3000);
    QCOMPARE(w.pages.current(), w.second);
    w.pages.show("first");
    w.pages.beginRun();
    QCOMPARE(w.pages.current(), w.status);
    w.pages.returnFromRun();
    QCOMPARE(w.pages.current(), w.second);
  }
};

ZINTARA_TEST_MAIN(TestWizardPages)
#include "tst_wizardpages.moc"
