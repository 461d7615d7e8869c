#ifndef COMPOSERFIXTURES_H
#define COMPOSERFIXTURES_H

#include "composer/composersetup.h"

#include <QStringList>

// A segment that uses its whole source, as the editor creates them.
inline ComposerSegment makeSegment(qint64 target, qint64 samples, double clock = 1e6,
                                   const QString& name = QString())
{
  ComposerSegment seg;
  seg.sName = name;
  seg.lTarget = target;
  seg.lSamples = samples;
  seg.lUsed = samples;
  seg.dSrcClk = clock;
  return seg;
}

// Fills a new track from "target:samples[@clock] ..." (1 MHz sources by default).
inline void addLayout(ComposerSetup& setup, const QString& layout)
{
  setup.addTrack();
  ComposerTrack* track = setup.track(setup.trackCount() - 1);
  for (const QString& token : layout.split(' ', Qt::SkipEmptyParts)) {
    const QStringList clockParts = token.split('@');
    const QStringList parts = clockParts.at(0).split(':');
    const double clock = clockParts.size() > 1 ? clockParts.at(1).toDouble() : 1e6;
    track->appendSegment(makeSegment(parts.at(0).toLongLong(), parts.at(1).toLongLong(), clock));
  }
}

// A track as "lTarget+lStart/lUsed ...", the way a user reads the editor.
inline QString describe(ComposerSetup& setup, int track)
{
  QStringList out;
  for (int i = 0; i < setup.segmentCount(track); ++i) {
    const ComposerSegment* s = setup.segment(track, i);
    out << QString("%1+%2/%3").arg(s->lTarget).arg(s->lStart).arg(s->lUsed);
  }
  return out.join(' ');
}

// Every field of a composition as text, one line per record, so that two
// compositions compare field by field with a readable difference. Without
// unsaved, the flags a settings file does not keep are left out.
inline QString dumpSetup(ComposerSetup setup, bool unsaved = true)
{
  QStringList out;
  const ComposerTarget& t = setup.target();
  out << QString("target %1 mode %2 samples? %3 n %4 time %5 follow %6 clock %7")
             .arg(t.sName)
             .arg(t.iLenMode)
             .arg(t.bSamples)
             .arg(t.lSamples)
             .arg(t.dTime, 0, 'g', 17)
             .arg(t.bClk)
             .arg(t.dUsrClk, 0, 'g', 17);
  for (int i = 0; i < setup.trackCount(); ++i) {
    const ComposerTrack* track = setup.track(i);
    out << QString("track %1 enable %2 select %3").arg(i).arg(track->bEnable).arg(track->bSelect);
    for (int j = 0; j < track->segmentCount(); ++j) {
      const ComposerSegment& s = track->segmentAt(j);
      QString line = QString(" %1 fofs %2 lofs %3 adj %4/%5 in %6/%7 out %8/%9")
                         .arg(s.sName)
                         .arg(s.dFOfs, 0, 'g', 17)
                         .arg(s.dLOfs, 0, 'g', 17)
                         .arg(s.bAdjOfs)
                         .arg(s.dAdjLim, 0, 'g', 17)
                         .arg(s.dFadeIn, 0, 'g', 17)
                         .arg(s.iFadeIn)
                         .arg(s.dFadeOut, 0, 'g', 17)
                         .arg(s.iFadeOut);
      line += QString(" n %1 clk %2 start %3 used %4 at %5 mkr %6 wrap %7")
                  .arg(s.lSamples)
                  .arg(s.dSrcClk, 0, 'g', 17)
                  .arg(s.lStart)
                  .arg(s.lUsed)
                  .arg(s.lTarget)
                  .arg(s.bMkr)
                  .arg(s.bWrap);
      if (unsaved)
        line += QString(" missing %1 selected %2").arg(s.bMissing).arg(s.bSelected);
      out << line;
    }
  }
  return out.join('\n');
}

#endif
