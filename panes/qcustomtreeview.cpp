#include "panes/qcustomtreeview.h"

#include "base/storedvalue.h"
#include "base/tracer.h"
#include "frame/dlgbase.h"
#include "frame/userprompt.h"
#include "instrument/visadevice.h"
#include "panes/localfilemodel.h"
#include "panes/panepath.h"
#include "panes/remotedirmodel.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileSystemModel>
#include <QFocusEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSettings>

#include <algorithm>

namespace {

const int kNameWidth = 220;
const int kDateWidth = 100;
// Room for a cell's margins and the header's sort arrow.
const int kCellPadding = 24;
// Room for the border a selected or hovered row draws around its cell.
const int kItemBorder = 4;
// Shows as "999.999 MB", as wide as a Size cell gets.
const qint64 kWidestSize = 1048574951;

int sizeColumnWidth(const QFontMetrics& metrics)
{
  return metrics.horizontalAdvance(RemoteDirModel::sizeText(kWidestSize)) + kCellPadding;
}

int typeColumnWidth(const QFontMetrics& metrics)
{
  return metrics.horizontalAdvance(RemoteDirModel::waveformType("a.wv")) + kCellPadding;
}

} // namespace

QCustomTreeView::QCustomTreeView(QWidget* parent)
    : QTreeView(parent)
    , m_dropMenu(new QMenu(this))
    , m_contextMenu(new QMenu(this))
{
  // The Size and Type columns show their longest texts whole.
  const int sizeWidth = sizeColumnWidth(fontMetrics());
  const int typeWidth = typeColumnWidth(fontMetrics());
  m_remoteColumnWidths = {kNameWidth, sizeWidth, typeWidth};
  m_localColumnWidths = {kNameWidth, sizeWidth, typeWidth, kDateWidth};
  header()->setSectionResizeMode(QHeaderView::Interactive);
  // A name cut short keeps its end, where names of one series differ.
  setTextElideMode(Qt::ElideMiddle);
  m_fitTimer.setSingleShot(true);
  m_fitTimer.setInterval(0);
  connect(&m_fitTimer, &QTimer::timeout, this, &QCustomTreeView::fitNameColumn);
  connect(this, &QTreeView::expanded, &m_fitTimer, qOverload<>(&QTimer::start));
  setAcceptDrops(true);
  sortByColumn(0, Qt::AscendingOrder);
  setSortingEnabled(true);
  m_defaultFolderAction = new QAction(tr("Set As Default Folder"), this);
  m_contextMenu->addAction(m_defaultFolderAction);
  addPaneCommands();
  // A folder the user opens, or a scroll of the user's, ends the hold on
  // the row put in sight: it is held where the user now sees it.
  connect(this, &QTreeView::expanded, this, [this] { m_placedRow = QPersistentModelIndex(); });
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this] { m_placedRow = QPersistentModelIndex(); });
}

QCustomTreeView::~QCustomTreeView() = default;

void QCustomTreeView::setModuleActions(const QList<ModuleAction>& actions)
{
  if (m_hasModuleActions)
    return;
  m_hasModuleActions = true;
  m_moduleActions = actions;
  m_contextMenu->addSeparator();
  for (const ModuleAction& entry : actions)
    m_contextMenu->addAction(entry.action);
}

VisaDevice* QCustomTreeView::device() const
{
  const RemoteDirModel* remote = qobject_cast<RemoteDirModel*>(model());
  return remote ? remote->device() : nullptr;
}

void QCustomTreeView::pathOf(const QModelIndex& index, QString& out) const
{
  // Both models give '/' between names. A '\' is part of a name: on this
  // disk an ordinary character, and never listed by an instrument.
  if (const RemoteDirModel* remote = qobject_cast<RemoteDirModel*>(model())) {
    out = remote->filePath(index);
  } else if (const QFileSystemModel* local = qobject_cast<QFileSystemModel*>(model())) {
    out = local->filePath(index);
    if (local->isDir(index) && !out.endsWith('/'))
      out += '/';
  }
}

QString QCustomTreeView::folderOf(const QString& path)
{
  if (path.endsWith('/'))
    return path;
  const int slash = int(path.lastIndexOf('/'));
  return slash < 0 ? QString() : path.left(slash + 1);
}

