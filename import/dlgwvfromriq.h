#ifndef DLGWVFROMRIQ_H
#define DLGWVFROMRIQ_H

#include "import/importtreewizard.h"
#include "import/riqfileaccess.h"

class SampleStore;

// Turns one packet of a .riq recording into a waveform file. The reader
// keeps the packet directory read on the content page, so the preview and
// the create step reopen the file without walking it again.
class DlgWvFromRiq : public ImportTreeWizard
{
  Q_OBJECT
public:
  explicit DlgWvFromRiq(QWidget* parent = nullptr);
  ~DlgWvFromRiq() override;

private slots:
  void slot_infile1();
  void slot_create() override;

private:
  QString settingsGroup() const override;
  bool createPreview() override;
  void readContent() override;
  void addPacketItem(int index, const RiqPacket& p);
  int selectedPacket() const;
  // Reads packet index of the reopened recording into the stream and closes
  // the recording; samples is what the stream holds.
  bool readOpenPacket(SampleStore& stream, int index, qint64 maxSamples, quint32* samples);
  bool importPacket(int index);

  RiqFileAccess m_riq;
};

#endif
