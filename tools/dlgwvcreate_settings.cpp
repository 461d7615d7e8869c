#include "tools/dlgwvcreate.h"
#include "ui_createwaveform.h"

#include "base/storedvalue.h"

namespace {

// The first version of the stored keys; older settings hold other keys.
const double kSettingsVersion = 1.0;

// The stored numeric fields; whole numbers are stored as integers.
struct NumberKey
{
  const char* key;
  QtNumericEdit* Ui_CreateWaveform::*field;
  bool whole;
};

const NumberKey kNumberKeys[] = {
    {"clk.max", &Ui_CreateWaveform::le_maxclock, false},
    {"clk.min", &Ui_CreateWaveform::le_minclock, false},
    {"fn.freq", &Ui_CreateWaveform::le_freq, false},
    {"fn.ampi", &Ui_CreateWaveform::le_ampi, false},
    {"fn.ampq", &Ui_CreateWaveform::le_ampq, false},
    {"fn.ofsi", &Ui_CreateWaveform::le_ofsi, false},
    {"fn.ofsq", &Ui_CreateWaveform::le_ofsq, false},
    {"fn.phsq", &Ui_CreateWaveform::le_phaseq, false},
    {"fn.over", &Ui_CreateWaveform::le_over, true},
    {"pulse.tres", &Ui_CreateWaveform::le_pulseresolution, false},
    {"pulse.rise", &Ui_CreateWaveform::le_trise, false},
    {"pulse.on", &Ui_CreateWaveform::le_ton, false},
    {"pulse.fall", &Ui_CreateWaveform::le_tfall, false},
    {"pulse.blank", &Ui_CreateWaveform::le_tblank, false},
    {"chirp.tres", &Ui_CreateWaveform::le_pulseresolution_2, false},
    {"chirp.rise", &Ui_CreateWaveform::le_trise_2, false},
    {"chirp.on", &Ui_CreateWaveform::le_ton_2, false},
    {"chirp.fall", &Ui_CreateWaveform::le_tfall_2, false},
    {"chirp.blank", &Ui_CreateWaveform::le_tblank_2, false},
    {"chirp.range", &Ui_CreateWaveform::le_chirprange, false},
    {"fm.modf", &Ui_CreateWaveform::le_modfreq, false},
    {"fm.dev", &Ui_CreateWaveform::le_dev, false},
    {"fm.modf2", &Ui_CreateWaveform::le_modfreq_2, false},
    {"fm.dev2", &Ui_CreateWaveform::le_dev_2, false},
    {"fmswe.dev", &Ui_CreateWaveform::le_sweepdev, false},
    {"fmswe.time", &Ui_CreateWaveform::le_sweeptime, false},
    {"fmswe.pstart", &Ui_CreateWaveform::le_startphase, false},
    {"fmswe.modf", &Ui_CreateWaveform::le_stopphase, false},
    {"am.modf", &Ui_CreateWaveform::le_ammodfreq, false},
    {"am.dep", &Ui_CreateWaveform::le_amdepth, false},
    {"am.modf2", &Ui_CreateWaveform::le_ammodfreq_2, false},
    {"am.dep2", &Ui_CreateWaveform::le_amdepth_2, false},
    {"mc.spc", &Ui_CreateWaveform::le_spacing, false},
    {"mc.carr", &Ui_CreateWaveform::le_carriers, true},
    {"mc.iofs", &Ui_CreateWaveform::le_ioffset, false},
    {"pm.modf", &Ui_CreateWaveform::le_pmmodfreq, false},
    {"pm.dev", &Ui_CreateWaveform::le_pmdev, false},
    {"noise.bw", &Ui_CreateWaveform::le_noisebw, false},
    {"noise.time", &Ui_CreateWaveform::le_noiseduration, false},
};

// The stored combo indexes, as doubles.
struct ComboKey
{
  const char* key;
  QComboBox* Ui_CreateWaveform::*combo;
};

const ComboKey kComboKeys[] = {
    {"wv.main", &Ui_CreateWaveform::cb_waveform},
    {"wv.sub", &Ui_CreateWaveform::cb_wtype},
    {"pulse.ramp", &Ui_CreateWaveform::cb_rtype},
    {"chirp.ramp", &Ui_CreateWaveform::cb_rtype_2},
};

// A field holds a value parsed from what it shows: at a limit such as 100 ns
// that value can lie a unit in the last place beyond it, and a stored copy
// of it still is the field's own.
const double LimitHair = 1e-12;

double widenedBelow(double limit)
{
  return limit - std::fabs(limit) * LimitHair;
}

double widenedAbove(double limit)
{
  return limit + std::fabs(limit) * LimitHair;
}

// The codes of a chooser's rows; an empty chooser's only code is its -1.
QList<int> rowsOf(const QComboBox* combo)
{
  QList<int> rows;
  for (int row = 0; row < combo->count(); ++row)
    rows << row;
  return rows.isEmpty() ? QList<int>{-1} : rows;
}

} // namespace

