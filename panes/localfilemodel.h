#ifndef LOCALFILEMODEL_H
#define LOCALFILEMODEL_H

#include <QFileSystemModel>

// The local disk as a pane shows it: sizes and types in the words of the
// instrument panes, so that one file reads the same on either side.
class LocalFileModel : public QFileSystemModel
{
  Q_OBJECT
public:
  explicit LocalFileModel(QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

#endif
