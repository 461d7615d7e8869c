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

#endif
