#ifndef LISTKEYS_H
#define LISTKEYS_H

#include <QTest>
#include <QTreeWidget>

// Selects an entry of a list and presses Space on it, as a user checks it
// by key.
inline void pressSpaceOn(QTreeWidget* tree, QTreeWidgetItem* entry)
{
  tree->setCurrentItem(entry);
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_Space);
}

#endif
