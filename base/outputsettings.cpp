/*
 * Moves an output page's four values between this struct and the settings group the caller has
 * begun.
 */
#include "base/outputsettings.h"

void OutputSettings::read(QSettings& settings, double defaultClock)
{
  outfile = settings.value("outfile", QString()).toString();
  comment = settings.value("comment", QString()).toString();
  copyright = settings.value("copyright", QString()).toString();
  // Only clock takes a caller default; the strings read as empty when absent.
  clock = settings.value("clock", defaultClock).toDouble();
}

void OutputSettings::write(QSettings& settings) const
{
  settings.setValue("outfile", outfile);
  settings.setValue("comment", comment);
  settings.setValue("copyright", copyright);
  settings.setValue("clock", clock);
}
