/*
 * Sets the cancel flag before signalling, and drops empty warnings.
 */
#include "base/tooljob.h"

void ToolJob::cancel()
{
  m_cancelled = true;
  emit cancelRequested();
}

void ToolJob::warn(const QString& text)
{
  if (!text.isEmpty())
    emit warned(text);
}
