#ifndef FILETRANSFER_H
#define FILETRANSFER_H

#include <QString>

class BlockWriter;
class ProgressLoop;
class QFile;
class CheckedSaveFile;
class VisaDevice;

// Whole files between the local file system and an instrument's mass
// memory, as ":MMEM:DATA" definite-length blocks over the device's open
// session; progress and cancel are the device's.
class FileTransfer
{
public:
  explicit FileTransfer(VisaDevice& device) : m_device(device) {}

  bool copyFromInstrument(const QString& localFile, const QString& remoteFile);
  bool copyToInstrument(const QString& localFile, const QString& remoteFile);
  // The upload's command up to its data: a definite-length block header, or
  // the "#(size)" form for sizes of ten digits and more.
  static QByteArray dataCommand(const QString& remoteFile, qint64 size);

private:
  bool pathsUsable(const QString& localFile, const QString& remoteFile, QString& target);
  bool deleteSameNamedFile(const QString& target);
  bool abandonUpload(bool savedSendEnd, ushort interface, const QString& target);
  bool sendFileData(QFile& file, qint64 size, bool savedSendEnd, ushort interface, const QString& target,
                    qint64& elapsedMs);
  bool readBlockLength(qint64& length);
  bool readParenLength(qint64& length);
  bool failDownload(const QString& message);
  bool readBlockData(CheckedSaveFile& file, qint64 length, qint64& elapsedMs);
  bool failLocalWrite(BlockWriter& writer, const CheckedSaveFile& file);
  ProgressLoop progress();

  VisaDevice& m_device;
};

#endif
