#include "composer/dlgwvedit.h"
#include "ui_dlgwvedit.h"

#include "composer/composersegment.h"
#include "composer/numericfieldsetup.h"
#include "core/vhfileio.h"
#include "core/wvinfo.h"
#include "frame/userprompt.h"

#include <QFileInfo>

namespace {

// A segment with no upper limit may reach this far into the target.
const qint64 kNoLastSample = 1000000000;

// A shape the list does not hold (a damaged settings file) shows as "Linear",
// so that accepting the dialog never stores the combo box's "no entry" -1.
void selectShape(QComboBox* box, int shape)
{
  box->setCurrentIndex(shape >= 0 && shape < box->count() ? shape : 0);
}

} // namespace

DlgWvEdit::DlgWvEdit(double targetClock, qint64 firstSample, qint64 lastSample,
                     const ComposerSegment* segment, QWidget* parent)
    : DlgBase(parent)
    , m_ui(new Ui_DlgWvEdit)
    , m_targetClock(targetClock)
{
  const ComposerSegment seg = segment ? *segment : ComposerSegment();
  m_lSamples = seg.lSamples;
  m_srcClock = seg.dSrcClk;
  m_lastSample = lastSample < 0 ? kNoLastSample : lastSample;
  m_source = seg.sName;

  m_ui->setupUi(this);
  m_ui->tabWidget->setCurrentIndex(0);
  fillFlags(seg);
  setUpFields(seg, firstSample);
  selectShape(m_ui->cb_fadein, seg.iFadeIn);
  selectShape(m_ui->cb_fadeout, seg.iFadeOut);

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

void DlgWvEdit::setUpFields(const ComposerSegment& segment, qint64 firstSample)
{
  const qint64 lastStart = m_lastSample + 1 - targetLength(segment.lUsed);
  NumericFieldSetup{"dB", 0, 100, false, 1, 2, "Level Offset"}.apply(m_ui->le_levoffset,
                                                                     segment.dLOfs);
  NumericFieldSetup{"Hz", -1e8, 1e8, true, 1e6, 6, "Frequency Offset"}.apply(m_ui->le_freqoffset,
                                                                             segment.dFOfs);
  NumericFieldSetup{"%", 0, 100, false, 1, 3, "Maximum Permissible Deviation in Percent"}.apply(
      m_ui->le_fofsdev, segment.dAdjLim);

  const qint64 start = segment.lStart < m_lSamples ? segment.lStart : m_lSamples - 1;
  NumericFieldSetup{"", 0, double(m_lSamples - 1), false, 1, 6, "Start Sample in Source File"}
      .apply(m_ui->le_startsample, double(start));
  NumericFieldSetup{"", 1, double(m_lSamples - segment.lStart),      false,
                    1,  6, "Number of Samples Used From Source File"}
      .apply(m_ui->le_usedsamples, double(segment.lUsed));

  NumericFieldSetup{
      "", double(firstSample), double(lastStart), false, 1, 6, "Start Sample in Target Waveform"}
      .apply(m_ui->le_pos_sample, double(segment.lTarget));
  NumericFieldSetup{"s", toTime(double(firstSample)),    toTime(double(lastStart)), true, 1,
                    6,   "Start Time in Target Waveform"}
      .apply(m_ui->le_pos_time, toTime(double(segment.lTarget)));

  // A fade may last as long as the segment plays.
  const double fadeLimit = toTime(double(targetLength(segment.lUsed)));
  NumericFieldSetup{"s", 0, fadeLimit, true, 1, 6, "Fade-In Time"}.apply(m_ui->le_fadein,
                                                                         segment.dFadeIn);
  NumericFieldSetup{"s", 0, fadeLimit, true, 1, 6, "Fade-Out Time"}.apply(m_ui->le_fadeout,
                                                                          segment.dFadeOut);
}

// Without a target clock rate there is no time axis; every time is 0.
double DlgWvEdit::toTime(double sample) const
{
  return m_targetClock > 0.0 ? sample / m_targetClock : 0.0;
}

// Truncated like the composer places it. A source without a known clock
// rate is taken to play at the target's rate.
qint64 DlgWvEdit::targetLength(qint64 used) const
{
  if (!(m_srcClock > 0.0) || !(m_targetClock > 0.0))
    return used;
  return static_cast<qint64>(m_targetClock / m_srcClock * double(used));
}

void DlgWvEdit::capFades()
{
  const double limit =
      toTime(double(targetLength(NumericFieldSetup::wholeValue(m_ui->le_usedsamples))));
  NumericFieldSetup::setMax(m_ui->le_fadein, 0, limit);
  NumericFieldSetup::setMax(m_ui->le_fadeout, 0, limit);
}

void DlgWvEdit::showSource(const QString& name)
{
  if (name == m_source || !QFileInfo::exists(name))
    return;
  m_source = name;
  WvInfo info;
  if (!VhFileIO::readInformation(name, &info) || info.llSamples <= 0 || !(info.dClock > 0.0))
    return;
  m_lSamples = info.llSamples;
  m_srcClock = info.dClock;
  NumericFieldSetup::setMax(m_ui->le_startsample, 0, double(m_lSamples - 1));
  m_ui->le_startsample->setVal(0.0);
  NumericFieldSetup::setMax(m_ui->le_usedsamples, 1, double(m_lSamples));
  m_ui->le_usedsamples->setVal(double(m_lSamples));
  capFades();
}

void DlgWvEdit::getSegment(ComposerSegment* seg) const
{
  if (!seg)
    return;
  seg->sName = m_ui->le_file->text();
  seg->bMkr = m_ui->cb_markers->checkState() == Qt::Checked;
  seg->bWrap = m_ui->rb_wraparound->isChecked();
  seg->dLOfs = m_ui->le_levoffset->value();
  seg->dFOfs = m_ui->le_freqoffset->value();
  seg->lStart = NumericFieldSetup::wholeValue(m_ui->le_startsample);
  seg->lUsed = NumericFieldSetup::wholeValue(m_ui->le_usedsamples);
  seg->lTarget = NumericFieldSetup::wholeValue(m_ui->le_pos_sample);
  seg->dFadeIn = m_ui->le_fadein->value();
  seg->dFadeOut = m_ui->le_fadeout->value();
  seg->iFadeIn = m_ui->cb_fadein->currentIndex();
  seg->iFadeOut = m_ui->cb_fadeout->currentIndex();
  seg->bAdjOfs = m_ui->cb_fofsdev->isChecked();
  seg->dAdjLim = m_ui->le_fofsdev->value();
}

void DlgWvEdit::slot_change_possamples(double v)
{
  if (!(m_targetClock > 0.0))
    return;
  disconnect(m_ui->le_pos_time, &QtNumericEdit::valueUpdated, this,
             &DlgWvEdit::slot_change_postime);
  m_ui->le_pos_time->setVal(v / m_targetClock);
  connect(m_ui->le_pos_time, &QtNumericEdit::valueUpdated, this, &DlgWvEdit::slot_change_postime);
}

void DlgWvEdit::slot_change_postime(double t)
{
  disconnect(m_ui->le_pos_sample, &QtNumericEdit::valueUpdated, this,
             &DlgWvEdit::slot_change_possamples);
  m_ui->le_pos_sample->setVal(t * m_targetClock);
  connect(m_ui->le_pos_sample, &QtNumericEdit::valueUpdated, this,
          &DlgWvEdit::slot_change_possamples);
}

void DlgWvEdit::slot_change_startsample(double s)
{
  disconnect(m_ui->le_usedsamples, &QtNumericEdit::valueUpdated, this,
             &DlgWvEdit::slot_change_usedsamples);
  NumericFieldSetup::setMax(m_ui->le_usedsamples, 1, double(m_lSamples - static_cast<qint64>(s)));
  connect(m_ui->le_usedsamples, &QtNumericEdit::valueUpdated, this,
          &DlgWvEdit::slot_change_usedsamples);
  // A cut count shortens the play time the fades may take.
  capFades();
}

void DlgWvEdit::slot_change_usedsamples(double)
{
  capFades();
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
