#ifndef CPUPLATFORM_H
#define CPUPLATFORM_H

#include <cstdint>

// What the processor probe needs of the operating system and the processor;
// tests install a fake topology.
class CpuPlatform
{
public:
  virtual ~CpuPlatform();
  // Processors the process may run on, and those the system has, one bit each.
  virtual void affinityMasks(uint64_t& process, uint64_t& system) = 0;
  // Pins the calling thread to the processors of the mask.
  virtual bool pinThread(uint64_t mask) = 0;
  virtual void yield() = 0;
  // The processor identification instruction: EAX, EBX, ECX, EDX.
  virtual void cpuid(unsigned leaf, unsigned subleaf, unsigned regs[4]) = 0;

  static CpuPlatform* system();
};

#endif
