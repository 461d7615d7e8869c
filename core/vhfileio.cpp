/*
 * Holds the waveform-file component's shared steps: cancelling, the progress loop used by its
 * reads, writes and imports, opening a waveform with its levels measured, and choosing the family
 * that a processed copy is written in. cancel() sets the abort flag that progressLoop() passes to
 * each loop it makes.
 */
#include "core/vhfileio.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "core/workerteam.h"

VhFileIO::VhFileIO() = default;

void VhFileIO::cancel()
{
  m_abort = true;
}

ProgressLoop VhFileIO::progressLoop()
{
  return ProgressLoop(
      m_abort, [this](int percent) { emit ProgressUpdate(percent); },
      tr("Action aborted by user."));
}

bool VhFileIO::openMeasured(WaveformSource* source, const QString& fileName, bool keepTags)
{
  // The && skips measureLevels when openWaveform fails, so a failed open is never scanned.
  return openWaveform(source, fileName, keepTags) && measureLevels(source, WorkerTeam::allCores());
}

WaveformFormat VhFileIO::typeWordForFormat(const WaveformFormat* format)
{
  // A null format gives KVR-WV with no warning.
  if (!format)
    return WaveformFormat::Kvr;
  switch (*format) {
  case WaveformFormat::Tld:
  case WaveformFormat::Pxn:
    return *format;
  case WaveformFormat::Torv:
  case WaveformFormat::Lx640:
    // Families whose words the writer does not make: their samples are
    // converted, and the user learns that the file's TYPE changes.
    trace(TraceWarning,
          tr("The source is a %1 file, which is not written here: the result is written as "
             "KVR-WV.")
              .arg(*format == WaveformFormat::Torv ? "WV" : "LX640-WV"));
    return WaveformFormat::Kvr;
  case WaveformFormat::Kvr:
  case WaveformFormat::Unknown:
    break;
  }
  // KVR and Unknown leave the switch and become KVR-WV here without a warning, because only Torv
  // and Lx640 trace one.
  return WaveformFormat::Kvr;
}
