#include "wraparoundwriter.h"

#include "bufferedio.h"
#include "progressloop.h"
#include "tracer.h"

#include <QCoreApplication>

#include <cmath>
#include <vector>

namespace {

// Samples per copy step: large enough that the per-call cost vanishes,
// small enough to stay in cache.
const int CopyBlock = 1 << 16;
const int BytesPerSample = 8;
const int HeaderBytes = 3;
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

WrapAroundWriter::WrapAroundWriter(BufferedIO* sourceData, BufferedIO* sourceMarkers,
                                   BufferedIO* outData, BufferedIO* outMarkers)
  : m_sourceData(sourceData)
  , m_sourceMarkers(sourceMarkers)
  , m_outData(outData)
  , m_outMarkers(outMarkers)
{
}

bool WrapAroundWriter::start(qint64 first, int skip)
{
  if (!m_outData->writeBytes(HeaderBytes, "IQF"))
    return fail("Cannot write to temporary data buffer.");
  if (!m_sourceData->restartAtPosition(HeaderBytes + BytesPerSample * (first + skip)))
    return fail("Cannot initialize data buffer for read.");
  if (!m_sourceMarkers->restartAtPosition(first))
    return fail("Cannot initialize marker buffer for read.");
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
  if (!m_outData->writeBytes(BytesPerSample * count, reinterpret_cast<const char*>(pairs.data())))
    return fail("Cannot write to temporary data buffer.");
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
    const int step = int(qMin<qint64>(CopyBlock, count - done));
    char* bytes = reinterpret_cast<char*>(pairs.data());
    if (!m_sourceData->readBytes(BytesPerSample * step, bytes))
      return fail("Cannot read from data buffer.");
    account(pairs.data(), step);
    if (!m_outData->writeBytes(BytesPerSample * step, bytes))
      return fail("Cannot write to temporary data buffer.");
    if (!copyMarkers(step))
      return false;
    done += step;
  }
  return true;
}

bool WrapAroundWriter::copyMarkers(int count)
{
  if (m_markers.size() < size_t(count))
    m_markers.resize(size_t(count));
  if (!m_sourceMarkers->readBytes(count, m_markers.data()))
    return fail("Cannot read from marker buffer.");
  if (!m_outMarkers->writeBytes(count, m_markers.data()))
    return fail("Cannot write to temporary marker buffer.");
  return true;
}

void WrapAroundWriter::account(const float* pairs, int count)
{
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
  return offsetOf(m_count > 0 ? std::sqrt(m_powerSum / double(m_count)) : 0.0);
}
