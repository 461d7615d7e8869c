/*
 * Pages through a waveform file for the tool dialogs built on it, holding the WaveformPager that
 * reads pages and the I/Q trace and timeline that show them. A subclass builds its form, then
 * calls setupPaging with its controls; only after that may loadFile, showNothingLoaded or
 * setNavigationEnabled run, since they use the controls, trace and timeline it sets. Buttons and
 * mouse signals go to the pager, and the pager's signals come back through the virtual
 * clearDisplays and showPage, which subclasses override to draw their own displays. The dialog's
 * place, size and maximized state are read and written under its settings group.
 */
#include "viewers/pageddialog.h"

#include "base/storedvalue.h"
#include "core/siprefix.h"
#include "core/waveformformat.h"
#include "frame/stepnotice.h"
#include "frame/userprompt.h"
#include "frame/windowplace.h"
#include "widgets/cwidgetiqtrace.h"
#include "widgets/cwidgettimeline.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

namespace {

const int TimelineColorRole = 26;
// Used both when the settings hold no usable place or size and as the fallback place in
// showSettings.
const QPoint DefaultPosition(100, 100);
const QSize DefaultSize(550, 500);

} // namespace

PagedDialog::PagedDialog(QWidget* parent, const WaveformPager::Style& style,
                         const char* settingsGroup)
    : DlgBase(parent)
    , m_pager(this, style)
    , m_settingsGroup(settingsGroup)
{
  // A child, so that the dialog's page can be found like its widgets.
  m_pager.setParent(this);
  keepSettings(&PagedDialog::formSettings, &PagedDialog::showSettings, &PagedDialog::settingsGroup);
}

PagedDialog::~PagedDialog() = default;

void PagedDialogSettings::read(QSettings& settings, const QString& group)
{
  // Every beginGroup here and in write is paired with endGroup, so the settings object is left at
  // the group it came in with.
  settings.beginGroup(group);
  // A place or size the settings hold as something else gives the default,
  // with a warning, not the origin or an empty size.
  pos = StoredValue::typed(settings, "pos", DefaultPosition).toPoint();
  size = StoredValue::typed(settings, "size", DefaultSize).toSize();
  maximized = settings.value("maximized", false).toBool();
  settings.endGroup();
}

void PagedDialogSettings::write(QSettings& settings, const QString& group) const
{
  settings.beginGroup(group);
  settings.setValue("pos", pos);
  settings.setValue("size", size);
  settings.setValue("maximized", maximized);
  settings.endGroup();
}

PagedDialogSettings PagedDialog::formSettings() const
{
  PagedDialogSettings form;
  // Place and size come from the normal shape, not the current geometry, and maximized is stored
  // separately, so a maximized dialog keeps its unmaximized shape too.
  const QRect normal = WindowPlace::normalShape(this);
  form.pos = normal.topLeft();
  form.size = normal.size();
  form.maximized = isMaximized();
  return form;
}

void PagedDialog::showSettings(const PagedDialogSettings& stored)
{
  // The size is set first, then the place, then the maximized state over that normal shape.
  resize(stored.size);
  WindowPlace::restore(this, stored.pos, DefaultPosition);
  WindowPlace::keepMaximized(this, stored.maximized);
}

