#include "viewers/waveformpager.h"

#include "base/tracer.h"
#include "core/vhfileio.h"
#include "frame/qtprogressdialog.h"
#include "widgets/cwidgetbase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

const int MinDisplayPoints = 50;
const int ZoomLadder[] = {50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000};
// One play tick, and a small step, move by this part of a page.
const int StepDivisor = 20;
const double FullScale16 = 32767.0;

} // namespace

WaveformPager::WaveformPager(QWidget* owner, const Style& style)
    : m_owner(owner)
    , m_style(style)
    , m_source(std::make_unique<WaveformSource>())
{
  connect(&m_playTimer, &QTimer::timeout, this, &WaveformPager::playStep);
}

WaveformPager::~WaveformPager() = default;

QString WaveformPager::text(const char* message) const
{
  return QCoreApplication::translate(m_style.context, message);
}

QString WaveformPager::readError(const char* message) const
{
  return (m_style.starredErrors ? QStringLiteral("*** ") : QString()) + text(message);
}

bool WaveformPager::fail(const QString& message)
{
  trace(TraceError, message);
  return false;
}

int WaveformPager::pageIndex(qint64 sample) const
{
  return int(std::clamp<qint64>(sample - m_pageStart, -1, m_page.size()));
}

qint64 WaveformPager::sampleCount() const
{
  return isLoaded() ? m_source->sampleCount() : 0;
}

bool WaveformPager::isLoaded() const
{
  return m_source->isOpen() && !m_loading;
}

WaveformSource* WaveformPager::source() const
{
  return isLoaded() ? m_source.get() : nullptr;
}

void WaveformPager::setMarkerReader(const SampleReader* markers)
{
  m_markerReader = markers;
  invalidateCache();
}

bool WaveformPager::load(const QString& selected)
{
  // The progress dialog lets events run: a second load, a play tick or a
  // page move then would read or replace the stores this one is filling.
  if (m_loading) {
    trace(TraceWarning, text("A waveform is being loaded; wait until it has ended."));
    return false;
  }
  // A dialog is writing or measuring the stores: replacing them would pull
  // them from under it.
  if (m_busy) {
    trace(TraceWarning, text("The waveform is in use; wait until the work on it has ended."));
    return false;
  }
  stop();
  m_loadCancelled = false;
  QString path = selected;
  path.replace('/', QDir::separator());
  if (path.isEmpty())
    return fail(readError("No input file name provided."));
  m_pageStart = 0;
  m_displayPoints = DefaultDisplayPoints;
  release();
  if (!open(path)) {
    release();
    return fail(readError("Reading failed."));
  }
  m_displayPoints = int(std::min<qint64>(m_displayPoints, sampleCount()));
  m_cursor = m_displayPoints / 2;
  invalidateCache();
  m_frequencyRange = clock() * 0.5;
  return true;
}

bool WaveformPager::open(const QString& path)
{
  QScopedValueRollback<bool> loading(m_loading, true);
  VhFileIO io;
  QScopedValueRollback<VhFileIO*> reader(m_reader, &io);
  QtProgressDialog progress(m_owner);
  // The reader lets events run once more after its last check of Cancel; a
  // Cancel that arrives there must not count as a finished read.
  connect(&progress, &QtProgressDialog::canceled, this, [this] { m_loadCancelled = true; });
  progress.start("Reading Waveform...");
  QCoreApplication::processEvents();
  bool ok = !m_loadCancelled && progress.drive(&io, [&] {
    return io.openWaveform(m_source.get(), path, m_style.keepTags);
  });
  progress.finish();
  return ok && !m_loadCancelled;
}

void WaveformPager::release()
{
  if (m_loading) {
    m_loadCancelled = true;
    if (m_reader)
      m_reader->cancel();
    return;
  }
  m_source->close();
  invalidateCache();
}

void WaveformPager::invalidateCache()
{
  m_cachedLast = -1;
  m_cacheIq.clear();
  m_cacheMarkers.clear();
}

bool WaveformPager::failRead(const char* message)
{
  invalidateCache();
  return fail(readError(message));
}

