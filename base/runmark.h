#ifndef RUNMARK_H
#define RUNMARK_H

#include <QString>

// Which run of the program made a record that outlives it (in the settings
// of the user, which every program window shares), and whether that run
// has provably ended: one of an earlier boot of this machine, or one whose
// process is gone or is another program under a reused number. A run on
// another machine or in another space of process numbers, which share the
// settings, may still be at work; so may one whose mark cannot be read.
class RunMark
{
public:
  // This process.
  static const RunMark& here();
  // The form text() gives; anything else reads as a run of which nothing
  // is known.
  static RunMark fromText(const QString& text);
  QString text() const;

  bool ended() const;

  // When the process pid started, in clock ticks after the boot; -1 when
  // there is no such process.
  static qint64 startOf(qint64 pid);

private:
  struct Parts
  {
    QString host;
    QString boot;
    QString space;
    qint64 pid = 0;
    qint64 started = 0;
  };

  Parts m_parts;
  bool m_known = false;
};

#endif
