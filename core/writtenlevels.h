#ifndef WRITTENLEVELS_H
#define WRITTENLEVELS_H

#include <QObject>

class SampleReader;

// What a file holds of samples that may lie beyond full scale: the writer
// clips I and Q to its 16-bit words, so a level tag must state the levels of
// what the words give back. measure() reads every sample once, in blocks,
// with progress and Cancel, and counts the samples whose I or Q was clipped.
class WrittenLevels : public QObject
{
  Q_OBJECT
public:
  // The value the 16-bit word written for v gives back, as every written
  // file is read; *clipped is set when the word cannot hold v.
  static float written(double v, bool* clipped);
  // Logs that clipped samples exceed full scale and gives the line a
  // tool's status pane shows of it; nothing, and an empty line, when there
  // are none.
  static QString tellClipped(qint64 clipped);
  // dB below full scale of a magnitude; finite for a magnitude of 0.
  static double offsetOf(double magnitude);

  bool measure(const SampleReader* data);
  qint64 clipped() const { return m_clipped; }
  // dB below full scale of what the file holds; measured first.
  double peakOffset() const;
  double rmsOffset() const;

signals:
  void ProgressUpdate(int percent);

public slots:
  void cancel();

private:
  bool m_abort = false;
  qint64 m_count = 0;
  qint64 m_clipped = 0;
  double m_peakPower = 0.0;
  double m_powerSum = 0.0;
};

#endif
