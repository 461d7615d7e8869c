#include "vhfileio.h"

#include "progressloop.h"

VhFileIO::VhFileIO() = default;

void VhFileIO::cancel()
{
  m_abort = true;
}

ProgressLoop VhFileIO::progressLoop()
{
  return ProgressLoop(m_abort, [this](int percent) { emit ProgressUpdate(percent); },
                      tr("Action aborted by user."));
}

int VhFileIO::typeWordForFormat(int* format)
{
  return (format && *format == 5) ? 3 : 1;
}

