#ifndef AVXSTATE_H
#define AVXSTATE_H

// While the upper halves of a thread's AVX registers hold values, many
// processors make every older (SSE) instruction after them wait on or save
// those halves: a loop that calls the maths library's sine and cosine from
// such code ran more than ten times slower. A new thread inherits its
// creator's registers, and the GUI library's start-up leaves them so, so
// threads clear them before they compute; the values in use are untouched.
class AvxState
{
public:
  // Clears the upper halves on a processor with AVX; nothing elsewhere.
  static void clearUpperHalves();
};

#endif
