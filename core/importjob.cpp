/*
 * Turns imported samples into a waveform file. Each entry point measures peak and RMS with
 * StreamOps passes, scales to a peak of 1.0 or clips to full scale as the mode asks, keeps the
 * resulting level offsets in m_levels and m_samples, and writes through write with every marker
 * off. importData takes its levels from the reader, scaleAndWrite goes through levelStep and
 * bringToFullScale, and writeCapture works on a copy so the capture stays unchanged. A failing
 * pass is traced and returns false before anything is written.
 */
#include "core/importjob.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "core/importsettings.h"
#include "core/markersoff.h"
#include "core/offsetreader.h"
#include "core/samplestore.h"
#include "core/streamops.h"
#include "core/vhfileio.h"
#include "core/waveformparams.h"
#include "core/workerteam.h"
#include "core/writtenlevels.h"

#include <cmath>
#include <vector>

namespace {

// Pairs copied per read of a capture.
const int CaptureBlock = 8192;
// The least level of a capture's level tag.
const double CaptureFloor = 1e-12;

} // namespace

bool ImportJob::importData(ImportSettings settings, SampleStore& store,
                           const OutputSettings& output)
{
  beginStep(Reading);
  WaveformParams params;
  VhFileIO reader;
  reader.setThreads(WorkerTeam::allCores());
  // The reader fills params with the sample count and level offsets, so no analysis pass follows.
  if (!pass(&reader, [&] { return reader.importData(&settings, &params, &store, 0); })) {
    trace(TraceError, tr("Data import failed."));
    return false;
  }
  m_samples = params.lSamples;
  m_levels.peakOffset = params.dPeakOffset;
  m_levels.rmsOffset = params.dRmsOffset;
  m_levels.clipped = reader.clippedSamples();
  beginStep(Levelled);
  // The output page's clock, comment and copyright win over a text file's tags.
  tellTagsNotWritten(params, output);
  WaveformParams written = outputParams(output, params.lSamples);
  written.dPeakOffset = params.dPeakOffset;
  written.dRmsOffset = params.dRmsOffset;
  return write(written, output.outfile, store);
}

bool ImportJob::scaleAndWrite(quint32 samples, SampleStore& data, int mode, double landing,
                              const OutputSettings& output)
{
  // levelStep fills m_levels, including the shift for samples written unscaled.
  if (!levelStep(samples, mode, data, landing, &m_levels))
    return false;
  m_samples = samples;
  beginStep(Levelled);
  WaveformParams params = outputParams(output, samples);
  params.dRmsOffset = m_levels.rmsOffset;
  params.dPeakOffset = m_levels.peakOffset;
  // The writer reads every sample moved by that shift, so the file holds the values whose levels
  // levelStep measured.
  const OffsetReader written(&data, m_levels.shift);
  return write(params, output.outfile, written);
}

bool ImportJob::levelStep(quint32 samples, int mode, SampleStore& data, double landing,
                          ImportScaling::Levels* levels)
{
  StreamOps ops;
  double peak = 0.0;
  double rms = 0.0;
  beginStep(Analyzing);
  if (!pass(&ops, [&] { return ops.peakRms(samples, &data, &peak, &rms); })) {
    trace(TraceError, tr("Cannot calculate peak and RMS value."));
    return false;
  }
  bool scaled = false;
  // This may rescale or clip data in place and updates peak and rms to match.
  if (!bringToFullScale(samples, mode, data, &peak, &rms, levels, &scaled))
    return false;
  // Non-finite levels (a NaN or infinite sample) would put NaN offsets into
  // the header just as a zero level would.
  if (!(peak > 0.0) || !(rms > 0.0) || !std::isfinite(peak) || !std::isfinite(rms)) {
    trace(TraceError, tr("Invalid peak and RMS values."));
    return false;
  }
  // Scaled samples are written as they are; unscaled ones move down by landing, so with a landing
  // of 0.001 a sample of 0.5 is written as 0.499.
  levels->shift = scaled ? 0.0 : -landing;
  // The levels of what the file holds: unscaled codes on their words.
  if (levels->shift != 0.0) {
    // The shift changes peak and RMS, so a second pass measures them through the same shifted
    // reader the writer uses.
    beginStep(Analyzing);
    const OffsetReader landed(&data, levels->shift);
    if (!pass(&ops, [&] { return ops.peakRms(samples, &landed, &peak, &rms); })) {
      trace(TraceError, tr("Cannot calculate peak and RMS value."));
      return false;
    }
  }
  // Offsets are in dB below full scale: a peak of 0.5 gives 20 log10(2), about 6.02 dB; the check
  // above keeps the logarithm finite.
  levels->peakOffset = 20.0 * std::log10(1.0 / peak);
  levels->rmsOffset = 20.0 * std::log10(1.0 / rms);
  return true;
}

bool ImportJob::bringToFullScale(quint32 samples, int mode, SampleStore& data, double* peak,
                                 double* rms, ImportScaling::Levels* levels, bool* scaled)
{
  StreamOps ops;
  *scaled = ImportScaling::wantsScaling(mode, *peak);
  if (*scaled) {
    const double factor = 1.0 / *peak;
    // The peak becomes exactly 1.0 and the RMS moves by the same factor without another pass: peak
    // 2.0 and RMS 0.5 become 1.0 and 0.25.
    beginStep(Rescaling);
    if (!pass(&ops, [&] { return ops.scale(samples, factor, &data); })) {
      trace(TraceError, tr("Cannot rescale imported data."));
      return false;
    }
    *peak = 1.0;
    *rms *= factor;
  } else if (mode == ImportScaling::NoScaling && *peak > 1.0 && std::isfinite(*peak)) {
    // The writer would clip what lies beyond full scale; clipping it here
    // lets the offsets describe the samples the file will hold.
    beginStep(Clipping);
    // clip updates peak, rms and the clipped count itself.
    if (!pass(&ops, [&] { return ops.clip(samples, &data, peak, rms, &levels->clipped); })) {
      trace(TraceError, tr("Cannot clip imported data."));
      return false;
    }
    WrittenLevels::tellClipped(levels->clipped);
  }
  return true;
}

