/*
 * Sets up the fields of the function and multi-carrier pages and turns each page's values into an
 * engine setup. Each kind follows the same three steps: its next slot opens its page through
 * startKind, its nextp slot reads the fields into a setup record and hands it to afterSetup, and
 * its prev slot returns to that page from a later one.
 */
#include "tools/dlgwvcreate.h"
#include "ui_createwaveform.h"

void DlgWvCreate::setupFunctionFields()
{
  m_ui->le_freq->initHz(100, 2e7, 1e4);
  m_ui->le_freq->setToolTip(tr("Frequency"));
  m_ui->le_ampi->initPlain(0, 1, 0.707);
  m_ui->le_ampi->setToolTip(tr("I Signal Amplitude"));
  m_ui->le_ampq->initPlain(0, 1, 0.707);
  m_ui->le_ampq->setToolTip(tr("Q Signal Amplitude"));
  m_ui->le_ofsi->initPlain(-1, 1, 0);
  m_ui->le_ofsi->setToolTip(tr("I Signal Offset"));
  m_ui->le_ofsq->initPlain(-1, 1, 0);
  m_ui->le_ofsq->setToolTip(tr("Q Signal Offset"));
  m_ui->le_phaseq->initDeg(-180, 180, 90);
  m_ui->le_phaseq->setToolTip(tr("Q Signal Phase Offset"));
  m_ui->le_over->setWholeNumbers(true);
  m_ui->le_over->initPlain(4, 1e5, 100);
  m_ui->le_over->setToolTip(tr("Prefer a Custom Oversampling Ratio"));

  m_ui->le_spacing->initHz(1e4, 2.5e7, 1e4);
  m_ui->le_spacing->setToolTip(tr("Frequeny Spacing"));
  m_ui->le_carriers->setWholeNumbers(true);
  m_ui->le_carriers->initPlain(2, 1e4, 100);
  m_ui->le_carriers->setToolTip(tr("Number of Carriers"));
  m_ui->le_ioffset->initPlain(-1, 1, 0);
  m_ui->le_ioffset->setToolTip(tr("I Signal Offset"));
}

void DlgWvCreate::slot_next_function()
{
  startKind(CreateSignal::Function, m_ui->page_function);
}

void DlgWvCreate::slot_nextp_function()
{
  CreateSignal::FunctionSetup fn;
  fn.shape = subType();
  fn.frequency = m_ui->le_freq->value();
  fn.ampI = m_ui->le_ampi->value();
  fn.ampQ = m_ui->le_ampq->value();
  fn.offsetI = m_ui->le_ofsi->value();
  fn.offsetQ = m_ui->le_ofsq->value();
  fn.phaseQ = m_ui->le_phaseq->value();
  fn.customOversampling = m_ui->cb_over->isChecked();
  // The ratio is read even when the box is unchecked; customOversampling carries the box's state,
  // so the setup holds both.
  fn.oversampling = m_ui->le_over->intValue();
  afterSetup([&] { return m_engine.setup(fn); });
}

void DlgWvCreate::slot_prev_function()
{
  showPage(m_ui->page_function);
}

// The int is the box's new state and goes unused: the slot reads the box itself, so the ratio
// field is editable only while the box is checked.
void DlgWvCreate::slot_over_enable(int)
{
  m_ui->le_over->setEnabled(m_ui->cb_over->isChecked());
}

void DlgWvCreate::slot_next_multicw()
{
  startKind(CreateSignal::MultiCarrier, m_ui->page_mc);
}

void DlgWvCreate::slot_nextp_multicw()
{
  CreateSignal::MultiCarrierSetup mc;
  mc.spacing = m_ui->le_spacing->value();
  mc.carriers = m_ui->le_carriers->intValue();
  mc.iOffset = m_ui->le_ioffset->value();
  // Only a full check turns random phase on; a partially checked box counts as off.
  mc.randomPhase = m_ui->cb_randomphase->checkState() == Qt::Checked;
  afterSetup([&] { return m_engine.setup(mc); });
}

void DlgWvCreate::slot_prev_multicw()
{
  showPage(m_ui->page_mc);
}