void QCustomTreeView::lastPathComponent(const QString& path, QString& folder, QString& name)
{
  PanePath::lastPathComponent(path, folder, name);
}

bool QCustomTreeView::hasInvalidCharacters(const QString& name)
{
  static const QString invalid = QStringLiteral("*#+/\\&'\"?%");
  for (QChar c : name)
    if (invalid.contains(c))
      return true;
  return false;
}

void QCustomTreeView::openContextMenu(const QModelIndex& index, const QPoint& globalPos)
{
  if (refusedWhileJobRuns())
    return;
  clearSelection();
  if (!index.isValid())
    return;
  setCurrentIndex(index);
  pathOf(index, m_selectedPath);
  const bool folder = m_selectedPath.endsWith('/');
  const bool local = device() == nullptr;
  m_defaultFolderAction->setVisible(folder);
  m_runAction->setVisible(!local && !folder && m_selectedPath.toUpper().endsWith(".WV"));
  for (const ModuleAction& entry : m_moduleActions)
    entry.action->setVisible(ModuleAction::offers(entry.module, m_selectedPath, local));
  // The menu's entries are dispatched by the chosen action, so that a
  // scripted answer and a person's click take the same road.
  QAction* chosen = UserPrompt::execMenu(m_contextMenu, globalPos);
  if (!chosen)
    return;
  if (chosen == m_defaultFolderAction) {
    slot_default();
    return;
  }
  if (runPaneCommand(chosen))
    return;
  for (int i = 0; i < m_moduleActions.size(); ++i) {
    if (m_moduleActions[i].action == chosen)
      slot_module(i);
  }
}

void QCustomTreeView::slot_default()
{
  const QString folder = folderOf(m_selectedPath);
  if (VisaDevice* dev = device())
    emit remoteDefaultFolderSet(dev, folder);
  else
    emit localDefaultFolderSet(folder);
}

void QCustomTreeView::slot_module(int iModIndex)
{
  if (iModIndex < 0 || iModIndex >= m_moduleActions.size())
    return;
  DlgBase* module = m_moduleActions[iModIndex].module;
  // Asked again: the selection may have changed since the menu was built.
  if (!ModuleAction::offers(module, m_selectedPath, device() == nullptr))
    return;
  module->invoke(m_selectedPath);
}

void QCustomTreeView::mousePressEvent(QMouseEvent* event)
{
  const QPersistentModelIndex before = currentIndex();
  if (event->button() == Qt::RightButton)
    openContextMenu(indexAt(event->position().toPoint()), event->globalPosition().toPoint());
  else if (event->button() == Qt::LeftButton) {
    m_pressPos = event->position().toPoint();
    m_pressIndex = indexAt(m_pressPos);
  }
  m_placedRow = QPersistentModelIndex();
  QTreeView::mousePressEvent(event);
  // A click that leaves the current entry as it was still makes this pane
  // the one the menus act on: its entry is told again.
  if (currentIndex() == before)
    announce(currentIndex());
}

void QCustomTreeView::focusInEvent(QFocusEvent* event)
{
  QTreeView::focusInEvent(event);
  // Reached with the keyboard, the pane is the one the menus act on too.
  if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
    announce(currentIndex());
}

void QCustomTreeView::announce(const QModelIndex& index)
{
  if (!index.isValid())
    return;
  QString path;
  pathOf(index, path);
  emit itemSelected(path);
}

void QCustomTreeView::mouseMoveEvent(QMouseEvent* event)
{
  if ((event->buttons() & Qt::LeftButton) &&
      (event->position().toPoint() - m_pressPos).manhattanLength() >=
          QApplication::startDragDistance())
    beginDrag();
  QTreeView::mouseMoveEvent(event);
}

QString QCustomTreeView::dragPath() const
{
  QString path;
  if (m_pressIndex.isValid() && m_pressIndex.model() == model())
    pathOf(m_pressIndex, path);
  return path;
}

void QCustomTreeView::beginDrag()
{
  const QString path = dragPath();
  if (path.isEmpty() || refusedWhileJobRuns())
    return;
  QMimeData* mime = new QMimeData;
  mime->setText(path);
  QDrag* drag = new QDrag(this);
  drag->setMimeData(mime);
  drag->setPixmap(QPixmap(":/icons32/file_waveform.png"));
  drag->exec(Qt::CopyAction);
}

