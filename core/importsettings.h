#ifndef IMPORTSETTINGS_H
#define IMPORTSETTINGS_H

#include <QString>

// How the data importer reads a raw sample file; each field bears the name
// of the import dialog's settings key that stores it.
struct ImportSettings
{
  QString infile1; // I, or I and Q interleaved
  QString infile2; // Q, when enfile2
  bool enfile2 = false;
  bool binary = true;
  int dataformat = 0; // 0 Integer, 1 Rational, 2 Hexadecimal
  int endianness = 0; // 0 little-endian, 1 big-endian
  int precision = 2;  // 0 8 bit, 1 14 bit, 2 16 bit, 3 32 bit (single for Rational), 4 double
  int signedness = 1; // 0 unsigned, 1 signed (two's complement)
  int scaling = 2;    // 0 clip if required, 1 only scale down, 2 full auto scaling
};

#endif
