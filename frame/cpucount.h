#ifndef CPUCOUNT_H
#define CPUCOUNT_H

class CpuPlatform;

// Processor topology probe; each takes the platform to ask (null: this machine).
unsigned cpuMaxLeaf(CpuPlatform* platform = nullptr);
bool cpuIsGenuineIntel(CpuPlatform* platform = nullptr);
unsigned cpuCoresPerPackage(CpuPlatform* platform = nullptr);
unsigned cpuLogicalPerPackage(CpuPlatform* platform = nullptr);
int cpuTopology(unsigned* logical, unsigned* cores, unsigned* packages,
                CpuPlatform* platform = nullptr);

// Number of cores the worker threads may use, at least 1; logs the topology.
unsigned cpuCount(CpuPlatform* platform = nullptr);
// The count cpuCount gives on this machine, without its log, probed once:
// the one answer to how many threads a job may use.
unsigned usableCores();

#endif
