#include "panes/localfilemodel.h"

#include "base/tracer.h"
#include "base/undecodablename.h"
#include "panes/remotedirmodel.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QSet>

#include <utility>

namespace {

const int SizeColumn = 1;

// How long the changes to a folder gather before it is read again: a pane
// follows its folder within a second, and a folder that other programs
// write all the time (/tmp) costs one reading a second, not one a change.
const int RereadGapMs = 1000;

// A ".wv" file is a waveform, not the desktop's unrelated audio format of
// the same extension; the type also orders the Type column.
class WaveformIconProvider : public QFileIconProvider
{
public:
  QString type(const QFileInfo& info) const override
  {
    const QString waveform =
        info.isFile() ? RemoteDirModel::waveformType(info.fileName()) : QString();
    return waveform.isEmpty() ? QFileIconProvider::type(info) : waveform;
  }
};

// Outlives every local model, whose file gatherers use it until they end.
WaveformIconProvider* waveformTypes()
{
  static WaveformIconProvider provider;
  return &provider;
}

} // namespace

LocalFileModel::LocalFileModel(QObject* parent)
    : QFileSystemModel(parent)
    , m_rereadTimer(this)
{
  setIconProvider(waveformTypes());
  // The model's own watcher lists a folder anew, and checks the type of each
  // of its files on this thread, on every change in it.
  setOption(QFileSystemModel::DontWatchForChanges);
  m_rereadTimer.setObjectName("rereadTimer");
  m_rereadTimer.setSingleShot(true);
  m_rereadTimer.setInterval(RereadGapMs);
  connect(&m_rereadTimer, &QTimer::timeout, this, &LocalFileModel::rereadChanged);
  connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &LocalFileModel::noteChange);
  connect(this, &QFileSystemModel::directoryLoaded, this, &LocalFileModel::lookForUnshown);
}

// A folder is watched from the moment it is first read, so that no change
// falls between its listing and its watch.
void LocalFileModel::fetchMore(const QModelIndex& parent)
{
  const QString folder = filePath(parent);
  if (canFetchMore(parent) && !folder.isEmpty() && !m_watcher.directories().contains(folder) &&
      !m_watcher.addPath(folder))
    trace(TraceDebug, "The folder " + folder + " cannot be watched for changes.");
  QFileSystemModel::fetchMore(parent);
}

// The first change starts the wait; later ones join it, so that a folder
// that never rests is still read again once a gap.
void LocalFileModel::noteChange(const QString& folder)
{
  m_changed.insert(folder);
  if (!m_rereadTimer.isActive())
    m_rereadTimer.start();
}

void LocalFileModel::rereadChanged()
{
  const QSet<QString> folders = std::exchange(m_changed, {});
  for (const QString& folder : folders)
    reread(folder);
}

// The model reads a folder it has read once only again after it was its
// root path and another one was set: that marks the folder unread. A folder
// gone is left to the reading of the one that held it, which drops it.
void LocalFileModel::reread(const QString& folder)
{
  if (!QFileInfo(folder).isDir() || !index(folder).isValid())
    return;
  const QString root = rootPath();
  setRootPath(folder);
  setRootPath(root);
  fetchMore(index(folder));
}

// Told once in the program's run, whichever pane reads the folder first.
void LocalFileModel::lookForUnshown(const QString& folder)
{
  static QSet<QString> told;
  if (told.contains(folder))
    return;
  const qint64 unshown = UndecodableName::count(folder);
  if (unshown == 0)
    return;
  told.insert(folder);
  const QString notice = UndecodableName::folderNotice(folder, unshown);
  trace(TraceWarning, notice);
  emit unshownNames(notice);
}

// The size is asked of the file each time the row is shown: the model's
// own facts stay as they were read while another program writes the file.
QVariant LocalFileModel::data(const QModelIndex& index, int role) const
{
  if (role == Qt::DisplayRole && index.column() == SizeColumn && !isDir(index))
    return RemoteDirModel::sizeText(QFileInfo(filePath(index)).size());
  return QFileSystemModel::data(index, role);
}
