#ifndef FILEROWCHECK_H
#define FILEROWCHECK_H

#include "tests/support/formlookup.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

// A wizard page whose task is a file, as the user sees it: the path field
// leads the page near its top and takes most of its width, and the picker
// beside it is a button sized to its icon, not a bar. The dialog must be
// shown, on that page.
inline void checkFileRowLeads(QStackedWidget* pages, QLineEdit* path, QAbstractButton* picker)
{
  QWidget* page = pages->currentWidget();
  QVERIFY(page->isAncestorOf(path) && page->isAncestorOf(picker));
  const QRect field(path->mapTo(page, QPoint(0, 0)), path->size());
  const QRect button(picker->mapTo(page, QPoint(0, 0)), picker->size());
  QVERIFY2(field.top() < page->height() / 4,
           qPrintable(QString("field at %1 of %2").arg(field.top()).arg(page->height())));
  QVERIFY2(field.width() > page->width() / 2, qPrintable(QString::number(field.width())));
  QVERIFY(field.right() < button.left());
  QVERIFY(field.top() <= button.center().y() && button.center().y() <= field.bottom());
  QVERIFY2(button.width() <= picker->sizeHint().width() + 4,
           qPrintable(QString::number(button.width())));
}

// A tool wizard's source page (the first) and its target page (the third),
// each led by its file row: shows the dialog to lay it out.
inline void checkSourceAndTargetPagesLead(QWidget* dialog)
{
  dialog->show();
  QVERIFY(QTest::qWaitForWindowExposed(dialog));
  auto* pages = child<QStackedWidget>(dialog, "sw_assist");
  checkFileRowLeads(pages, child<QLineEdit>(dialog, "le_infile"),
                    child<QAbstractButton>(dialog, "pb_in1"));
  pages->setCurrentIndex(2);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  checkFileRowLeads(pages, child<QLineEdit>(dialog, "le_outfile"),
                    child<QAbstractButton>(dialog, "pb_out"));
}

#endif
