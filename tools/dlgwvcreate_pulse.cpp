/*
 * Sets up the single pulse's and the chirp's pages, which hold parallel fields with a _2 suffix on
 * the chirp's, and turns the page shown into a pulse setup. The sub-type chooses the page both
 * forward and back through pulsePage. Sub-types other than the single pulse and the chirp skip the
 * engine setup and go straight to the preview.
 */
#include "tools/dlgwvcreate.h"
#include "ui_createwaveform.h"

void DlgWvCreate::setupPulseFields()
{
  // Both pages' fields get the same limits, so each loop keeps the pair in step.
  for (QtNumericEdit* resolution : {m_ui->le_pulseresolution, m_ui->le_pulseresolution_2})
    resolution->initSeconds(1e-9, 1e-7, 1e-7);
  for (QtNumericEdit* rise : {m_ui->le_trise, m_ui->le_trise_2}) {
    rise->initSeconds(0, 0.1, 1e-5);
    rise->setToolTip(tr("Rise Time"));
  }
  for (QtNumericEdit* on : {m_ui->le_ton, m_ui->le_ton_2}) {
    on->initSeconds(0, 0.1, 1e-4);
    on->setToolTip(tr("Pulse On Time"));
  }
  for (QtNumericEdit* fall : {m_ui->le_tfall, m_ui->le_tfall_2}) {
    fall->initSeconds(0, 0.1, 1e-5);
    fall->setToolTip(tr("Fall Time"));
  }
  for (QtNumericEdit* blank : {m_ui->le_tblank, m_ui->le_tblank_2}) {
    blank->initSeconds(0, 0.5, 1e-4);
    blank->setToolTip(tr("Blank Time"));
  }
  m_ui->le_chirprange->initHz(100, 2e7, 1e6);
  m_ui->le_chirprange->setToolTip(tr("Overall Chirp Range"));
}

void DlgWvCreate::slot_next_pulse()
{
  startKind(CreateSignal::Pulse, pulsePage());
}

void DlgWvCreate::slot_nextp_pulse()
{
  // The chirp has a page of its own, with the range.
  const bool chirp = subType() == 2;
  if (!chirp && subType() != 0) {
    slot_next_preview();
    return;
  }
  CreateSignal::PulseSetup pulse;
  pulse.kind = subType();
  pulse.rise = (chirp ? m_ui->le_trise_2 : m_ui->le_trise)->value();
  pulse.on = (chirp ? m_ui->le_ton_2 : m_ui->le_ton)->value();
  pulse.fall = (chirp ? m_ui->le_tfall_2 : m_ui->le_tfall)->value();
  pulse.blank = (chirp ? m_ui->le_tblank_2 : m_ui->le_tblank)->value();
  // The ramp is the chooser row's UserRole data, not its index.
  pulse.rampType = (chirp ? m_ui->cb_rtype_2 : m_ui->cb_rtype)->currentData(Qt::UserRole).toInt();
  pulse.resolution = (chirp ? m_ui->le_pulseresolution_2 : m_ui->le_pulseresolution)->value();
  // The range is read for the single pulse as well.
  pulse.chirpRange = m_ui->le_chirprange->value();
  afterSetup([&] { return m_engine.setup(pulse); });
}

void DlgWvCreate::slot_prev_pulse()
{
  showPage(pulsePage());
}
