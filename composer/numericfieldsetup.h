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
  // The same for a value the field must show as it is (a segment's own): the
  // range is widened to hold it.
  void hold(QtNumericEdit* field, double value) const;

  // Sets the field's maximum with the same rule.
  static void setMax(QtNumericEdit* field, double min, double max);
};

#endif