void WvCreateSettings::write(QSettings& settings) const
{
  settings.beginGroup("WvCreate");
  settings.setValue("ver", kSettingsVersion);
  for (int k = 0; k < numbers.size(); ++k) {
    if (kNumberKeys[k].whole)
      settings.setValue(kNumberKeys[k].key, int(numbers[k]));
    else
      settings.setValue(kNumberKeys[k].key, numbers[k]);
  }
  for (int k = 0; k < rows.size(); ++k)
    settings.setValue(kComboKeys[k].key, double(rows[k]));
  settings.setValue("fn.overen", oversampling ? 1 : 0);
  settings.setValue("mc.rndp", randomPhase);
  settings.setValue("outfile", outfile);
  settings.setValue("comment", comment);
  settings.setValue("copyright", copyright);
  settings.endGroup();
}

void DlgWvCreate::restoreSettings(QSettings& settings)
{
  settings.beginGroup("WvCreate");
  // Settings written before the keys had a version restore nothing.
  if (settings.value("ver", 0.0).toDouble() >= kSettingsVersion)
    restoreFields(settings);
  settings.endGroup();
}

WvCreateSettings DlgWvCreate::formSettings() const
{
  WvCreateSettings form;
  for (const NumberKey& entry : kNumberKeys) {
    const QtNumericEdit* edit = (*m_ui).*entry.field;
    form.numbers.append(entry.whole ? double(edit->intValue()) : edit->value());
  }
  for (const ComboKey& entry : kComboKeys)
    form.rows.append(((*m_ui).*entry.combo)->currentIndex());
  form.oversampling = m_ui->cb_over->isChecked();
  form.randomPhase = int(m_ui->cb_randomphase->checkState());
  form.outfile = m_ui->le_outfile->text();
  form.comment = m_ui->te_comment->toPlainText();
  form.copyright = m_ui->le_copyright->text();
  return form;
}

// Each value within what its field or chooser takes when it is read, in the
// keys' order: the kind before its sub-type (choosing it refills the
// sub-types), the noise bandwidth before the duration whose maximum follows
// it. A value outside, or a key missing, leaves the field's own value; one
// outside is told in a warning.
void DlgWvCreate::restoreFields(QSettings& settings)
{
  for (const ComboKey& entry : kComboKeys) {
    QComboBox* combo = (*m_ui).*entry.combo;
    combo->setCurrentIndex(
        StoredValue::choice(settings, entry.key, combo->currentIndex(), rowsOf(combo)));
  }
  for (const NumberKey& entry : kNumberKeys) {
    QtNumericEdit* field = (*m_ui).*entry.field;
    if (entry.whole)
      field->setVal(StoredValue::integer(settings, entry.key, field->intValue(),
                                         int(field->minimum()), int(field->maximum())));
    else
      field->setVal(StoredValue::number(settings, entry.key, field->value(),
                                        widenedBelow(field->minimum()),
                                        widenedAbove(field->maximum())));
  }
  const int over = m_ui->cb_over->isChecked() ? 1 : 0;
  m_ui->cb_over->setChecked(StoredValue::choice(settings, "fn.overen", over, {0, 1}) != 0);
  // The run asks only whether the box is checked: a third state would show what it does not use.
  m_ui->cb_randomphase->setCheckState(Qt::CheckState(StoredValue::choice(
      settings, "mc.rndp", m_ui->cb_randomphase->checkState(), {Qt::Unchecked, Qt::Checked})));
  m_ui->le_outfile->setText(settings.value("outfile", QString()).toString());
  // Plain text: a stored comment that looks like markup stays the user's words.
  m_ui->te_comment->setPlainText(settings.value("comment", QString()).toString());
  m_ui->le_copyright->setText(settings.value("copyright", QString()).toString());
}
