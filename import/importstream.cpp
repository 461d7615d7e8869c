/*
 * Opens the temporary file, then its buffered I/O, and logs a trace if either fails.
 */
#include "importstream.h"

#include "tracer.h"

#include <QCoreApplication>

bool ImportStream::open()
{
  if (m_file.open() && m_io.initBuf(&m_file, 3))
    return true;
  trace(4, QCoreApplication::translate("ImportStream", "Cannot create temporary data buffer."));
  return false;
}
