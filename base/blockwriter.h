#ifndef BLOCKWRITER_H
#define BLOCKWRITER_H

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Writes a stream of blocks on a thread of its own, one block while the
// caller fills the next, so that a transfer receives and writes at the same
// time. The caller fills buffer(), hands it over with write() and goes on
// with the next buffer(); what the write function writes to is the
// writer's until finish() (or the destructor) has returned.
class BlockWriter
{
public:
  typedef std::function<bool(const char* data, qint64 n)> WriteFunction;

  BlockWriter(WriteFunction writeBlock, qint64 blockSize);
  ~BlockWriter();
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Room for a block of at most blockSize bytes.
  char* buffer() { return m_buffers[m_filling].data(); }
  // Hands the buffer's first n bytes to the thread, once the block before
  // is written; false when a write has failed.
  bool write(qint64 n);
  // Waits at most ms for the block before to be written: true once it is,
  // so that write() and finish() take no longer. A caller that must not
  // wait long (the GUI thread) waits in such slices.
  bool waitWritten(int ms);
  // Waits until every block handed over is written; false when one failed.
  bool finish();

private:
  void run();

  WriteFunction m_writeBlock;
  std::vector<char> m_buffers[2];
  int m_filling = 0;
  qint64 m_pending = -1; // bytes of the other buffer still to be written
  bool m_failed = false;
  bool m_stop = false;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_written;
  std::thread m_thread;
};

#endif