// Pages are read from the file itself, which may have been cut short or
// written over since it was opened: the message names the file and says so.
bool WaveformPager::failFileRead()
{
  invalidateCache();
  return fail(readError("Cannot read %1: the file was cut short or changed after it was opened.")
                  .arg(QDir::toNativeSeparators(context().sFileName)));
}

bool WaveformPager::readMissing(qint64 first, qint64 count)
{
  std::unique_ptr<float[]> buffer(new (std::nothrow) float[size_t(2 * count)]);
  if (!buffer)
    return failRead("Cannot create memory buffer.");
  if (!m_source->readPairs(first, count, buffer.get()))
    return failFileRead();
  m_cacheIq.reserve(m_cacheIq.size() + count);
  for (qint64 k = 0; k < count; ++k)
    m_cacheIq.append(IQData{buffer[2 * k], buffer[2 * k + 1]});
  if (m_style.readMarkers) {
    quint8* bytes = reinterpret_cast<quint8*>(buffer.get());
    const SampleReader* markers = m_markerReader ? m_markerReader : m_source.get();
    if (!markers->readMarkers(first, count, bytes))
      return failFileRead();
    m_cacheMarkers.append(
        QList<char>(reinterpret_cast<char*>(bytes), reinterpret_cast<char*>(bytes) + count));
  }
  // A file rewritten since it was opened gives its new bytes at the old
  // offsets: the page shows nothing rather than them.
  if (!m_source->unchangedByTime()) {
    invalidateCache();
    return false;
  }
  m_samplesRead += count;
  return true;
}

bool WaveformPager::fillDisplay(qint64 start)
{
  if (!isLoaded() || blocked())
    return fail(readError("Internal errors: Buffers not available."));
  const qint64 n = m_displayPoints;
  if (n == 0)
    return fail(text("No number of display points."));
  if (start < 0 || start + n > sampleCount())
    return fail(text("Invalid start sample."));

  emit pageCleared();
  QElapsedTimer watch;
  watch.start();

  const qint64 cached = m_cacheIq.size();
  const qint64 first = m_cachedLast + 1 - cached;
  qint64 missing = n;
  qint64 readFrom = start;
  if (first <= start && start <= m_cachedLast + 1) {
    // Inside the cache or right behind it: only the samples past it are read.
    const qint64 drop = start - first;
    if (drop == cached) {
      m_cacheIq.clear();
      m_cacheMarkers.clear();
    } else if (drop > 0) {
      m_cacheIq.remove(0, drop);
      if (m_style.readMarkers)
        m_cacheMarkers.remove(0, drop);
    }
    missing = n - (cached - drop);
    readFrom = m_cachedLast + 1;
    if (missing > 0)
      m_cachedLast += missing;
  } else {
    m_cacheIq.clear();
    m_cacheMarkers.clear();
    m_cachedLast = start + n - 1;
  }
  if (missing > 0 && !readMissing(readFrom, missing))
    return false;

  // After a zoom in the cache reaches further than the page and keeps it.
  m_page = missing < 0 ? m_cacheIq.mid(0, n) : m_cacheIq;
  m_pageMarkers = missing < 0 ? m_cacheMarkers.mid(0, n) : m_cacheMarkers;
  if (m_page.size() != n)
    return failRead("Internal error. Invalid buffer length.");

  emit pageShown();
  if (watch.elapsed() > SlowPageMs) {
    m_playTimer.setInterval(SlowPlayIntervalMs);
    trace(TraceDebug, "Play interval adjusted.");
  }
  return true;
}

void WaveformPager::clampStart(qint64* start) const
{
  *start = std::min(*start, sampleCount() - m_displayPoints);
  *start = std::max<qint64>(*start, 0);
}

void WaveformPager::moveTo(qint64 start)
{
  if (blocked())
    return;
  m_pageStart = start;
  fillDisplay(start);
}

void WaveformPager::step(qint64 delta)
{
  qint64 start = m_pageStart + delta;
  if (delta > 0)
    clampStart(&start);
  else
    start = std::max<qint64>(start, 0);
  if (m_style.logSteps)
    trace(TraceDebug, QString("New start sample: %1").arg(start));
  moveTo(start);
}

void WaveformPager::reverse()
{
  step(-m_displayPoints);
}

