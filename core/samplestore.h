#ifndef SAMPLESTORE_H
#define SAMPLESTORE_H

#include "core/samplereader.h"

#include <QString>

#include <atomic>

// What a job must hold rather than read from its source: a resampled
// segment, a tool's result before it is written. I/Q pairs and one marker
// byte per sample, by 64-bit position, in temporary files that go with the
// store. The data file begins with the three bytes "IQF", then per sample a
// float I and a float Q (sample k at byte 3 + 8k); a store of words holds
// the 16-bit words a .wv file would (sample k at byte 3 + 4k), for results
// whose words are known exactly before they are written. The marker file
// holds byte k for sample k. Writes and reads name their positions, so
// threads may fill and read disjoint ranges at once. The files have no name
// in the temporary folder: they go with the store, or with the process.
// A store told how many samples it will hold keeps them in memory instead,
// the same layout without the header, while they fit in the MemoryBudget:
// no kernel call per write or read, and nothing to clean up.
class SampleStore : public SampleReader
{
public:
  enum class Content { Floats, Words };

  explicit SampleStore(Content content = Content::Floats, bool withMarkers = true);
  ~SampleStore() override;
  SampleStore(const SampleStore&) = delete;
  SampleStore& operator=(const SampleStore&) = delete;

  // What the jobs use: open, count, clear, write and read by position.
  // Creates the files; on failure logs "Cannot create temporary data
  // buffer" or "Cannot create temporary marker buffer" (level 4), with
  // purpose (such as "for track 1, segment 2"), then the temporary folder
  // and the reason ("in /tmp: No space left on device."). With a
  // capacity the store takes no sample beyond it, and holds its samples in
  // memory when they fit.
  bool open(const QString& purpose = QString(), qint64 capacity = 0);
  // Holds `capacity` samples in memory when they fit in the budget; false,
  // with no message and no file, when they do not.
  bool openInMemory(qint64 capacity);

  // One past the highest sample whose pair or marker was written.
  qint64 sampleCount() const override { return m_count.load(); }
  // Forgets every sample; the next write starts a new content.
  bool clear();

  // Sequential writes after the samples held.
  bool appendPairs(const float* pairs, qint64 count)
  {
    return writePairs(sampleCount(), count, pairs);
  }
  // Whether a write to the store's files failed and was told, with the
  // temporary folder and the reason.
  bool failureTold() const { return m_failureTold; }

  // Where pairs [first, first + count) of a store of floats held in memory
  // lie, for a writer that makes them in place and then tells writePairs
  // with this pointer; null otherwise.
  float* heldPairs(qint64 first, qint64 count) const;
  bool writePairs(qint64 first, qint64 count, const float* pairs);
  bool writeWords(qint64 first, qint64 count, const qint16* words);
  bool writeMarkers(qint64 first, qint64 count, const quint8* bytes);

  // Pairs read from a store of words are decoded as the writer's family
  // (KVR-WV) reads them.
  bool readPairs(qint64 first, qint64 count, float* pairs) const override;
  bool readMarkers(qint64 first, qint64 count, quint8* bytes) const override;
  bool readWords(qint64 first, qint64 count, qint16* words) const override;
  bool hasWrittenWords() const override { return m_content == Content::Words; }

  // For the store itself and the tests: its state, its close, and words
  // appended after the samples held.
  bool isOpen() const { return m_open; }
  bool inMemory() const { return m_memory != nullptr; }
  bool holdsMarkers() const { return m_withMarkers; }
  void close();
  bool appendWords(const qint16* words, qint64 count)
  {
    return writeWords(sampleCount(), count, words);
  }

private:
  qint64 sampleBytes() const { return m_content == Content::Words ? 4 : 8; }
  qint64 offsetOf(qint64 sample) const { return HeaderBytes + sampleBytes() * sample; }
  // Where a sample's data begins in its file or in memory.
  qint64 heldOffset(qint64 sample) const
  {
    return m_memory ? sampleBytes() * sample : offsetOf(sample);
  }
  char* markerMemory() const { return m_memory ? m_memory + sampleBytes() * m_capacity : nullptr; }
  bool writeData(qint64 first, qint64 count, const void* data);
  bool fits(qint64 first, qint64 count) const;
  bool readHeld(int fd, const char* held, qint64 offset, qint64 bytes, void* into) const;
  bool holdInMemory(qint64 capacity);
  bool openFiles(const QString& purpose, qint64 capacity);
  bool writeFailed();
  static int createFile();
  void grow(qint64 end);

  static constexpr qint64 HeaderBytes = 3;

  Content m_content;
  bool m_withMarkers;
  bool m_open = false;
  int m_data = -1;
  int m_markers = -1;
  char* m_memory = nullptr; // the samples, then the markers, when held in memory
  qint64 m_memoryBytes = 0;
  qint64 m_capacity = 0; // 0: any count
  std::atomic<qint64> m_count{0};
  std::atomic<bool> m_failureTold{false};
};

#endif
