#include "pass2.h"

#include "composersetup.h"
#include "resample.h"
#include "segmentfiles.h"
#include "tracer.h"

#include <limits>
#include <memory>
#include <vector>

namespace {

const qint64 MaxSamples = std::numeric_limits<int>::max();

} // namespace

double Pass2::kernelDcGain(const Resample& resampler)
{
  const int span = 2 * ((resampler.filterLength() - 1) / 2);
  std::vector<double> kernelI(Resample::TableSize), kernelQ(Resample::TableSize);
  std::vector<double> slopeI(Resample::TableSize), slopeQ(Resample::TableSize);
  if (span < 1
      || !Resample::createFilter(resampler.window(), resampler.filterType(),
                                 resampler.filterParameter(), resampler.filterLength(), nullptr,
                                 kernelI.data(), kernelQ.data(), slopeI.data(), slopeQ.data(),
                                 resampler.cutoff(), 1.0))
    return 1.0;
  // Averaged over every phase, the taps of one output sample sum to the
  // kernel's integral over its span.
  double sum = 0.0;
  for (double h : kernelI)
    sum += h;
  const double gain = sum * span / (Resample::TableSize - 1);
  return gain > 0.0 ? gain : 1.0;
}

bool Pass2::work()
{
  if (!m_setup->clockDiffers(&m_segment)) {
    setDone();
    return true;
  }
  const int trackNo = m_track + 1;
  const int segmentNo = m_segmentIndex + 1;
  const double ratio = m_setup->targetClock() / m_segment.dSrcClk;
  const qint64 n = ComposerSetup::truncSample(ratio * double(m_segment.lSamples) + 0.5);
  if (n > MaxSamples || m_segment.lSamples > MaxSamples) {
    trace(TraceError, tr("Track %1, segment %2 holds too many samples at the target clock.")
                          .arg(trackNo)
                          .arg(segmentNo));
    return false;
  }

  auto dataFile = std::make_unique<QTemporaryFile>();
  auto markerFile = std::make_unique<QTemporaryFile>();
  auto data = std::make_unique<BufferedIO>();
  auto markers = std::make_unique<BufferedIO>();
  adopt(dataFile.get());
  adopt(markerFile.get());
  if (!data->initBuf(dataFile.get(), BufferedIO::ReadWrite)) {
    trace(TraceError, tr("Cannot create temporary data buffer for track %1, segment %2.")
                          .arg(trackNo)
                          .arg(segmentNo));
    return false;
  }
  if (!markers->initBuf(markerFile.get(), BufferedIO::ReadWrite)) {
    trace(TraceError, tr("Cannot create temporary marker buffer for track %1, segment %2.")
                          .arg(trackNo)
                          .arg(segmentNo));
    return false;
  }
  m_files->data->reinit();
  m_files->markers->reinit();

  Resample resampler;
  resampler.setSource(m_files->data.get(), m_segment.lSamples);
  resampler.setTarget(data.get(), n);
  resampler.setMarkerStreams(m_files->markers.get(), markers.get());
  resampler.setThreads(m_resampleThreads);
  if (!runOperation(resampler, [&] { return resampler.resample(); })) {
    trace(TraceError, tr("Resampling failed for track %1, segment %2.").arg(trackNo).arg(segmentNo));
    return false;
  }
  m_files->data->releaseBuf();
  m_files->markers->releaseBuf();
  data->releaseBuf();
  markers->releaseBuf();
  // The old stores go first, then their files; the new ones take their place.
  m_files->data = std::move(data);
  m_files->markers = std::move(markers);
  m_files->dataFile = std::move(dataFile);
  m_files->markerFile = std::move(markerFile);
  m_files->levelGain = 1.0 / kernelDcGain(resampler);
  return true;
}
