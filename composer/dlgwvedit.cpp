#include "composer/dlgwvedit.h"
#include "ui_dlgwvedit.h"

#include "composer/composersetup.h"
#include "composer/numericfieldsetup.h"
#include "core/vhfileio.h"
#include "core/waveformclock.h"
#include "core/wvinfo.h"
#include "frame/stepnotice.h"
#include "frame/userprompt.h"

#include <QFileInfo>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// A segment with no upper limit may reach this far into the target.
const qint64 kNoLastSample = 1000000000;

// A shape the list does not hold (a damaged settings file) shows no entry;
// the segment keeps it unless the user picks one.
void selectShape(QComboBox* box, int shape)
{
  box->setCurrentIndex(shape >= 0 && shape < box->count() ? shape : -1);
}

void holdWholeNumbers(std::initializer_list<QtNumericEdit*> fields)
{
  for (QtNumericEdit* field : fields)
    field->setWholeNumbers(true);
}

} // namespace

DlgWvEdit::DlgWvEdit(double targetClock, qint64 firstSample, qint64 lastSample,
                     const ComposerSegment* segment, QWidget* parent)
    : DlgBase(parent)
    , m_ui(new Ui_DlgWvEdit)
    , m_segment(segment ? *segment : ComposerSegment())
    , m_targetClock(targetClock)
    , m_lSamples(m_segment.lSamples)
    , m_srcClock(m_segment.dSrcClk)
    , m_firstSample(firstSample)
    , m_lastSample(lastSample < 0 ? kNoLastSample : lastSample)
    , m_source(m_segment.sName)
    , m_usedGiven(m_segment.lUsed)
{
  m_ui->setupUi(this);
  m_ui->tabWidget->setCurrentIndex(0);
  fillFlags(m_segment);
  setUpFields(m_segment);
  selectShape(m_ui->cb_fadein, m_segment.iFadeIn);
  selectShape(m_ui->cb_fadeout, m_segment.iFadeOut);

  connect(m_ui->le_pos_sample, &QtNumericEdit::valueUpdated, this,
          &DlgWvEdit::slot_change_possamples);
  connect(m_ui->le_pos_time, &QtNumericEdit::valueUpdated, this, &DlgWvEdit::slot_change_postime);
  connect(m_ui->le_startsample, &QtNumericEdit::valueUpdated, this,
          &DlgWvEdit::slot_change_startsample);
  connect(m_ui->le_usedsamples, &QtNumericEdit::valueUpdated, this,
          &DlgWvEdit::slot_change_usedsamples);
  connect(m_ui->pb_in1, &QPushButton::pressed, this, &DlgWvEdit::slot_select_filename);
  connect(m_ui->le_file, &QLineEdit::editingFinished, this, &DlgWvEdit::slot_file_edited);
  connect(m_ui->cb_close, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_ui->cb_accept, &QPushButton::clicked, this, &QDialog::accept);
}

DlgWvEdit::~DlgWvEdit() = default;

void DlgWvEdit::fillFlags(const ComposerSegment& segment)
{
  m_ui->le_file->setText(segment.sName);
  m_ui->cb_markers->setChecked(segment.bMkr);
  m_ui->cb_fofsdev->setChecked(segment.bAdjOfs);
  if (segment.bWrap)
    m_ui->rb_wraparound->setChecked(true);
  else
    m_ui->rb_truncate->setChecked(true);
}

