/*
 * Shares one run-time-loaded VISA library and its default resource manager among every live
 * session, with all shared state guarded by one mutex. join() adds a session, and the one that
 * finds the list empty loads the library and opens the manager through start(). leave() removes a
 * session, and the last one closes the manager. withManager() holds the lock for the whole call,
 * so the manager cannot be closed while the call uses it.
 */
#include "instrument/visalibrary.h"

#include "instrument/visaentrypoints.h"

#include <QLibrary>
#include <QMutexLocker>

namespace {
// The same table VisaEntryPoints::loaded() returns, so resolve() here fills the pointers the link
// code calls.
VisaEntryPoints& vi = VisaEntryPoints::loaded();
}

bool VisaLibrary::s_loaded = false;
unsigned int VisaLibrary::s_manager = 0;
QList<const VisaDevice*> VisaLibrary::s_sessions;
QMutex VisaLibrary::s_mutex;

QLibrary& VisaLibrary::library()
{
  static QLibrary library;
  return library;
}

// The library named by ZINTARA_VISA_LIBRARY, else an installed libvisa.so,
// else ours beside the executable.
bool VisaLibrary::load()
{
  QStringList candidates;
  const QString chosen = qEnvironmentVariable("ZINTARA_VISA_LIBRARY");
  if (!chosen.isEmpty())
    candidates << chosen;
  else
    candidates << "visa" << QCoreApplication::applicationDirPath() + "/libzvisa.so";
  // The first candidate that loads wins; "visa" lets QLibrary add the platform's prefix and
  // suffix.
  for (const QString& name : candidates) {
    library().setFileName(name);
    if (library().load()) {
      vi.resolve(library());
      return true;
    }
  }
  return false;
}

QString VisaLibrary::join(const VisaDevice* session, bool noVisa)
{
  QString problem;
  QMutexLocker lock(&s_mutex);
  if (s_sessions.isEmpty()) {
    // Cleared first, so a noVisa start reports no library even if an earlier session loaded one.
    s_loaded = false;
    if (!noVisa)
      problem = start();
  }
  s_sessions << session;
  return problem;
}

QString VisaLibrary::start()
{
  s_manager = 0;
  s_loaded = load();
  if (!s_loaded)
    return tr("The VISA library cannot be loaded.");
  // statusDesc is needed too, to word a failure below.
  if (!vi.openDefaultRM || !vi.statusDesc)
    return tr("Cannot resolve functions in VISA Library.");
  const ViStatus status = vi.openDefaultRM(&s_manager);
  if (status >= VI_SUCCESS)
    return QString();
  char text[512] = {};
  vi.statusDesc(0, status, text);
  // A failed open leaves no manager, so manager() gives 0 and withManager() gives -1.
  s_manager = 0;
  return tr("The viOpenDefaultRM() failed: ") + QString::fromLatin1(text);
}

void VisaLibrary::leave(const VisaDevice* session)
{
  QMutexLocker lock(&s_mutex);
  s_sessions.removeAll(session);
  if (!s_sessions.isEmpty())
    return;
  if (s_loaded && vi.close)
    vi.close(s_manager);
  s_manager = 0;
}

unsigned int VisaLibrary::manager()
{
  QMutexLocker lock(&s_mutex);
  return s_manager;
}

int VisaLibrary::withManager(const std::function<int(unsigned int manager)>& call)
{
  QMutexLocker lock(&s_mutex);
  return s_manager != 0 ? call(s_manager) : -1;
}

bool VisaLibrary::anyOther(const VisaDevice* session,
                           const std::function<bool(const VisaDevice& other)>& test)
{
  QMutexLocker lock(&s_mutex);
  for (const VisaDevice* other : qAsConst(s_sessions))
    if (other && other != session && test(*other))
      return true;
  return false;
}
