#ifndef OUTPUTSETTINGS_H
#define OUTPUTSETTINGS_H

#include <QSettings>
#include <QString>

// An output page's settings as a tool keeps them in its group: the file to
// write, its comment, copyright and clock, under "outfile", "comment",
// "copyright" and "clock".
struct OutputSettings
{
  QString outfile;
  QString comment;
  QString copyright;
  double clock = 0.0;

  // Into and from the group the caller has begun; a clock not stored reads
  // as defaultClock.
  void read(QSettings& settings, double defaultClock);
  void write(QSettings& settings) const;
};

#endif
