#ifndef QCUSTOMTREEVIEW_H
#define QCUSTOMTREEVIEW_H

#include "frame/moduleaction.h"
#include "panes/copyrequest.h"

#include <QList>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QTreeView>

class LocalTreeRemoval;
class MassMemory;
class QAction;
class QMenu;
class QMimeData;
class QSettings;
class VisaDevice;

// A file pane: a tree of the local file system (QFileSystemModel) or of an
// instrument's mass memory (RemoteDirModel), whichever model it is given.
// Paths use '/' and a folder's path ends with '/'.
class QCustomTreeView : public QTreeView
{
  Q_OBJECT
public:
  explicit QCustomTreeView(QWidget* parent = nullptr);
  ~QCustomTreeView() override;

  // Takes the tool entries of the context menu, once.
  void setModuleActions(const QList<ModuleAction>& actions);
  void setModel(QAbstractItemModel* model) override;

  bool restoreHeaderState(QSettings& settings, int tree);
  bool saveHeaderState(QSettings& settings, int tree);

  // Where the pane stands, by path, so that a model read anew shows the
  // same: the current entry, and the row held in place with its distance
  // from the top of the list; when that row has vanished, the first of the
  // rows that followed it in sight takes its place.
  struct Place
  {
    QString current;
    QString anchor;
    int anchorY = 0;
    QStringList following;
  };
  Place place() const;
  void restorePlace(const Place& place);
  QModelIndex indexOfPath(const QString& path) const;
  // What a drag started now would carry: the row the button was pressed
  // on, wherever the rows have moved since.
  QString dragPath() const;

  // The pane's instrument; null for a local pane.
  VisaDevice* device() const;
  void pathOf(const QModelIndex& index, QString& out) const;
  static QString folderOf(const QString& path);
  static void lastPathComponent(const QString& path, QString& folder, QString& name);
  static bool hasInvalidCharacters(const QString& name);

  // The right click on a row: shows the context menu for it.
  void openContextMenu(const QModelIndex& index, const QPoint& globalPos);
  // Whether a drag may end here: from another pane, with a path as text.
  bool acceptsDrag(const QObject* source, const QMimeData* mime) const;
  // What a drop of a path from another pane onto the row at index asks to
  // copy: into the row's folder, or the folder of the file it shows.
  CopyRequest dropRequest(const QCustomTreeView* source, const QString& text,
                          const QModelIndex& index) const;
  // A drop of a path from another pane onto the row at index: the drop
  // menu, and the copy when the user picks it.
  bool handleDrop(QCustomTreeView* source, const QString& text, const QModelIndex& index,
                  const QPoint& globalPos);
  QMenu* contextMenu() const { return m_contextMenu; }
  QList<int> localColumnWidths() const { return m_localColumnWidths; }

signals:
  void errMsg(QString sTxt);
  // A command begins: what the status bar told of an earlier one is past.
  void commandStarted();
  // A command ended well, in words for the status bar.
  void done(QString text);
  void infoTextAvailable(QString sInfoText);
  void localDefaultFolderSet(QString sDefaultFolder);
  void remoteDefaultFolderSet(VisaDevice* pcVisaDevice, QString sDefaultFolder);
  void itemSelected(QString sItem);

public slots:
  void updateAndExpandTree(QString sDir);
  void updateAndExpandTree() { updateAndExpandTree(QString()); }
  void filterChanged(QString sNewFilter);

private slots:
  void slot_default();
  // The pane's file commands (qcustomtreeview_ops.cpp).
  void slot_create();
  void slot_rename();
  void slot_remove();
  void slot_runwaveform();
  void slot_module(int iModIndex);
  void holdAnchor();
  void releaseAnchor();
  void offerStaged(const QString& folder);
  void tellListingCancelled(const QString& folder);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
  void addPaneCommands();
  bool runPaneCommand(QAction* chosen);
  void copy(const CopyRequest& request);
  bool confirmed(const QString& title, const QString& text);
  bool instrumentFree(VisaDevice* dev);
  // While a pane job runs, nothing else of the panes' starts: told, true.
  bool refusedWhileJobRuns();
  void removeLocal();
  bool confirmedRemoval(const QString& path, const LocalTreeRemoval& tree);
  void removeLocalFile(const QString& path);
  static QString linkQuestion(const QString& path, const QString& target);
  void removeRemote(VisaDevice* dev);
  void renameLocal(const QString& folder, const QString& name, const QString& newName);
  void renameRemote(VisaDevice* dev, const QString& folder, const QString& name,
                    const QString& newName);
  void report(const QString& text);
  // What a change's failure tells: the user's Cancel, before the change was
  // sent (nothing changed) or after it (the folder is read anew), or the
  // instrument's failure. True when the folder is to be read anew.
  bool tellFailure(VisaDevice* dev, const MassMemory& memory, const QString& change,
                   const QString& failure);
  void reportInstrument(VisaDevice* dev, const QString& text);

  // Tells the main window which entry of this pane the menus act on.
  void announce(const QModelIndex& index);
  void beginDrag();
  void dragOver(QDragMoveEvent* event);
  void captureColumnWidths();
  void applyColumnWidths(const QList<int>& widths);
  void fitNameColumn();
  int nameColumnRoom() const;
  void expandWithAncestors(const QModelIndex& index);
  QModelIndex anchorRow() const;
  void placeAnchor(const QModelIndex& anchor, int y);
  void watchModel(QAbstractItemModel* model, bool before);
  void unwatchModel(QAbstractItemModel* model);

  QPoint m_pressPos;
  QPersistentModelIndex m_pressIndex;
  QMenu* m_dropMenu;
  QMenu* m_contextMenu;
  QAction* m_defaultFolderAction;
  QAction* m_copyAction = nullptr;
  QAction* m_runAction = nullptr;
  QAction* m_createAction = nullptr;
  QAction* m_renameAction = nullptr;
  QAction* m_removeAction = nullptr;
  QString m_selectedPath;
  // Rows added, removed or sorted by a listing that arrives late must not
  // move what the user sees or points at: the row held is the one the
  // program put in sight (until the user acts), else the top one.
  QPersistentModelIndex m_placedRow;
  int m_placedY = 0;
  QPersistentModelIndex m_anchor;
  int m_anchorY = 0;
  int m_holding = 0;
  bool m_hasModuleActions = false;
  QList<ModuleAction> m_moduleActions;
  QList<int> m_remoteColumnWidths;
  QList<int> m_localColumnWidths;
  // Rows shown anew widen the Name column once their layout has settled.
  QTimer m_fitTimer;
};

#endif
