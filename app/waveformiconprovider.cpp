/*
 * A case-insensitive ".wv" suffix on a file gets the type "Waveform File"; everything else,
 * folders included, keeps the base provider's type.
 */
#include "waveformiconprovider.h"

#include <QFileInfo>

QString WaveformIconProvider::type(const QFileInfo& info) const
{
  if (info.isFile() && info.suffix().compare("wv", Qt::CaseInsensitive) == 0)
    return tr("Waveform File");
  return QFileIconProvider::type(info);
}
