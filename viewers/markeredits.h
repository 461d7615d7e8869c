#ifndef MARKEREDITS_H
#define MARKEREDITS_H

#include "core/samplereader.h"

#include <QByteArray>

#include <vector>

// The marker edits of the Edit Markers dialog, laid over its source: each
// edit sets, clears, toggles or patterns the chosen marker bits of a range,
// later edits over earlier ones. Reading applies them to the source's bytes
// block by block, so an edit of any length costs no memory and no file, and
// the samples stay the source's.
class MarkerEdits : public SampleReader
{
public:
  enum Action { High = 0, Low = 1, Toggle = 2, Pattern = 3 };

  // Edits count marker bytes; offset is the first byte's distance from the
  // range's start, which sets the toggle phase and the pattern position.
  static void editMarkers(char* bytes, qint64 count, quint8 mask, Action action,
                          const QByteArray& pattern, qint64 offset);

  // A new source, with no edits.
  void setSource(const SampleReader* source);
  // The same edits over another source (the file loaded again), as far as
  // its samples reach: the number of edits left out.
  int keepOver(const SampleReader* source);
  // Samples lo to hi, both included.
  void add(qint64 lo, qint64 hi, quint8 mask, Action action, const QByteArray& pattern);

  qint64 sampleCount() const override;
  bool readPairs(qint64 first, qint64 count, float* pairs) const override;
  bool readMarkers(qint64 first, qint64 count, quint8* bytes) const override;

private:
  struct Edit
  {
    qint64 lo;
    qint64 hi;
    quint8 mask;
    Action action;
    QByteArray pattern;
  };

  const SampleReader* m_source = nullptr;
  std::vector<Edit> m_edits;
};

#endif
