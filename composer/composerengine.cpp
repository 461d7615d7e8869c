/*
 * Renders the composition by checking the target, then running up to three passes over the
 * segments of enabled tracks, then handing the segment files to ComposerCombiner. Each pass
 * rebuilds m_tasks in enumerate and starts one worker per segment, with at most m_threadCount
 * running at once, while the GUI thread polls them, pumps events and draws progress.
 * m_segmentFiles is filled in pass 1 and reached by the same key in passes 2 and 3, so pass 1 must
 * run first. Cancel only sets m_cancelled and tells the started workers. The combiner reads that
 * same flag by reference.
 */
#include "composer/composerengine.h"

#include "base/cpucount.h"
#include "base/outputname.h"
#include "base/tracer.h"
#include "composer/composercombiner.h"
#include "composer/compositionplan.h"
#include "composer/dlgprogress.h"
#include "composer/pass1.h"
#include "composer/pass2.h"
#include "composer/pass3.h"
#include "core/waveformclock.h"
#include "core/waveformformat.h"
#include "frame/stepnotice.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QWidget>

#include <algorithm>

namespace {

// Each of the three passes fills a quarter of the overall bar, from (pass - 1) * 25, and the
// combiner maps its own percent onto 75 to 100.
const int PassShare = 25;
const int PollMs = 10;
const int ReportMs = 100;

// Takes pass 1 to 3 only; runPass checks the range before it calls this.
const char* passName(int pass)
{
  static const char* const names[] = {"reading files", "resampling", "frequency shifting"};
  return names[pass - 1];
}

} // namespace

ComposerEngine::ComposerEngine(QObject* parent)
    : QObject(parent)
{
  // A child window of the composer dialog goes with it; without a parent
  // widget the engine deletes it.
  m_progress = new DlgProgress(qobject_cast<QWidget*>(parent));
  connect(m_progress, &DlgProgress::canceled, this, &ComposerEngine::slot_cancel);
}

ComposerEngine::~ComposerEngine()
{
  delete m_progress;
}

void ComposerEngine::setSetup(const ComposerSetup& setup)
{
  m_setup = setup;
}

void ComposerEngine::setThreadLimit(int limit)
{
  // For example, 12 becomes 8 and 0 becomes 1.
  m_threadLimit = std::clamp(limit, 1, int(MaxThreads));
}

void ComposerEngine::slot_cancel()
{
  // Tasks not started yet have no worker; the start loop in runPass sees the flag and starts none
  // of them.
  m_cancelled = true;
  for (Task& task : m_tasks)
    if (task.worker)
      task.worker->cancel();
}

QString ComposerEngine::stamp(const QString& text) const
{
  return "<font color=\"#00C000\"><b>" + text +
         QDateTime::currentDateTime().toString(Qt::TextDate) + "</b></font>";
}

bool ComposerEngine::run()
{
  // runPass pumps events, so a second call can arrive while a run is still going.
  if (m_running) {
    trace(TraceError, tr("The composer is already running."));
    return false;
  }
  if (!m_progress)
    return false;
  m_running = true;
  m_progress->setRunning(true);
  m_progress->clearLog();
  m_progress->setTaskProgress(0);
  m_progress->setOverallProgress(0);
  m_progress->appendText(stamp(tr("Composer Engine started at ")));
  decideThreadCount();
  // A window still open from the run before may stand behind the composer.
  m_progress->show();
  m_progress->raise();
  m_progress->activateWindow();
  m_cancelled = false;
  // The passes and the writer log why they fail; the window says it too.
  const StepNotice gathered(nullptr);

  // The && chain runs the cheap target and segment checks before any source is read, and each
  // later step only if every step before it succeeded.
  bool ok = targetClockWritable() && targetLengthWritable() && targetSparesSources() &&
            segmentsPlayable() && runPass(1);
  if (ok)
    m_progress->setOverallProgress(PassShare);
  ok = ok && runPass(2);
  if (ok)
    m_progress->setOverallProgress(2 * PassShare);
  ok = ok && runPass(3);
  if (ok)
    m_progress->setOverallProgress(3 * PassShare);
  ok = ok && combine();

  // Full bars and the completion line are for a run that completed: a
  // failed one shows where it stopped, and says that it failed.
  if (ok) {
    m_progress->setTaskProgress(100);
    m_progress->setOverallProgress(100);
  }
  // Runs on failure too, so the temporary segment files are removed either way.
  cleanUp();
  if (ok)
    m_progress->appendText(stamp(tr("Job Completed at ")));
  else
    showReasons(gathered.errors());
  if (!ok)
    m_progress->appendError(tr("Job Failed at ") +
                            QDateTime::currentDateTime().toString(Qt::TextDate));
  m_running = false;
  m_progress->setRunning(false);
  return ok;
}

bool ComposerEngine::targetClockWritable()
{
  // Found before any source is read: only the writer, at the end, would meet it.
  const double clock = m_setup.targetClock();
  // A clock the writer would refuse is reported in the writer's own wording, behind the same "***"
  // mark as the other checks.
  if (WaveformClock::writable(clock))
    return true;
  const QString text = "*** " + WaveformClock::outside(clock);
  trace(TraceError, text);
  m_progress->appendError(text);
  return false;
}

