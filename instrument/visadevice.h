#ifndef VISADEVICE_H
#define VISADEVICE_H

#include <QLibrary>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include "remotefileentry.h"

class BufferedIO;
class ProgressLoop;
class QFile;
class QFileDevice;

// One session with one instrument over the VISA library, which is loaded at
// run time so that the program runs without it. All sessions share the
// library, its default resource manager and the list of live sessions.
class VisaDevice : public QObject
{
  Q_OBJECT
public:
  // A row of the supported-instrument table; the row of the identified
  // model decides the mass memory's path style and roots, the ARB command
  // form and whether the instrument is an analyzer.
  struct SupportedInstrument
  {
    const char* name; // the text the identified model must contain
    bool unixPaths;
    const char* rootFolders; // joined by '|'
    const char* hardDiskOption;
    bool basebandArb;
    bool analyzer;
  };
  static const SupportedInstrument supportedInstruments[];
  static const int NoModel = 99;

  VisaDevice();
  explicit VisaDevice(bool noVisa);
  ~VisaDevice() override;

  bool open(const QString& sResource);
  bool close();
  bool isOpen() const { return bOpen; }
  QString model() const { return sModel; }
  QString serialNumber() const { return sSerial; }
  QString firmwareVersion() const { return sFirmware; }
  QString resourceName() const { return sResource; }
  QString interfaceName() const;
  bool usesUnixPaths() const;
  bool hasBasebandArb() const;
  bool isAnalyzer() const;
  // Whether a model name begins with the name of an analyzer of the table
  // (case-sensitive), for lists of instruments that are not open.
  static bool isAnalyzerModel(const QString& model);
  QChar pathSeparator() const;
  bool isSameInstrumentOpen(const QString& model, const QString& serial);
  QString takeMessages();

  bool setTimeout(int ms);
  int timeout();
  bool interfaceType(ushort& type);
  void logStatus(int status);

  bool write(const QString& sCommand);
  // bRaw keeps the reply as sent, only its terminator removed (a catalogue's
  // names may hold runs of blanks).
  bool query(const QString& sCommand, QString& sReply, bool bRaw = false);
  bool checkError();
  bool readBinaryBlock(BufferedIO* buffer, int maxBytes);
  void recoverTransfer(bool sendEnd, ushort interfaceType);
  bool findResources(QList<VisaDevice*>& found, int interfaceType);

  // ARB playback (visadevice_arb.cpp).
  bool playArbWaveform(QString sFile);
  bool waitArbReady(int iTimeout);

  // Capabilities from the stored "*OPT?" reply (visadevice_options.cpp).
  bool rfRange(double& fMin, double& fMax, int iPath);
  bool basebandCapabilities(uint& samples, uint& bandwidth, uint& maxClock, int iPath);

  // Mass memory (visadevice_mmem.cpp).
  static void splitPath(QString path, QString& drive, QString& dir, QString& fileName, QString& baseName,
                        QString& extension);
  bool listTree(QStringList& files, qint64& totalSize, const QString& dir);
  QStringList rootFolders();
  bool listDirectory(QList<RemoteFileEntry>& entries, const QString& folder);
  bool makeDirectory(const QString& folder, const QString& name);
  bool removeDirectory(const QString& folder, const QString& name);
  bool renameEntry(const QString& folder, const QString& oldName, const QString& newName);
  bool deleteFile(const QString& path);
  bool removeTree(const QString& folder, const QString& name);
  bool removeDirectoryRecursive(const QString& folder, const QString& name);

  // Whole-file transfers with ":MMEM:DATA" (visadevice_transfer.cpp).
  bool copyFromInstrument(const QString& localFile, const QString& remoteFile);
  bool copyToInstrument(const QString& localFile, const QString& remoteFile);
  // The upload's command up to its data: a definite-length block header, or
  // the "#(size)" form for sizes of ten digits and more.
  static QByteArray dataCommand(const QString& remoteFile, qint64 size);

  // The start-up report of the main window's two sessions (it takes their
  // messages); empty when both started cleanly.
  static QString startupReport(VisaDevice* device1, VisaDevice* device2);
  // Ports the LAN probe of open tries for an INSTR resource, 111 and 5025
  // unless a test sets others; a SOCKET resource is probed on its own port.
  static void setProbePorts(const QList<quint16>& ports);

public slots:
  void cancel();

signals:
  void ProgressUpdate(int iPercentage);

private:
  void init(bool noVisa);
  void reset();
  bool probeLan(const QString& resource);
  static QList<quint16> portsToProbe(const QString& resource);
  bool readWholeReply(QByteArray& reply, int& status);
  void drainReply();
  bool failBlock(const QString& message, int status, bool withStatus);
  // A read's status is a success with data: end, terminator or full buffer.
  static bool acceptedRead(int status);
  bool notOpen() const;
  bool notLoaded() const;
  bool unresolved() const;
  const SupportedInstrument* row() const;
  bool queryCatalogue(const QString& sFilter, QString& sReply);
  bool transferPathsUsable(const QString& localFile, const QString& remoteFile, QString& target);
  bool deleteSameNamedFile(const QString& target);
  bool sendFileData(QFile& file, qint64 size, bool savedSendEnd, ushort interface, const QString& target,
                    qint64& elapsedMs);
  bool failDownload(const QString& message);
  bool readBlockData(QFileDevice& file, qint64 length, qint64& elapsedMs);
  ProgressLoop transferProgress();
  template <typename F> static F resolve(const char* name);
  static bool loadLibrary();

  static QLibrary& visaLibrary();
  static bool libraryLoaded; // by the start-up of the current first session
  static unsigned int defaultRM;
  static QList<VisaDevice*> deviceList;
  static QMutex deviceMutex;
  static QList<quint16> probePorts;

  unsigned int viSession = 0;
  bool bOpen = false;
  int iModel = NoModel;
  QString sResource;
  QString sIdn;
  QString sOptions;
  QString sManufacturer;
  QString sModel;
  QString sSerial;
  QString sFirmware;
  QString sMessages;
  bool bAbort = false;
};

// In the header, so that every file of the session's operations can resolve.
template <typename F> F VisaDevice::resolve(const char* name)
{
  return reinterpret_cast<F>(visaLibrary().resolve(name));
}

#endif
