/*
 * Builds one loop of a waveform in a SampleStore: start() clears the store and sets two read
 * positions in the source, writeCorrected() appends samples already corrected at the seam, and
 * copyBody() copies the rest in blocks. The data position and the marker position move on their
 * own, because the data of the first samples comes from the corrected records while their markers
 * still come from the source. Each sample appended passes through account(), which keeps the peak
 * power, the power sum and the count that the dB offsets come from.
 */
#include "wraparoundwriter.h"

#include "samplestore.h"
#include "progressloop.h"
#include "tracer.h"

#include <QCoreApplication>

#include <cmath>
#include <vector>

namespace {

// Samples per copy step: large enough that the per-call cost vanishes,
// small enough to stay in cache.
const int CopyBlock = 1 << 16;
// Keeps the logarithm finite at zero: a magnitude of 0 gives 20·log10(1e32), that is 640 dB.
const double Floor = 1e-32;

bool fail(const char* message)
{
  trace(TraceError, QCoreApplication::translate("DlgWrapAround", message));
  return false;
}

double offsetOf(double magnitude)
{
  return 20.0 * std::log10(1.0 / (magnitude + Floor));
}

} // namespace

WrapAroundWriter::WrapAroundWriter(const SampleReader* source, SampleStore* out)
  : m_source(source), m_out(out)
{
}

bool WrapAroundWriter::start(qint64 first, int skip)
{
  if (!m_out->clear())
    return fail("Cannot write to temporary data buffer.");
  // The data position skips the samples the corrected records replace; the marker position stays
  // on the first sample, so those records still get the source's markers.
  m_dataAt = first + skip;
  m_markerAt = first;
  return true;
}

bool WrapAroundWriter::writeCorrected(const CWidgetBase::IQData* records, int count)
{
  std::vector<float> pairs(2 * size_t(count));
  for (int k = 0; k < count; ++k) {
    pairs[2 * k] = float(records[k].i);
    pairs[2 * k + 1] = float(records[k].q);
  }
  account(pairs.data(), count);
  if (!m_out->appendPairs(pairs.data(), count))
    return fail("Cannot write to temporary data buffer.");
  // The corrected records take the next count markers, starting at the marker position.
  return copyMarkers(count);
}

bool WrapAroundWriter::copyBody(qint64 count, ProgressLoop& loop)
{
  std::vector<float> pairs(2 * size_t(CopyBlock));
  // The first report lets a Cancel that is already pending end the copy.
  if (!loop.report(0))
    return false;
  for (qint64 done = 0; done < count;) {
    if (!loop.poll(done, count))
      return false;
    // Blocks are 65536 samples at most; the last one takes what is left.
    const int step = int(qMin<qint64>(CopyBlock, count - done));
    if (!m_source->readPairs(m_dataAt, step, pairs.data()))
      return fail("Cannot read from data buffer.");
    m_dataAt += step;
    account(pairs.data(), step);
    if (!m_out->appendPairs(pairs.data(), step))
      return fail("Cannot write to temporary data buffer.");
    if (!copyMarkers(step))
      return false;
    done += step;
  }
  return true;
}

bool WrapAroundWriter::copyMarkers(int count)
{
  // The marker buffer only grows, so later calls with the same count or a smaller one reuse it.
  if (m_markers.size() < size_t(count))
    m_markers.resize(size_t(count));
  if (!m_source->readMarkers(m_markerAt, count, m_markers.data()))
    return fail("Cannot read from marker buffer.");
  // The markers of the samples just appended.
  if (!m_out->writeMarkers(m_out->sampleCount() - count, count, m_markers.data()))
    return fail("Cannot write to temporary marker buffer.");
  m_markerAt += count;
  return true;
}

void WrapAroundWriter::account(const float* pairs, int count)
{
  // The peak starts from the running value, so it covers every call, not only this block.
  double peak = m_peakPower;
  double sum = 0.0;
  for (int k = 0; k < count; ++k) {
    const double i = pairs[2 * k];
    const double q = pairs[2 * k + 1];
    const double p = i * i + q * q;
    sum += p;
    peak = p > peak ? p : peak;
  }
  m_peakPower = peak;
  m_powerSum += sum;
  m_count += count;
}

double WrapAroundWriter::peakOffset() const
{
  return offsetOf(std::sqrt(m_peakPower));
}

double WrapAroundWriter::rmsOffset() const
{
  // An empty output gives a magnitude of 0, so the offset is the 640 dB floor rather than a
  // division by zero.
  return offsetOf(m_count > 0 ? std::sqrt(m_powerSum / double(m_count)) : 0.0);
}
