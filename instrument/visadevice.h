#ifndef VISADEVICE_H
#define VISADEVICE_H

#include "instrument/instrumentsession.h"
#include "instrument/visalink.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class ProgressLoop;

// One session with one instrument over the VISA library, which is loaded at
// run time so that the program runs without it; all sessions share it
// (VisaLibrary). Open, identification, commands, queries and the error
// queue are here. Its link (VisaLink) carries them, a TransferBlock holds
// the session for a block's data, ArbPlayback plays a file in the ARB,
// AnalyzerCapture records an analyzer's I/Q trace; the mass memory
// (MassMemory) and whole-file transfers (FileTransfer) build on them.
//
// Only VisaDevice, VisaLink, TransferBlock, VisaLibrary (which loads the
// library and holds its resource manager) and LanProbe call the library;
// the classes that build on a session go through it. Every call that may
// wait (the link's I/O and clear, the open and close, a name's reading and
// the port checks before an open, the resource search) runs on the
// session's own thread while the caller lets events run. The attribute,
// buffer and status text calls, which only set or read what the library
// holds of the session, run on the caller's thread.
//
// One command at a time: while a block is open on the link (a transfer's
// data, which lets events run between its pieces), every other command from
// any caller is refused with a line saying that the instrument is busy,
// since its bytes would land inside the block.
class VisaDevice : public QObject, public InstrumentSession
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
  bool isAnalyzer() const;
  // Whether a model name begins with the name of an analyzer of the table
  // (case-sensitive), for lists of instruments that are not open.
  static bool isAnalyzerModel(const QString& model);
  QChar pathSeparator() const override;
  // The mass memory's root folders of the identified model.
  QStringList rootFolders();
  bool isSameInstrumentOpen(const QString& model, const QString& serial);
  QString takeMessages();
  // While a transfer holds the session (a block is open on its link), or
  // the session's own work lets events run between its commands (waiting
  // for the ARB, deleting a folder tree): logs the line saying so, keeps it
  // in the messages, and gives true; the command (may be empty) is not sent.
  bool refusedWhileBusy(const QString& command) override;
  // Whether a command would be refused so, without a line logged: for a
  // caller that gives its own reason.
  bool isBusy() const { return m_link.busy(); }
  // The session's link: its calls, and the events its own work lets run
  // between two of its commands (runEvents), whatever they would send to the
  // instrument meanwhile refused.
  VisaLink& link() override { return m_link; }
  // Whether the last exchange failed on the link itself (a time-out, a lost
  // connection, a reply out of step), so that the instrument may not answer
  // the next command either.
  bool linkInDoubt() const { return m_link.inDoubt(); }
  // Whether the user's Cancel ended a call or a block of the operation
  // running now, or of the last one.
  bool cancelTaken() const { return m_link.cancelTaken(); }

  // Sets the session's time-out on the library; timeout() gives the one
  // last set, without asking the library again.
  bool setTimeout(int ms);
  int timeout() const;
  // A failed call's status as an error line; a success with a note (a read
  // that filled its count, say) only as detail.
  void logStatus(int status) override;

  bool write(const QString& sCommand) override;
  // bRaw keeps the reply as sent, only its terminator removed (a catalogue's
  // names may hold runs of blanks).
  bool query(const QString& sCommand, QString& sReply, bool bRaw = false) override;
  bool checkError() override;
  // Reads what the error queue holds before an exchange (what an earlier
  // command or another connection left there), so that the exchange's own
  // check finds only what it caused. Each entry is logged as such and kept
  // out of the messages; false when the queue cannot be read.
  bool clearStaleErrors(const QString& exchange);
  bool readBinaryBlock(const BlockSink& sink, int maxBytes);
  bool findResources(QList<VisaDevice*>& found, int interfaceType);

  // The last stage of an operation that must not stop halfway (an upload's
  // swap, once the instrument has the new file whole): a Cancel waiting or
  // given meanwhile is dropped, since it could only leave the user without
  // either file.
  class PastCancel
  {
  public:
    explicit PastCancel(VisaDevice& device);
    ~PastCancel();
    PastCancel(const PastCancel&) = delete;
    PastCancel& operator=(const PastCancel&) = delete;

  private:
    VisaDevice& m_device;
  };
  // The progress of a long operation: at most every 100 ms through
  // ProgressUpdate, pending events processed, the abort flag (set by
  // cancel(), taken by the call or block it ends, dropped when the
  // outermost Operation ends) checked after them.
  ProgressLoop progressLoop(const QString& abortMessage) override;
  void reportProgress(int percent) override { emit ProgressUpdate(percent); }

  // Plays the file in the ARB (ArbPlayback).
  bool playArbWaveform(QString sFile);

  // Capabilities from the stored "*OPT?" reply (OptionCapabilities).
  bool rfRange(double& fMin, double& fMax, int iPath);
  bool basebandCapabilities(uint& samples, uint& bandwidth, uint& maxClock, int iPath);

public slots:
  void cancel();

signals:
  void ProgressUpdate(int iPercentage);

public:
  // The path style, the link's interface and a transfer's recovery, which
  // the session and its TransferBlock use themselves: for the tests to
  // reach one at a time.
  bool usesUnixPaths() const;
  bool interfaceType(ushort& type) override;
  // Ends a block left open on the link with END, clears the link and the
  // instrument's error queue; a transfer's TransferBlock calls this once it
  // is over. False when the instrument did not answer the clear or the error
  // query after it: what it has of the block may stay there.
  bool recoverTransfer() override;

private:
  // What only the session's rooms (TransferBlock, ArbPlayback) use.
  bool hasBasebandArb() const override;
  bool notOpen() const override;
  bool linkReady() override;
  bool failBlock(const QString& message, int status) override;

  // The conversation log quotes commands and replies this far, escaped:
  // enough to follow it.
  static const int TrafficExcerpt = 200;

  void init(bool noVisa);
  void reset();
  int openLink(const QByteArray& resource);
  // The entries up to the queue's no-error entry, at most MaxErrorReads;
  // false (and logged) when it cannot be read, entries holding what came.
  bool readErrorQueue(QStringList& entries);
  bool notLatin1(const QString& command);
  static bool fitsLatin1(const QString& text);
  QString busyText() const;
  bool notLoaded() const;
  bool unresolved() const;
  const SupportedInstrument* row() const;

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
  VisaLink m_link;
};

#endif
