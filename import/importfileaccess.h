#ifndef IMPORTFILEACCESS_H
#define IMPORTFILEACCESS_H

#include <QElapsedTimer>
#include <QFile>
#include <QObject>

#include <vector>

class BufferedIO;

// What the readers of foreign sample files share: the file, the cancel
// flag with its progress points, and the start of the temporary I/Q stream.
class ImportFileAccess : public QObject
{
  Q_OBJECT
public:
  ImportFileAccess();
  ~ImportFileAccess() override;

  bool close();

signals:
  void ProgressUpdate(int iPercentage);

public slots:
  void cancel();

protected:
  // Opens `name` read-only; an empty name reopens the previous file.
  bool openFile(const QString& name);
  // At most every 100 ms: reports percent, lets events (and a cancel) in.
  // False, with the abort message, once the user cancelled.
  bool progressPoint(double percent);
  void restartProgress();
  // Rewinds the stream and writes its "IQF" tag.
  static bool startIqStream(BufferedIO* out);
  enum CopyResult { Copied, ReadShort, WriteFailed };
  // Copies `samples` pairs of signed 16-bit values from the file's current
  // position into out as float pairs at full scale 1.0 (value / 32768).
  // The whole pairs before a short read still reach out.
  CopyResult copyInt16Pairs(qint64 samples, bool littleEndian, BufferedIO* out);

  QFile file;
  bool abort = false;

private:
  QElapsedTimer clock;
  std::vector<char> raw;
  std::vector<float> iq;
};

#endif
