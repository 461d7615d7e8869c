#ifndef FFTPASSES_H
#define FFTPASSES_H

// The passes of the transform (see fftkernels.h), written once for a vector
// type V of the form of ComplexVector (fftvector.h), which each kernel file
// builds from its own instruction set's primitives. Everything here is a
// template on V, so each kernel file gets code of its own instruction set
// only. Offsets and strides count doubles.

#include "core/fftkernels.h"

namespace fftpasses {

// The DFT of Radix registers in place, lane by lane: c[k] becomes the sum
// over m of c[m] exp(-2 pi i k m / Radix).
template <class V> [[gnu::always_inline]] inline void dft2(typename V::R* c)
{
  const typename V::R a = c[0];
  c[0] = V::add(a, c[1]);
  c[1] = V::sub(a, c[1]);
}

template <class V> [[gnu::always_inline]] inline void dft4(typename V::R* c)
{
  using R = typename V::R;
  const R s = V::add(c[0], c[2]);
  const R d = V::sub(c[0], c[2]);
  const R t = V::add(c[1], c[3]);
  const R u = V::sub(c[1], c[3]);
  c[0] = V::add(s, t);
  c[1] = V::subTimesI(d, u);
  c[2] = V::sub(s, t);
  c[3] = V::addTimesI(d, u);
}

const double HalfRoot2 = 0.70710678118654752440;

template <class V> [[gnu::always_inline]] inline void dft8(typename V::R* c)
{
  using R = typename V::R;
  R even[4] = {c[0], c[2], c[4], c[6]};
  R odd[4] = {c[1], c[3], c[5], c[7]};
  dft4<V>(even);
  dft4<V>(odd);
  // odd[k] times exp(-2 pi i k / 8): 1, (1 - i)/sqrt 2, -i, -(1 + i)/sqrt 2.
  const R halfRoot = V::broadcast(HalfRoot2);
  const R o1 = V::subTimesI(odd[1], odd[1]);
  const R o3 = V::addTimesI(odd[3], odd[3]);
  c[0] = V::add(even[0], odd[0]);
  c[4] = V::sub(even[0], odd[0]);
  c[1] = V::fmadd(o1, halfRoot, even[1]);
  c[5] = V::fnmadd(o1, halfRoot, even[1]);
  c[2] = V::subTimesI(even[2], odd[2]);
  c[6] = V::addTimesI(even[2], odd[2]);
  c[3] = V::fnmadd(o3, halfRoot, even[3]);
  c[7] = V::fmadd(o3, halfRoot, even[3]);
}

// Four DFTs of 4 down the columns of a 4 x 4 array, the twiddles
// exp(-2 pi i row column / 16) between them, and four along the rows.
template <class V> [[gnu::always_inline]] inline void dft16(typename V::R* c)
{
  using R = typename V::R;
  // exp(-2 pi i k / 16) for k = 1, 2, 3, as real and imaginary part.
  static const double Roots[3][2] = {{0.92387953251128675613, -0.38268343236508977173},
                                     {HalfRoot2, -HalfRoot2},
                                     {0.38268343236508977173, -0.92387953251128675613}};
  R a[4][4];
#pragma GCC unroll 4
  for (unsigned m2 = 0; m2 < 4; ++m2) {
#pragma GCC unroll 4
    for (unsigned m1 = 0; m1 < 4; ++m1)
      a[m2][m1] = c[4 * m1 + m2];
    dft4<V>(a[m2]);
  }
  // a[m2][k1] times exp(-2 pi i m2 k1 / 16); m2 k1 = 4 is -i, the others
  // below 4 come from the table and 6 and 9 from -i times it.
  a[1][1] = V::mul(a[1][1], V::broadcast(Roots[0][0]), V::broadcast(Roots[0][1]));
  a[1][2] = V::mul(a[1][2], V::broadcast(Roots[1][0]), V::broadcast(Roots[1][1]));
  a[1][3] = V::mul(a[1][3], V::broadcast(Roots[2][0]), V::broadcast(Roots[2][1]));
  a[2][1] = V::mul(a[2][1], V::broadcast(Roots[1][0]), V::broadcast(Roots[1][1]));
  a[2][2] = V::subTimesI(V::broadcast(0.0), a[2][2]);
  a[2][3] = V::mul(a[2][3], V::broadcast(Roots[1][1]), V::broadcast(-Roots[1][0]));
  a[3][1] = V::mul(a[3][1], V::broadcast(Roots[2][0]), V::broadcast(Roots[2][1]));
  a[3][2] = V::mul(a[3][2], V::broadcast(Roots[1][1]), V::broadcast(-Roots[1][0]));
  a[3][3] = V::mul(a[3][3], V::broadcast(-Roots[0][0]), V::broadcast(-Roots[0][1]));
#pragma GCC unroll 4
  for (unsigned k1 = 0; k1 < 4; ++k1) {
    R b[4] = {a[0][k1], a[1][k1], a[2][k1], a[3][k1]};
    dft4<V>(b);
#pragma GCC unroll 4
    for (unsigned k2 = 0; k2 < 4; ++k2)
      c[k1 + 4 * k2] = b[k2];
  }
}

template <class V, unsigned Radix> [[gnu::always_inline]] inline void dft(typename V::R* c)
{
  if (Radix == 2)
    dft2<V>(c);
  else if (Radix == 4)
    dft4<V>(c);
  else if (Radix == 8)
    dft8<V>(c);
  else if (Radix == 16)
    dft16<V>(c);
}

// The bit reversal of m < Radix. Static, as it is no template on V: each
// kernel file keeps its own copy, built for its own instruction set.
template <unsigned Radix> static inline unsigned reversed(unsigned m)
{
  unsigned r = 0;
  for (unsigned bit = 1; bit < Radix; bit <<= 1, m >>= 1)
    r = (r << 1) | (m & 1);
  return r;
}

// Twiddles come as w and i w (four doubles), so that a product with a
// value straight from memory needs no shuffle of the value.
const unsigned TwiddleDoubles = 4;
// The second pass's twiddles of four lanes for one row.
const unsigned LaneTwiddleDoubles = 8;

template <unsigned N> struct RadixTag
{
  static constexpr unsigned value = N;
};

// Calls run(RadixTag<radix>()) for a power of two radix up to Largest.
template <unsigned Largest, class Run> void withRadix(unsigned radix, Run run)
{
  if constexpr (Largest == 1)
    run(RadixTag<1>());
  else if (radix == Largest)
    run(RadixTag<Largest>());
  else
    withRadix<Largest / 2>(radix, run);
}

// One radix-Radix step of a group of columns: input m is the row at
// offsets[m] from x, times twiddle m - 1 unless Twiddled is false; output k
// goes to the row y + k * outStep.
template <class V, unsigned Radix, bool Twiddled>
[[gnu::always_inline]] inline void butterfly(const double* x, const size_t* offsets,
                                             const double* twiddles, double* y, size_t outStep)
{
  using R = typename V::R;
  R v[Radix];
#pragma GCC unroll 16
  for (unsigned m = 0; m < Radix; ++m)
    v[m] = Twiddled && m > 0 ? V::mulLoaded(x + offsets[m], twiddles + TwiddleDoubles * (m - 1))
                             : V::load(x + offsets[m]);
  dft<V, Radix>(v);
#pragma GCC unroll 16
  for (unsigned m = 0; m < Radix; ++m)
    V::store(y + m * outStep, v[m]);
}

// A pass takes `strips` neighbouring strips of Width columns at once; the
// stages run strip by strip within each step, so that the rows' pieces of
// all strips are read and written together. In scratch the strips follow
// each other, length rows each.
struct Strips
{
  unsigned count;
  // Between the strips' rows in the destination of a stage.
  size_t dstStride;
};

// Where the first stage of the second pass finds the twiddles of its rows
// (exp(-2 pi i j1 k2 / n) for the lanes k2 of strip s), see FftTables.
struct RowTwiddles
{
  const double* lanes[FftGroupColumns]; // the row j1 at lanes[s] + j1 * LaneTwiddleDoubles
  const double* group;                  // null, or the row j1 at group + 2 * j1
};

// How many steps of a first stage ahead it asks for rows, and the doubles of
// a cache line.
const unsigned PrefetchSteps = 2;
const unsigned LineDoubles = 8;
// How far ahead along the rows it writes on the transposing stage asks for
// their lines.
const unsigned StreamAhead = 4 * LineDoubles;

// Asks for the pieces of `doubles` at rows rows, `step` apart, from x on,
// to read them or to write them.
template <bool Write>
static inline void prefetchRows(const double* x, size_t step, unsigned rows, size_t doubles)
{
  for (unsigned m = 0; m < rows; ++m, x += step)
    for (size_t k = 0; k < doubles; k += LineDoubles)
      __builtin_prefetch(x + k, Write);
}

// How the first stage takes its rows: as they are, times the row twiddles,
// or times the row twiddles and the group twiddles.
enum RowMode { Plain, Twiddled, Grouped };

// The first stage, whose own twiddles are all 1: the rows p + k (k < Radix)
// of dst are the DFT of the src rows r(p) + m length / Radix (r the bit
// reversal), so the rows are read in bit-reversed order on the way in, each
// first multiplied by its row twiddles where the mode says so.
template <class V, unsigned Radix, RowMode Mode>
void gatherStage(const FftColumns& c, const double* src, size_t srcStride, double* dst,
                 size_t dstStride, const Strips& strips, const RowTwiddles& rows)
{
  using R = typename V::R;
  const unsigned spacing = c.length / Radix;
  for (unsigned p = 0; p < c.length; p += Radix) {
    const unsigned first = c.reversed[p / Radix];
    if (c.prefetch && p + PrefetchSteps * Radix < c.length)
      prefetchRows<false>(src + c.reversed[p / Radix + PrefetchSteps] * srcStride,
                          spacing * srcStride, Radix, strips.count * V::Step);
    for (unsigned s = 0; s < strips.count; ++s) {
      R v[Radix];
#pragma GCC unroll 16
      for (unsigned m = 0; m < Radix; ++m) {
        const size_t row = first + m * spacing;
        v[m] = V::load(src + s * V::Step + row * srcStride);
        // The value comes from the caller's array, which may end right after
        // it: nothing may be read past it as mulLoaded would.
        if (Mode != Plain)
          v[m] = V::mulByValues(v[m], rows.lanes[s] + row * LaneTwiddleDoubles);
        if (Mode == Grouped)
          v[m] = V::mul(v[m], V::broadcast(rows.group[2 * row]),
                        V::broadcast(rows.group[2 * row + 1]));
      }
      dft<V, Radix>(v);
      double* y = dst + s * strips.dstStride + p * dstStride;
#pragma GCC unroll 16
      for (unsigned m = 0; m < Radix; ++m)
        V::store(y + m * dstStride, v[m]);
    }
  }
}

template <class V, unsigned Radix>
void gatherStage(const FftColumns& c, const double* src, size_t srcStride, double* dst,
                 size_t dstStride, const Strips& strips, const RowTwiddles* rows)
{
  if (!rows)
    gatherStage<V, Radix, Plain>(c, src, srcStride, dst, dstStride, strips, RowTwiddles());
  else if (!rows->group)
    gatherStage<V, Radix, Twiddled>(c, src, srcStride, dst, dstStride, strips, *rows);
  else
    gatherStage<V, Radix, Grouped>(c, src, srcStride, dst, dstStride, strips, *rows);
}

// Radix-2 stages of half sizes q, 2q ... (Radix / 2) q at once, over the
// rows b + j + m q (m < Radix) of each block b of Radix q rows of scratch:
// the rows taken in bit-reversed order of m, the m-th times w^m with
// w = exp(-2 pi i j / Radix q), and their DFT stored in order to dst.
template <class V, unsigned Radix>
void radixStage(unsigned length, unsigned q, const double* twiddles, const double* scratch,
                double* dst, size_t dstStride, const Strips& strips, bool prefetchWrites)
{
  const size_t scratchStrip = size_t(length) * V::Step;
  size_t offsets[Radix];
  for (unsigned m = 0; m < Radix; ++m)
    offsets[m] = reversed<Radix>(m) * q * V::Step;
  for (unsigned block = 0; block < length; block += Radix * q) {
    const double* x = scratch + block * V::Step;
    double* y = dst + block * dstStride;
    for (unsigned s = 0; s < strips.count; ++s)
      butterfly<V, Radix, false>(x + s * scratchStrip, offsets, nullptr, y + s * strips.dstStride,
                                 q * dstStride);
    for (unsigned j = 1; j < q; ++j) {
      if (prefetchWrites && j + PrefetchSteps < q)
        prefetchRows<true>(y + (j + PrefetchSteps) * dstStride, q * dstStride, Radix,
                           strips.count * V::Step);
      const double* w = twiddles + TwiddleDoubles * (Radix - 1) * j;
      for (unsigned s = 0; s < strips.count; ++s)
        butterfly<V, Radix, true>(x + j * V::Step + s * scratchStrip, offsets, w,
                                  y + j * dstStride + s * strips.dstStride, q * dstStride);
    }
  }
}

// The stages of c down a group of strips, from rows of src (times the row
// twiddles, if any) to rows of dst in natural order (strips apart as
// `strips` says), through scratch after the first; dst may be src or
// scratch. Returns the twiddles after the stages' own.
template <class V>
const double* columnStages(const FftColumns& c, const double* src, size_t srcStride,
                           const RowTwiddles* rows, double* scratch, double* dst, size_t dstStride,
                           const Strips& strips)
{
  const unsigned last = c.stageCount - 1;
  const Strips inScratch = {strips.count, size_t(c.length) * V::Step};
  withRadix<FftMaxRadix>(c.radices[0], [&](auto radix) {
    gatherStage<V, decltype(radix)::value>(c, src, srcStride, last == 0 ? dst : scratch,
                                           last == 0 ? dstStride : V::Step,
                                           last == 0 ? strips : inScratch, rows);
  });
  const double* twiddles = c.twiddles;
  unsigned q = c.radices[0];
  for (unsigned s = 1; s <= last; ++s) {
    const unsigned radix = c.radices[s];
    withRadix<FftMaxRadix>(radix, [&](auto tag) {
      radixStage<V, decltype(tag)::value>(c.length, q, twiddles, scratch, s == last ? dst : scratch,
                                          s == last ? dstStride : V::Step,
                                          s == last ? strips : inScratch, s == last && c.prefetch);
    });
    twiddles += TwiddleDoubles * size_t(radix - 1) * q;
    q *= radix;
  }
  return twiddles;
}

// The last stage of the first pass, radix Radix over the rows j + m q of
// scratch (q = n2 / Radix), Width neighbouring j at once so that their
// results in each m are neighbouring rows k2, turned so that column j1
// becomes row j1 of the output's n1 x n2 matrix.
template <class V, unsigned Radix>
void transposingStage(const FftTables& t, const double* twiddles, const double* scratch,
                      unsigned column, double* out)
{
  using R = typename V::R;
  const unsigned q = t.n2 / Radix;
  const size_t rowStride = 2 * size_t(t.n2);
  const size_t scratchStep = size_t(q) * V::Step;
  const size_t scratchStrip = size_t(t.n2) * V::Step;
  const size_t outStep = size_t(q) * 2;
  for (unsigned j0 = 0; j0 < q; j0 += V::Width) {
    const double* w = twiddles + TwiddleDoubles * (Radix - 1) * size_t(j0);
    for (unsigned s = 0; s < t.group1 / V::Width; ++s) {
      const double* x = scratch + size_t(j0) * V::Step + s * scratchStrip;
      R v[Radix][V::Width];
#pragma GCC unroll 4
      for (unsigned i = 0; i < V::Width; ++i) {
        R b[Radix];
#pragma GCC unroll 4
        for (unsigned m = 0; m < Radix; ++m) {
          const double* value = x + i * V::Step + reversed<Radix>(m) * scratchStep;
          b[m] = m == 0 ? V::load(value)
                        : V::mulLoaded(value, w + TwiddleDoubles * ((Radix - 1) * i + m - 1));
        }
        dft<V, Radix>(b);
#pragma GCC unroll 4
        for (unsigned m = 0; m < Radix; ++m)
          v[m][i] = b[m];
      }
      double* y = out + (column + s * V::Width) * rowStride + 2 * size_t(j0);
      // Each row and each m write on along a line of their own.
      if (t.first.prefetch && 2 * size_t(j0) + StreamAhead < outStep)
        for (unsigned m = 0; m < Radix; ++m)
          prefetchRows<true>(y + m * outStep + StreamAhead, rowStride, V::Width, 1);
#pragma GCC unroll 4
      for (unsigned m = 0; m < Radix; ++m) {
        V::transpose(v[m]);
#pragma GCC unroll 4
        for (unsigned r = 0; r < V::Width; ++r)
          V::store(y + m * outStep + r * rowStride, v[m][r]);
      }
    }
  }
}

// The twiddles of the second pass's rows for the strips from `column` on.
template <class V> RowTwiddles rowTwiddles(const FftTables& t, unsigned column)
{
  RowTwiddles rows;
  const unsigned columnMask = (1u << t.twiddleColumnsLog) - 1;
  for (unsigned s = 0; s < t.group2 / V::Width; ++s) {
    // The lane twiddles of four columns are a block of rows of four values.
    const unsigned lane = (column + s * V::Width) & columnMask;
    rows.lanes[s] = t.laneTwiddles + size_t(lane / 4) * t.n1 * LaneTwiddleDoubles + lane % 4 * 2;
  }
  const unsigned group = column >> t.twiddleColumnsLog;
  rows.group = group == 0 ? nullptr : t.groupTwiddles + 2 * size_t(group) * t.n1;
  return rows;
}

template <class V>
void transform(const FftTables& t, const double* in, double* out, double* scratch)
{
  const Strips strips1 = {t.group1 / V::Width, size_t(t.n2) * V::Step};
  for (unsigned column = 0; column < t.n1; column += t.group1) {
    const double* twiddles = columnStages<V>(t.first, in + 2 * size_t(column), 2 * size_t(t.n1),
                                             nullptr, scratch, scratch, V::Step, strips1);
    withRadix<FftMaxTransposingRadix>(t.transposingRadix, [&](auto radix) {
      transposingStage<V, decltype(radix)::value>(t, twiddles, scratch, column, out);
    });
  }
  const size_t stride2 = 2 * size_t(t.n2);
  const Strips strips2 = {t.group2 / V::Width, V::Step};
  for (unsigned column = 0; column < t.n2; column += t.group2) {
    const RowTwiddles rows = rowTwiddles<V>(t, column);
    double* strip = out + 2 * size_t(column);
    columnStages<V>(t.second, strip, stride2, &rows, scratch, strip, stride2, strips2);
  }
}

} // namespace fftpasses

#endif
