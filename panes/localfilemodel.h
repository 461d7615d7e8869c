#ifndef LOCALFILEMODEL_H
#define LOCALFILEMODEL_H

#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QSet>
#include <QString>
#include <QTimer>

// The local disk as a pane shows it: sizes and types in the words of the
// instrument panes, so that one file reads the same on either side. A
// folder read that holds names which are no valid UTF-8, which no listing
// shows, is told once. A folder that changes is read again at most once a
// second, however often it changes.
class LocalFileModel : public QFileSystemModel
{
  Q_OBJECT
public:
  explicit LocalFileModel(QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  void fetchMore(const QModelIndex& parent) override;

signals:
  // The folder's undecodable names, in the words of the status bar.
  void unshownNames(QString sNotice);

private:
  void lookForUnshown(const QString& folder);
  void noteChange(const QString& folder);
  void rereadChanged();
  void reread(const QString& folder);

  QFileSystemWatcher m_watcher;
  QSet<QString> m_changed;
  QTimer m_rereadTimer;
};

#endif
