/*
 * Holds what the foreign-file readers share. It opens a file and stamps it, or reopens it by an
 * empty name under its earlier stamp. It seals the stamp once the header is read and gives a
 * progress loop bound to the abort flag. It also copies 16-bit sample pairs into a float store,
 * block by block.
 */
#include "import/importfileaccess.h"

#include "base/progressloop.h"
#include "base/readablefile.h"
#include "base/tracer.h"
#include "core/fullscale.h"
#include "core/samplestore.h"
#include "core/sourcestamp.h"

#include <QFileInfo>

namespace {

// Samples per file read: large enough to stream, small enough that a
// preview does not read far beyond what it needs.
const qint64 SamplesPerBlock = 64 * 1024;

// Converts 2 * samples codes of two bytes each; e.g. little-endian bytes FF 7F give raw 0x7FFF,
// code 32767.
void int16PairsToFloats(const char* src, qint64 samples, bool littleEndian, float* dst)
{
  const auto* bytes = reinterpret_cast<const unsigned char*>(src);
  const qint64 values = 2 * samples;
  for (qint64 k = 0; k < values; ++k, bytes += 2) {
    const quint16 raw =
        littleEndian ? quint16(bytes[0] | (bytes[1] << 8)) : quint16((bytes[0] << 8) | bytes[1]);
    dst[k] = float(FullScale::ofCode(qint16(raw), 16, true));
  }
}

} // namespace

ImportFileAccess::ImportFileAccess() = default;

ImportFileAccess::~ImportFileAccess()
{
  close();
}

bool ImportFileAccess::close()
{
  if (file.isOpen())
    file.close();
  return true;
}

void ImportFileAccess::cancel()
{
  abort = true;
}

bool ImportFileAccess::openFile(const QString& name)
{
  // Any open file is closed first, so a failed open leaves nothing open.
  close();
  QString why;
  // Reopened for its samples: gone or unreadable since its header was read.
  if (name.isEmpty())
    return ReadableFile::open(file, file.fileName(), &why) ||
           traceFailure(SourceStamp::changedText(file.fileName()));
  // Cleared before a new name is tried, so a failed open keeps no stamp of the previous file.
  m_stamp.clear();
  if (!ReadableFile::open(file, name, &why)) {
    // A missing file is told by the wizard in its own words.
    const QFileInfo entry(name);
    // A missing entry that is not a link returns false untraced; a present but unreadable one is
    // traced.
    return (entry.exists() || entry.isSymLink()) &&
           traceFailure(ReadableFile::failureText(name, why));
  }
  // Only begun here; sealStamp completes it once the header has been read.
  return m_stamp.begin(file.handle());
}

bool ImportFileAccess::sealStamp(qint64 headBytes)
{
  return m_stamp.seal(file.handle(), headBytes) ||
         traceFailure(SourceStamp::changedText(file.fileName()));
}

ProgressLoop ImportFileAccess::progressLoop()
{
  return ProgressLoop(
      abort, [this](int percent) { emit ProgressUpdate(percent); },
      tr("*** Action aborted by user."));
}

bool ImportFileAccess::startIqStream(SampleStore* out)
{
  if (out && out->clear())
    return true;
  trace(TraceError, tr("Cannot write to temporary file."));
  return false;
}

ImportFileAccess::CopyResult ImportFileAccess::copyInt16Pairs(qint64 samples, bool littleEndian,
                                                              SampleStore* out)
{
  // E.g. 100000 samples give blocks of 65536, a 262144-byte raw buffer and 131072 floats; the
  // second pass wants 34464.
  const qint64 block = qMin(samples, SamplesPerBlock);
  raw.resize(size_t(4 * block));
  iq.resize(size_t(2 * block));
  for (qint64 done = 0; done < samples;) {
    const qint64 wanted = qMin(block, samples - done);
    // A failed read counts as 0; bytes of a trailing partial pair are dropped by the division.
    const qint64 got = qMax<qint64>(0, file.read(raw.data(), 4 * wanted)) / 4;
    int16PairsToFloats(raw.data(), got, littleEndian, iq.data());
    if (got > 0 && !out->appendPairs(iq.data(), got))
      return WriteFailed;
    // A short read ends the copy only after the whole pairs it did bring have been appended.
    if (got < wanted)
      return ReadShort;
    done += got;
  }
  return Copied;
}
