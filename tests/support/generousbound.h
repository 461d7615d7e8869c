#ifndef GENEROUSBOUND_H
#define GENEROUSBOUND_H

#include <QtGlobal>

// How long a test lets a step last, or waits for a state, that takes a
// second or two when all is well: far beyond what a busy machine or a
// checked build adds, far below a hang and the run's own time-out. Only a
// step that never ends reaches it.
const int GenerousMs = 120000;

#endif
