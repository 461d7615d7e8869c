#include "core/createsignaljob.h"

#include "base/tracer.h"
#include "core/createsignal.h"
#include "core/markersoff.h"
#include "core/samplestore.h"
#include "core/streamops.h"
#include "core/vhfileio.h"
#include "core/waveformformat.h"
#include "core/workerteam.h"
#include "core/writtenlevels.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// The job's messages keep the translation context of the dialog that first
// told them, so that their translations stay found.
QString dialogText(const char* text)
{
  return QCoreApplication::translate("DlgWvCreate", text);
}

double levelOffset(double x)
{
  const double dB = 20.0 * std::log10(1.0 / (x + 1e-12));
  // Full scale is 0 dB, not the hair below it that the guard term leaves.
  return std::fabs(dB) < 1e-9 ? 0.0 : dB;
}

} // namespace

CreateSignalJob::CreateSignalJob(CreateSignal* engine)
    : m_engine(engine)
{
}

CreateSignalJob::CreateSignalJob(CreateSignal* engine, Signal held)
    : m_engine(engine)
    , m_signal(std::move(held))
    , m_held(m_signal.store != nullptr)
{
}

CreateSignalJob::~CreateSignalJob() = default;

bool CreateSignalJob::make(bool autoScale)
{
  beginStep(Creating);
  if (!m_held) {
    auto store = std::make_unique<SampleStore>(SampleStore::Content::Floats, false);
    if (!store->open())
      return false;
    m_engine->setOutput(store.get());
    if (!pass(m_engine, [this] { return m_engine->create(); })) {
      trace(TraceError, dialogText(QT_TRANSLATE_NOOP("DlgWvCreate", "Cannot create waveform.")));
      return false;
    }
    m_signal.store = std::move(store);
    m_signal.autoScaled = autoScale;
    m_engine->getResult(m_signal.count, m_signal.rms, m_signal.peak);
  }
  if (!autoScale || !(m_signal.peak > 0.0))
    return true;
  beginStep(Scaling);
  if (m_held)
    return true;
  StreamOps scaler;
  scaler.setThreads(WorkerTeam::allCores());
  const double factor = 1.0 / m_signal.peak;
  if (!pass(&scaler, [&] { return scaler.scale(m_signal.count, factor, m_signal.store.get()); })) {
    // Samples scaled in part are no signal to write.
    m_signal = Signal();
    trace(TraceError,
          dialogText(QT_TRANSLATE_NOOP("DlgWvCreate", "Cannot rescale waveform data.")));
    return false;
  }
  m_signal.rms *= factor;
  m_signal.peak = 1.0;
  return true;
}

bool CreateSignalJob::run(const Settings& settings)
{
  return make(settings.autoScale) && clip() && save(settings);
}

bool CreateSignalJob::clip()
{
  // Clipped as the writer would, so that rms and peak describe the samples
  // the file holds; once, also for a held signal written again.
  if (m_signal.peak > 1.0 && !m_signal.clipDone) {
    beginStep(Clipping);
    StreamOps clipper;
    if (!pass(&clipper, [this, &clipper] {
          return clipper.clip(m_signal.count, m_signal.store.get(), &m_signal.peak, &m_signal.rms,
                              &m_signal.clipped);
        })) {
      m_signal = Signal();
      trace(TraceError, dialogText(QT_TRANSLATE_NOOP("DlgWvCreate", "Cannot clip waveform data.")));
      return false;
    }
    m_signal.clipDone = true;
  }
  warn(WrittenLevels::tellClipped(m_signal.clipped));
  return true;
}

bool CreateSignalJob::save(const Settings& settings)
{
  m_peakOffset = levelOffset(m_signal.peak);
  m_rmsOffset = settings.zeroCrest ? m_peakOffset : levelOffset(m_signal.rms);
  beginStep(Saving);
  WaveformParams params;
  // The clock field only shows the engine's clock, rounded to its decimals.
  params.dClock = clock();
  params.dPeakOffset = m_peakOffset;
  params.dRmsOffset = m_rmsOffset;
  params.iType = WaveformFormat::Kvr;
  params.dMarkerClock = params.dClock;
  params.lSamples = m_signal.count;
  params.sComment = settings.comment;
  params.sCopyright = settings.copyright;
  params.bLevelOffsetsGiven = true;
  const MarkersOff markers(m_signal.count);
  VhFileIO writer;
  if (!pass(&writer, [&] {
        return writer.createWaveform(&params, settings.outfile, m_signal.store.get(), &markers);
      })) {
    trace(TraceError, dialogText(QT_TRANSLATE_NOOP("DlgWvCreate", "Waveform generation failed.")));
    return false;
  }
  return true;
}

CreateSignalJob::Signal CreateSignalJob::takeSignal()
{
  return std::move(m_signal);
}

double CreateSignalJob::clock() const
{
  return m_engine->clockRate();
}
