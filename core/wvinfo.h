#ifndef WVINFO_H
#define WVINFO_H

#include <QList>
#include <QString>
#include <QtGlobal>

// One segment of a multi-segment waveform, as its header lists it.
struct WvSegmentInfo
{
  QString sFile;
  double dPlayTime = 0.0; // s
  double dRmsOffs = 0.0;  // dB
  double dPeakOffs = 0.0; // dB
  double dClock = 0.0;    // Hz
  qint64 llStart = 0;
  qint64 llSamples = 0;
};

// Header facts of one waveform file, filled by VhFileIO::readInformation.
struct WvInfo
{
  QString sFileName; // without directory
  qint64 llFileSize = 0;
  QString sCreated; // yyyy-MM-dd
  QString sType;    // description of the TYPE tag
  QString sComment;
  QString sCopyright;
  QString sDate;
  qint64 llSamples = -1; // -1 while unknown
  // The whole samples the file holds when it was cut short before the
  // samples it states (an interrupted copy or download); -1 when whole.
  qint64 llHeldSamples = -1;
  double dClock = -1.0;    // Hz, -1 while unknown
  double dPlayTime = -1.0; // s, -1 while not known
  bool bLevelOffs = false;
  double dPeakOffs = 0.0;
  double dRmsOffs = 0.0;
  bool bChecksum = false;
  bool bMarkers = false;
  QString sSettingsFile;
  QString sLevelMode;
  QString sClockMode;
  qint32 iSegments = 0;
  QList<WvSegmentInfo> segments;
};

#endif
