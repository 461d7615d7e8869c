#include "composersetup.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const char* const documentType = "VH_Zintara_Waveform_Composer";

} // namespace

bool ComposerSetup::saveSettings(const QString& fileName) const
{
  QDomDocument doc(documentType);
  QDomElement root = doc.createElement("Settings");
  doc.appendChild(root);
  const QDir folder = QFileInfo(fileName).absoluteDir();
  m_target.writeXml(doc, root, folder);
  for (const ComposerTrack& track : m_tracks)
    track.writeXml(doc, root, folder);

  // Written beside the target and renamed over it only when every byte is
  // out, so that a failed save never leaves a truncated settings file.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
    return false;
  const QByteArray bytes = doc.toByteArray(2);
  if (file.write(bytes) != bytes.size())
    return false;
  return file.commit();
}

bool ComposerSetup::loadSettings(const QString& fileName)
{
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return false;
  QDomDocument doc;
  if (!doc.setContent(&file, false))
    return false;
  file.close();
  const QDir folder = QFileInfo(fileName).absoluteDir();

  // A document of another kind is refused before the composition is touched.
  const QDomElement root = doc.documentElement();
  if (root.tagName() != "Settings")
    return false;

  ComposerSetup loaded;
  loaded.m_target = m_target;
  loaded.m_target.reset();
  const QDomElement target = root.firstChildElement("TargetWv");
  if (!target.isNull())
    loaded.m_target.readXml(target, folder);
  for (QDomElement e = root.firstChildElement("Track"); !e.isNull();
       e = e.nextSiblingElement("Track")) {
    const int before = loaded.trackCount();
    loaded.addTrack();
    // Past the sixteenth track addTrack has said why; the element is dropped.
    if (loaded.trackCount() == before)
      continue;
    loaded.m_tracks.last().readXml(e, folder);
  }
  *this = loaded;
  return true;
}
