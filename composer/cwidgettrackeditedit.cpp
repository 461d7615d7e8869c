#include "composer/cwidgettrackedit.h"

#include "base/tracer.h"
#include "composer/dlgwvedit.h"
#include "composer/dlgwvsettings.h"
#include "core/vhfileio.h"
#include "core/waveformclock.h"
#include "core/waveformformat.h"
#include "core/wvinfo.h"
#include "frame/stepnotice.h"
#include "frame/userprompt.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

namespace {

const int lengthByUser = 2;

} // namespace

void CWidgetTrackEdit::pushUndo()
{
  // A full history lets its oldest step go, so that Undo still goes back
  // exactly one step, to the composition before the newest edit.
  if (m_undo.size() >= maxUndo)
    m_undo.removeFirst();
  m_undo.append(m_setup);
  emit undoSize(m_undo.size());
}

void CWidgetTrackEdit::popUndo()
{
  if (m_undo.isEmpty())
    return;
  m_setup = m_undo.takeLast();
  emit undoSize(m_undo.size());
  emit compositionChanged();
  update();
  // The cursor keeps its sample; at the restored clock that is another time.
  emitCursor();
  // The restored target may differ in length, clock or name from the one shown.
  emit targetChanged();
}

void CWidgetTrackEdit::clearUndo()
{
  m_undo.clear();
  emit undoSize(0);
}

void CWidgetTrackEdit::clearAll()
{
  clearAll(false);
}

