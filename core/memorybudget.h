#ifndef MEMORYBUDGET_H
#define MEMORYBUDGET_H

#include <QtGlobal>

// The memory that the process's held samples may take at once: stores keep
// their samples in memory while their sum stays within it, and go to files
// beyond it, so a job of any length stays bounded. The bound is a quarter of
// the machine's physical memory (6 GiB on a machine of 24 GiB).
class MemoryBudget
{
public:
  // What the stores use: take bytes from the budget (false when they do not
  // fit beside what is taken) and give them back.
  static bool take(qint64 bytes);
  static void give(qint64 bytes);

  // The bound as the tests read and set it: another bound for this process
  // makes the budget small to reach the files; 0 restores the machine's.
  static qint64 limit();
  static void setLimit(qint64 bytes);
};

#endif
