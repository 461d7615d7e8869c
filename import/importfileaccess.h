#ifndef IMPORTFILEACCESS_H
#define IMPORTFILEACCESS_H

#include <QFile>
#include <QObject>

#include <vector>

class SampleStore;
class ProgressLoop;

// What the readers of foreign sample files share: the file, the cancel
// flag with its progress loop, and the start of the temporary I/Q stream.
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
  // The paced progress of a reader's loop, with the readers' abort message.
  ProgressLoop progressLoop();
  // Starts a new content of the store.
  static bool startIqStream(SampleStore* out);
  enum CopyResult { Copied, ReadShort, WriteFailed };
  // Copies `samples` pairs of signed 16-bit codes from the file's current
  // position into out as float pairs at full scale 1.0 (code / 32767; a
  // file written from them unscaled lands them on their own words).
  // The whole pairs before a short read still reach out.
  CopyResult copyInt16Pairs(qint64 samples, bool littleEndian, SampleStore* out);

  QFile file;
  bool abort = false;

private:
  std::vector<char> raw;
  std::vector<float> iq;
};

#endif
