#ifndef SIPREFIX_H
#define SIPREFIX_H

#include <QString>

// A number with its SI prefix and unit, as axis labels and read-outs show it.
QString formatWithSiPrefix(double x, QString unit);
// The same with at least as many decimals as tell apart two values one
// resolution apart, such as the times of neighbouring samples late in a long file.
QString formatWithSiPrefix(double x, QString unit, double resolution);

#endif