// Every field shows the segment's own value, also one outside the range a
// user may enter (an older settings file's): accepting the dialog unchanged
// leaves the segment as it was.
void DlgWvEdit::setUpFields(const ComposerSegment& segment)
{
  m_levelOffset.show(NumericFieldSetup{"dB", 0, 100, false, 1, 2, "Level Offset"},
                     m_ui->le_levoffset, segment.dLOfs);
  m_freqOffset.show(NumericFieldSetup{"Hz", -1e8, 1e8, true, 1e6, 6, "Frequency Offset"},
                    m_ui->le_freqoffset, segment.dFOfs);
  m_adjustLimit.show(
      NumericFieldSetup{"%", 0, 100, false, 1, 3, "Maximum Permissible Deviation in Percent"},
      m_ui->le_fofsdev, segment.dAdjLim);

  holdWholeNumbers({m_ui->le_startsample, m_ui->le_usedsamples, m_ui->le_pos_sample});
  const qint64 start = segment.lStart < m_lSamples ? segment.lStart : m_lSamples - 1;
  NumericFieldSetup{"", 0, double(m_lSamples - 1), false, 1, 6, "Start Sample in Source File"}
      .apply(m_ui->le_startsample, double(start));
  NumericFieldSetup{"", 1, double(usedLimit(start, segment.lTarget)), false,
                    1,  6, "Number of Samples Used From Source File"}
      .hold(m_ui->le_usedsamples, double(segment.lUsed));

  const qint64 lastStart = positionLimit(segment.lUsed);
  NumericFieldSetup{
      "", double(m_firstSample), double(lastStart), false, 1, 6, "Start Sample in Target Waveform"}
      .hold(m_ui->le_pos_sample, double(segment.lTarget));
  NumericFieldSetup{"s", toTime(double(m_firstSample)),  toTime(double(lastStart)), true, 1,
                    6,   "Start Time in Target Waveform"}
      .hold(m_ui->le_pos_time, toTime(double(segment.lTarget)));

  // A fade may last as long as the segment plays.
  const double fadeLimit = toTime(double(targetLength(segment.lUsed)));
  m_fadeIn.show(NumericFieldSetup{"s", 0, fadeLimit, true, 1, 6, "Fade-In Time"}, m_ui->le_fadein,
                segment.dFadeIn);
  m_fadeOut.show(NumericFieldSetup{"s", 0, fadeLimit, true, 1, 6, "Fade-Out Time"},
                 m_ui->le_fadeout, segment.dFadeOut);
}

// Without a target clock rate there is no time axis; every time is 0.
double DlgWvEdit::toTime(double sample) const
{
  return m_targetClock > 0.0 ? sample / m_targetClock : 0.0;
}

// A source without a known clock rate is taken to play at the target's rate.
qint64 DlgWvEdit::targetLength(qint64 used) const
{
  if (!(m_srcClock > 0.0) || !(m_targetClock > 0.0))
    return used;
  return ComposerSetup::targetLength(m_targetClock, m_srcClock, used);
}

qint64 DlgWvEdit::usedLimit(qint64 start, qint64 position) const
{
  const qint64 room = m_lastSample + 1 - position;
  const qint64 fitting = !(m_srcClock > 0.0) || !(m_targetClock > 0.0)
                             ? room
                             : ComposerSetup::usedWithin(m_targetClock, m_srcClock, room);
  return std::max<qint64>(1, std::min(m_lSamples - start, fitting));
}

qint64 DlgWvEdit::positionLimit(qint64 used) const
{
  return std::max(m_firstSample, m_lastSample + 1 - targetLength(used));
}

void DlgWvEdit::updateLimits()
{
  QtNumericEdit* used = m_ui->le_usedsamples;
  QtNumericEdit* position = m_ui->le_pos_sample;
  holdUsedWithin(usedLimit(m_ui->le_startsample->int64Value(), position->int64Value()));
  const qint64 lastStart = positionLimit(used->int64Value());
  {
    const QSignalBlocker holdSample(position);
    const QSignalBlocker holdTime(m_ui->le_pos_time);
    NumericFieldSetup::setMax(position, double(m_firstSample), double(lastStart));
    NumericFieldSetup::setMax(m_ui->le_pos_time, toTime(double(m_firstSample)),
                              toTime(double(lastStart)));
  }
  // A fade the user gave stays as it is when the segment gets shorter;
  // only a longer one cannot be typed.
  const double fadeLimit = toTime(double(targetLength(used->int64Value())));
  for (QtNumericEdit* fade : {m_ui->le_fadein, m_ui->le_fadeout})
    NumericFieldSetup::setMax(fade, 0, std::max(fadeLimit, fade->value()));
}

// The used samples the user or the segment gave stay as given while the
// start and the room allow them; a tighter limit cuts them, told with the
// value and the limit, and a wider one gives them back.
void DlgWvEdit::holdUsedWithin(qint64 limit)
{
  QtNumericEdit* used = m_ui->le_usedsamples;
  const qint64 shown = used->int64Value();
  const qint64 held = std::min(m_usedGiven, std::max<qint64>(limit, 1));
  {
    const QSignalBlocker hold(used);
    // Set by the dialog, not typed: the field itself tells nothing of it.
    NumericFieldSetup::setMax(used, 1, double(std::max(limit, shown)));
    used->setVal(double(held));
    NumericFieldSetup::setMax(used, 1, double(limit));
  }
  if (held < m_usedGiven && held != shown)
    StepNotice::tell(this, tr("Used Samples: %1 samples do not fit from source sample %2 at "
                              "target sample %3; at most %4 do: the field holds %4, and %1 again "
                              "once they fit.")
                               .arg(m_usedGiven)
                               .arg(m_ui->le_startsample->int64Value())
                               .arg(m_ui->le_pos_sample->int64Value())
                               .arg(held));
}