bool ComposerEngine::targetLengthWritable()
{
  const qint64 samples = m_setup.target().lSamples;
  if (samples <= MaxWaveformSamples)
    return true;
  const QString text = tr("*** The target is %1 samples long: a waveform holds at most %2 samples.")
                           .arg(samples)
                           .arg(MaxWaveformSamples);
  trace(TraceError, text);
  m_progress->appendError(text);
  return false;
}

void ComposerEngine::showReasons(const QStringList& errors)
{
  // Skips any error whose text the log already holds, so a reason is not shown twice.
  for (const QString& error : errors)
    if (!m_progress->logText().contains(error))
      m_progress->appendError(error.toHtmlEscaped());
}

bool ComposerEngine::targetSparesSources()
{
  const QString& target = m_setup.target().sName;
  // Disabled tracks too: their sources still belong to the composition.
  for (int t = 0; t < m_setup.trackCount(); ++t) {
    for (int j = 0; j < m_setup.segmentCount(t); ++j) {
      // Compares the target with every segment's source, including segments of disabled tracks.
      if (!OutputName::sameFile(target, m_setup.segment(t, j)->sName))
        continue;
      const QString text =
          tr("*** The target file would replace the source of track %1, segment %2.")
              .arg(t + 1)
              .arg(j + 1);
      trace(TraceError, text);
      m_progress->appendError(text);
      return false;
    }
  }
  return true;
}

bool ComposerEngine::segmentsPlayable()
{
  // Found before any source is read: the combiner would meet it only at the end.
  for (int t = 0; t < m_setup.trackCount(); ++t) {
    if (!m_setup.track(t)->bEnable)
      continue;
    for (int j = 0; j < m_setup.segmentCount(t); ++j) {
      const QString problem = CompositionPlan::unplayable(m_setup, t, j);
      if (problem.isEmpty())
        continue;
      trace(TraceError, problem);
      m_progress->appendError(problem);
      return false;
    }
  }
  return true;
}

void ComposerEngine::decideThreadCount()
{
  const QStringList args = QCoreApplication::arguments();
  // The switch forces one thread and leaves the CPU count out of the log.
  if (args.contains("--no-multi-process", Qt::CaseInsensitive)) {
    m_threadCount = 1;
    return;
  }
  m_threadCount = std::max(1, int(cpuCount()));
  m_progress->appendText(tr("Detected CPUs/Cores: %1 ").arg(m_threadCount));
  // The limit is applied only when there is more than one CPU; with one CPU the count stays 1.
  if (m_threadCount > 1) {
    m_threadCount = std::min(m_threadCount, m_threadLimit);
    m_progress->appendText(tr("Will spawn up to %1 processes where possible.").arg(m_threadCount));
  }
}

void ComposerEngine::cleanUp()
{
  m_progress->appendText(tr("Cleaning up %1 Temporary Files").arg(m_segmentFiles.size()));
  // Each entry releases its stores before their files, which removes them.
  m_segmentFiles.clear();
}

// Pass 1 reads every segment, pass 2 works only where the clock differs, and pass 3 only where
// there is a frequency offset.
bool ComposerEngine::doesWork(int pass, const ComposerSegment* segment) const
{
  if (pass == 2)
    return m_setup.clockDiffers(segment);
  if (pass == 3)
    return ComposerSetup::hasFreqOffset(segment);
  return true;
}

void ComposerEngine::enumerate(int pass, qint64* inputSamples, qint64* workSamples)
{
  m_tasks.clear();
  *inputSamples = 0;
  *workSamples = 0;
  for (int t = 0; t < m_setup.trackCount(); ++t) {
    if (!m_setup.track(t)->bEnable)
      continue;
    for (int j = 0; j < m_setup.segmentCount(t); ++j) {
      ComposerSegment* segment = m_setup.segment(t, j);
      if (!segment)
        continue;
      *inputSamples += segment->lSamples;
      // Pass 1 is measured in source samples, the later passes in target samples.
      const qint64 work = pass == 1 ? segment->lSamples : m_setup.targetSamples(segment);
      if (doesWork(pass, segment))
        *workSamples += work;
      const int key = SegmentFiles::key(t, j);
      // Only pass 1 resets a segment's files. std::map keeps its elements in place, so task.files
      // stays valid while entries are added.
      if (pass == 1)
        m_segmentFiles[key] = SegmentFiles();
      Task task;
      task.track = t;
      task.index = j;
      task.segment = segment;
      task.files = &m_segmentFiles[key];
      task.weight = double(work);
      m_tasks.push_back(std::move(task));
    }
  }
  // The weights of working tasks add up to 1, and idle tasks get 0. For example, work of 300 and
  // 100 samples gives weights 0.75 and 0.25.
  for (Task& task : m_tasks)
    task.weight =
        doesWork(pass, task.segment) && *workSamples > 0 ? task.weight / double(*workSamples) : 0.0;
}

