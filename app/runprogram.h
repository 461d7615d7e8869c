#ifndef RUNPROGRAM_H
#define RUNPROGRAM_H

// The program once its application object exists: colour scheme, main
// window, event loop, colour scheme saved. Returns the process's exit code:
// the loop's result, or 1 when the main window could not be built.
int runProgram();

#endif
