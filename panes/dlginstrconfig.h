#ifndef DLGINSTRCONFIG_H
#define DLGINSTRCONFIG_H

#include "instrument/instrrecord.h"
#include "ui_dlginstrumentselection.h"

#include <QDialog>
#include <QList>
#include <QSet>

class QSettings;
class QTreeWidgetItem;
class VisaDevice;

// The list of known instruments: found by scans or typed in, kept in the
// settings group "InstrConfig" and shown as one device row per instrument.
class DlgInstrConfig : public QDialog, private Ui_DlgInstrumentSelection
{
  Q_OBJECT
public:
  explicit DlgInstrConfig(QWidget* parent = nullptr);
  ~DlgInstrConfig() override;

  QList<InstrRecord> instrumentList() const { return m_instruments; }
  QString deviceFolder(VisaDevice* device) const;
  void setDeviceFolder(VisaDevice* device, const QString& folder);
  // Whether the enabled instrument at this resource failed to open at the
  // list's last refresh.
  bool didNotAnswer(const QString& resource) const { return m_unanswered.contains(resource); }
  // Whether the enabled entry at this resource was left as stored, not
  // contacted, because the user cancelled the list's last refresh.
  bool wasNotContacted(const QString& resource) const { return m_notContacted.contains(resource); }
  // The sessions of the file panes (not owned). While one of them is at
  // work, the list is not changed: a pane's source box must keep naming the
  // instrument the pane acts on.
  void setPaneSessions(const QList<VisaDevice*>& sessions) { m_paneSessions = sessions; }
  // Whether a refresh, a scan or a manual entry waits for an instrument:
  // the list is not to be changed, nor the program closed, until it is done.
  bool isContacting() const { return m_contacting; }
  static QString contactingText();
  void saveSettings(QSettings& settings);
  // Reads the stored entries and contacts the enabled ones.
  void loadSettings(QSettings& settings);
  // Reads the stored entries and lists them as not yet contacted: a window
  // shown first contacts them by refreshList() with its events running.
  void loadRecords(QSettings& settings);
  // Contacts the enabled entries again, as the Refresh button does, with a
  // progress window and its Cancel over this dialog when it is shown, else
  // over its parent.
  void refreshList() { rebuildList(); }
  static QString notContactedText();

signals:
  void updateInstruments();
  // A record's comment was edited; the list itself is unchanged.
  void commentEdited();

private slots:
  void widgetItemDoubleClicked(QTreeWidgetItem* item, int column);
  void instr_scan_gpib();
  void instr_scan_usb();
  void instr_clearlist();
  void instr_removedevice();
  void instr_add_manual();
  void instr_refresh();
  void instr_itemChanged(QTreeWidgetItem* item, int column);

private:
  QString busyReason() const;
  bool refusedWhileBusy();
  void rebuildList();
  QTreeWidgetItem* contactedRow(VisaDevice& session, InstrRecord& record, QSet<QString>& unanswered,
                                QSet<QString>& notContacted);
  QTreeWidgetItem* notContactedRow(const InstrRecord& record);
  void scan(int interfaceType, const QString& comment);
  void addInstrumentItem(VisaDevice* session, InstrRecord record);
  QTreeWidgetItem* instrumentRow(VisaDevice& session, InstrRecord& record);
  QTreeWidgetItem* offlineRow(const InstrRecord& record, bool busy);
  static bool answersAsAnother(const InstrRecord& r, const VisaDevice& session);
  int entryOf(const VisaDevice& session) const;
  bool meetListed(int index, const VisaDevice& session);
  void offerResource(int index, const VisaDevice& session);
  void fitColumns();
  QTreeWidgetItem* addDeviceRow(const InstrRecord& record, const QString& icon);
  int recordOfRow(QTreeWidgetItem* item) const;

  QList<InstrRecord> m_instruments;
  QSet<QString> m_unanswered;
  QSet<QString> m_notContacted;
  QList<VisaDevice*> m_paneSessions;
  bool m_contacting = false;
  bool m_contactCancelled = false; // the user cancelled the refresh now running
};

#endif
