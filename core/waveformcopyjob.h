#ifndef WAVEFORMCOPYJOB_H
#define WAVEFORMCOPYJOB_H

#include "base/tooljob.h"
#include "core/vhfileio.h"

class SampleReader;
class WaveformSource;

// The write of Level and Edit Markers: a copy of an open source whose
// samples stay bit for bit the source's, with its clock, texts and further
// tags, the markers of a reader (the source's own, or edits laid over
// them) and a level tag with the offsets given, or, where none are given,
// those the source states (measured on every core where it states none).
class WaveformCopyJob : public ToolJob
{
  Q_OBJECT
public:
  // The level offsets of a level tag, dB below full scale.
  struct LevelOffsets
  {
    double rms = 0.0;
    double peak = 0.0;
  };

  // check: what "unchanged" means of the source for the copy to take its
  // name (VhFileIO::setSource).
  explicit WaveformCopyJob(WaveformSource* source,
                           VhFileIO::SourceCheck check = VhFileIO::SourceCheck::ByName);

  // False, logged by the writer, when it fails or is cancelled.
  bool write(const QString& output, const SampleReader* markers,
             const LevelOffsets* levels = nullptr);

private:
  WaveformSource* m_source;
  VhFileIO::SourceCheck m_check;
};

#endif