void CWidgetTrackEdit::clearAll(bool bQuiet)
{
  if (!bQuiet) {
    QMessageBox box(QMessageBox::Warning, tr("Delete All"),
                    tr("Do you really want to delete everything.\nThis action can not be undone."),
                    QMessageBox::NoButton, this);
    QPushButton* remove = box.addButton(tr("Delete"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Abort);
    box.setDefaultButton(QMessageBox::Abort);
    UserPrompt::execDialog(&box);
    if (box.clickedButton() != remove)
      return;
  }
  m_setup.clear();
  // As a new composition has: a track for the next insert to go into.
  m_setup.addTrack();
  m_cursor = 0;
  clearUndo();
  emit compositionChanged();
  update();
  emit targetChanged();
  emitCursor();
}

void CWidgetTrackEdit::addTrack()
{
  pushUndo();
  const int before = m_setup.trackCount();
  m_setup.addTrack();
  if (m_setup.trackCount() != before)
    emit compositionChanged();
  update();
}

void CWidgetTrackEdit::deleteTrack()
{
  pushUndo();
  m_setup.deleteSelectedTracks();
  emit compositionChanged();
  update();
  emit targetChanged();
}

bool CWidgetTrackEdit::segmentFromFile(const QString& fileName, bool overwrite,
                                       ComposerSegment* seg)
{
  if (m_cursor < 0) {
    trace(TraceError, "Invalid cursor position.");
    return false;
  }
  if (fileName.isEmpty()) {
    trace(TraceError, "File name cannot be empty.");
    return false;
  }
  if (m_setup.trackCount() == 0) {
    trace(TraceError, overwrite
                          ? "No tracks available for overwrite operation. Create tracks first."
                          : "No tracks available for insert operation. Create tracks first.");
    return false;
  }
  WvInfo info;
  if (!VhFileIO::readInformation(fileName, &info)) {
    trace(TraceError, "Waveform data cannot be evaluated. Probably invalid file format.");
    return false;
  }
  // A run would stop at the end the file holds, after the work before it.
  const QString cut = VhFileIO::cutShortText(info);
  if (!cut.isEmpty())
    return StepNotice::refuseWith(this, QString("'%1': %2").arg(fileName, cut));
  *seg = ComposerSegment();
  seg->sName = fileName;
  seg->lSamples = info.llSamples;
  seg->dSrcClk = info.dClock;
  seg->lStart = 0;
  seg->lUsed = seg->lSamples;
  seg->lTarget = m_cursor;
  seg->bAdjOfs = false;
  seg->dAdjLim = 0.0;
  // A clock no reader takes would fail the run, and a settings file that
  // holds it would not load again.
  for (const double clock : {seg->dSrcClk, m_setup.targetClock()}) {
    if (!WaveformClock::stated(clock)) {
      trace(TraceError, "Invalid clock rate used in waveform file.");
      trace(TraceError, WaveformClock::outside(clock));
      return false;
    }
  }
  return true;
}

void CWidgetTrackEdit::insertSegment(QString fileName)
{
  trace(TraceInfo,
        QString("Inserting new segment '%1' at position %2.").arg(fileName).arg(m_cursor));
  ComposerSegment seg;
  if (!segmentFromFile(fileName, false, &seg))
    return;
  pushUndo();
  // Asked quietly: logged here, the figure of the composition before would
  // read as the length of the segment being inserted.
  const bool wasEmpty = !(m_setup.longestSegmentEnd(false) > 0);
  // Edited on a copy, so that a refusal halfway through the tracks leaves
  // the composition as it was.
  ComposerSetup edited = m_setup;
  if (!edited.insertSegment(seg)) {
    trace(TraceError, "Cannot insert segment.");
    return;
  }
  m_setup = edited;
  emit compositionChanged();
  // The new segment moved with the clock like every other; the cursor goes
  // to the sample after it.
  followTarget();
  seg.lTarget = m_cursor;
  qint64 first, last;
  if (m_setup.segmentBorders(&seg, &first, &last))
    m_cursor = last + 1;
  const double playTime = m_setup.targetTime();
  if (wasEmpty && playTime > 0) {
    m_viewStart = 0.0;
    m_viewEnd = 2 * playTime;
    zoomOut();
  } else {
    update();
  }
  emit targetChanged();
  emitCursor();
}

void CWidgetTrackEdit::overwriteSegment(QString fileName)
{
  trace(TraceInfo,
        QString("Overwriting with new segment '%1' at position %2.").arg(fileName).arg(m_cursor));
  ComposerSegment seg;
  if (!segmentFromFile(fileName, true, &seg))
    return;
  pushUndo();
  ComposerSetup edited = m_setup;
  if (!edited.overwriteSegment(seg)) {
    trace(TraceError, "Cannot overwrite with new segment.");
    return;
  }
  m_setup = edited;
  emit compositionChanged();
  followTarget();
  m_cursor = m_setup.snapPosition(m_cursor);
  update();
  emit targetChanged();
  emitCursor();
}

void CWidgetTrackEdit::followTarget()
{
  // What the target cannot follow as the composition stands (a clock
  // raised above the sources') is told over the editor, not only logged.
  const StepNotice told(this, TraceWarning);
  m_setup.adjustTarget(&m_cursor);
  tellGathered(told);
}

void CWidgetTrackEdit::tellGathered(const StepNotice& notice)
{
  if (!notice.errors().isEmpty())
    StepNotice::tell(this, notice.errors().join('\n'));
}

void CWidgetTrackEdit::extractSegment()
{
  trace(TraceInfo, QString("Extracting segment(s) at position %1.").arg(m_cursor));
  removeAtCursor(true);
}

void CWidgetTrackEdit::liftSegment()
{
  trace(TraceInfo, QString("Lifting segment(s) at position %1.").arg(m_cursor));
  removeAtCursor(false);
}

void CWidgetTrackEdit::removeAtCursor(bool closeGap)
{
  if (m_cursor < 0) {
    trace(TraceError, "Invalid cursor position.");
    return;
  }
  pushUndo();
  ComposerSetup edited = m_setup;
  if (!(closeGap ? edited.extractAt(m_cursor) : edited.liftAt(m_cursor))) {
    trace(TraceError, "Cannot get segment boundaries.");
    return;
  }
  m_setup = edited;
  emit compositionChanged();
  followTarget();
  update();
  emit targetChanged();
  emitCursor();
}

void CWidgetTrackEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
  int track = -1;
  const int index = segmentIndexAt(event->pos(), &track);
  if (index < 0)
    return;
  qint64 freeFrom = 0, freeTo = -1;
  const ComposerSegment* hit =
      m_setup.segmentAt(track, sampleAt(event->pos().x()), &freeFrom, &freeTo);
  if (!hit)
    return;
  trace(TraceDebug, QString("Segment borders %1 - %2").arg(freeFrom).arg(freeTo));
  ComposerSegment work;
  work = *hit;
  DlgWvEdit dlg(m_setup.targetClock(), freeFrom, freeTo, &work, nullptr);
  dlg.setWindowTitle(tr("Segment Settings - Track %1").arg(track + 1));
  if (UserPrompt::execDialog(&dlg) == QDialog::Accepted) {
    dlg.getSegment(&work);
    takeSegmentEdit(track, index, work, freeFrom, freeTo);
  }
  update();
  emit targetChanged();
}

