/*
 * Identifies a run by the machine, boot and process-number-space marks of OwnTempFile::here(), its
 * process number and that process's start time. text() joins the five parts with '-' and
 * fromText() splits them back. ended() compares a stored mark with this process's own.
 */
#include "base/runmark.h"

#include "base/owntempfile.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>

#include <climits>
#include <unistd.h>

namespace {

const QChar Separator('-');
const int PartCount = 5;
// The process's start time is the 22nd field of its stat line; the fields
// after the command name in parentheses (which may hold blanks itself)
// begin with the 3rd.
const int StartFieldAfterName = 22 - 3;

} // namespace

qint64 RunMark::startOf(qint64 pid)
{
  // A number outside the positive int range names no process and gives -1.
  if (pid <= 0 || pid > INT_MAX)
    return -1;
  QFile stat(QString("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly))
    return -1;
  const QByteArray line = stat.readAll();
  // The last ')' ends the name even when the name itself holds one, as in "12 (a) b) S ...".
  const int nameEnd = int(line.lastIndexOf(')'));
  if (nameEnd < 0)
    return -1;
  // After the name, the 3rd field comes first, so the 22nd sits at index 19.
  const QList<QByteArray> fields = line.mid(nameEnd + 1).simplified().split(' ');
  bool ok = false;
  const qint64 started =
      fields.size() > StartFieldAfterName ? fields[StartFieldAfterName].toLongLong(&ok) : -1;
  return ok ? started : -1;
}

const RunMark& RunMark::here()
{
  // Built once, at the first call; later calls share it.
  static const RunMark mark = [] {
    const OwnTempFile::Origin& origin = OwnTempFile::here();
    const qint64 pid = ::getpid();
    RunMark made;
    made.m_parts = {origin.host, origin.boot, origin.space, pid, startOf(pid)};
    made.m_known = origin.complete && made.m_parts.started >= 0;
    return made;
  }();
  return mark;
}

RunMark RunMark::fromText(const QString& text)
{
  const QStringList parts = text.split(Separator);
  RunMark mark;
  if (parts.size() != PartCount)
    return mark;
  bool pidOk = false;
  bool startOk = false;
  mark.m_parts = {parts[0], parts[1], parts[2], parts[3].toLongLong(&pidOk),
                  parts[4].toLongLong(&startOk)};
  mark.m_known = pidOk && startOk && !parts[0].isEmpty() && !parts[1].isEmpty();
  return mark;
}

QString RunMark::text() const
{
  return QStringList{m_parts.host, m_parts.boot, m_parts.space, QString::number(m_parts.pid),
                     QString::number(m_parts.started)}
      .join(Separator);
}

bool RunMark::ended() const
{
  const RunMark& now = here();
  if (!m_known || !now.m_known || m_parts.host != now.m_parts.host)
    return false;
  if (m_parts.boot != now.m_parts.boot)
    return true;
  // A process number seen from another space names another process here.
  if (m_parts.space != now.m_parts.space)
    return false;
  // A vanished process gives -1 and a reused number another start time; either differs from the
  // stored one.
  return startOf(m_parts.pid) != m_parts.started;
}
