#ifndef MODELROWS_H
#define MODELROWS_H

#include <QAbstractItemModel>
#include <QStringList>

// The first-column texts of a parent's rows, as a view lists them.
inline QStringList rowNames(const QAbstractItemModel& model,
                            const QModelIndex& parent = QModelIndex())
{
  QStringList names;
  for (int i = 0; i < model.rowCount(parent); ++i)
    names << model.index(i, 0, parent).data().toString();
  return names;
}

#endif
