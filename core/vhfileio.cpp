#include "core/vhfileio.h"

#include "core/workerteam.h"
#include "frame/progressloop.h"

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
  return openWaveform(source, fileName, keepTags) && measureLevels(source, WorkerTeam::allCores());
}

WaveformFormat VhFileIO::typeWordForFormat(const WaveformFormat* format)
{
  return (format && *format == WaveformFormat::Pxn) ? WaveformFormat::Pxn : WaveformFormat::Kvr;
}
