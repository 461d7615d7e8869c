/*
 * Recognises foreign file formats by their leading bytes. find walks a fixed table in order and
 * returns the first kind whose signature starts the head and whose optional second signature sits
 * at its offset. nameOf and adviceFor translate that kind's texts, or give an empty string when
 * nothing matches.
 */
#include "core/foreignformat.h"

#include <QCoreApplication>

struct ForeignFormat::Kind
{
  // The signature at the file's start; a second one, if any, must lie at
  // alsoAt too.
  const char* signature;
  const char* also;
  int alsoAt;
  const char* name;
  const char* advice;
};

namespace {

// This must equal the context given to QT_TRANSLATE_NOOP below, or translate finds none of the
// marked texts.
const char* const Context = "ForeignFormat";

} // namespace

const ForeignFormat::Kind* ForeignFormat::find(const QByteArray& head)
{
  static const char* const wav = QT_TRANSLATE_NOOP("ForeignFormat", "a WAV file");
  static const char* const fromWav =
      QT_TRANSLATE_NOOP("ForeignFormat", "Import it with \"From WAV\".");
  static const char* const mat = QT_TRANSLATE_NOOP("ForeignFormat", "a MATLAB MAT-file");
  static const char* const fromMat =
      QT_TRANSLATE_NOOP("ForeignFormat", "Import it with \"From MATLAB\".");
  // The first match wins; the RIFF, RF64 and BW64 entries also need WAVE at byte 8, so such a
  // container of another type matches nothing.
  static const Kind kinds[] = {
      {"\x93NUMPY", nullptr, 0, QT_TRANSLATE_NOOP("ForeignFormat", "a NumPy array file (.npy)"),
       QT_TRANSLATE_NOOP("ForeignFormat",
                         "Write the array with numpy's tofile or savetxt and import that file.")},
      {"RIFF", "WAVE", 8, wav, fromWav},
      {"RF64", "WAVE", 8, wav, fromWav},
      {"BW64", "WAVE", 8, wav, fromWav},
      {"MATLAB 5.0 MAT-file", nullptr, 0, mat, fromMat},
      {"MATLAB 7.3 MAT-file", nullptr, 0, mat, fromMat},
      {"{TYPE:", nullptr, 0, QT_TRANSLATE_NOOP("ForeignFormat", "a waveform file (.wv)"),
       QT_TRANSLATE_NOOP("ForeignFormat", "It needs no import: the tools open it as it is.")},
      {"\x89HDF\r\n\x1A\n", nullptr, 0, QT_TRANSLATE_NOOP("ForeignFormat", "an HDF5 file"),
       QT_TRANSLATE_NOOP("ForeignFormat", "Write its data as raw samples or as text first.")},
      {"PK\x03\x04", nullptr, 0,
       QT_TRANSLATE_NOOP("ForeignFormat", "a ZIP archive (numpy's .npz, a workbook)"),
       QT_TRANSLATE_NOOP("ForeignFormat", "Unpack its data first.")},
  };
  // A head too short for the offset plus the signature never matches: a 10-byte head fails the
  // check for WAVE at 8, which needs 12 bytes.
  auto holds = [&head](const char* signature, int at) {
    const QByteArray bytes(signature);
    return head.size() >= at + bytes.size() && head.mid(at, bytes.size()) == bytes;
  };
  for (const Kind& kind : kinds)
    if (holds(kind.signature, 0) && (!kind.also || holds(kind.also, kind.alsoAt)))
      return &kind;
  return nullptr;
}

QString ForeignFormat::nameOf(const QByteArray& head)
{
  const Kind* kind = find(head);
  return kind ? QCoreApplication::translate(Context, kind->name) : QString();
}

QString ForeignFormat::adviceFor(const QByteArray& head)
{
  const Kind* kind = find(head);
  return kind ? QCoreApplication::translate(Context, kind->advice) : QString();
}