void PagedDialog::setupPaging(const Controls& controls)
{
  // Kept, because setNavigationEnabled, showNothingLoaded and the mouse-time slots use these
  // controls later.
  m_controls = controls;
  // The time under the pointer comes and goes as the pointer does; its place
  // stays, so that the ruler under the pointer never moves.
  QSizePolicy keepPlace = controls.mouseTime->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(true);
  controls.mouseTime->setSizePolicy(keepPlace);
  controls.mouseTime->hide();
  // The title and every label's text at this moment become what showNothingLoaded puts back, so
  // the form must already show its empty state here; labels made later are not restored.
  m_emptyTitle = windowTitle();
  for (QLabel* label : findChildren<QLabel*>())
    m_emptyLabels.append({label, label->text()});
  m_iqTrace = placeIn<CWidgetIQTrace>(controls.tracePlace);
  m_timeline = placeIn<CWidgetTimeline>(controls.timelinePlace);
  m_timeline->setColorRole(TimelineColorRole);
  m_iqTrace->setShowCursor(true);

  connect(controls.reverse, &QPushButton::clicked, this, &PagedDialog::slot_reverse);
  connect(controls.forward, &QPushButton::clicked, this, &PagedDialog::slot_forward);
  connect(controls.reverseLittle, &QPushButton::clicked, this, &PagedDialog::slot_reverse_little);
  connect(controls.forwardLittle, &QPushButton::clicked, this, &PagedDialog::slot_forward_little);
  connect(controls.play, &QPushButton::clicked, this, &PagedDialog::slot_play);
  connect(controls.stop, &QPushButton::clicked, this, &PagedDialog::slot_stop);
  connect(controls.zoomIn, &QPushButton::clicked, this, &PagedDialog::slot_zoomin);
  connect(controls.zoomOut, &QPushButton::clicked, this, &PagedDialog::slot_zoomout);
  connect(controls.start, &QPushButton::clicked, this, &PagedDialog::slot_move_start);
  connect(controls.end, &QPushButton::clicked, this, &PagedDialog::slot_move_end);

  connect(m_iqTrace, &CWidgetIQTrace::mouseZoomSet, this, &PagedDialog::set_zoom_position);
  connect(m_iqTrace, &CWidgetIQTrace::zoom_in, this, &PagedDialog::slot_zoomin);
  connect(m_iqTrace, &CWidgetIQTrace::zoom_out, this, &PagedDialog::slot_zoomout);
  connect(m_timeline, &CWidgetTimeline::mouse_xpos, this, &PagedDialog::update_position);
  connect(m_timeline, &CWidgetTimeline::set_xpos, this, &PagedDialog::set_position);
  connect(m_timeline, &CWidgetTimeline::state_xpos, this, &PagedDialog::state_position);

  // Each page the pager reads or drops reaches the subclass through these virtuals; playback
  // disables navigation while it runs.
  connect(&m_pager, &WaveformPager::pageCleared, this, [this] { clearDisplays(); });
  connect(&m_pager, &WaveformPager::pageShown, this, [this] { showPage(); });
  connect(&m_pager, &WaveformPager::playingChanged, this,
          [this](bool playing) { setNavigationEnabled(!playing); });
}

// The stop button always takes the opposite state, and the timeline's scale mode is on only while
// navigation is.
void PagedDialog::setNavigationEnabled(bool on)
{
  const Controls& c = m_controls;
  for (QPushButton* button : {c.play, c.reverse, c.forward, c.reverseLittle, c.forwardLittle,
                              c.start, c.end, c.zoomIn, c.zoomOut})
    button->setEnabled(on);
  m_timeline->setScaleMode(on);
  c.stop->setEnabled(!on);
}

// For a page starting at sample 100 with 50 display points, first reads 100, last 149 and the
// length is lengthFormat with 50.
void PagedDialog::showSpan(const SpanLabels& labels, const QString& lengthFormat)
{
  const qint64 start = m_pager.pageStart();
  const int points = m_pager.displayPoints();
  const double clock = m_pager.clock();
  m_timeline->setTotal(double(m_pager.sampleCount()));
  m_timeline->setViewStart(double(start));
  m_timeline->setViewLength(double(points));
  m_timeline->update();
  // Numbers from 0, as View counts: a page of N samples ends at start + N - 1.
  labels.first->setText(QString::number(start));
  labels.last->setText(QString::number(start + points - 1));
  labels.length->setText(lengthFormat.arg(points));
  labels.startTime->setText(formatWithSiPrefix(double(start) / clock, "s"));
  labels.endTime->setText(formatWithSiPrefix(double(start + points - 1) / clock, "s"));
}

// Duration is samples over clock: 2000000 samples at 1 MHz give 2 s.
void PagedDialog::showFileFacts(QLabel* duration, QLabel* rate)
{
  const double clock = m_pager.clock();
  const qint64 samples = m_pager.sampleCount();
  duration->setText("Signal Duration: " + formatWithSiPrefix(double(samples) / clock, "s (") +
                    QString::number(samples) + " samples)");
  rate->setText("Sample Rate: " + formatWithSiPrefix(clock, "Hz", ClockResolutionHz));
}

