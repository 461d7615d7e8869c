#ifndef COMPOSERTARGET_H
#define COMPOSERTARGET_H

#include <QString>

class QDir;
class QDomDocument;
class QDomElement;

// The waveform that a composition produces.
class ComposerTarget
{
public:
  ComposerTarget() = default;

  // Every field but the file name back to its default.
  void reset();
  double clockRate() const { return dUsrClk; }

  void writeXml(QDomDocument& doc, QDomElement& parent, const QDir& folder) const;
  // Reads a "TargetWv" element and repairs values that no run could use.
  void readXml(const QDomElement& element, const QDir& folder);

  QString sName = "compositing.wv";
  int iLenMode = 0;
  bool bSamples = false;
  qint64 lSamples = 0;
  double dTime = 0.0;
  bool bClk = true;
  double dUsrClk = 1e6;
};

#endif
