/*
 * Stores a segment as the attributes of one Segment XML element and reads it back. The source path
 * is written relative to the composition's folder and turned back into an absolute path on
 * reading. An attribute missing on read takes the default given beside it. After reading,
 * resolvePath sets bMissing when the source file is not there.
 */
#include "composer/composersegment.h"

#include "base/tracer.h"
#include "composer/composerxml.h"

#include <QDomDocument>
#include <QFileInfo>

using namespace ComposerXml;

void ComposerSegment::writeXml(QDomDocument& doc, QDomElement& parent, const QDir& folder) const
{
  QDomElement e = doc.createElement("Segment");
  e.setAttribute("sName", folder.relativeFilePath(sName));
  e.setAttribute("dFOfs", dFOfs);
  e.setAttribute("dLOfs", dLOfs);
  e.setAttribute("dFadeIn", dFadeIn);
  e.setAttribute("iFadeIn", iFadeIn);
  e.setAttribute("dFadeOut", dFadeOut);
  // Stored through the real setter, as files written so far hold it.
  e.setAttribute("iFadeOut", double(iFadeOut));
  e.setAttribute("lSamples", qlonglong(lSamples));
  e.setAttribute("dSrcClk", dSrcClk);
  e.setAttribute("lStart", qlonglong(lStart));
  e.setAttribute("lUsed", qlonglong(lUsed));
  e.setAttribute("lTarget", qlonglong(lTarget));
  e.setAttribute("bMkr", flagText(bMkr));
  e.setAttribute("bWrap", flagText(bWrap));
  e.setAttribute("bAdjOfs", flagText(bAdjOfs));
  e.setAttribute("dAdjLim", dAdjLim);
  parent.appendChild(e);
}

void ComposerSegment::readXml(const QDomElement& e, const QDir& folder)
{
  sName = text(e, "sName", "");
  dFOfs = real(e, "dFOfs", "0");
  dLOfs = real(e, "dLOfs", "0");
  dFadeIn = real(e, "dFadeIn", "0");
  iFadeIn = integer(e, "iFadeIn", "0");
  dFadeOut = real(e, "dFadeOut", "0");
  iFadeOut = integer(e, "iFadeOut", "0");
  lSamples = longInteger(e, "lSamples", "0");
  dSrcClk = real(e, "dSrcClk", "0");
  lStart = longInteger(e, "lStart", "0");
  lUsed = longInteger(e, "lUsed", "0");
  lTarget = longInteger(e, "lTarget", "0");
  bMkr = flag(e, "bMkr", "0");
  bWrap = flag(e, "bWrap", "0");
  // Unlike the other fields, these two default to on and to 0.1 when the attribute is absent.
  bAdjOfs = flag(e, "bAdjOfs", "1");
  dAdjLim = real(e, "dAdjLim", "0.1");
  resolvePath(folder);
}

void ComposerSegment::resolvePath(const QDir& folder)
{
  // An empty name would resolve to the folder itself, which is no source.
  if (sName.isEmpty()) {
    bMissing = true;
    return;
  }
  // For example, folder /a/b and "../x.wv" give /a/b/../x.wv, which cleanPath turns into /a/x.wv.
  if (QDir::isRelativePath(sName)) {
    trace(TraceDebug, QString("Relative input file '%1'").arg(sName));
    sName = QDir::cleanPath(folder.absoluteFilePath(sName));
    trace(TraceDebug, QString("  converted to '%1'").arg(sName));
  }
  // isFile is also false for a directory, so a folder given as a source counts as missing.
  bMissing = !QFileInfo(sName).isFile();
}
