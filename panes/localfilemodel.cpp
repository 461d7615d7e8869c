#include "panes/localfilemodel.h"

#include "base/tracer.h"
#include "base/undecodablename.h"
#include "panes/remotedirmodel.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QSet>

namespace {

const int SizeColumn = 1;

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
{
  setIconProvider(waveformTypes());
  connect(this, &QFileSystemModel::directoryLoaded, this, &LocalFileModel::lookForUnshown);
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
