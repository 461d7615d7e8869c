#include "composer/composersetup.h"

#include "base/checkedsavefile.h"
#include "base/readablefile.h"
#include "base/tracer.h"
#include "core/waveformclock.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

const char* const documentType = "VH_Zintara_Waveform_Composer";

bool refused(const char* field, const QString& value)
{
  trace(TraceError, QString("*** The settings file holds a value no waveform can hold: %1=\"%2\".")
                        .arg(field, value));
  return false;
}

bool sampleInRange(const char* field, qint64 value)
{
  return (value >= 0 && value <= ComposerSetup::maxSamples) ||
         refused(field, QString::number(value));
}

// A clock no waveform file can state: no source the segment names could
// be read, and no target written. A segment without a clock (0) is kept;
// the run names it.
bool clockStated(const char* field, double value, bool noneAllowed)
{
  if ((noneAllowed && value == 0) || WaveformClock::stated(value))
    return true;
  trace(TraceError, QString("*** The settings file holds a clock rate no waveform file can state: "
                            "%1=\"%2\" (%3).")
                        .arg(field, WaveformClock::shown(value), WaveformClock::limits()));
  return false;
}

// An offset, limit or fade that is no number would turn every sample the
// segment plays into one.
bool finite(const char* field, double value)
{
  return std::isfinite(value) || refused(field, QString::number(value));
}

// A negative limit or fade length has no meaning the run could give it.
bool notNegative(const char* field, double value)
{
  return (std::isfinite(value) && value >= 0) || refused(field, QString::number(value));
}

// Values a file can carry that would make the model's sample arithmetic
// overflow: counts and positions beyond any waveform, absurd clocks.
bool inRange(const ComposerSegment& s)
{
  return sampleInRange("lSamples", s.lSamples) && sampleInRange("lStart", s.lStart) &&
         sampleInRange("lUsed", s.lUsed) && sampleInRange("lTarget", s.lTarget) &&
         clockStated("dSrcClk", s.dSrcClk, true) && finite("dFOfs", s.dFOfs) &&
         finite("dLOfs", s.dLOfs) && notNegative("dAdjLim", s.dAdjLim) &&
         notNegative("dFadeIn", s.dFadeIn) && notNegative("dFadeOut", s.dFadeOut);
}

// A segment's used samples lie in its source file; otherwise the run would
// fail only while combining, without saying which segment is wrong.
bool withinSource(const ComposerSegment& s, int index, int track)
{
  if (s.lStart + s.lUsed <= s.lSamples)
    return true;
  trace(TraceError,
        QString("*** Segment %1 in track %2 uses samples beyond the end of its source file.")
            .arg(index + 1)
            .arg(track + 1));
  return false;
}

bool inRange(const ComposerTarget& t)
{
  return sampleInRange("lSamples", t.lSamples) && clockStated("dUsrClk", t.dUsrClk, false) &&
         (t.dTime * t.dUsrClk <= double(ComposerSetup::maxSamples) ||
          refused("dTime", QString::number(t.dTime)));
}

} // namespace

// A segment that gives no sample (an older edit left such heads) is never
// played, and no edit could reach it: it is left out, and the user is told.
void ComposerSetup::leaveOutEmptySegments(int track)
{
  ComposerTrack& t = m_tracks[track];
  int inFile = 0;
  for (int i = 0; i < t.segmentCount(); ++inFile) {
    if (!playsNoSample(t.segmentAt(i))) {
      ++i;
      continue;
    }
    trace(TraceWarning, QString("Segment %1 in track %2 of the settings file plays no sample: it "
                                "is left out.")
                            .arg(inFile + 1)
                            .arg(track + 1));
    t.removeSegment(i);
  }
}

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
  // on the disk, so that a failed save never leaves a truncated settings file.
  CheckedSaveFile file(fileName);
  if (!file.open() || !file.write(doc.toByteArray(2)) || !file.commit())
    return traceFailure(file.failureText());
  return true;
}

bool ComposerSetup::loadSettings(const QString& fileName)
{
  QFile file;
  QString why;
  if (!ReadableFile::open(file, fileName, &why, QIODevice::ReadOnly | QIODevice::Text))
    return traceFailure(ReadableFile::failureText(fileName, why));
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
  if (!inRange(loaded.m_target))
    return false;
  int inFile = 0;
  for (QDomElement e = root.firstChildElement("Track"); !e.isNull();
       e = e.nextSiblingElement("Track"))
    ++inFile;
  // A composition holds sixteen tracks: the rest are left out, and named.
  if (inFile > maxTracks)
    trace(TraceWarning, QString("The settings file holds %1 tracks, and a composition at most %2: "
                                "tracks %3 to %1 are left out.")
                            .arg(inFile)
                            .arg(maxTracks)
                            .arg(maxTracks + 1));
  for (QDomElement e = root.firstChildElement("Track");
       !e.isNull() && loaded.trackCount() < maxTracks; e = e.nextSiblingElement("Track")) {
    const int before = loaded.trackCount();
    loaded.addTrack();
    loaded.m_tracks.last().readXml(e, folder);
    const ComposerTrack& track = loaded.m_tracks.last();
    for (int i = 0; i < track.segmentCount(); ++i)
      if (!inRange(track.segmentAt(i)) || !withinSource(track.segmentAt(i), i, before))
        return false;
    loaded.leaveOutEmptySegments(before);
  }
  *this = loaded;
  return true;
}
