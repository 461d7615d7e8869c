#ifndef WAVEFORMSOURCE_H
#define WAVEFORMSOURCE_H

#include "core/iqpower.h"
#include "core/markerruns.h"
#include "core/positionalfile.h"
#include "core/samplereader.h"
#include "core/sourcestamp.h"
#include "core/wvdecoder.h"
#include "core/wvreadcontext.h"

#include <QByteArray>

// An opened .wv file, read in place: its header facts, its marker lists as
// runs, and any range of its samples decoded from the file on demand. Sample
// n's word pair sits at a fixed offset after the WAVEFORM tag, so a read
// costs one positional file read whatever its place, and nothing is copied
// into stores. VhFileIO::openWaveform fills it.
class WaveformSource : public SampleReader
{
public:
  WaveformSource() = default;
  WaveformSource(const WaveformSource&) = delete;
  WaveformSource& operator=(const WaveformSource&) = delete;

  bool isOpen() const { return m_file.isOpen(); }
  void close();

  // The header's facts; the measured offsets once measured.
  const WvReadContext& facts() const { return m_facts; }
  WvReadContext& facts() { return m_facts; }
  // The tags the reader does not evaluate, as complete tags, when asked to keep them.
  const QByteArray& keptTags() const { return m_keptTags; }

  // Whether the file's name still holds the file as it was opened, its
  // header byte for byte: the facts above describe what is read at Run
  // only then. Otherwise false, with the refusal that names the file logged.
  bool unchanged() const { return m_stamp.holds(m_facts.sFileName); }
  // The same as a question, with nothing logged.
  bool unchangedQuietly() const { return m_stamp.names(m_facts.sFileName); }
  // The same by the file's identity, size and time alone, for page reads.
  bool unchangedByTime() const { return m_stamp.holdsByTime(m_facts.sFileName); }
  // Whether what is read from here is still the file as it was opened,
  // whatever its name now names (another file, or none).
  bool intact() const { return m_stamp.intact(); }

  qint64 sampleCount() const override { return m_facts.lSamples; }
  bool readPairs(qint64 first, qint64 count, float* pairs) const override;
  bool readMarkers(qint64 first, qint64 count, quint8* bytes) const override;
  // Adds samples [first, first + count) to power as one block, with the bits
  // IqPower::add gives over readPairs' values, without storing the values.
  bool addPower(qint64 first, qint64 count, IqPower* power) const;

  // The 16-bit words of samples [first, first + count), I then Q, as the
  // file holds them.
  bool readWords(qint64 first, qint64 count, qint16* words) const override;
  bool hasWrittenWords() const override;

private:
  friend class VhFileIO;

  bool inRange(qint64 first, qint64 count) const;

  PositionalFile m_file;
  WvReadContext m_facts;
  WvDecoder m_decoder;
  float m_gain = 1.0f;
  qint64 m_dataOffset = 0;
  MarkerRuns m_markers;
  // Old 14-bit files without marker lists carry their markers in the low
  // bits of the sample words.
  bool m_markersInWords = false;
  bool m_resolution16 = true;
  QByteArray m_keptTags;
  SourceStamp m_stamp;
};

#endif
