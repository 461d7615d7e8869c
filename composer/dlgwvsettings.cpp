#include "composer/dlgwvsettings.h"
#include "ui_dlgwvsettings.h"

#include "base/outputname.h"
#include "composer/composersetup.h"
#include "composer/composertarget.h"
#include "composer/numericfieldsetup.h"
#include "core/waveformformat.h"
#include "frame/userprompt.h"

namespace {

const double LowestClockHz = 100.0;
const double MostSamples = 1e9;
const double LongestPlayTime = 3600.0;

} // namespace

DlgWvSettings::DlgWvSettings(const ComposerTarget* target, QWidget* parent)
    : DlgBase(parent)
    , m_ui(new Ui_DlgWvSettings)
{
  const ComposerTarget t = target ? *target : ComposerTarget();
  m_ui->setupUi(this);
  fillFields(t);

  for (QRadioButton* rb : {m_ui->rb_longesttrack, m_ui->rb_user, m_ui->rb_samples,
                           m_ui->rb_playtime, m_ui->rb_highest, m_ui->rb_fixed})
    connect(rb, &QRadioButton::toggled, this, &DlgWvSettings::slot_rbchanged);
  connect(m_ui->le_targetsamples, &QtNumericEdit::valueUpdated, this,
          &DlgWvSettings::slot_change_samples);
  connect(m_ui->le_playtime, &QtNumericEdit::valueUpdated, this,
          &DlgWvSettings::slot_change_playtime);
  connect(m_ui->le_clockrate, &QtNumericEdit::valueUpdated, this,
          &DlgWvSettings::slot_change_clockrate);
  connect(m_ui->le_file, &QLineEdit::textChanged, this, &DlgWvSettings::slot_change_filename);
  connect(m_ui->pb_in1, &QPushButton::pressed, this, &DlgWvSettings::slot_select_filename);
  connect(m_ui->cb_close, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_ui->cb_accept, &QPushButton::clicked, this, &QDialog::accept);
  slot_rbchanged(false);
}

DlgWvSettings::~DlgWvSettings() = default;

void DlgWvSettings::fillFields(const ComposerTarget& target)
{
  m_ui->le_file->setText(target.sName);
  if (target.iLenMode == 0)
    m_ui->rb_longesttrack->setChecked(true);
  else if (target.iLenMode == 1)
    m_ui->rb_longestsegment->setChecked(true);
  else
    m_ui->rb_user->setChecked(true);
  if (target.bSamples)
    m_ui->rb_samples->setChecked(true);
  else
    m_ui->rb_playtime->setChecked(true);
  // The fields show the target's own values, also beyond the ranges a user
  // may type (a longer composition, a settings file's clock), so that
  // accepting the dialog keeps what the user did not touch.
  m_ui->le_targetsamples->setWholeNumbers(true);
  NumericFieldSetup{"", 0, MostSamples, true, 1, 6, "Number Of Samples in Target Waveform"}.hold(
      m_ui->le_targetsamples, double(target.lSamples));
  m_heldTime.show(
      NumericFieldSetup{"s", 0, LongestPlayTime, true, 1e6, 6, "Play Time Of Target Waveform"},
      m_ui->le_playtime, target.dTime);
  if (target.bClk)
    m_ui->rb_highest->setChecked(true);
  else
    m_ui->rb_fixed->setChecked(true);
  // Up to the highest clock a waveform file can state: the target is one.
  m_heldClock.show(NumericFieldSetup{"Hz", LowestClockHz, MaxClockHz, true, 1, 6,
                                     "User Defined Target Clock Rate"},
                   m_ui->le_clockrate, target.dUsrClk);

  m_samples = target.lSamples;
  m_time = target.dTime;
  m_clock = target.dUsrClk;
}

void DlgWvSettings::getTarget(ComposerTarget* t) const
{
  if (!t)
    return;
  // Given without the ending, the tools would not offer the file written.
  t->sName = OutputName::waveformFile(m_ui->le_file->text(), QString());
  t->iLenMode = m_ui->rb_longesttrack->isChecked()     ? 0
                : m_ui->rb_longestsegment->isChecked() ? 1
                                                       : 2;
  t->bSamples = m_ui->rb_samples->isChecked();
  t->lSamples = m_ui->le_targetsamples->int64Value();
  t->dTime = m_heldTime.value();
  t->bClk = m_ui->rb_highest->isChecked();
  t->dUsrClk = m_heldClock.value();
}

void DlgWvSettings::slot_rbchanged(bool)
{
  const bool automatic = m_ui->rb_longesttrack->isChecked() || m_ui->rb_longestsegment->isChecked();
  m_ui->rb_samples->setEnabled(!automatic);
  m_ui->rb_playtime->setEnabled(!automatic);
  m_ui->le_targetsamples->setEnabled(!automatic && !m_ui->rb_playtime->isChecked());
  m_ui->le_playtime->setEnabled(!automatic && m_ui->rb_playtime->isChecked());
  m_ui->le_clockrate->setEnabled(!m_ui->rb_highest->isChecked());
}

void DlgWvSettings::slot_change_samples(double v)
{
  m_samples = ComposerSetup::truncSample(v);
  m_time = double(m_samples) / m_clock;
  showPlayTime();
}

void DlgWvSettings::slot_change_playtime(double t)
{
  m_time = t;
  m_samples = samplesOf(t);
  showSamples();
}

// The length the user enters stays as entered; the other one follows the
// new clock rate.
void DlgWvSettings::slot_change_clockrate(double c)
{
  m_clock = c;
  if (m_ui->rb_playtime->isChecked())
    m_samples = samplesOf(m_time);
  else
    m_time = double(m_samples) / m_clock;
  showPlayTime();
  showSamples();
}

// As the composition sets its length from a play time: rounded, so that
// the count shown is the count the target gets.
qint64 DlgWvSettings::samplesOf(double seconds) const
{
  return ComposerSetup::truncSample(seconds * m_clock + 0.5);
}

void DlgWvSettings::slot_change_filename(QString) {}

void DlgWvSettings::slot_select_filename()
{
  const QString name = UserPrompt::outputFileName(this, "Select waveform file",
                                                  m_ui->le_file->text(), "Waveform File (*.wv)");
  if (!name.isEmpty())
    m_ui->le_file->setText(name);
}

void DlgWvSettings::showSamples()
{
  disconnect(m_ui->le_targetsamples, &QtNumericEdit::valueUpdated, this,
             &DlgWvSettings::slot_change_samples);
  // The length that follows the entered one is what the target gets: shown
  // as it is, not held at the limits a user may type.
  m_ui->le_targetsamples->setFileValue(double(m_samples), 0, MostSamples);
  connect(m_ui->le_targetsamples, &QtNumericEdit::valueUpdated, this,
          &DlgWvSettings::slot_change_samples);
}

void DlgWvSettings::showPlayTime()
{
  disconnect(m_ui->le_playtime, &QtNumericEdit::valueUpdated, this,
             &DlgWvSettings::slot_change_playtime);
  m_ui->le_playtime->setFileValue(m_time, 0, LongestPlayTime);
  connect(m_ui->le_playtime, &QtNumericEdit::valueUpdated, this,
          &DlgWvSettings::slot_change_playtime);
}
