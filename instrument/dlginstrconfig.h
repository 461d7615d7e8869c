/*
 * Declares a dialog built on the Ui_DlgInstrumentSelection form that holds its instruments in
 * m_instruments, reads and writes them through a QSettings the caller supplies, and maps tree rows
 * to records through addRow and recordOfRow.
 */
#ifndef DLGINSTRCONFIG_H
#define DLGINSTRCONFIG_H

#include "instrrecord.h"
#include "ui_dlginstrumentselection.h"

#include <QDialog>
#include <QList>

class QSettings;
class QTreeWidgetItem;
class VisaDevice;

// The list of known instruments, kept in the settings group "InstrConfig" and
// shown as one device row per instrument.
class DlgInstrConfig : public QDialog, private Ui_DlgInstrumentSelection
{
  Q_OBJECT
public:
  explicit DlgInstrConfig(QWidget* parent = nullptr);
  ~DlgInstrConfig() override;

  // Returns m_instruments by value: Qt's implicit sharing keeps the copy cheap until either list
  // is changed.
  QList<InstrRecord> instrumentList() const { return m_instruments; }
  QString deviceFolder(VisaDevice* device) const;
  void setDeviceFolder(VisaDevice* device, const QString& folder);
  void saveSettings(QSettings& settings);
  void loadSettings(QSettings& settings);

signals:
  void updateInstruments();

private slots:
  void instr_clearlist();
  void instr_removedevice();
  void instr_refresh();
  void instr_itemChanged(QTreeWidgetItem* item, int column);

private:
  void addRow(const InstrRecord& record);
  int recordOfRow(QTreeWidgetItem* item) const;

  QList<InstrRecord> m_instruments;
};

#endif
