/*
 * Keeps one process-wide atomic count of bytes taken. Each take is checked against either a set
 * bound or a quarter of physical memory, and give returns the bytes.
 */
#include "core/memorybudget.h"

#include <atomic>
#include <unistd.h>

namespace {

// The share of physical memory held samples may take.
const qint64 MemoryShare = 4;

std::atomic<qint64> taken{0};
std::atomic<qint64> chosenLimit{0};

qint64 machineLimit()
{
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // A failed query gives a bound of 0, so every positive take is refused.
  if (pages <= 0 || pageSize <= 0)
    return 0;
  return qint64(pages) * pageSize / MemoryShare;
}

} // namespace

qint64 MemoryBudget::limit()
{
  const qint64 chosen = chosenLimit.load();
  if (chosen > 0)
    return chosen;
  // The machine's bound is computed once, on the first call that has no set bound.
  static const qint64 machine = machineLimit();
  return machine;
}

void MemoryBudget::setLimit(qint64 bytes)
{
  chosenLimit = bytes > 0 ? bytes : 0;
}

bool MemoryBudget::take(qint64 bytes)
{
  if (bytes < 0)
    return false;
  const qint64 bound = limit();
  qint64 before = taken.load();
  // On a lost race, compare_exchange_weak reloads before, so the fit is checked again against the
  // newer total.
  do {
    if (bytes > bound - before)
      return false;
  } while (!taken.compare_exchange_weak(before, before + bytes));
  return true;
}

void MemoryBudget::give(qint64 bytes)
{
  taken -= bytes;
}
