#include "composer/numericfieldsetup.h"

#include "frame/qtnumericedit.h"

#include <algorithm>

void NumericFieldSetup::apply(QtNumericEdit* field, double value) const
{
  field->setUnit(unit);
  field->setLimitsEnabled(true);
  // The maximum goes first, so that a lower limit above the field's default
  // maximum is not clamped by it.
  setMax(field, min, max);
  field->setMin(min);
  field->setPrefixEnabled(prefix);
  field->setStep(step);
  field->setDecimals(decimals);
  field->setToolTip(toolTip);
  field->setVal(value);
}

void NumericFieldSetup::hold(QtNumericEdit* field, double value) const
{
  NumericFieldSetup wide = *this;
  wide.min = std::min(min, value);
  wide.max = std::max(std::max(min, max), value);
  wide.apply(field, value);
}

void NumericFieldSetup::setMax(QtNumericEdit* field, double min, double max)
{
  field->setMax(qMax(min, max));
}