bool QCustomTreeView::acceptsDrag(const QObject* source, const QMimeData* mime) const
{
  const QCustomTreeView* other = qobject_cast<const QCustomTreeView*>(source);
  return other && other != this && mime && mime->hasFormat("text/plain") && !mime->text().isEmpty();
}

void QCustomTreeView::dragOver(QDragMoveEvent* event)
{
  if (!acceptsDrag(event->source(), event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid())
    setCurrentIndex(index);
}

void QCustomTreeView::dragEnterEvent(QDragEnterEvent* event)
{
  dragOver(event);
}

void QCustomTreeView::dragMoveEvent(QDragMoveEvent* event)
{
  dragOver(event);
}

void QCustomTreeView::dropEvent(QDropEvent* event)
{
  QCustomTreeView* source = qobject_cast<QCustomTreeView*>(event->source());
  const QPoint pos = event->position().toPoint();
  if (!handleDrop(source, event->mimeData()->text(), indexAt(pos), viewport()->mapToGlobal(pos)))
    return;
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

CopyRequest QCustomTreeView::dropRequest(const QCustomTreeView* source, const QString& text,
                                         const QModelIndex& index) const
{
  CopyRequest request;
  request.sourcePath = text;
  request.sourceDevice = source ? source->device() : nullptr;
  QString target;
  pathOf(index, target);
  request.targetFolder = folderOf(target);
  request.targetDevice = device();
  return request;
}

bool QCustomTreeView::handleDrop(QCustomTreeView* source, const QString& text,
                                 const QModelIndex& index, const QPoint& globalPos)
{
  if (!source || source == this || !index.isValid() || text.isEmpty() || refusedWhileJobRuns())
    return false;
  const CopyRequest request = dropRequest(source, text, index);
  if (UserPrompt::execMenu(m_dropMenu, globalPos) == m_copyAction)
    copy(request);
  return true;
}

void QCustomTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
  QTreeView::currentChanged(current, previous);
  if (current.siblingAtColumn(0) != m_placedRow)
    m_placedRow = QPersistentModelIndex();
  announce(current);
}

void QCustomTreeView::captureColumnWidths()
{
  if (!model())
    return;
  QList<int> widths;
  for (int i = 0; i < header()->count(); ++i)
    widths.append(header()->sectionSize(i));
  if (qobject_cast<RemoteDirModel*>(model()))
    m_remoteColumnWidths = widths;
  else
    m_localColumnWidths = widths;
}

void QCustomTreeView::applyColumnWidths(const QList<int>& widths)
{
  for (int i = 0; i < widths.size() && i < header()->count(); ++i)
    header()->resizeSection(i, widths[i]);
}

// The Name column widens to the names it shows, their indentation
// included, so that no two names are cut alike; it never narrows by itself,
// and the user may still drag it narrower. It widens only as far as the
// other columns stay in view: the names of a deep folder are cut in their
// middle rather than pushing the last column behind a scroll bar.
void QCustomTreeView::fitNameColumn()
{
  if (!model() || header()->count() == 0)
    return;
  const int needed = std::min(sizeHintForColumn(0) + kItemBorder, nameColumnRoom());
  if (needed > header()->sectionSize(0))
    header()->resizeSection(0, needed);
}

// The width the viewport leaves the Name column beside the other columns
// shown; the last one stretches over what is left, so it counts at no more
// than its first width.
int QCustomTreeView::nameColumnRoom() const
{
  const QHeaderView* h = header();
  const int last = h->logicalIndex(h->count() - 1);
  const int lastWidth =
      qobject_cast<RemoteDirModel*>(model()) ? typeColumnWidth(fontMetrics()) : kDateWidth;
  int others = 0;
  for (int section = 1; section < h->count(); ++section)
    if (!h->isSectionHidden(section))
      others +=
          section == last ? std::min(h->sectionSize(section), lastWidth) : h->sectionSize(section);
  return viewport()->width() - others;
}

void QCustomTreeView::setModel(QAbstractItemModel* newModel)
{
  captureColumnWidths();
  m_anchor = QPersistentModelIndex();
  m_placedRow = QPersistentModelIndex();
  m_pressIndex = QPersistentModelIndex();
  m_holding = 0;
  if (RemoteDirModel* old = qobject_cast<RemoteDirModel*>(model())) {
    disconnect(this, &QTreeView::expanded, old,
               qOverload<const QModelIndex&>(&RemoteDirModel::slotExpanded));
    disconnect(this, &QTreeView::collapsed, old,
               qOverload<const QModelIndex&>(&RemoteDirModel::slotCollapsed));
    disconnect(old, &RemoteDirModel::folderListed, this, &QCustomTreeView::offerStaged);
    disconnect(old, &RemoteDirModel::listingCancelled, this,
               &QCustomTreeView::tellListingCancelled);
    old->setWindow(nullptr);
  }
  if (LocalFileModel* old = qobject_cast<LocalFileModel*>(model()))
    disconnect(old, &LocalFileModel::unshownNames, this, &QCustomTreeView::errMsg);
  // The place is taken before the view's own handlers change its rows, and
  // put back after they have laid them out anew.
  const bool changed = newModel != model();
  if (changed) {
    unwatchModel(model());
    watchModel(newModel, true);
  }
  QTreeView::setModel(newModel);
  // What the model announced while the view took it over has no end here.
  m_holding = 0;
  m_anchor = QPersistentModelIndex();
  if (!newModel)
    return;
  if (changed)
    watchModel(newModel, false);
  if (RemoteDirModel* remote = qobject_cast<RemoteDirModel*>(newModel)) {
    connect(this, &QTreeView::expanded, remote,
            qOverload<const QModelIndex&>(&RemoteDirModel::slotExpanded));
    connect(this, &QTreeView::collapsed, remote,
            qOverload<const QModelIndex&>(&RemoteDirModel::slotCollapsed));
    // Asked once the listing is complete, never from inside the model's change.
    connect(remote, &RemoteDirModel::folderListed, this, &QCustomTreeView::offerStaged,
            Qt::QueuedConnection);
    connect(remote, &RemoteDirModel::listingCancelled, this,
            &QCustomTreeView::tellListingCancelled);
    remote->setWindow(this);
    applyColumnWidths(m_remoteColumnWidths);
  } else {
    applyColumnWidths(m_localColumnWidths);
  }
  if (LocalFileModel* local = qobject_cast<LocalFileModel*>(newModel))
    connect(local, &LocalFileModel::unshownNames, this, &QCustomTreeView::errMsg,
            Qt::UniqueConnection);
  m_fitTimer.start();
}

// The changes a model announces, before (hold) or after (release) the
// view's handlers of the same signal.
void QCustomTreeView::watchModel(QAbstractItemModel* m, bool before)
{
  if (!m)
    return;
  if (before) {
    connect(m, &QAbstractItemModel::rowsAboutToBeInserted, this, &QCustomTreeView::holdAnchor);
    connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, this, &QCustomTreeView::holdAnchor);
    connect(m, &QAbstractItemModel::layoutAboutToBeChanged, this, &QCustomTreeView::holdAnchor);
    return;
  }
  connect(m, &QAbstractItemModel::rowsInserted, this, &QCustomTreeView::releaseAnchor);
  connect(m, &QAbstractItemModel::rowsRemoved, this, &QCustomTreeView::releaseAnchor);
  connect(m, &QAbstractItemModel::layoutChanged, this, &QCustomTreeView::releaseAnchor);
  connect(m, &QAbstractItemModel::rowsInserted, &m_fitTimer, qOverload<>(&QTimer::start));
  connect(m, &QAbstractItemModel::layoutChanged, &m_fitTimer, qOverload<>(&QTimer::start));
  connect(m, &QAbstractItemModel::modelReset, &m_fitTimer, qOverload<>(&QTimer::start));
}

