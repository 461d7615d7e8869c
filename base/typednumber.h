#ifndef TYPEDNUMBER_H
#define TYPEDNUMBER_H

#include <QString>

// Reads a number as a user types it into a field: a decimal point or comma,
// an exponent, an SI prefix letter and the field's unit, digits grouped by
// blanks, apostrophes or a separator that cannot be the decimal one
// ("1 000", "1'000", "1,000,000", "1.000,5"), full-width digits, and the
// prefix standing for the point ("1k5"). What stays ambiguous ("1,000": one
// or a thousand) or is no number ("12abc", "inf", "0x10") is not read, so
// that the field can say why instead of taking a value the user did not mean.
class TypedNumber
{
public:
  enum Outcome { Read, Empty, NotANumber, Ambiguous, OutOfRange };

  // What the field reads: its unit (matched in any case at the end of the
  // text), whether it shows prefixes below 1 (then "m" is milli, otherwise
  // mega unless the unit follows in its own case, as in "5 mHz"), and
  // whether it holds whole numbers only (then "1.000" is ambiguous too).
  struct Form
  {
    QString unit;
    bool smallPrefixes = true;
    bool wholeNumbers = false;
  };

  struct Reading
  {
    Outcome outcome = NotANumber;
    double value = 0.0;
    // For an ambiguous text: the text read with the separator as the
    // decimal point, and without it.
    QString asDecimal;
    QString asGrouped;
  };

  static Reading read(const QString& text, const Form& form);
};

#endif
