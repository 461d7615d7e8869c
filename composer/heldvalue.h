#ifndef HELDVALUE_H
#define HELDVALUE_H

struct NumericFieldSetup;
class QtNumericEdit;

// A value of the composition that a numeric field shows at the field's own
// precision and range: read back exactly as it was given unless the field
// was changed, so that accepting a dialog never rounds or clamps what the
// user did not touch.
class HeldValue
{
public:
  // Sets the field up and shows the value, widening its range to hold it.
  void show(const NumericFieldSetup& setup, QtNumericEdit* field, double value);
  double value() const;

private:
  const QtNumericEdit* m_field = nullptr;
  double m_given = 0.0;
  double m_shown = 0.0;
};

#endif