void QCustomTreeView::unwatchModel(QAbstractItemModel* m)
{
  if (!m)
    return;
  disconnect(m, &QAbstractItemModel::rowsAboutToBeInserted, this, &QCustomTreeView::holdAnchor);
  disconnect(m, &QAbstractItemModel::rowsAboutToBeRemoved, this, &QCustomTreeView::holdAnchor);
  disconnect(m, &QAbstractItemModel::layoutAboutToBeChanged, this, &QCustomTreeView::holdAnchor);
  disconnect(m, &QAbstractItemModel::rowsInserted, this, &QCustomTreeView::releaseAnchor);
  disconnect(m, &QAbstractItemModel::rowsRemoved, this, &QCustomTreeView::releaseAnchor);
  disconnect(m, &QAbstractItemModel::layoutChanged, this, &QCustomTreeView::releaseAnchor);
  disconnect(m, nullptr, &m_fitTimer, nullptr);
}

QModelIndex QCustomTreeView::anchorRow() const
{
  if (m_placedRow.isValid() && m_placedRow.model() == model() &&
      viewport()->rect().intersects(visualRect(m_placedRow)))
    return m_placedRow;
  return indexAt(QPoint(0, 0)).siblingAtColumn(0);
}

void QCustomTreeView::holdAnchor()
{
  if (sender() != model() || m_holding++ > 0)
    return;
  const QModelIndex anchor = anchorRow();
  m_anchor = anchor;
  // A row put in sight goes back to where it was put: the list may have
  // been too short to scroll it there while the rows below were missing.
  if (anchor.isValid())
    m_anchorY = anchor == m_placedRow ? m_placedY : visualRect(anchor).top();
}

