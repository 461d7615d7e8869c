/*
 * Sets up and reads the fields of the four modulation kinds, FM, FM sweep, AM and PM, in the same
 * next, nextp and prev steps as the other kinds. The FM and AM pages carry a second tone whose
 * fields are enabled only for the sub-types that use it. Their values are still read into every
 * setup, so the engine receives them whichever sub-type is chosen.
 */
#include "tools/dlgwvcreate.h"
#include "ui_createwaveform.h"

void DlgWvCreate::setupModulationFields()
{
  m_ui->le_modfreq->initHz(100, 2.5e7, 1e3);
  m_ui->le_modfreq->setToolTip(tr("Modulation Frequency"));
  m_ui->le_dev->initHz(100, 4e7, 1e4);
  m_ui->le_dev->setToolTip(tr("Deviation"));
  m_ui->le_modfreq_2->initHz(100, 2.5e7, 2e3);
  m_ui->le_modfreq_2->setToolTip(tr("Modulation Frequency, 2nd Tone"));
  m_ui->le_dev_2->initHz(100, 4e7, 1e4);
  m_ui->le_dev_2->setToolTip(tr("Deviation, 2nd Tone"));

  m_ui->le_sweepdev->initHz(1e3, 2e8, 1e5);
  m_ui->le_sweepdev->setToolTip(tr("Deviation"));
  m_ui->le_sweeptime->initSeconds(1e-5, 2, 0.01);
  m_ui->le_sweeptime->setToolTip(tr("Sweep Time"));
  m_ui->le_startphase->initDeg(-360, 360, 0);
  m_ui->le_startphase->setToolTip(tr("Start Phase of Envelope"));
  m_ui->le_stopphase->initDeg(-360, 360, 360);
  m_ui->le_stopphase->setToolTip(tr("Stop Phase of Envelope"));

  m_ui->le_ammodfreq->initHz(100, 2.5e7, 1e4);
  m_ui->le_ammodfreq->setToolTip(tr("Modulation Frequency"));
  // The depth fields show a percent unit, so 100 stands for full depth.
  m_ui->le_amdepth->initPlain(0, 100, 100);
  m_ui->le_amdepth->setUnit("%");
  m_ui->le_amdepth->setToolTip(tr("Deviation"));
  m_ui->le_ammodfreq_2->initHz(100, 2.5e7, 1.5e4);
  m_ui->le_ammodfreq_2->setToolTip(tr("Modulation Frequency, 2nd Tone"));
  m_ui->le_amdepth_2->initPlain(0, 100, 100);
  m_ui->le_amdepth_2->setUnit("%");
  m_ui->le_amdepth_2->setToolTip(tr("Deviation, 2nd Tone"));

  m_ui->le_pmmodfreq->initHz(100, 2.5e7, 1e4);
  m_ui->le_pmmodfreq->setToolTip(tr("Modulation Frequency"));
  m_ui->le_pmdev->initDeg(-180, 180, 180);
  m_ui->le_pmdev->setToolTip(tr("Deviation"));
}

void DlgWvCreate::slot_next_fm()
{
  // Sub-type 1 is the one with a second FM tone; the fields are enabled before startKind, so the
  // page opens already set for the chosen sub-type.
  const bool twoTones = subType() == 1;
  m_ui->le_modfreq_2->setEnabled(twoTones);
  m_ui->le_dev_2->setEnabled(twoTones);
  startKind(CreateSignal::Fm, m_ui->page_fm);
}

void DlgWvCreate::slot_nextp_fm()
{
  CreateSignal::FmSetup fm;
  fm.kind = subType();
  fm.modFrequency = m_ui->le_modfreq->value();
  fm.deviation = m_ui->le_dev->value();
  fm.modFrequency2 = m_ui->le_modfreq_2->value();
  fm.deviation2 = m_ui->le_dev_2->value();
  afterSetup([&] { return m_engine.setup(fm); });
}

void DlgWvCreate::slot_prev_fm()
{
  showPage(m_ui->page_fm);
}

void DlgWvCreate::slot_next_fmsweep()
{
  startKind(CreateSignal::FmSweep, m_ui->page_fmsweep);
}

void DlgWvCreate::slot_nextp_fmsweep()
{
  CreateSignal::SweepSetup sweep;
  // The sweep's sub-type goes to the engine as its kind; the page holds the same four fields for
  // every sub-type.
  sweep.kind = subType();
  sweep.deviation = m_ui->le_sweepdev->value();
  sweep.time = m_ui->le_sweeptime->value();
  sweep.startPhase = m_ui->le_startphase->value();
  sweep.stopPhase = m_ui->le_stopphase->value();
  afterSetup([&] { return m_engine.setup(sweep); });
}

void DlgWvCreate::slot_prev_fmsweep()
{
  showPage(m_ui->page_fmsweep);
}

void DlgWvCreate::slot_next_am()
{
  // Sub-types 6 and 7 use the second AM tone; for any other sub-type the two fields stay disabled
  // but keep their values.
  const bool twoTones = subType() == 6 || subType() == 7;
  m_ui->le_ammodfreq_2->setEnabled(twoTones);
  m_ui->le_amdepth_2->setEnabled(twoTones);
  startKind(CreateSignal::Am, m_ui->page_am);
}

void DlgWvCreate::slot_nextp_am()
{
  CreateSignal::AmSetup am;
  am.kind = subType();
  am.modFrequency = m_ui->le_ammodfreq->value();
  am.depth = m_ui->le_amdepth->value();
  am.modFrequency2 = m_ui->le_ammodfreq_2->value();
  am.depth2 = m_ui->le_amdepth_2->value();
  afterSetup([&] { return m_engine.setup(am); });
}

void DlgWvCreate::slot_prev_am()
{
  showPage(m_ui->page_am);
}

void DlgWvCreate::slot_next_pm()
{
  startKind(CreateSignal::Pm, m_ui->page_pm);
}

void DlgWvCreate::slot_nextp_pm()
{
  // PM takes no sub-type: the setup holds only the tone's frequency and deviation, whatever the
  // sub-type chooser shows.
  CreateSignal::PmSetup pm;
  pm.modFrequency = m_ui->le_pmmodfreq->value();
  pm.deviation = m_ui->le_pmdev->value();
  afterSetup([&] { return m_engine.setup(pm); });
}

void DlgWvCreate::slot_prev_pm()
{
  showPage(m_ui->page_pm);
}
