#ifndef ARBPLAYBACK_H
#define ARBPLAYBACK_H

#include <QCoreApplication>
#include <QString>

class ProgressLoop;
class InstrumentSession;

// Plays a waveform file of the instrument's mass memory in its ARB:
// selects it, waits until the ARB has loaded it, and starts the output.
// The wait lets events run between its queries, with the session's
// progress and Cancel.
class ArbPlayback
{
  Q_DECLARE_TR_FUNCTIONS(VisaDevice)

public:
  explicit ArbPlayback(InstrumentSession& session)
      : m_session(session)
  {
  }

  bool play(const QString& file);
  // Until the ARB has loaded its waveform, at most timeoutS seconds.
  bool waitReady(int timeoutS);

private:
  bool poll(ProgressLoop& loop, int percent);
  bool ask(const QString& command, const QString& purpose, QString& reply);

  InstrumentSession& m_session;
};

#endif