void QCustomTreeView::releaseAnchor()
{
  if (sender() != model() || m_holding == 0 || --m_holding > 0)
    return;
  if (m_anchor.isValid() && m_anchor.model() == model())
    placeAnchor(m_anchor, m_anchorY);
  m_anchor = QPersistentModelIndex();
}

// Scrolls so that the row stands y pixels below the top of the list.
void QCustomTreeView::placeAnchor(const QModelIndex& anchor, int y)
{
  executeDelayedItemsLayout();
  const int now = visualRect(anchor).top();
  if (now == y)
    return;
  scrollTo(anchor, PositionAtTop);
  QScrollBar* bar = verticalScrollBar();
  const int below = y - visualRect(anchor).top();
  const int step = verticalScrollMode() == ScrollPerItem ? qMax(1, rowHeight(anchor)) : 1;
  bar->setValue(bar->value() - below / step);
}

QCustomTreeView::Place QCustomTreeView::place() const
{
  Place where;
  pathOf(currentIndex().siblingAtColumn(0), where.current);
  const QModelIndex anchor = anchorRow();
  if (!anchor.isValid())
    return where;
  pathOf(anchor, where.anchor);
  where.anchorY = visualRect(anchor).top();
  for (QModelIndex row = indexBelow(anchor);
       row.isValid() && visualRect(row).top() < viewport()->height(); row = indexBelow(row)) {
    QString path;
    pathOf(row, path);
    where.following << path;
  }
  return where;
}

QModelIndex QCustomTreeView::indexOfPath(const QString& path) const
{
  if (path.isEmpty())
    return QModelIndex();
  if (const RemoteDirModel* remote = qobject_cast<RemoteDirModel*>(model()))
    return remote->indexOfPath(path);
  if (const QFileSystemModel* local = qobject_cast<QFileSystemModel*>(model()))
    return local->index(path.size() > 1 && path.endsWith('/') ? path.chopped(1) : path);
  return QModelIndex();
}

void QCustomTreeView::restorePlace(const Place& where)
{
  const QModelIndex current = indexOfPath(where.current);
  if (current.isValid()) {
    expandWithAncestors(current.parent());
    setCurrentIndex(current);
  }
  QModelIndex anchor = indexOfPath(where.anchor);
  for (int k = 0; !anchor.isValid() && k < where.following.size(); ++k)
    anchor = indexOfPath(where.following.at(k));
  if (anchor.isValid()) {
    placeAnchor(anchor, where.anchorY);
    m_placedRow = anchor;
    m_placedY = where.anchorY;
  }
}

