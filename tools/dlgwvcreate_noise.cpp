#include "tools/dlgwvcreate.h"
#include "ui_createwaveform.h"

#include <cmath>

namespace {

// A field's limit on the noise duration, shown exactly at 4 significant digits.
const int kDurationDigits = 4;

// x rounded down to the digits a field shows exactly, so that the field
// never holds a value above x.
double floorToDigits(double x, int digits)
{
  if (!(x > 0.0))
    return 0.0;
  const double scale = std::pow(10.0, std::floor(std::log10(x)) - (digits - 1));
  return std::floor(x / scale) * scale;
}

} // namespace

void DlgWvCreate::setupNoiseFields()
{
  m_ui->le_noisebw->initHz(100, 2e7, 1e6);
  m_ui->le_noisebw->setToolTip(tr("Total Noise Bandwidth"));
  m_ui->le_noiseduration->initSeconds(1e-4, 1, 0.01);
  m_ui->le_noiseduration->setToolTip(tr("Duration of Noise Signal"));
}

void DlgWvCreate::limitNoiseDuration()
{
  // The longest duration the field takes is the longest the engine makes.
  const double clock = CreateSignal::noiseClock(m_ui->le_noisebw->value());
  m_ui->le_noiseduration->setMax(
      floorToDigits(CreateSignal::sampleLimit(CreateSignal::Noise) / clock, kDurationDigits));
}

void DlgWvCreate::slot_next_noise()
{
  startKind(CreateSignal::Noise, m_ui->page_noise);
}

void DlgWvCreate::slot_nextp_noise()
{
  CreateSignal::NoiseSetup noise;
  noise.kind = subType();
  noise.bandwidth = m_ui->le_noisebw->value();
  noise.duration = m_ui->le_noiseduration->value();
  afterSetup([&] { return m_engine.setup(noise); });
}

void DlgWvCreate::slot_prev_noise()
{
  showPage(m_ui->page_noise);
}
