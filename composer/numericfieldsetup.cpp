#include "composer/numericfieldsetup.h"

#include "frame/qtnumericedit.h"

#include <cmath>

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

void NumericFieldSetup::setMax(QtNumericEdit* field, double min, double max)
{
  field->setMax(qMax(min, max));
}

qint64 NumericFieldSetup::wholeValue(const QtNumericEdit* field)
{
  const double v = std::round(field->value());
  if (!std::isfinite(v))
    return 0;
  return static_cast<qint64>(qBound(-9.0e18, v, 9.0e18));
}
