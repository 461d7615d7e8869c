#ifndef VISALIBRARY_H
#define VISALIBRARY_H

#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>

class QLibrary;
class VisaDevice;

// The VISA library every session shares: loaded at run time when the first
// session starts, so that the program runs without it, its default
// resource manager opened then and closed with the last session, and the
// list of the live sessions. Its own calls run on the caller's thread; a
// session makes those that may wait (a name's reading, a resource search)
// through withManager() on its link's thread.
class VisaLibrary
{
  Q_DECLARE_TR_FUNCTIONS(VisaDevice)

public:
  // Adds a live session; the first (unless noVisa) loads the library and
  // opens the manager. Empty, or the line telling why it cannot be used.
  static QString join(const VisaDevice* session, bool noVisa);
  // Removes it; the last closes the manager.
  static void leave(const VisaDevice* session);
  // By the start of the current first session.
  static bool isLoaded() { return s_loaded; }
  // The manager a session opens with; 0 when there is none.
  static unsigned int manager();
  // The call with the manager, which stays open meanwhile; -1 without one.
  static int withManager(const std::function<int(unsigned int manager)>& call);
  // Whether the test holds for a live session other than this one.
  static bool anyOther(const VisaDevice* session,
                       const std::function<bool(const VisaDevice& other)>& test);

private:
  static QString start();
  static bool load();
  static QLibrary& library();

  static bool s_loaded;
  static unsigned int s_manager;
  static QList<const VisaDevice*> s_sessions;
  static QMutex s_mutex;
};

#endif
