#include "core/fftplan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>

namespace {

// The widest vector holds this many complex values.
const unsigned WidestVector = 4;
// Up to this size the twiddles between the passes come from one table of n
// values; beyond it, where that table would crowd the data out of the
// caches, from two smaller ones at one more multiplication.
const unsigned FullTwiddles = 1u << 15;
// From this size on the rows a pass reads, and those it writes, lie so
// far apart and the data so far beyond the caches that
// waiting for each row costs more than asking for the next ones early.
const unsigned PrefetchFrom = 1u << 19;
const int MaxLog = 32;
// The largest radix of a stage: its values and twiddles fit the registers.
const unsigned MaxRadixBits = 4;
static_assert(1u << MaxRadixBits == FftMaxRadix, "the kernels take the plan's radices");
// The sizes whose second pass is one stage of the largest radix: from where
// the first pass has rows enough for its transposing stage on the widest
// vectors, to where an even split of the stages does as well.
const unsigned SmallestOneStageSplit = 1u << 8;
const unsigned LargestOneStageSplit = 1u << 10;

unsigned log2Of(unsigned n)
{
  unsigned log = 0;
  while ((1u << log) < n)
    ++log;
  return log;
}

unsigned reverseBits(unsigned value, unsigned bits)
{
  unsigned result = 0;
  for (unsigned b = 0; b < bits; ++b, value >>= 1)
    result = (result << 1) | (value & 1);
  return result;
}

// exp(-2 pi i k / n), each part rounded once from the long double value.
void root(uint64_t k, uint64_t n, double* out)
{
  const long double phase = -2.0L * M_PIl * (long double)(k % n) / (long double)n;
  out[0] = double(std::cos(phase));
  out[1] = double(std::sin(phase));
}

unsigned vectorWidth(FftPlan::Path path)
{
  return path == FftPlan::Avx512 ? 4 : path == FftPlan::Avx2 ? 2 : 1;
}

bool processorRuns(FftPlan::Path path)
{
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  static const bool avx512 =
      avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
  return path == FftPlan::Avx512 ? avx512 : path == FftPlan::Avx2 ? avx2 : true;
}

// Room for the kernels' scratch, one per thread; it grows to the largest
// size the thread transforms and is then reused.
double* scratch(size_t doubles)
{
  struct alignas(64) Line
  {
    double values[8];
  };
  thread_local std::vector<Line> lines;
  const size_t needed = (doubles + 7) / 8;
  if (lines.size() < needed)
    lines.resize(needed);
  return lines.front().values;
}

} // namespace

const FftPlan& FftPlan::forSize(unsigned n)
{
  static std::once_flag built[MaxLog];
  static std::unique_ptr<FftPlan> plans[MaxLog];
  const unsigned log = log2Of(n);
  std::call_once(built[log], [n, log] { plans[log].reset(new FftPlan(n)); });
  return *plans[log];
}

FftPlan::FftPlan(unsigned n)
{
  const unsigned log = log2Of(n);
  // The passes split the stages evenly, but where the second pass can do all
  // of its own in one stage it saves a pass over the data.
  const bool oneStageSecond = n >= SmallestOneStageSplit && n <= LargestOneStageSplit;
  const unsigned n2 = oneStageSecond ? n >> MaxRadixBits : 1u << (log / 2);
  const unsigned n1 = n / n2;
  m_tables.n1 = n1;
  m_tables.n2 = n2;
  m_tables.group1 = std::min(n1, FftGroupColumns);
  m_tables.group2 = std::min(n2, FftGroupColumns);
  m_tables.transposingRadix = std::min(n2, FftMaxTransposingRadix);
  buildColumns(n2, m_tables.transposingRadix, m_first, m_tables.first);
  buildColumns(n1, 1, m_second, m_tables.second);
  m_tables.first.prefetch = m_tables.second.prefetch = n >= PrefetchFrom;

  // Beyond the full table, about the square root of n2 columns each way.
  const unsigned columnsLog = n <= FullTwiddles ? log2Of(n2) : std::max(5u, (log2Of(n2) + 1) / 2);
  const unsigned columns = 1u << columnsLog;
  m_tables.twiddleColumnsLog = columnsLog;
  const unsigned blocks = (columns + 3) / 4;
  m_laneTwiddles.resize(2 * (size_t(blocks) * n1 * 4 + 1));
  for (unsigned l = 0; l < columns; ++l)
    for (unsigned j1 = 0; j1 < n1; ++j1)
      root(uint64_t(j1) * l, n,
           m_laneTwiddles.data() + 2 * ((size_t(l / 4) * n1 + j1) * 4 + l % 4));
  m_groupTwiddles.resize(2 * size_t(n) / columns);
  for (unsigned g = 0; g < n2 / columns; ++g)
    for (unsigned j1 = 0; j1 < n1; ++j1)
      root(uint64_t(j1) * g * columns, n, m_groupTwiddles.data() + 2 * (size_t(g) * n1 + j1));
  m_tables.laneTwiddles = m_laneTwiddles.data();
  m_tables.groupTwiddles = m_groupTwiddles.data();
}

void FftPlan::buildColumns(unsigned length, unsigned lastRadix, Columns& columns, FftColumns& view)
{
  const unsigned log = log2Of(length);
  view.length = length;
  // The fewest stages of at most MaxRadixBits each, the larger radices first.
  const unsigned bits = log - log2Of(lastRadix);
  const unsigned stages = bits == 0 ? 1 : (bits + MaxRadixBits - 1) / MaxRadixBits;
  view.stageCount = stages;
  for (unsigned s = 0; s < stages; ++s)
    view.radices[s] = 1u << (bits / stages + (s < bits % stages ? 1 : 0));
  for (unsigned p = 0; p < length; p += view.radices[0])
    columns.reversed.push_back(reverseBits(p, log));
  unsigned q = view.radices[0];
  for (unsigned s = 1; s <= stages; ++s) {
    const unsigned radix = s < stages ? view.radices[s] : lastRadix;
    if (s == stages && lastRadix == 1)
      break;
    for (unsigned j = 0; j < q; ++j)
      for (unsigned m = 1; m < radix; ++m) {
        double w[2];
        root(uint64_t(m) * j, uint64_t(radix) * q, w);
        // w, then i w.
        for (double part : {w[0], w[1], -w[1], w[0]})
          columns.twiddles.push_back(part);
      }
    q *= radix;
  }
  view.reversed = columns.reversed.data();
  view.twiddles = columns.twiddles.data();
}

bool FftPlan::runs(Path path) const
{
  const unsigned width = vectorWidth(path);
  return processorRuns(path) && m_tables.n2 / m_tables.transposingRadix % width == 0 &&
         m_tables.group1 % width == 0 && m_tables.group2 % width == 0;
}

FftPlan::Path FftPlan::fastestPath() const
{
  return runs(Avx512) ? Avx512 : runs(Avx2) ? Avx2 : Plain;
}

bool FftPlan::transform(const double* in, double* out, Path path) const
{
  if (!runs(path))
    return false;
  // One register more than the rows, read past the last one.
  const size_t values =
      std::max(size_t(m_tables.group1) * m_tables.n2, size_t(m_tables.group2) * m_tables.n1) +
      WidestVector;
  double* room = scratch(2 * values);
  switch (path) {
  case Avx512:
    fftKernelAvx512(m_tables, in, out, room);
    break;
  case Avx2:
    fftKernelAvx2(m_tables, in, out, room);
    break;
  case Plain:
    fftKernelSse2(m_tables, in, out, room);
    break;
  }
  return true;
}
