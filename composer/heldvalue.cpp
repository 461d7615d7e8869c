/*
 * Keeps a given value beside what its field displayed for it, so that rounding by the field is
 * told apart from a user's edit.
 */
#include "composer/heldvalue.h"

#include "composer/numericfieldsetup.h"
#include "frame/qtnumericedit.h"

void HeldValue::show(const NumericFieldSetup& setup, QtNumericEdit* field, double value)
{
  setup.hold(field, value);
  m_field = field;
  m_given = value;
  m_shown = field->value();
}

double HeldValue::value() const
{
  if (!m_field)
    return m_given;
  // A display still equal to what was shown means untouched, so the exact given value returns.
  return m_field->value() != m_shown ? m_field->value() : m_given;
}