std::unique_ptr<SegmentTask> ComposerEngine::createWorker(int pass, Task& task)
{
  // Every worker gets the engine's composition read-only and its segment by value.
  const ComposerSetup* setup = &m_setup;
  std::unique_ptr<SegmentTask> worker;
  switch (pass) {
  case 1:
    // The worker writes its result into task.ok, so the task must outlive the worker's thread.
    worker = std::make_unique<Pass1>(nullptr, setup, task.files, *task.segment, task.track,
                                     task.index, &task.ok);
    break;
  case 2:
    worker = std::make_unique<Pass2>(nullptr, setup, task.files, *task.segment, task.track,
                                     task.index, &task.ok);
    break;
  default:
    worker = std::make_unique<Pass3>(nullptr, setup, task.files, *task.segment, task.track,
                                     task.index, &task.ok);
    break;
  }
  worker->setThreads(threadsPerTask(pass));
  return worker;
}

int ComposerEngine::threadsPerTask(int pass) const
{
  // Up to m_threadCount segments work at once: an even share of the
  // threads each keeps them together within that budget.
  int working = 0;
  for (const Task& task : m_tasks)
    if (doesWork(pass, task.segment))
      ++working;
  // For example, 8 threads and 3 working segments give 2 threads each. 0 working gives all 8, and
  // 10 working gives 1.
  return std::max(1, m_threadCount / std::max(1, working));
}

int ComposerEngine::runningTasks(size_t upTo) const
{
  int running = 0;
  for (size_t i = 0; i < upTo; ++i)
    if (m_tasks[i].worker && m_tasks[i].worker->isRunning())
      ++running;
  return running;
}

void ComposerEngine::reportTaskProgress(size_t upTo)
{
  // The bar is redrawn at most about every ReportMs milliseconds.
  if (m_timer.elapsed() <= ReportMs)
    return;
  double sum = 0.0;
  for (size_t i = 0; i < upTo; ++i)
    if (m_tasks[i].worker)
      sum += m_tasks[i].worker->progress() * m_tasks[i].weight;
  m_progress->setTaskProgress(int(sum));
  m_timer.restart();
}

bool ComposerEngine::runPass(int pass)
{
  if (pass < 1 || pass > 3)
    return false;
  // For example, pass 3 starts at 50 on the overall bar.
  const int base = (pass - 1) * PassShare;
  const QString name = passName(pass);
  qint64 inputSamples = 0;
  qint64 workSamples = 0;
  enumerate(pass, &inputSamples, &workSamples);
  // A pass with nothing to do counts as a success.
  if (m_tasks.empty() || inputSamples == 0)
    return true;
  m_progress->appendText(
      tr("%1 %2 Waveforms, %3 Input Samples").arg(name).arg(m_tasks.size()).arg(inputSamples));

  m_timer.restart();
  int running = 0;
  for (size_t i = 0; i < m_tasks.size() && !m_cancelled; ++i) {
    Task& task = m_tasks[i];
    m_progress->appendText(tr("  Processing Track %1, Segment %2 (%3 %)")
                               .arg(task.track + 1)
                               .arg(task.index + 1)
                               .arg(task.weight * 100.0));
    // Lets a Cancel click be delivered before the next worker is started.
    QCoreApplication::processEvents();
    if (m_cancelled)
      break;
    task.worker = createWorker(pass, task);
    task.worker->start();
    // The bar advances with each task started. For example, the third of four tasks in pass 2 sets
    // 25 + 25 * 2 / 4 = 37.
    m_progress->setOverallProgress(base + int(PassShare * i / m_tasks.size()));
    ++running;
    // Blocks while the limit is reached, recounting only the started tasks until one of them
    // finishes.
    while (running >= m_threadCount) {
      running = runningTasks(i + 1);
      if (running < m_threadCount)
        break;
      reportTaskProgress(i + 1);
      QThread::msleep(PollMs);
    }
  }

  m_progress->appendText(tr("Waiting for all %1 tasks to finish...").arg(name));
  QCoreApplication::processEvents();
  // Waits for every started worker, even after Cancel. Clearing m_tasks destroys the workers, and
  // each worker writes into its task.
  while (runningTasks(m_tasks.size()) > 0) {
    reportTaskProgress(m_tasks.size());
    QThread::msleep(PollMs);
  }
  m_progress->appendText(tr("All jobs finished."));
  QCoreApplication::processEvents();

  bool ok = true;
  if (m_cancelled) {
    trace(TraceError, tr("Action aborted by user."));
    ok = false;
  }
  for (Task& task : m_tasks) {
    // After Cancel, the single abort message stands in for the tasks' own failures.
    if (!m_cancelled && !task.ok) {
      m_progress->appendError(tr("%1 failed for track %2, segment %3.")
                                  .arg(name)
                                  .arg(task.track + 1)
                                  .arg(task.index + 1));
      ok = false;
    }
  }
  m_tasks.clear();
  return ok;
}

bool ComposerEngine::combine()
{
  // The combiner shares m_cancelled by reference, so Cancel also stops the summing.
  ComposerCombiner combiner(m_setup, m_segmentFiles, m_cancelled, m_progress, m_threadCount);
  return combiner.run();
}
