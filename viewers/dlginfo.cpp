#include "viewers/dlginfo.h"

#include "core/leveltag.h"
#include "core/siprefix.h"
#include "core/vhfileio.h"
#include "core/waveformformat.h"
#include "core/wvinfo.h"
#include "frame/stepnotice.h"
#include "ui_dlginfo.h"
#include "widgets/colorset.h"

#include <QFileInfo>
#include <QList>
#include <QPair>

namespace {

const char* const kValue = "<td width=\"70%\"> %1 </td> </tr>";
const char* const kQuoted = "<td width=\"70%\"> '%1' </td> </tr>";
const char* const kDecibels = "<td width=\"70%\"> %1 dB </td> </tr>";

// Tag texts and names come from the file, so markup in them is shown, never obeyed.
QString text(const QString& value)
{
  return value.toHtmlEscaped();
}

// The reader reports a count or clock that the file does not give as -1,
// and a play time it could not compute (no real clock or no count) as -1.0;
// neither must read as a real quantity.
QString clock(double value)
{
  return value < 0.0 ? QStringLiteral("unknown")
                     : formatWithSiPrefix(value, "Hz", ClockResolutionHz);
}

// The exact count: "1.0 G" would hide the samples the user counts on.
QString count(qint64 value)
{
  return value < 0 ? QStringLiteral("unknown") : QString::number(value);
}

QString playTime(double seconds)
{
  return seconds < 0.0 ? QStringLiteral("not computed") : formatWithSiPrefix(seconds, "s");
}

QString decibels(double value)
{
  return QString(kDecibels).arg(value, 0, 'f', 3);
}

// Without the tag the reader's 0 dB is no level of the file's; a tag that
// states no level a waveform can have says so in place of its figures.
QString tagDecibels(const WvInfo& info, double dB)
{
  if (!info.bLevelOffs)
    return QString(kValue).arg("no LEVEL OFFS tag");
  if (!LevelTag::stated(info.dRmsOffs, info.dPeakOffs))
    return QString(kValue).arg(text(LevelTag::outside(info.dRmsOffs, info.dPeakOffs)));
  return decibels(dB);
}

QString yesNo(bool flag)
{
  return QString(kValue).arg(flag ? "Yes" : "No");
}

QString value(const QString& shown)
{
  return QString(kValue).arg(shown);
}

QString quoted(const QString& tagText)
{
  return QString(kQuoted).arg(text(tagText));
}

// The label cell of a row of class rowClass.
QString label(int rowClass, const QString& labelText)
{
  return QString("<tr class=\"d%1\"> <td width=\"30%\">").arg(rowClass) + labelText + "</td> ";
}

QString reportStyle()
{
  const ColorSet colors;
  return QString("<style type=\"text/css\">"
                 "tr.d0 td {  background-color: %1; color: %3;}"
                 "tr.d1 td {  background-color: %2; color: %3;}"
                 "</style>")
      .arg(colors.color(ColorSet::AppBackgroundWindow, true).name(),
           colors.color(ColorSet::AppBackgroundText, true).name(),
           colors.color(ColorSet::AppText, true).name());
}

// The rows of the main table alternate between the classes, from class 0.
QString mainRows(const WvInfo& info)
{
  QList<QPair<QString, QString>> rows = {
      {" Type ", value(text(info.sType))},
      {" File Size ", QString("<td width=\"70%\"> %1 bytes </td> </tr>").arg(info.llFileSize)},
      {" Created ", value(text(info.sCreated))},
      {" Comment ", quoted(info.sComment)},
      {" Copyright ", quoted(info.sCopyright)},
      {" Date Info ", quoted(info.sDate)},
      {" Samples ", value(count(info.llSamples))},
      {" Clock ", value(clock(info.dClock))},
      {" Play Time ", value(playTime(info.dPlayTime))},
      {" Peak Offset (Tag)", tagDecibels(info, info.dPeakOffs)},
      {" Peak / RMS (Tag)", tagDecibels(info, info.dRmsOffs - info.dPeakOffs)},
      {" Checksum ", yesNo(info.bChecksum)},
      {" Markers ", yesNo(info.bMarkers)}};
  // A file cut short says so beneath the count it states.
  const QString cut = VhFileIO::cutShortText(info);
  if (!cut.isEmpty())
    rows.insert(7, {" Samples Held ", value(text(cut))});
  QString html;
  for (int k = 0; k < rows.size(); ++k)
    html += label(k % 2, rows.at(k).first) + rows.at(k).second;
  return html;
}

// The segment values stand in the file's tags, so they are shown as they stand.
QString segmentRows(const WvSegmentInfo& segment, int number, int rowClass)
{
  return label(rowClass, QString("<b> Segment %1 </b>").arg(number)) + value(text(segment.sFile)) +
         label(rowClass, " &nbsp;&nbsp; Clock ") + value(clock(segment.dClock)) +
         label(rowClass, " &nbsp;&nbsp; Start Sample, Samples ") +
         QString("<td width=\"70%\"> %1, %2 </td> </tr>")
             .arg(segment.llStart)
             .arg(segment.llSamples) +
         label(rowClass, " &nbsp;&nbsp; Play Time ") +
         value(formatWithSiPrefix(segment.dPlayTime, "s")) +
         label(rowClass, " &nbsp;&nbsp; Peak Offset ") + decibels(segment.dPeakOffs) +
         label(rowClass, " &nbsp;&nbsp; Peak/RMS ") +
         decibels(segment.dRmsOffs - segment.dPeakOffs);
}

QString multiSegmentPart(const WvInfo& info)
{
  QString html = "<h3> Multi Segment Waveform </h3>"
                 "<p>"
                 "<table border=\"0\" width=\"100%\">";
  html += label(0, " Segments ") + value(QString::number(info.iSegments)) +
          label(0, " Settings File ") + value(text(info.sSettingsFile)) + label(0, " Level Mode ") +
          value(text(info.sLevelMode)) + label(0, " Clock Mode ") + value(text(info.sClockMode));
  // Segments alternate between the row classes, the first one in class 1.
  for (int k = 0; k < info.segments.size(); ++k)
    html += segmentRows(info.segments.at(k), k + 1, k % 2 == 0 ? 1 : 0);
  return html + "</table> </p> ";
}

} // namespace

DlgInfo::DlgInfo(QWidget* parent)
    : DlgBase(parent)
    , m_ui(std::make_unique<Ui_DlgInfo>())
{
  describe({tr("Waveform Info"), tr("/Analyze/File Info"), ToolDescriptor::Files, "WV"});
  m_ui->setupUi(this);
}

DlgInfo::~DlgInfo() = default;

bool DlgInfo::init(const QString& path)
{
  const QFileInfo file(path);
  WvInfo info;
  // A file refused says why over the dialog too, not only in the log.
  const StepNotice notice(this);
  if (!VhFileIO::readInformation(path, &info))
    return notice.refuse();
  QString html = reportStyle() + "<h2>" + text(file.absolutePath()) + "</h2>" + "<h2>&nbsp;&nbsp;" +
                 text(file.fileName()) + "</h2>" + "<p>" + "<table border=\"0\" width=\"100%\">" +
                 mainRows(info) + "</table> </p> ";
  if (info.iSegments > 0)
    html += multiSegmentPart(info);
  m_ui->te_Info->setHtml(html);
  return true;
}
