/*
 * Writes one marker's transition list into the byte-per-sample store, one pass per marker, with
 * each pass restarted from the beginning. switchAt and finishList drive fill. fill copies the
 * bytes that already exist from read to write and ORs in the current state, then appends new bytes
 * once the pass is past the end. m_state, m_pos, m_end and m_last carry the pass's progress
 * between these calls. extendTo and append grow the store afterwards without reading.
 */
#include "markertrace.h"

#include "bufferedio.h"
#include "tracer.h"
#include "vhfileio.h"

#include <cstring>

namespace {

const int Block = 1 << 16;

// ORs bit into count bytes, eight at a time.
void setBit(quint8* bytes, int count, quint8 bit)
{
  // Multiplying by 0x0101010101010101 copies the bit into every byte of the word: bit 0x04 gives
  // 0x0404040404040404.
  const quint64 wide = 0x0101010101010101ULL * bit;
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    quint64 word;
    memcpy(&word, bytes + k, 8);
    word |= wide;
    memcpy(bytes + k, &word, 8);
  }
  for (; k < count; ++k)
    bytes[k] |= bit;
}

} // namespace

// One reusable block of Block bytes serves every read, write and fill.
MarkerTrace::MarkerTrace(BufferedIO* store) : m_store(store), m_block(Block) {}

bool MarkerTrace::beginList(int marker)
{
  if (!m_store->restartAtBeginning()) {
    trace(TraceError, VhFileIO::tr("Restarting marker data stream failed."));
    return false;
  }
  // Marker n owns bit n - 1: marker 3 gives 0x04.
  m_bit = quint8(1 << (marker - 1));
  m_pos = 0;
  m_state = 0;
  return true;
}

bool MarkerTrace::fill(qint64 target, const char* readFailure, const char* writeFailure)
{
  char* block = reinterpret_cast<char*>(m_block.data());
  while (m_pos < target) {
    if (m_pos < m_end) {
      // n stops at both m_end and target, so a block never crosses from existing bytes into
      // appended ones.
      const int n = int(qMin<qint64>(Block, qMin(m_end, target) - m_pos));
      if (!m_store->readBytes(n, block)) {
        if (readFailure) {
          trace(TraceError, VhFileIO::tr(readFailure) + QString::number(m_pos));
        } else {
          trace(TraceError, VhFileIO::tr(" Cannot read from marker file at position ") + QString::number(m_pos));
          trace(TraceError, VhFileIO::tr("       Previously written bytes: ") + QString::number(m_end));
          trace(TraceError, VhFileIO::tr("       Target position: ") + QString::number(target));
        }
        return false;
      }
      // With the marker off, the bytes are written back exactly as they were read.
      if (m_state)
        setBit(m_block.data(), n, m_state);
      if (!m_store->writeBytes(n, block)) {
        trace(TraceError, VhFileIO::tr(writeFailure) + QString::number(m_pos));
        return false;
      }
      m_pos += n;
      m_written = m_block[n - 1];
    } else {
      const int n = int(qMin<qint64>(Block, target - m_pos));
      // New bytes repeat the last byte with this marker's bit replaced by the current state, so
      // the other markers' bits carry on past the end.
      const quint8 byte = quint8((m_last & ~m_bit) | m_state);
      memset(block, byte, size_t(n));
      if (!m_store->writeBytes(n, block)) {
        trace(TraceError, VhFileIO::tr(writeFailure) + QString::number(m_pos));
        return false;
      }
      m_pos += n;
      m_end = m_pos;
      m_last = m_written = byte;
    }
  }
  return true;
}

bool MarkerTrace::switchAt(qint64 position, bool on)
{
  const char* writeFailure = " Cannot write to marker file at position ";
  // The old state fills every byte before position. Only then does the state change, so that
  // position itself carries the new one. For example, switchAt(10, true) leaves bytes 0 to 9 off
  // and sets byte 10.
  if (!fill(position, nullptr, writeFailure))
    return false;
  m_state = on ? m_bit : 0;
  return fill(position + 1, nullptr, writeFailure);
}

bool MarkerTrace::finishList()
{
  trace(TraceDebug, VhFileIO::tr("Marker section finished with value 0x%1 at pos. %2")
                .arg(m_written, 0, 16)
                .arg(m_pos));
  // The bytes past the end stand for the last one, which carries the final
  // state also when the last switch fell on the end itself.
  if (m_state)
    m_last |= m_bit;
  // When the pass already reached or passed the end, there are no existing bytes left to carry the
  // state into.
  if (m_pos >= m_end)
    return true;
  if (m_state)
    trace(TraceDebug, VhFileIO::tr("Completing marker trace up to pos. %1").arg(m_end));
  return fill(m_end, "Reading marker stream failed at position ",
              "Writing marker stream failed at position ");
}

bool MarkerTrace::extendTo(qint64 length)
{
  char* block = reinterpret_cast<char*>(m_block.data());
  // The block is filled once: every appended byte equals m_last.
  memset(block, m_last, Block);
  while (m_end < length) {
    const int n = int(qMin<qint64>(Block, length - m_end));
    if (!m_store->writeBytes(n, block)) {
      trace(TraceError, VhFileIO::tr("Writing marker stream failed at position ") + QString::number(m_end));
      return false;
    }
    m_end += n;
  }
  return true;
}

bool MarkerTrace::append(const quint8* bytes, int count)
{
  if (!m_store->writeBytes(count, reinterpret_cast<const char*>(bytes)))
    return false;
  m_end += count;
  return true;
}
