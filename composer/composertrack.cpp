/*
 * Holds a track's segments in a list and guards every index. Reads out of range give a shared
 * default segment or null, and insert or remove report false without touching the list. writeXml
 * nests each segment's element inside the "Track" element. readXml appends, so on a track that
 * already has segments the old ones stay in front of the read ones.
 */
#include "composer/composertrack.h"

#include "composer/composerxml.h"

#include <QDomDocument>

using namespace ComposerXml;

const ComposerSegment& ComposerTrack::segmentAt(int index) const
{
  // A function-local static, so the returned reference stays valid after the call returns.
  static const ComposerSegment empty;
  if (index < 0 || index >= m_segments.size())
    return empty;
  return m_segments.at(index);
}

ComposerSegment* ComposerTrack::segment(int index)
{
  if (index < 0 || index >= m_segments.size())
    return nullptr;
  return &m_segments[index];
}

void ComposerTrack::appendSegment(const ComposerSegment& seg)
{
  m_segments.append(seg);
}

bool ComposerTrack::insertSegment(int index, const ComposerSegment& seg)
{
  // index equal to the size is allowed and appends at the end.
  if (index < 0 || index > m_segments.size())
    return false;
  m_segments.insert(index, seg);
  return true;
}

bool ComposerTrack::removeSegment(int index)
{
  if (index < 0 || index >= m_segments.size())
    return false;
  m_segments.removeAt(index);
  return true;
}

void ComposerTrack::writeXml(QDomDocument& doc, QDomElement& parent, const QDir& folder) const
{
  QDomElement e = doc.createElement("Track");
  e.setAttribute("bEnable", flagText(bEnable));
  e.setAttribute("bSelect", flagText(bSelect));
  for (const ComposerSegment& seg : m_segments)
    seg.writeXml(doc, e, folder);
  parent.appendChild(e);
}

void ComposerTrack::readXml(const QDomElement& e, const QDir& folder)
{
  bEnable = flag(e, "bEnable", "0");
  bSelect = flag(e, "bSelect", "0");
  for (QDomElement s = e.firstChildElement("Segment"); !s.isNull();
       s = s.nextSiblingElement("Segment")) {
    ComposerSegment seg;
    seg.readXml(s, folder);
    m_segments.append(seg);
  }
}