void DlgWvEdit::showSource(const QString& name)
{
  if (name == m_source || !QFileInfo::exists(name))
    return;
  m_source = name;
  WvInfo info;
  // A source no reader takes gives the fields nothing; accepting it is refused.
  if (!VhFileIO::readInformation(name, &info) || info.llSamples <= 0 ||
      !WaveformClock::stated(info.dClock))
    return;
  m_lSamples = info.llSamples;
  m_srcClock = info.dClock;
  {
    const QSignalBlocker holdStart(m_ui->le_startsample);
    const QSignalBlocker holdUsed(m_ui->le_usedsamples);
    NumericFieldSetup::setMax(m_ui->le_startsample, 0, double(m_lSamples - 1));
    m_ui->le_startsample->setVal(0.0);
    const qint64 fitting = usedLimit(0, m_ui->le_pos_sample->int64Value());
    NumericFieldSetup::setMax(m_ui->le_usedsamples, 1, double(fitting));
    m_ui->le_usedsamples->setVal(double(fitting));
    m_usedGiven = fitting;
    if (fitting < m_lSamples)
      StepNotice::tell(this, tr("'%1' holds %2 samples; from target sample %3 on, %4 of them fit "
                                "before the next segment. The segment uses %4.")
                                 .arg(name)
                                 .arg(m_lSamples)
                                 .arg(m_ui->le_pos_sample->int64Value())
                                 .arg(fitting));
  }
  updateLimits();
}

int DlgWvEdit::shapeOf(const QComboBox* box, int own) const
{
  return box->currentIndex() < 0 ? own : box->currentIndex();
}

void DlgWvEdit::getSegment(ComposerSegment* seg) const
{
  if (!seg)
    return;
  seg->sName = m_ui->le_file->text();
  seg->bMkr = m_ui->cb_markers->checkState() == Qt::Checked;
  seg->bWrap = m_ui->rb_wraparound->isChecked();
  seg->dLOfs = m_levelOffset.value();
  seg->dFOfs = m_freqOffset.value();
  seg->lStart = m_ui->le_startsample->int64Value();
  seg->lUsed = m_ui->le_usedsamples->int64Value();
  seg->lTarget = m_ui->le_pos_sample->int64Value();
  seg->dFadeIn = m_fadeIn.value();
  seg->dFadeOut = m_fadeOut.value();
  seg->iFadeIn = shapeOf(m_ui->cb_fadein, m_segment.iFadeIn);
  seg->iFadeOut = shapeOf(m_ui->cb_fadeout, m_segment.iFadeOut);
  seg->bAdjOfs = m_ui->cb_fofsdev->isChecked();
  seg->dAdjLim = m_adjustLimit.value();
}

void DlgWvEdit::showPosition(qint64 sample)
{
  if (!(m_targetClock > 0.0))
    return;
  disconnect(m_ui->le_pos_time, &QtNumericEdit::valueUpdated, this,
             &DlgWvEdit::slot_change_postime);
  m_ui->le_pos_time->setVal(double(sample) / m_targetClock);
  connect(m_ui->le_pos_time, &QtNumericEdit::valueUpdated, this, &DlgWvEdit::slot_change_postime);
}

void DlgWvEdit::slot_change_possamples(double v)
{
  showPosition(ComposerSetup::truncSample(v));
  updateLimits();
}

void DlgWvEdit::slot_change_postime(double t)
{
  disconnect(m_ui->le_pos_sample, &QtNumericEdit::valueUpdated, this,
             &DlgWvEdit::slot_change_possamples);
  m_ui->le_pos_sample->setVal(t * m_targetClock);
  connect(m_ui->le_pos_sample, &QtNumericEdit::valueUpdated, this,
          &DlgWvEdit::slot_change_possamples);
  updateLimits();
}

void DlgWvEdit::slot_change_startsample(double)
{
  // The used samples beside it may be cut to what the source has left.
  updateLimits();
}

void DlgWvEdit::slot_change_usedsamples(double v)
{
  m_usedGiven = ComposerSetup::truncSample(v);
  updateLimits();
}

void DlgWvEdit::slot_select_filename()
{
  const QString name = UserPrompt::openFileName(this, "Select waveform file", m_ui->le_file->text(),
                                                "Waveform File (*.wv)");
  if (name.isEmpty())
    return;
  m_ui->le_file->setText(name);
  showSource(name);
}

void DlgWvEdit::slot_file_edited()
{
  showSource(m_ui->le_file->text());
}