void CWidgetTrackEdit::takeSegmentEdit(int track, int index, const ComposerSegment& edited,
                                       qint64 freeFrom, qint64 freeTo)
{
  const ComposerSegment* old = m_setup.segment(track, index);
  if (!old)
    return;
  ComposerSegment result = *old;
  const bool newSource = edited.sName != old->sName;
  // A new source brings its own length and clock; a run with the old ones
  // would fail reading it. A file still to come keeps them.
  WvInfo info;
  const bool known = newSource && QFileInfo::exists(edited.sName);
  if (known &&
      !(VhFileIO::readInformation(edited.sName, &info) && info.llSamples > 0 && info.dClock > 0)) {
    trace(TraceError, "Waveform data cannot be evaluated. Probably invalid file format.");
    return;
  }
  if (known && !WaveformClock::stated(info.dClock)) {
    StepNotice::refuseWith(this, tr("'%1': %2 The segment is left as it was.")
                                     .arg(edited.sName, WaveformClock::outside(info.dClock)));
    return;
  }
  const QString cut = known ? VhFileIO::cutShortText(info) : QString();
  if (!cut.isEmpty()) {
    StepNotice::refuseWith(this,
                           tr("'%1': %2 The segment is left as it was.").arg(edited.sName, cut));
    return;
  }
  if (newSource) {
    trace(TraceDebug, QString("Segment waveform changed to '%1'").arg(edited.sName));
    result.bMissing = !known;
    result.sName = edited.sName;
  }
  if (known) {
    result.lSamples = info.llSamples;
    result.dSrcClk = info.dClock;
  }
  result.dFOfs = edited.dFOfs;
  result.dLOfs = edited.dLOfs;
  result.lStart = edited.lStart;
  result.lUsed = edited.lUsed;
  result.dFadeIn = edited.dFadeIn;
  result.dFadeOut = edited.dFadeOut;
  result.iFadeIn = edited.iFadeIn;
  result.iFadeOut = edited.iFadeOut;
  result.bMkr = edited.bMkr;
  result.bWrap = edited.bWrap;
  result.bAdjOfs = edited.bAdjOfs;
  result.dAdjLim = edited.dAdjLim;
  if (edited.lTarget != result.lTarget)
    trace(TraceDebug, QString("Segment position changed to sample %1").arg(edited.lTarget));
  result.lTarget = edited.lTarget;
  const QString problem = editProblem(result, track, index, freeFrom, freeTo);
  if (!problem.isEmpty()) {
    StepNotice::refuseWith(this, problem + tr(" The segment is left as it was."));
    return;
  }
  pushUndo();
  *m_setup.segment(track, index) = result;
  emit compositionChanged();
  // A new length or clock moves the target's as any other edit does.
  followTarget();
  emitCursor();
}

// What keeps an edited segment from playing as the timeline shows it, or
// an empty text.
QString CWidgetTrackEdit::editProblem(const ComposerSegment& seg, int track, int index,
                                      qint64 freeFrom, qint64 freeTo) const
{
  const QString name = tr("Segment %1 in track %2").arg(index + 1).arg(track + 1);
  if (seg.lStart < 0 || seg.lStart + seg.lUsed > seg.lSamples)
    return tr("%1 would use samples %2 to %3 of '%4', which holds %5.")
        .arg(name)
        .arg(seg.lStart)
        .arg(seg.lStart + seg.lUsed - 1)
        .arg(seg.sName)
        .arg(seg.lSamples);
  if (m_setup.playsNoSample(seg))
    return tr("%1 would play no sample.").arg(name);
  qint64 first = 0, last = 0;
  if (!m_setup.segmentBorders(&seg, &first, &last))
    return tr("%1 has no place on the target.").arg(name);
  if (first >= freeFrom && (freeTo < 0 || last <= freeTo))
    return QString();
  const QString room = freeTo < 0 ? tr("from sample %1 on").arg(freeFrom)
                                  : tr("from sample %1 to %2").arg(freeFrom).arg(freeTo);
  return tr("%1 no longer fits: it would take target samples %2 to %3, and its room runs %4.")
      .arg(name)
      .arg(first)
      .arg(last)
      .arg(room);
}

