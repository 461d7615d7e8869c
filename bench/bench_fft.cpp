#include "core/fftplan.h"
#include "core/fftwindows.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

std::vector<IQData> noise(unsigned n)
{
  std::mt19937 random(n);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<IQData> samples(n);
  for (auto& s : samples)
    s = {value(random), value(random)};
  return samples;
}

// Largest distance between the transform and the direct sum, over a few bins
// spread across the spectrum (the full direct sum at 2^20 takes hours).
double errorAgainstDirectSum(const std::vector<IQData>& in, const std::vector<IQData>& out)
{
  const size_t n = in.size();
  double worst = 0.0;
  for (size_t m = 0; m < n; m += n / 8 + 1) {
    long double re = 0, im = 0;
    for (size_t k = 0; k < n; ++k) {
      const long double phase = -2.0L * M_PIl * ((k * m) % n) / n;
      const long double c = std::cos(phase), s = std::sin(phase);
      re += in[k].i * c - in[k].q * s;
      im += in[k].i * s + in[k].q * c;
    }
    worst = std::max(worst, double(std::hypot(re - out[m].i, im - out[m].q)));
  }
  return worst;
}

// Samples on a 64-byte boundary, as FFTW's own allocation gives them to the
// peer benchmark of FFTW beside which these figures stand.
struct AlignedSamples
{
  explicit AlignedSamples(const std::vector<IQData>& from)
      : values(static_cast<IQData*>(std::aligned_alloc(64, bytes(from.size()))), std::free)
  {
    std::copy(from.begin(), from.end(), values.get());
  }
  // A whole number of 64-byte lines, as the allocation requires.
  static size_t bytes(size_t count) { return (count * sizeof(IQData) + 63) / 64 * 64; }
  std::unique_ptr<IQData, void (*)(void*)> values;
};

// The transform on one path: by fft() where the path is the fastest here.
void runTransform(benchmark::State& state, FftPlan::Path path)
{
  const unsigned n = unsigned(state.range(0));
  const auto source = noise(n);
  const AlignedSamples in(source);
  AlignedSamples out{std::vector<IQData>(n)};
  const FftPlan& plan = FftPlan::forSize(n);
  if (!plan.runs(path)) {
    state.SkipWithError("this processor does not take the path");
    return;
  }
  const double* input = reinterpret_cast<const double*>(in.values.get());
  double* output = reinterpret_cast<double*>(out.values.get());
  for (auto _ : state) {
    if (path == plan.fastestPath())
      fft(in.values.get(), out.values.get(), n);
    else
      plan.transform(input, output, path);
    benchmark::DoNotOptimize(output);
    benchmark::ClobberMemory();
  }
  const std::vector<IQData> result(out.values.get(), out.values.get() + n);
  const double error = errorAgainstDirectSum(source, result);
  state.counters["max_error"] = error;
  if (!(error < 1e-8 * n))
    state.SkipWithError("transform differs from the direct sum");
  state.SetItemsProcessed(state.iterations() * n);
}

// The peer benchmark reports FFTW's best of three runs; with repetitions
// this reports the best run beside the mean and the median.
double fastest(const std::vector<double>& runs)
{
  return *std::min_element(runs.begin(), runs.end());
}

// Every power of two from 2^10 to 2^20.
void everySize(benchmark::internal::Benchmark* benchmark)
{
  benchmark->RangeMultiplier(2)
      ->Range(1 << 10, 1 << 20)
      ->Unit(benchmark::kMicrosecond)
      ->ComputeStatistics("min", fastest);
}

void BM_Fft(benchmark::State& state)
{
  runTransform(state, FftPlan::forSize(unsigned(state.range(0))).fastestPath());
}
BENCHMARK(BM_Fft)->Apply(everySize);

// The path kept for processors without AVX-512.
void BM_FftAvx2(benchmark::State& state)
{
  runTransform(state, FftPlan::Avx2);
}
BENCHMARK(BM_FftAvx2)->Apply(everySize);

// The direct sum itself at the smallest size, for scale.
void BM_DirectDft(benchmark::State& state)
{
  const unsigned n = unsigned(state.range(0));
  const auto in = noise(n);
  std::vector<IQData> out(n);
  for (auto _ : state) {
    for (unsigned m = 0; m < n; ++m) {
      double re = 0, im = 0;
      for (unsigned k = 0; k < n; ++k) {
        const double phase = -2.0 * M_PI * ((size_t(k) * m) % n) / n;
        re += in[k].i * std::cos(phase) - in[k].q * std::sin(phase);
        im += in[k].i * std::sin(phase) + in[k].q * std::cos(phase);
      }
      out[m] = {re, im};
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_DirectDft)->Arg(1 << 10)->Unit(benchmark::kMicrosecond);

// The spectrum display's work per block: window and shifted transform of 512.
void BM_SpectrumBlock(benchmark::State& state)
{
  const auto source = noise(512);
  std::vector<IQData> block(512), out(512);
  for (auto _ : state) {
    block = source;
    applyWindow(block.data(), 512, OneMinusCosWindow);
    fftShifted(block.data(), out.data(), 512);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_SpectrumBlock)->Unit(benchmark::kMicrosecond);

} // namespace
