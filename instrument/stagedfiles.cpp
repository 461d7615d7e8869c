#include "instrument/stagedfiles.h"

#include "instrument/visadevice.h"

#include <QHash>

namespace {

// An instrument's mass memory is the same whichever session reaches it:
// the record goes by the instrument, not by the session.
QString key(const VisaDevice& device, const TargetPath& target)
{
  return device.model() + QLatin1Char('/') + device.serialNumber() + QLatin1Char('|') +
         target.path();
}

QHash<QString, StagedFiles::Left>& records()
{
  static QHash<QString, StagedFiles::Left> left;
  return left;
}

bool showsAsLeft(const RemoteFileEntry& entry, const StagedFiles::Left& left)
{
  return !entry.isDir() && entry.name == left.name &&
         (left.whole ? entry.size == left.size : entry.size <= left.size);
}

} // namespace

void StagedFiles::remember(const VisaDevice& device, const TargetPath& target, const Left& left)
{
  records().insert(key(device, target), left);
}

void StagedFiles::forget(const VisaDevice& device, const TargetPath& target)
{
  records().remove(key(device, target));
}

bool StagedFiles::isRemembered(const VisaDevice& device, const TargetPath& target)
{
  return records().contains(key(device, target));
}

QString StagedFiles::reusable(const VisaDevice& device, const TargetPath& target,
                              const QList<RemoteFileEntry>& entries)
{
  const auto found = records().constFind(key(device, target));
  if (found == records().constEnd())
    return QString();
  const Left left = *found;
  for (const RemoteFileEntry& entry : entries)
    if (showsAsLeft(entry, left))
      return left.name;
  records().remove(key(device, target));
  return QString();
}
