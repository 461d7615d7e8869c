#ifndef IQSINK_H
#define IQSINK_H

#include "core/samplestore.h"

#include <QVector>

// A store as the import dialogs hand it to a reader, and what the reader
// left in it.
class IqSink
{
public:
  IqSink() { io.open(); }

  // The floats written, I and Q by turns.
  bool finish(QVector<float>* values) const
  {
    values->resize(int(2 * io.sampleCount()));
    return io.sampleCount() == 0 || io.readPairs(0, io.sampleCount(), values->data());
  }

  SampleStore io{SampleStore::Content::Floats, false};
};

// 16-bit codes as the readers give them: at full scale 1.0, code / 32767.
inline float code16(int code)
{
  return float(code / 32767.0);
}

inline QVector<float> codes(std::initializer_list<int> list)
{
  QVector<float> values;
  for (int code : list)
    values << code16(code);
  return values;
}

#endif