void CWidgetTrackEdit::targetSettings()
{
  DlgWvSettings dlg(&m_setup.target(), this);
  if (UserPrompt::execDialog(&dlg) == QDialog::Accepted) {
    ComposerTarget edited = m_setup.target();
    dlg.getTarget(&edited);
    takeTargetEdit(edited);
  }
  update();
  emit targetChanged();
  emitCursor();
}

void CWidgetTrackEdit::takeTargetEdit(const ComposerTarget& edited)
{
  pushUndo();
  ComposerTarget& target = m_setup.target();
  target.sName = edited.sName;
  target.bClk = edited.bClk;
  target.iLenMode = edited.iLenMode;
  target.bSamples = edited.bSamples;
  // The cursor keeps its time, as the segments do: its line stays where
  // its readout says.
  if (!edited.bClk)
    m_setup.setTargetClock(edited.dUsrClk, &m_cursor);
  // The clock first (the segments' highest may differ from the one the
  // dialog showed), then the length: a count typed in samples is the count
  // the target gets, a play time its time.
  followTarget();
  if (edited.iLenMode == lengthByUser)
    m_setup.setTargetTime(edited.bSamples ? m_setup.sampleToTime(edited.lSamples) : edited.dTime);
  emit compositionChanged();
}

void CWidgetTrackEdit::set_wvend()
{
  // A cursor without a time (invalid clock) sets no length and no mode.
  const double end = m_setup.sampleToTime(m_cursor);
  if (end < 0)
    return;
  // Refused here, not after a run has read and resampled every source.
  if (m_cursor < 1) {
    StepNotice::refuseWith(this, tr("The cursor stands at sample 0: the target would hold no "
                                    "sample. Move the cursor to where the target ends. The "
                                    "target's length is unchanged."));
    return;
  }
  if (m_cursor > MaxWaveformSamples) {
    StepNotice::refuseWith(this, tr("The cursor stands at sample %1: a waveform holds at most %2 "
                                    "samples. The target's length is unchanged.")
                                     .arg(m_cursor)
                                     .arg(MaxWaveformSamples));
    return;
  }
  pushUndo();
  m_setup.setTargetTime(end);
  m_setup.target().iLenMode = lengthByUser;
  m_setup.target().bSamples = false;
  emit compositionChanged();
  update();
  emit targetChanged();
}

bool CWidgetTrackEdit::saveAll(QString sFileName)
{
  if (m_setup.saveSettings(sFileName))
    return true;
  trace(TraceError, "Error saving settings file. ");
  return false;
}

bool CWidgetTrackEdit::loadAll(QString sFileName)
{
  ComposerSetup loaded = m_setup;
  // What the file holds that the composition leaves out or reads as 0 is
  // told over the editor, before a save could write the file without it.
  const StepNotice told(this, TraceWarning);
  if (!loaded.loadSettings(sFileName)) {
    trace(TraceError, "Error loading settings file. ");
    return false;
  }
  m_setup = loaded;
  // A length mode that follows the tracks (or a clock the segments') is
  // followed, not taken with the length the file states.
  m_setup.adjustTarget();
  emit compositionChanged();
  const double playTime = m_setup.longestTrackEnd();
  m_viewStart = 0.0;
  m_viewEnd = playTime > 0 ? playTime : initialViewEnd;
  m_cursor = 0;
  zoomOut();
  update();
  emit targetChanged();
  emitCursor();
  tellGathered(told);
  return true;
}
