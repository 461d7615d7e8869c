/*
 * Checks a segment's source before composing: it opens the source waveform into the segment's
 * stores through a cancellable stream operation, then fails the pass if the file's clock or sample
 * count differs from what the segment records. A segment table inside the source only draws a
 * warning.
 */
#include "composer/pass1.h"

#include "base/tracer.h"
#include "composer/segmentfiles.h"
#include "core/segmenttable.h"
#include "core/vhfileio.h"
#include "core/waveformsource.h"

#include <memory>

bool Pass1::work()
{
  const QString& name = m_segment.sName;
  // Made before opening, so the later passes and the combiner read this same source in place.
  m_files->source = std::make_unique<WaveformSource>();
  VhFileIO reader;
  if (!runOperation(reader,
                    [&] { return reader.openWaveform(m_files->source.get(), name, true); })) {
    trace(TraceError, tr("Cannot read waveform file '%1'.").arg(name));
    return false;
  }
  const WvReadContext& ctx = m_files->source->facts();
  // Compared exactly: any change of clock since the segment was placed fails the pass.
  if (ctx.dClock != m_segment.dSrcClk) {
    trace(TraceError, tr("Waveform clock rate in file '%1' does not match setup.").arg(name));
    return false;
  }
  if (ctx.lSamples != m_segment.lSamples) {
    trace(TraceError, tr("Sample count in file '%1' does not match setup.").arg(name));
    return false;
  }
  // A composition places its sources anew: no source's segment table
  // describes its samples.
  if (SegmentTable(m_files->source->keptTags()).present())
    trace(TraceWarning, tr("The segment table of the multi-segment waveform '%1' is left out of "
                           "the composition.")
                            .arg(name));
  return true;
}
