#ifndef WVHEADER_H
#define WVHEADER_H

#include "core/waveformformat.h"
#include "core/wvinfo.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The facts a waveform file's header states, as one scan of its tags
// (WvHeaderScan) reads them: the opener and the information reader both
// take what they report from here.
struct WvHeader
{
  QString type;                                    // TYPE's first field, simplified
  WaveformFormat format = WaveformFormat::Unknown; // the waveform family it names
  bool checksum = false;                           // a non-zero number after TYPE's comma
  QString comment;
  QString copyright;
  QString date;
  QString system;
  double clock = -1.0;      // Hz; -1 without a CLOCK tag
  QByteArray markerClock;   // CLOCK MARKER's content as written; null without one
  qint64 samples = -1;      // as the SAMPLES tag states; -1 without one
  bool levelOffs = false;   // a LEVEL OFFS (or LEVEL OFFSET) tag was read
  double rmsOffs = 0.0;     // dB, the tag's first value
  double peakOffs = 0.0;    // dB, its second
  qint64 controlLength = 0; // 0 without a CONTROL LENGTH tag
  bool resolution16 = true;
  bool markerLists = false;
  QString settingsFile; // the multi-segment tags
  QString levelMode;
  QString clockMode;
  qint32 segmentCount = 0;
  QList<WvSegmentInfo> segments;
  bool sampleBlock = false; // the scan reached the sample block
  qint64 blockSamples =
      0;                 // the samples the block's length states; 0 where it states no valid count
  qint32 blockHead = 0;  // the number before a comma in the block's head
  qint64 dataOffset = 0; // where the block's samples begin in the file
};

#endif
