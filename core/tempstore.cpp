/*
 * Opens the store and writes count zero bytes in chunks of at most MarkerBlock; a failed open or
 * write returns false.
 */
#include "tempstore.h"

#include <QByteArray>

namespace {

const int MarkerBlock = 1 << 16;

} // namespace

bool TempStore::openMarkersOff(qint64 count)
{
  if (!open())
    return false;
  const QByteArray off(MarkerBlock, '\0');
  for (qint64 done = 0; done < count;) {
    const int step = int(qMin<qint64>(MarkerBlock, count - done));
    if (!io.writeBytes(step, off.constData()))
      return false;
    done += step;
  }
  return true;
}
