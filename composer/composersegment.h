#ifndef COMPOSERSEGMENT_H
#define COMPOSERSEGMENT_H

#include <QString>

class QDir;
class QDomDocument;
class QDomElement;

// One piece of a source waveform placed on a track. Sample numbers count
// target samples unless they describe the source (lSamples, lStart, lUsed).
class ComposerSegment
{
public:
  ComposerSegment() = default;

  // Appends a "Segment" element under parent; the source path is stored
  // relative to folder.
  void writeXml(QDomDocument& doc, QDomElement& parent, const QDir& folder) const;
  // Reads every field from a "Segment" element, then resolves the path.
  void readXml(const QDomElement& element, const QDir& folder);

  QString sName;
  bool bMissing = false;
  double dFOfs = 0.0;
  double dLOfs = 0.0;
  bool bAdjOfs = true;
  double dAdjLim = 0.1;
  double dFadeIn = 0.0;
  int iFadeIn = 0;
  double dFadeOut = 0.0;
  int iFadeOut = 0;
  qint64 lSamples = 0;
  double dSrcClk = 0.0;
  qint64 lStart = 0;
  qint64 lUsed = 0;
  qint64 lTarget = 0;
  bool bMkr = false;
  bool bWrap = false;
  bool bSelected = false;

private:
  // Makes a relative sName absolute against folder and marks a missing source.
  void resolvePath(const QDir& folder);
};

#endif
