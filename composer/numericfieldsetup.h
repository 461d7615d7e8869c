#ifndef NUMERICFIELDSETUP_H
#define NUMERICFIELDSETUP_H

#include <QString>
#include <QtGlobal>

class QtNumericEdit;

// How one numeric field of the composer's dialogs is set up.
struct NumericFieldSetup
{
  QString unit;
  double min;
  double max;
  bool prefix;
  double step;
  int decimals;
  QString toolTip;

  // Sets up the field and gives it its value. An upper limit below the lower
  // one (a segment that does not fit its gap, an empty source) is raised onto
  // it, so the field never offers a value outside the permitted range.
  void apply(QtNumericEdit* field, double value) const;

  // Sets the field's maximum with the same rule.
  static void setMax(QtNumericEdit* field, double min, double max);
  // The field's value rounded to a whole number, 64 bits wide, so that large
  // sample counts come back whole.
  static qint64 wholeValue(const QtNumericEdit* field);
};

#endif
