#ifndef DLGWVFROMRIQ_H
#define DLGWVFROMRIQ_H

#include "importwizard.h"
#include "riqfileaccess.h"

class QLabel;
struct TempStore;
class QTreeWidget;
class QTreeWidgetItem;

// Turns one packet of a .riq recording into a waveform file. The reader
// keeps the packet directory read on the content page, so the preview and
// the create step reopen the file without walking it again.
class DlgWvFromRiq : public ImportWizard
{
  Q_OBJECT
public:
  explicit DlgWvFromRiq(QWidget* parent = nullptr);
  ~DlgWvFromRiq() override;

  bool init(const QString& path) override;
  QString title() override;
  QString menuPath() override;
  bool isAvailable(bool local) override;
  bool acceptsSelection(bool isFile) override;
  bool acceptsType(QString type) override;

public slots:
  void writeSettings(QSettings& settings) override;
  void readSettings(QSettings& settings) override;

private slots:
  void slot_next1() override;
  void slot_next2() override;
  void slot_infile1();
  void slot_create() override;
  void slot_updateTree(QTreeWidgetItem* item, int column);

private:
  void createPreview() override;
  bool buildPreview();
  void readContent();
  void addFailureItem(const QString& text);
  void addPacketItem(int index, const RiqPacket& p);
  int selectedPacket() const;
  // Reads packet index of the reopened recording into the stream and closes
  // the recording; samples is what the stream holds.
  bool readOpenPacket(TempStore& stream, int index, qint64 maxSamples, quint32* samples);
  bool importPacket(int index);

  RiqFileAccess m_riq;
  QLabel* l_infilename;
  QTreeWidget* tw_content;
};

#endif
