#ifndef FUZZWORKSPACE_H
#define FUZZWORKSPACE_H

#include "base/tracer.h"
#include "core/samplestore.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

// What every file reader's fuzz target needs: the input written to a file
// of the reader's kind, and a store for what it converts. Made once.
class FuzzWorkspace
{
public:
  explicit FuzzWorkspace(const QString& suffix)
      : path(dir.filePath("input" + suffix))
  {
    setTraceMask(0);
    stream.open();
  }

  bool write(const uint8_t* bytes, size_t size)
  {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(reinterpret_cast<const char*>(bytes), qint64(size)) == qint64(size);
  }

  // The store emptied for the next conversion.
  SampleStore* freshStream()
  {
    stream.clear();
    return &stream;
  }

  QTemporaryDir dir;
  QString path;
  SampleStore stream{SampleStore::Content::Floats, false};
};

#endif
