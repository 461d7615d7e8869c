#ifndef FFTPLAN_H
#define FFTPLAN_H

#include "core/fftkernels.h"

#include <vector>

// The tables of the transform of one power-of-two size, built once on first
// use and kept, and the choice of the kernel that runs it. Immutable once
// built, so every thread may share it.
class FftPlan
{
public:
  // The kernels, from the plainest; each runs where the processor has its
  // instructions and the size fills its vectors.
  enum Path { Plain, Avx2, Avx512 };

  // What the spectra use. The plan of n values, n a power of two.
  static const FftPlan& forSize(unsigned n);

  // The fastest path this processor runs for this size.
  Path fastestPath() const;
  // Unscaled forward DFT from in to a separate out, both of the plan's size,
  // as complex values (real part first). False, writing nothing, when the
  // path does not run here.
  bool transform(const double* in, double* out, Path path) const;

  // Whether a path runs here, for the tests and the benchmark to try each.
  bool runs(Path path) const;

private:
  struct Columns
  {
    std::vector<unsigned> reversed;
    std::vector<double> twiddles;
  };

  explicit FftPlan(unsigned n);
  static void buildColumns(unsigned length, unsigned lastRadix, Columns& columns, FftColumns& view);

  Columns m_first;
  Columns m_second;
  std::vector<double> m_laneTwiddles;
  std::vector<double> m_groupTwiddles;
  FftTables m_tables;
};

#endif
