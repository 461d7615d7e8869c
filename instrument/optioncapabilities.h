#ifndef OPTIONCAPABILITIES_H
#define OPTIONCAPABILITIES_H

#include <QString>

// What a generator can do, read from its "*OPT?" reply and its row in the
// supported-instrument table through two fixed option tables; nothing is
// queried from the instrument.
class OptionCapabilities
{
public:
  // Frequency range in Hz of RF path 1 or 2.
  static bool rfRange(int row, const QString& options, double& fMin, double& fMax, int iPath);

  // Memory size in samples, bandwidth and maximum clock in Hz of the
  // baseband iPath, counted from 1 in the order the reply lists them.
  static bool basebandCapabilities(int row, const QString& options, uint& samples, uint& bandwidth,
                                   uint& maxClock, int iPath);
};

#endif
