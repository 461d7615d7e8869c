#include "checkedsavefile.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

const qint64 WriteBehindStretch = 8 << 20;

} // namespace

CheckedSaveFile::CheckedSaveFile(const QString& target) : m_file(target) {}

bool CheckedSaveFile::open()
{
  m_end = 0;
  m_writtenBack = 0;
  m_failed = false;
  return m_file.open(QIODevice::WriteOnly) || fail();
}

bool CheckedSaveFile::write(const char* data, qint64 count)
{
  if (m_failed || !m_file.isOpen())
    return fail();
  if (m_file.write(data, count) != count)
    return fail();
  m_end += count;
  return true;
}

bool CheckedSaveFile::skip(qint64 count)
{
  if (m_failed || !m_file.isOpen() || !m_file.flush() || !m_file.seek(m_end + count))
    return fail();
  m_end += count;
  return true;
}

bool CheckedSaveFile::writeBehind()
{
  if (m_failed || !m_file.isOpen())
    return fail();
#ifdef Q_OS_LINUX
  if (m_end - m_writtenBack < WriteBehindStretch)
    return true;
  if (sync_file_range(m_file.handle(), m_writtenBack, m_end - m_writtenBack, SYNC_FILE_RANGE_WRITE) != 0)
    return fail(qt_error_string(errno));
  m_writtenBack = m_end;
#endif
  return true;
}

bool CheckedSaveFile::commit()
{
  if (m_failed || !m_file.isOpen())
    return fail();
  // Small writes wait in the device's buffer; its flush at commit is not told.
  if (!m_file.flush() || m_file.error() != QFileDevice::NoError)
    return fail();
  // A skip at the end leaves the file short of its length until it is set.
  if (m_file.size() < m_end && !m_file.resize(m_end))
    return fail();
  // The commit's own sync result is not told either.
  if (::fsync(m_file.handle()) != 0)
    return fail(qt_error_string(errno));
  if (!m_file.commit()) {
    m_reason = m_file.errorString();
    m_failed = true;
    return false;
  }
  return true;
}

void CheckedSaveFile::cancel()
{
  drop();
  m_failed = true;
}

QString CheckedSaveFile::failureText() const
{
  return QCoreApplication::translate("CheckedSaveFile", "Cannot write %1: %2.")
      .arg(QDir::toNativeSeparators(m_file.fileName()), m_reason);
}

bool CheckedSaveFile::fail(const QString& reason)
{
  if (!m_failed)
    m_reason = reason.isEmpty() ? m_file.errorString() : reason;
  drop();
  m_failed = true;
  return false;
}

void CheckedSaveFile::drop()
{
  // A cancelled file is dropped by its commit, at once rather than at destruction.
  if (m_file.isOpen()) {
    m_file.cancelWriting();
    m_file.commit();
  }
}
