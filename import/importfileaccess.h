#ifndef IMPORTFILEACCESS_H
#define IMPORTFILEACCESS_H

#include "core/sourcestamp.h"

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
  // Whether the file's name still holds the file as its header was read:
  // what the reader keeps of it (offsets, counts, rates) describes what it
  // reads later only then. Otherwise false, with the refusal logged.
  bool unchanged() const { return m_stamp.holds(file.fileName()); }
  // The file as its header was read, and its name.
  const SourceStamp& stamp() const { return m_stamp; }
  QString fileName() const { return file.fileName(); }

signals:
  void ProgressUpdate(int iPercentage);

public slots:
  void cancel();

protected:
  // Opens `name` read-only; an empty name reopens the previous file, whose
  // stamp stays that of the file its header was read from.
  bool openFile(const QString& name);
  // After the header or directory was read from a newly opened file: the
  // stamp of the file with its first headBytes bytes, the header's. False,
  // logged, when the file changed while it was read.
  bool sealStamp(qint64 headBytes);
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
  SourceStamp m_stamp;
  std::vector<char> raw;
  std::vector<float> iq;
};

#endif
