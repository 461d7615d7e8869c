#include "core/vhfileio.h"

#include "base/readablefile.h"
#include "base/tracer.h"
#include "base/undecodablename.h"
#include "core/tagbytesource.h"
#include "core/wvheaderscan.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

// The header's facts as the information report shows them.
void report(const WvHeader& header, WvInfo* info)
{
  info->sType = WvHeaderScan::typeDescription(header.type);
  info->bChecksum = header.checksum;
  info->sComment = header.comment;
  info->sCopyright = header.copyright;
  info->sDate = header.date;
  info->dClock = header.clock;
  // A block that states a valid count wins over the SAMPLES tag.
  info->llSamples = header.blockSamples > 0 ? header.blockSamples : header.samples;
  info->bLevelOffs = header.levelOffs;
  info->dRmsOffs = header.rmsOffs;
  info->dPeakOffs = header.peakOffs;
  info->bMarkers = header.markerLists;
  info->sSettingsFile = header.settingsFile;
  info->sLevelMode = header.levelMode;
  info->sClockMode = header.clockMode;
  info->iSegments = header.segmentCount;
  info->segments = header.segments;
  // A block cut by the end of the file holds fewer samples than it states.
  const qint64 held =
      header.sampleBlock ? qMax<qint64>(info->llFileSize - header.dataOffset, 0) / 4 : -1;
  if (held >= 0 && held < info->llSamples)
    info->llHeldSamples = held;
}

// Where the file system keeps no creation date the date of the last change
// stands in, and the user is told so.
QString createdDate(const QFileInfo& facts)
{
  if (facts.birthTime().isValid())
    return facts.birthTime().toString("yyyy-MM-dd");
  trace(TraceInfo, VhFileIO::tr("The file system keeps no creation date of %1: the date of its "
                                "last change is shown.")
                       .arg(facts.fileName()));
  return facts.lastModified().toString("yyyy-MM-dd");
}

} // namespace

QString VhFileIO::cutShortText(const WvInfo& info)
{
  if (info.llHeldSamples < 0)
    return QString();
  return tr("The file states %1 samples, but holds only %2 of them: it was cut short (an "
            "interrupted copy or download).")
      .arg(info.llSamples)
      .arg(info.llHeldSamples);
}

bool VhFileIO::readInformation(const QString& fileName, WvInfo* info)
{
  *info = WvInfo();
  trace(TraceInfo, tr("Reading information from file: ") + fileName);
  const QFileInfo facts(fileName);
  // A link that leads round in a loop exists as a name: its open says why.
  if (!facts.exists() && !facts.isSymLink())
    return traceFailure(UndecodableName::failureText(fileName, tr("File does not exist.")));
  info->llFileSize = facts.size();
  info->sCreated = createdDate(facts);
  info->sFileName = facts.fileName();
  QFile file;
  QString why;
  if (!ReadableFile::open(file, fileName, &why, QIODevice::ReadOnly | QIODevice::Unbuffered))
    return traceFailure(ReadableFile::failureText(fileName, why, tr("File does not exist.")));
  // The size of the very file the scan reads, not of what the name held a
  // moment before.
  info->llFileSize = file.size();
  if (info->llFileSize == 0)
    return traceFailure(tr("The file is empty."));
  TagByteSource in(&file);
  WvHeader header;
  WvHeaderScan scan(WvHeaderScan::Use::Inspect, &in, info->llFileSize, &header);
  const bool scanned = scan.run();
  report(header, info);
  if (!scanned)
    return false;
  // A report of nothing but "unknown" would hide what the file is.
  if (!scan.tagFound())
    return traceFailure(tr("The file holds no tags: it is not a waveform file."));
  if (!info->bLevelOffs)
    trace(TraceWarning, tr("No LEVEL OFFS tag found in waveform file."));
  if (!(info->dClock > 0.0))
    trace(TraceWarning, tr("Invalid data in CLOCK tag."));
  // Only a real clock and a known count give a play time.
  if (info->dClock > 0.0 && info->llSamples >= 0)
    info->dPlayTime = double(info->llSamples) / info->dClock;
  return true;
}
