#ifndef SIMINTAKE_H
#define SIMINTAKE_H

#include <QObject>
#include <QTimer>

#include <functional>

class QIODevice;
class SimInstrument;

// How much of what a client sends one connection takes in now: all that
// has come, or, while the instrument's intake is set, one piece every
// pause of the intake (or, while the instrument is paced, at each of the
// test's steps), as an instrument that takes its input slowly but steadily.
// Meanwhile the socket holds no more than a piece, so that the rest waits
// on the client's side of the link.
class SimIntake : public QObject
{
  Q_OBJECT
public:
  // resume reads on when the next piece may be taken.
  SimIntake(SimInstrument& instrument, QIODevice* socket, std::function<void()> resume,
            QObject* parent);

  // Up to max bytes of what has come, as far as the intake takes them in
  // now; 0 until the next piece.
  qint64 read(char* to, qint64 max);

private:
  qint64 allowance(qint64 wanted);
  void taken(qint64 n);
  void limitBuffer(qint64 bytes);
  void awaitPiece();
  void nextPiece();

  SimInstrument& m_instrument;
  QIODevice* m_socket;
  std::function<void()> m_resume;
  QTimer m_nextPiece;
  qint64 m_left = -1;      // of the current piece; below 0 before the first
  qint64 m_limit = -1;     // what the socket may buffer, as last set
  bool m_awaiting = false; // the next piece waits for the test's step
};

#endif
