#include "base/cpucount.h"

#include "base/cpuplatform.h"
#include "base/tracer.h"

#include <QList>
#include <QStringList>
#include <cstdint>
#include <cstring>

namespace {

CpuPlatform* pick(CpuPlatform* platform)
{
  return platform ? platform : CpuPlatform::system();
}

bool htCapableIntel(CpuPlatform* p)
{
  if (cpuMaxLeaf(p) == 0 || !cpuIsGenuineIntel(p))
    return false;
  unsigned r[4];
  p->cpuid(1, 0, r);
  return (r[3] & (1u << 28)) != 0;
}

// Bits needed to hold n - 1, n taken as a 16-bit value.
unsigned fieldWidth(unsigned n)
{
  const unsigned v = (n & 0xFFFF) == 0 ? 0 : (n & 0xFFFF) - 1;
  unsigned w = 0;
  while ((v >> w) != 0)
    ++w;
  return w;
}

int countDistinct(const QList<uint8_t>& values)
{
  QList<uint8_t> seen;
  for (uint8_t v : values)
    if (!seen.contains(v))
      seen.append(v);
  return int(seen.size());
}

} // namespace

unsigned cpuMaxLeaf(CpuPlatform* platform)
{
  unsigned r[4];
  pick(platform)->cpuid(0, 0, r);
  return r[0];
}

bool cpuIsGenuineIntel(CpuPlatform* platform)
{
  unsigned r[4];
  pick(platform)->cpuid(0, 0, r);
  char vendor[12];
  std::memcpy(vendor, &r[1], 4);
  std::memcpy(vendor + 4, &r[3], 4);
  std::memcpy(vendor + 8, &r[2], 4);
  return std::memcmp(vendor, "GenuineIntel", 12) == 0;
}

unsigned cpuCoresPerPackage(CpuPlatform* platform)
{
  CpuPlatform* p = pick(platform);
  if (!htCapableIntel(p) || cpuMaxLeaf(p) < 4)
    return 1;
  unsigned r[4];
  p->cpuid(4, 0, r);
  return (r[0] >> 26) + 1;
}

unsigned cpuLogicalPerPackage(CpuPlatform* platform)
{
  CpuPlatform* p = pick(platform);
  if (!htCapableIntel(p))
    return 1;
  unsigned r[4];
  p->cpuid(1, 0, r);
  return (r[1] >> 16) & 0xFF;
}

namespace {

// The seam's masks hold one bit per processor; the topology visits the
// first 32 of them.
const unsigned MaskBits = 64;
const unsigned TopologyBits = 32;

unsigned logicalPerCore(CpuPlatform* p)
{
  const unsigned coresPerPackage = cpuCoresPerPackage(p);
  return coresPerPackage ? cpuLogicalPerPackage(p) / coresPerPackage : 1;
}

// Per processor visited: its core field together with its package field
// (what tells its core apart from every other), and its package field.
struct ProbedIds
{
  QList<uint8_t> cores;
  QList<uint8_t> packages;
};

// Pins the calling thread to each processor of `candidates` in turn and
// reads the fields of its APIC identifier there; then pins it to `home`.
ProbedIds probeIds(CpuPlatform* p, uint64_t candidates, uint64_t home)
{
  const unsigned s = fieldWidth(logicalPerCore(p));
  const unsigned c = fieldWidth(cpuCoresPerPackage(p));
  const unsigned w = fieldWidth(cpuLogicalPerPackage(p));
  ProbedIds ids;
  for (unsigned i = 0; i < MaskBits; ++i) {
    const uint64_t bit = uint64_t(1) << i;
    if (!(candidates & bit) || !p->pinThread(bit))
      continue;
    p->yield();
    unsigned r[4];
    p->cpuid(1, 0, r);
    const uint8_t id = uint8_t(r[1] >> 24);
    const uint8_t coreField = id & uint8_t(((0xFFu << (s + c)) & 0xFFu) ^ ((0xFFu << s) & 0xFFu));
    const uint8_t packageField = id & uint8_t(0xFFu << w);
    ids.cores.append(coreField | packageField);
    ids.packages.append(packageField);
  }
  p->pinThread(home);
  p->yield();
  return ids;
}

} // namespace

int cpuTopology(unsigned* logical, unsigned* cores, unsigned* packages, CpuPlatform* platform)
{
  CpuPlatform* p = pick(platform);
  *cores = 1;
  *packages = 1;
  *logical = 0;
  uint64_t processMask = 0;
  uint64_t systemMask = 0;
  p->affinityMasks(processMask, systemMask);
  if (processMask != systemMask)
    return 8;

  uint64_t visited = 0;
  for (unsigned i = 0; i < TopologyBits && (uint64_t(1) << i) <= systemMask; ++i)
    visited |= uint64_t(1) << i;
  const ProbedIds ids = probeIds(p, visited, processMask);

  *logical = unsigned(ids.cores.size());
  if (!ids.cores.isEmpty()) {
    *cores = unsigned(countDistinct(ids.cores));
    *packages = unsigned(countDistinct(ids.packages));
  }
  const bool multiCore = *cores > *packages;
  if (logicalPerCore(p) == 1)
    return multiCore ? 5 : 4;
  if (*cores < *logical)
    return multiCore ? 6 : 1;
  return multiCore ? 7 : 2;
}

unsigned cpuProcessCores(CpuPlatform* platform)
{
  CpuPlatform* p = pick(platform);
  uint64_t processMask = 0;
  uint64_t systemMask = 0;
  p->affinityMasks(processMask, systemMask);
  const ProbedIds ids = probeIds(p, processMask, processMask);
  return ids.cores.isEmpty() ? 1 : unsigned(countDistinct(ids.cores));
}

namespace {

// The count the probe's status gives, with the lines that describe it.
unsigned countAndLines(CpuPlatform* platform, QStringList& lines)
{
  unsigned logical = 0;
  unsigned cores = 1;
  unsigned packages = 1;
  const int status = cpuTopology(&logical, &cores, &packages, platform);
  if (status == 8) {
    lines << "Not all logical processors are enabled.";
    return 1;
  }
  unsigned count = 1;
  switch (status) {
  case 1:
  case 2:
  case 4:
    lines << (status == 1   ? "Hyper-Threading Technology: Enabled"
              : status == 2 ? "Hyper-Threading Technology: Disabled"
                            : "Hyper-Threading Technology: Not Capable");
    lines << "Multi-core: No";
    count = packages;
    break;
  case 5:
  case 6:
  case 7:
    lines << (status == 6   ? "Hyper-Threading Technology: Enabled"
              : status == 7 ? "Hyper-Threading Technology: Disabled"
                            : "Hyper-Threading Technology: Not Capable");
    lines << QString("Multi-core: Yes (%1)").arg(cores);
    // The core table already holds every package's cores: multiplying by
    // the package count again would count them twice.
    count = cores;
    break;
  default:
    break;
  }
  lines << (packages > 1 ? QString("Multi-processor: yes (%1)").arg(packages)
                         : QString("Multi-processor: No "));
  return count < 1 ? 1 : count;
}

} // namespace

unsigned cpuCount(CpuPlatform* platform)
{
  QStringList lines;
  const unsigned count = countAndLines(platform, lines);
  for (const QString& line : lines)
    trace(TraceInfo, line);
  return count;
}

unsigned usableCores()
{
  // The probe pins the calling thread to each processor in turn, so it runs
  // once; the processors a process may use are set before it starts.
  static const unsigned count = cpuProcessCores();
  return count;
}
