/*
 * Answers the processor probe for this machine. The process and system masks come from
 * sched_getaffinity and sysconf, a thread is pinned with pthread_setaffinity_np, and cpuid runs
 * the CPUID instruction on x86 (all zeros elsewhere). CpuPlatform::system hands out one instance,
 * made on first use and shared by every caller.
 */
#include "base/cpuplatform.h"

#include <pthread.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

CpuPlatform::~CpuPlatform() = default;

namespace {

class LinuxCpuPlatform : public CpuPlatform
{
public:
  void affinityMasks(uint64_t& process, uint64_t& system) override
  {
    const long configured = sysconf(_SC_NPROCESSORS_CONF);
    // A count of 64 or more, or a failed sysconf (-1), is taken as 64, since the masks hold 64
    // bits; for example, 8 processors give a system mask of 0xFF.
    const int count = configured > 0 && configured < 64 ? int(configured) : 64;
    system = count >= 64 ? ~uint64_t(0) : ((uint64_t(1) << count) - 1);
    process = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    // If the call fails, process stays 0 while system is already set.
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
      return;
    for (int i = 0; i < 64; ++i)
      if (CPU_ISSET(i, &set))
        process |= uint64_t(1) << i;
  }

  bool pinThread(uint64_t mask) override
  {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < 64; ++i)
      if (mask & (uint64_t(1) << i))
        CPU_SET(i, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof(set), &set) == 0;
  }

  void yield() override { std::this_thread::yield(); }

  void cpuid(unsigned leaf, unsigned subleaf, unsigned regs[4]) override
  {
#if defined(__x86_64__) || defined(__i386__)
    __cpuid_count(leaf, subleaf, regs[0], regs[1], regs[2], regs[3]);
#else
    (void)leaf;
    (void)subleaf;
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
#endif
  }
};

} // namespace

CpuPlatform* CpuPlatform::system()
{
  static LinuxCpuPlatform platform;
  return &platform;
}
