#ifndef INSTRRECORD_H
#define INSTRRECORD_H

#include <QString>

// One known instrument of the instrument list.
class InstrRecord
{
public:
  bool en = false;
  QString model;
  QString serial;
  QString instr; // the VISA resource by which it is opened
  QString intf;  // the resource's text before the first "::"
  QString comment;
  QString folder; // default folder in its mass memory
};

#endif
