#ifndef COMPOSERFIXTURES_H
#define COMPOSERFIXTURES_H

#include "composersetup.h"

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

#endif