void WaveformPager::forward()
{
  step(m_displayPoints);
}

qint64 WaveformPager::littleStep() const
{
  // A page shorter than the divisor still moves, so that play reaches the end.
  return std::max(1, m_displayPoints / StepDivisor);
}

void WaveformPager::reverseLittle()
{
  step(-littleStep());
}

void WaveformPager::forwardLittle()
{
  step(littleStep());
}

void WaveformPager::moveStart()
{
  moveTo(0);
}

void WaveformPager::moveEnd()
{
  moveTo(sampleCount() - m_displayPoints);
}

void WaveformPager::setPosition(double fraction)
{
  qint64 start = qint64(std::trunc(double(sampleCount()) * fraction)) - m_displayPoints / 2;
  start = std::max<qint64>(start, 0);
  start = std::min(start, sampleCount() - m_displayPoints);
  moveTo(start);
}

void WaveformPager::setCursorInPage(int index)
{
  m_cursor = m_pageStart + index;
}

void WaveformPager::zoomIn()
{
  if (blocked())
    return;
  int n = m_displayPoints;
  for (int value : ZoomLadder)
    if (value < m_displayPoints && value <= m_style.maxDisplayPoints)
      n = value;
  n = std::max(n, MinDisplayPoints);
  if (n > sampleCount()) {
    m_displayPoints = int(sampleCount());
    return;
  }
  m_displayPoints = n;
  qint64 start = std::max<qint64>(m_cursor - n / 2, 0);
  moveTo(std::min(start, sampleCount() - n));
}

void WaveformPager::zoomOut()
{
  if (blocked())
    return;
  int n = m_style.maxDisplayPoints;
  // Only a waveform shorter than 50 samples goes from below 50, and it then
  // shows all of them whichever step comes next.
  for (int value : ZoomLadder) {
    if (value > m_displayPoints && value <= m_style.maxDisplayPoints) {
      n = value;
      break;
    }
  }
  m_displayPoints = n;
  qint64 start = m_cursor - n / 2;
  if (m_displayPoints > sampleCount())
    m_displayPoints = int(sampleCount());
  start = std::max<qint64>(start, 0);
  moveTo(std::min(start, sampleCount() - m_displayPoints));
}

void WaveformPager::zoomInFrequency()
{
  if (blocked() || clock() / 1000.0 > m_frequencyRange)
    return;
  m_frequencyRange = niceStepDown(m_frequencyRange * 0.9);
  fillDisplay(m_pageStart);
}

void WaveformPager::zoomOutFrequency()
{
  if (blocked())
    return;
  m_frequencyRange = std::min(niceStepUp(m_frequencyRange * 1.1), clock());
  fillDisplay(m_pageStart);
}

void WaveformPager::play()
{
  if (blocked())
    return;
  emit playingChanged(true);
  m_playTimer.start(PlayIntervalMs);
}

void WaveformPager::stop()
{
  const bool wasPlaying = m_playTimer.isActive();
  m_playTimer.stop();
  if (wasPlaying)
    emit playingChanged(false);
}

void WaveformPager::playStep()
{
  if (blocked())
    return;
  qint64 start = m_pageStart + littleStep();
  const qint64 last = sampleCount() - m_displayPoints;
  if (start > last) {
    start = last;
    stop();
  }
  m_pageStart = start;
  // A page that cannot be read ends playing, rather than telling so every tick.
  if (!fillDisplay(start))
    stop();
}

double WaveformPager::spectrumTop(double clock)
{
  const double half = clock * 0.5;
  if (!(half > 0.0))
    return 0.0;
  const double power = std::pow(10.0, int(std::log10(half)));
  return std::ceil(half / power) * power;
}

QList<IQData> WaveformPager::sixteenBitView(const QList<IQData>& page)
{
  // The product truncated toward zero, its low 16 bits read as a signed word.
  const auto word = [](double v) {
    return double(qint16(qint32(std::trunc(v * FullScale16)))) / FullScale16;
  };
  QList<IQData> view;
  view.reserve(page.size());
  for (const IQData& s : page)
    view.append(IQData{word(s.i), word(s.q)});
  return view;
}
