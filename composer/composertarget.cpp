/*
 * Keeps the settings of the waveform a composition writes and moves them to and from a "TargetWv"
 * XML element. writeXml stores the file name relative to the settings folder, and readXml turns a
 * relative name back into an absolute one against the same folder. readXml then repairs a clock
 * rate, play time or sample count that no conversion could use.
 */
#include "composer/composertarget.h"

#include "base/tracer.h"
#include "composer/composerxml.h"

#include <QDomDocument>
#include <QtMath>

using namespace ComposerXml;

void ComposerTarget::reset()
{
  // Assigning a default-built object overwrites every field, sName included, so the name is saved
  // first and put back.
  const QString name = sName;
  *this = ComposerTarget();
  sName = name;
}

void ComposerTarget::writeXml(QDomDocument& doc, QDomElement& parent, const QDir& folder) const
{
  QDomElement e = doc.createElement("TargetWv");
  e.setAttribute("sName", folder.relativeFilePath(sName));
  e.setAttribute("iLenMode", iLenMode);
  e.setAttribute("bSamples", flagText(bSamples));
  e.setAttribute("lSamples", qlonglong(lSamples));
  e.setAttribute("dTime", dTime);
  e.setAttribute("bClk", flagText(bClk));
  e.setAttribute("dUsrClk", dUsrClk);
  parent.appendChild(e);
}

void ComposerTarget::readXml(const QDomElement& e, const QDir& folder)
{
  sName = text(e, "sName", "composition.wv");
  iLenMode = integer(e, "iLenMode", "0");
  bSamples = flag(e, "bSamples", "0");
  lSamples = longInteger(e, "lSamples", "0");
  dTime = real(e, "dTime", "0");
  bClk = flag(e, "bClk", "0");
  dUsrClk = real(e, "dUsrClk", "1e6");

  if (QDir::isRelativePath(sName)) {
    trace(TraceDebug, QString("Relative output file '%1'").arg(sName));
    sName = folder.absoluteFilePath(sName);
    trace(TraceDebug, QString("  converted to '%1'").arg(sName));
  }
  // Non-finite values ("inf", "nan") are repaired like negative ones: every
  // conversion between samples and seconds would break on them.
  if (!(dUsrClk > 0) || !qIsFinite(dUsrClk)) {
    trace(TraceInfo, "Invalid target clock rate. Setting to 1 MHz.");
    dUsrClk = 1e6;
  }
  // A zero time is kept; only a negative or non-finite one is replaced.
  if (!(dTime >= 0) || !qIsFinite(dTime)) {
    trace(TraceInfo, "Invalid target play time. Setting to 0.");
    dTime = 0;
  }
  // Negative counts are cleared, while a count of 0 stays as read.
  if (lSamples < 0) {
    trace(TraceInfo, "Invalid target sample count. Setting to 0.");
    lSamples = 0;
  }
}
