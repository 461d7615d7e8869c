/*
 * Two buffers take turns. m_filling is the one the caller fills, and write() flips it, so the
 * thread writes the other one, index m_filling ^ 1. m_pending of -1 means the thread is idle. One
 * mutex guards all the state.
 */
#include "base/blockwriter.h"

#include <chrono>

BlockWriter::BlockWriter(WriteFunction writeBlock, qint64 blockSize)
    : m_writeBlock(std::move(writeBlock))
    , m_buffers{std::vector<char>(size_t(blockSize)), std::vector<char>(size_t(blockSize))}
    , m_thread(&BlockWriter::run, this)
{
}

BlockWriter::~BlockWriter()
{
  finish();
}

bool BlockWriter::write(qint64 n)
{
  std::unique_lock<std::mutex> lock(m_mutex);
  // Waits here until the block before is written, so at most one block is ever in flight.
  m_written.wait(lock, [this] { return m_pending < 0; });
  if (m_failed)
    return false;
  m_pending = n;
  m_filling ^= 1;
  m_wake.notify_one();
  return true;
}

bool BlockWriter::waitWritten(int ms)
{
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_written.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_pending < 0; });
}

bool BlockWriter::finish()
{
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_written.wait(lock, [this] { return m_pending < 0; });
    m_stop = true;
    m_wake.notify_one();
  }
  if (m_thread.joinable())
    m_thread.join();
  return !m_failed;
}

void BlockWriter::run()
{
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_pending >= 0 || m_stop; });
    // Stop is only set once nothing is pending, because finish waits first, so no block handed
    // over is dropped.
    if (m_pending < 0)
      return;
    const char* block = m_buffers[m_filling ^ 1].data();
    const qint64 n = m_pending;
    // The lock is released during the write so that the caller can fill its buffer meanwhile.
    lock.unlock();
    const bool ok = m_writeBlock(block, n);
    lock.lock();
    // A failure sticks: every later write() and finish() reports it.
    m_failed = m_failed || !ok;
    m_pending = -1;
    m_written.notify_one();
  }
}
