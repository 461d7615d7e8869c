#include "pass1.h"

#include "segmentfiles.h"
#include "tracer.h"
#include "vhfileio.h"

#include <memory>

bool Pass1::work()
{
  const QString& name = m_segment.sName;
  trace(TraceDebug, tr("Creating temporary buffers for file '%1'").arg(name));
  m_files->dataFile = std::make_unique<QTemporaryFile>();
  m_files->markerFile = std::make_unique<QTemporaryFile>();
  m_files->data = std::make_unique<BufferedIO>();
  m_files->markers = std::make_unique<BufferedIO>();
  adopt(m_files->dataFile.get());
  adopt(m_files->markerFile.get());
  if (!m_files->data->initBuf(m_files->dataFile.get(), BufferedIO::ReadWrite)) {
    trace(TraceError, tr("Cannot create temporary data buffer."));
    return false;
  }
  if (!m_files->markers->initBuf(m_files->markerFile.get(), BufferedIO::ReadWrite)) {
    trace(TraceError, tr("Cannot create temporary marker buffer."));
    return false;
  }

  WvReadContext ctx;
  ctx.sFileName = name;
  ctx.pData = m_files->data.get();
  ctx.pMarker = m_files->markers.get();
  ctx.dGain = 0.0;
  VhFileIO reader;
  if (!runOperation(reader, [&] { return reader.readWaveform(&ctx); })) {
    trace(TraceError, tr("Cannot read waveform file '%1'.").arg(name));
    return false;
  }
  m_files->data->releaseBuf();
  m_files->markers->releaseBuf();

  if (ctx.dClock != m_segment.dSrcClk) {
    trace(TraceError, tr("Waveform clock rate in file '%1' does not match setup.").arg(name));
    return false;
  }
  if (qint64(quint32(ctx.lSamples)) != m_segment.lSamples) {
    trace(TraceError, tr("Sample count in file '%1' does not match setup.").arg(name));
    return false;
  }
  return true;
}
