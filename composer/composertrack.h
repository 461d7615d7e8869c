#ifndef COMPOSERTRACK_H
#define COMPOSERTRACK_H

#include "composer/composersegment.h"

#include <QList>

// One track: its segments in the order in which they follow each other.
class ComposerTrack
{
public:
  ComposerTrack() = default;

  int segmentCount() const { return m_segments.size(); }
  // Out of range: a shared segment with every default.
  const ComposerSegment& segmentAt(int index) const;
  // Out of range: null.
  ComposerSegment* segment(int index);
  void appendSegment(const ComposerSegment& seg);
  bool insertSegment(int index, const ComposerSegment& seg);
  bool removeSegment(int index);

  void writeXml(QDomDocument& doc, QDomElement& parent, const QDir& folder) const;
  // Takes the flags and appends the element's segments.
  void readXml(const QDomElement& element, const QDir& folder);

  bool bEnable = true;
  bool bSelect = true;

private:
  QList<ComposerSegment> m_segments;
};

#endif