bool ImportJob::writeCapture(const SampleStore& capture, qint64 samples, double peak, double rms,
                             int mode, SampleStore& prepared, const OutputSettings& output)
{
  // A zero peak never scales, keeping 1/peak finite; ScaleDownOnly scales only a peak above 1.0,
  // FullAuto any other.
  const bool scale =
      ((mode == ImportScaling::ScaleDownOnly && peak > 1.0) || mode == ImportScaling::FullAuto) &&
      peak != 0.0;
  // Unscaled samples beyond full scale are clipped before the levels are
  // taken, so the file's level tag describes the samples it holds.
  const bool clip = mode == ImportScaling::NoScaling && peak > 1.0;
  // Only scaling or clipping fills prepared; otherwise the capture itself is written.
  const SampleStore* data = scale || clip ? &prepared : &capture;
  if (scale) {
    beginStep(ScalingCapture);
    const double factor = 1.0 / peak;
    if (!copyCapture(capture, samples, factor, prepared)) {
      trace(TraceError, tr("Cannot rescale waveform data."));
      return false;
    }
    rms *= factor;
    peak = 1.0;
  } else if (clip) {
    beginStep(ClippingCapture);
    StreamOps clipper;
    // The copy at factor 1.0 is clipped, never the capture.
    if (!copyCapture(capture, samples, 1.0, prepared) || !pass(&clipper, [&] {
          return clipper.clip(samples, &prepared, &peak, &rms, &m_levels.clipped);
        })) {
      trace(TraceError, tr("Cannot clip waveform data."));
      return false;
    }
  }
  m_samples = samples;
  // CaptureFloor keeps the logarithm finite for an all-zero capture: an RMS of 0 gives an offset
  // of 240 dB.
  m_levels.rmsOffset = 20.0 * std::log10(1.0 / (rms + CaptureFloor));
  m_levels.peakOffset = 20.0 * std::log10(1.0 / (peak + CaptureFloor));
  beginStep(Levelled);
  WaveformParams params = outputParams(output, m_samples);
  params.dRmsOffset = m_levels.rmsOffset;
  params.dPeakOffset = m_levels.peakOffset;
  return write(params, output.outfile, *data);
}

bool ImportJob::copyCapture(const SampleStore& capture, qint64 samples, double factor,
                            SampleStore& copy)
{
  if (!copy.open())
    return false;
  ProgressLoop loop(
      cancelFlag(), [this](int percent) { report(percent); }, tr("Action aborted by user."));
  // The factor is applied in float, the samples' own precision.
  const float f = float(factor);
  std::vector<float> pairs(2 * CaptureBlock);
  for (qint64 done = 0; done < samples; done += CaptureBlock) {
    // The last block holds the remainder: 20000 samples are copied as 8192, 8192 and 3616.
    const int n = int(qMin<qint64>(CaptureBlock, samples - done));
    // A false poll or a failed read or append ends the copy with false, leaving it partly filled.
    if (!loop.poll(done, samples) || !capture.readPairs(done, n, pairs.data()))
      return false;
    for (int k = 0; k < 2 * n; ++k)
      pairs[k] *= f;
    if (!copy.appendPairs(pairs.data(), n))
      return false;
  }
  return true;
}

bool ImportJob::write(WaveformParams& params, const QString& file, const SampleReader& data)
{
  beginStep(Saving);
  const MarkersOff markers(params.lSamples);
  // The writer replaces an existing file only once the new one is complete.
  VhFileIO writer;
  writer.setThreads(WorkerTeam::allCores());
  if (!pass(&writer, [&] { return writer.createWaveform(&params, file, &data, &markers); })) {
    trace(TraceError, tr("Waveform generation failed."));
    return false;
  }
  return true;
}

void ImportJob::tellTagsNotWritten(const WaveformParams& file, const OutputSettings& output)
{
  QStringList told;
  // Only tags the file states that differ from the output fields are reported; 17 significant
  // digits show clocks that differ only in their last bits.
  if (file.dClock > 0.0 && file.dClock != output.clock)
    told << tr("The file's CLOCKRATE of %1 Hz is not written: the clock field's %2 Hz is.")
                .arg(file.dClock, 0, 'g', 17)
                .arg(output.clock, 0, 'g', 17);
  if (!file.sComment.isEmpty() && file.sComment != output.comment)
    told << tr("The file's COMMENT \"%1\" is not written: the comment field's is.")
                .arg(file.sComment);
  if (!file.sCopyright.isEmpty() && file.sCopyright != output.copyright)
    told << tr("The file's COPYRIGHT \"%1\" is not written: the copyright field's is.")
                .arg(file.sCopyright);
  // Each notice goes both to the trace and to the user.
  for (const QString& text : told) {
    trace(TraceWarning, text);
    warn(text);
  }
}

WaveformParams ImportJob::outputParams(const OutputSettings& output, qint64 samples)
{
  WaveformParams params;
  params.dClock = output.clock;
  params.dMarkerClock = output.clock;
  // The writer drops the braces, which would end or open a tag.
  params.sComment = output.comment;
  params.sCopyright = output.copyright;
  params.lSamples = samples;
  // The writer takes the level offsets from params instead of measuring the samples again.
  params.bLevelOffsetsGiven = true;
  params.iType = WaveformFormat::Kvr;
  return params;
}