void PagedDialog::releasePage()
{
  // Playback stops before the page is released, and the modified mark is cleared along with it.
  m_pager.stop();
  setWindowModified(false);
  m_pager.release();
}

bool PagedDialog::loadFile(const QString& path)
{
  // The notice spans the load; a cancelled load returns false without refusing, and any other
  // failure returns what refuse gives.
  const StepNotice notice(this);
  if (m_pager.load(path))
    return true;
  showNothingLoaded();
  return m_pager.loadCancelled() ? false : notice.refuse();
}

void PagedDialog::showNothingLoaded()
{
  // While the pager still reports a file loaded, the dialog keeps showing it.
  if (m_pager.isLoaded())
    return;
  setWindowTitle(m_emptyTitle);
  for (const QPair<QLabel*, QString>& label : std::as_const(m_emptyLabels))
    label.first->setText(label.second);
  clearDisplays();
  m_timeline->setViewStart(0.0);
  m_timeline->setViewLength(0.0);
  m_timeline->setMarker(0, 0.0, false);
  m_timeline->setMarker(1, 0.0, false);
  m_timeline->update();
  setNavigationEnabled(false);
  // Needed because setNavigationEnabled(false) enables the stop button.
  m_controls.stop->setEnabled(false);
}

// An unmodified dialog closes without asking. Cancel keeps it open, Discard closes it, and Save
// closes it only if save() returns true.
bool PagedDialog::mayClose(const QString& title, const std::function<bool()>& save)
{
  if (!isWindowModified())
    return true;
  // Translated in the dialog's own context, as its other texts are.
  const QString text = QCoreApplication::translate(
      metaObject()->className(),
      "The waveform has been modified.\nDo you want to save your changes?");
  const QMessageBox::StandardButton answer = UserPrompt::handler()->message(
      QMessageBox::Warning, this, title, text,
      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
  // A failed save keeps the dialog with its page and edits, so nothing is lost.
  return answer != QMessageBox::Cancel && (answer != QMessageBox::Save || save());
}

void PagedDialog::hideEvent(QHideEvent* event)
{
  // Playback never runs on while the dialog is hidden.
  m_pager.stop();
  DlgBase::hideEvent(event);
}

void PagedDialog::clearDisplays()
{
  // The base has only the trace to clear; DlgView overrides this to clear its spectrum and
  // constellation too.
  m_iqTrace->clear();
}

void PagedDialog::showCursorMove(int index)
{
  m_iqTrace->setCursor(index);
  m_iqTrace->update();
}

void PagedDialog::slot_reverse()
{
  m_pager.reverse();
}

void PagedDialog::slot_forward()
{
  m_pager.forward();
}

void PagedDialog::slot_reverse_little()
{
  m_pager.reverseLittle();
}

void PagedDialog::slot_forward_little()
{
  m_pager.forwardLittle();
}

void PagedDialog::slot_play()
{
  m_pager.play();
}

void PagedDialog::slot_stop()
{
  m_pager.stop();
  setNavigationEnabled(true);
}

void PagedDialog::slot_zoomin()
{
  m_pager.zoomIn();
}

void PagedDialog::slot_zoomout()
{
  m_pager.zoomOut();
}

void PagedDialog::slot_move_start()
{
  m_pager.moveStart();
}

void PagedDialog::slot_move_end()
{
  m_pager.moveEnd();
}

void PagedDialog::update_position(double dPos)
{
  // dPos is a fraction of the whole file: 1000000 samples at 1 MHz with dPos 0.25 give 0.25 s.
  const double seconds = double(m_pager.sampleCount()) / m_pager.clock() * dPos;
  m_controls.mouseTime->setText(formatWithSiPrefix(seconds, "s"));
}

void PagedDialog::set_position(double dPos)
{
  m_pager.setPosition(dPos);
}

void PagedDialog::state_position(bool bState)
{
  m_controls.mouseTime->setVisible(bState);
}

void PagedDialog::set_zoom_position(int iPosition)
{
  // The pager's cursor moves first, so the virtual showCursorMove that follows draws it where it
  // now lies.
  m_pager.setCursorInPage(iPosition);
  showCursorMove(iPosition);
}
