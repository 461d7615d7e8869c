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
// The cores among the processors the process may run on, at least 1: one
// for each core however many of its logical processors the mask holds (where
// the probe tells them apart, as on hyper-threaded Intel processors), else
// one for each processor. Unlike cpuCount it counts a process held to some
// processors (taskset, a container's processor set), and logs nothing.
unsigned cpuProcessCores(CpuPlatform* platform = nullptr);
// This process's cpuProcessCores, probed once: the threads a whole-file job
// may use.
unsigned usableCores();

#endif
