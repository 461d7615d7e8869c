#ifndef VISADEVICE_H
#define VISADEVICE_H

#include <QLibrary>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>


// One session with one instrument over the VISA library, which is loaded at
// run time so that the program runs without it. All sessions share the
// library, its default resource manager and the list of live sessions.
// Open, identification, message I/O and blocks are here; the mass memory
// (MassMemory) and whole-file transfers (FileTransfer) build on them.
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
  // The mass memory's root folders of the identified model.
  QStringList rootFolders();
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
  // Takes the bytes of the block in the order they arrive; false stops the read.
  using BlockSink = std::function<bool(const char* bytes, int count)>;
  bool readBinaryBlock(const BlockSink& sink, int maxBytes);
  void recoverTransfer(bool sendEnd, ushort interfaceType);
  bool findResources(QList<VisaDevice*>& found, int interfaceType);

  // ARB playback (visadevice_arb.cpp).
  bool playArbWaveform(QString sFile);
  bool waitArbReady(int iTimeout);

  // Capabilities from the stored "*OPT?" reply (visadevice_options.cpp).
  bool rfRange(double& fMin, double& fMax, int iPath);
  bool basebandCapabilities(uint& samples, uint& bandwidth, uint& maxClock, int iPath);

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
  bool failBlock(const QString& message, int status);
  // A read's status is a success with data: end, terminator or full buffer.
  static bool acceptedRead(int status);
  bool notOpen() const;
  bool notLoaded() const;
  bool unresolved() const;
  const SupportedInstrument* row() const;
  template <typename F> static F resolve(const char* name);
  static bool loadLibrary();
  // Transfers drive the session's reads and writes themselves.
  friend class FileTransfer;

  static QLibrary& visaLibrary();
  static bool libraryLoaded; // by the start-up of the current first session
  static unsigned int defaultRM;
  static QList<VisaDevice*> deviceList;
  static QMutex deviceMutex;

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