namespace {

// The stored widths up to the first missing key. A width the header cannot
// show (no number, narrower than a section may be made, or wider than it
// takes) gives that section's width of now, and a warning that names it.
QList<int> readWidths(const QSettings& settings, const QString& keyPattern, int tree,
                      const QList<int>& now, const QHeaderView& header)
{
  QList<int> widths;
  for (int i = 0;; ++i) {
    const QString key = keyPattern.arg(tree).arg(i);
    if (!settings.contains(key))
      break;
    const int w = StoredValue::integer(settings, key, now.value(i, -1), header.minimumSectionSize(),
                                       header.maximumSectionSize());
    if (w < 0)
      break;
    widths.append(w);
  }
  // The widths of a kind are written all at once: one alone is no layout.
  if (widths.size() == 1) {
    trace(TraceWarning,
          QCoreApplication::translate("QCustomTreeView", "The stored setting %1 is the only column "
                                                         "width of its kind: the widths of now "
                                                         "are used.")
              .arg(keyPattern.arg(tree).arg(0)));
    widths.clear();
  }
  return widths;
}

void writeWidths(QSettings& settings, const QString& keyPattern, int tree, const QList<int>& widths)
{
  for (int i = 0; i < widths.size(); ++i)
    settings.setValue(keyPattern.arg(tree).arg(i), widths[i]);
}

const char* const kRemoteKey = "tree%1.remote.section%2";
const char* const kLocalKey = "tree%1.local.section%2";

} // namespace

bool QCustomTreeView::restoreHeaderState(QSettings& settings, int tree)
{
  const bool remote = qobject_cast<RemoteDirModel*>(model()) != nullptr;
  const QList<int> remoteWidths =
      readWidths(settings, kRemoteKey, tree, m_remoteColumnWidths, *header());
  if (!remoteWidths.isEmpty()) {
    m_remoteColumnWidths = remoteWidths;
    if (remote)
      applyColumnWidths(m_remoteColumnWidths);
  }
  const QList<int> localWidths =
      readWidths(settings, kLocalKey, tree, m_localColumnWidths, *header());
  if (!localWidths.isEmpty()) {
    m_localColumnWidths = localWidths;
    if (model() && !remote)
      applyColumnWidths(m_localColumnWidths);
  }
  return true;
}

bool QCustomTreeView::saveHeaderState(QSettings& settings, int tree)
{
  captureColumnWidths();
  writeWidths(settings, kRemoteKey, tree, m_remoteColumnWidths);
  writeWidths(settings, kLocalKey, tree, m_localColumnWidths);
  return true;
}

void QCustomTreeView::filterChanged(QString sNewFilter)
{
  // An empty filter shows every file, also those without a dot ("*.*" would
  // hide them).
  const QStringList patterns =
      sNewFilter.isEmpty() ? QStringList() : sNewFilter.split(';', Qt::KeepEmptyParts);
  if (QFileSystemModel* local = qobject_cast<QFileSystemModel*>(model())) {
    local->setNameFilterDisables(false);
    local->setNameFilters(patterns);
  } else if (RemoteDirModel* remote = qobject_cast<RemoteDirModel*>(model())) {
    remote->setNameFilters(patterns);
  }
}

void QCustomTreeView::expandWithAncestors(const QModelIndex& index)
{
  for (QModelIndex i = index; i.isValid(); i = i.parent())
    expand(i);
}

void QCustomTreeView::updateAndExpandTree(QString sDir)
{
  if (RemoteDirModel* remote = qobject_cast<RemoteDirModel*>(model())) {
    // A transfer holds the instrument: the tree stays as it is until it ends.
    if (remote->device() && !instrumentFree(remote->device()))
      return;
    // The tree is read anew; the user's place in it stays.
    const Place before = place();
    QStringList folders = remote->expandedFolders();
    if (!sDir.isEmpty() && !folders.contains(sDir))
      folders.append(sDir);
    remote->refresh();
    if (!remote->readPaths(folders))
      trace(TraceInfo, "Not all paths could be reloaded.");
    for (const QString& folder : folders)
      expandWithAncestors(remote->indexOfPath(folder));
    remote->sort(header()->sortIndicatorSection(), header()->sortIndicatorOrder());
    restorePlace(before);
  } else if (QFileSystemModel* local = qobject_cast<QFileSystemModel*>(model())) {
    const QModelIndex index = local->index(sDir, 0);
    expandWithAncestors(index);
    if (index.isValid()) {
      // The model fills its folders in the background; the anchor keeps
      // the folder where it is shown while the rows above it arrive.
      setCurrentIndex(index);
      scrollTo(index);
      m_placedRow = index;
      m_placedY = visualRect(index).top();
    }
  }
}
