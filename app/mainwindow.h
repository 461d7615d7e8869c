#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "app/modulesdb.h"
#include "base/tracer.h"
#include "instrument/instrrecord.h"
#include "ui_appmainwindow.h"

#include <QCoreApplication>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <array>
#include <memory>

class DlgColors;
class DlgInstrConfig;
class QComboBox;
class QFileSystemModel;
class QSettings;
class QSplitter;
class QTimer;
class RemoteDirModel;
class VisaDevice;

// The program's window: two file panes above the log list, the tools' menus,
// the instrument and colour dialogs, and the settings kept between runs.
class MainWindow : public QMainWindow, public Ui::AppMainWindow
{
  Q_OBJECT
public:
  // The switches "--debug" and "--no-visa" are looked for in arguments.
  // colorStore is the colour store the colour set was loaded from, kept by
  // the caller, into which the window writes the colours (a store of its
  // own when none is given).
  explicit MainWindow(QWidget* parent = nullptr,
                      const QStringList& arguments = QCoreApplication::arguments(),
                      QSettings* colorStore = nullptr);
  ~MainWindow() override;

  // False when the window could not be built: its instrument devices could
  // not be made. The user has been told; the program then ends.
  bool isStarted() const { return m_started; }
  // How the panes' instrument devices are made (tests make them fail);
  // a maker returns null when it cannot make one.
  using DeviceMaker = VisaDevice* (*)(bool noVisa);
  static void setDeviceMaker(DeviceMaker maker);

  QString localPath() const { return m_localPath; }
  DlgInstrConfig* instrumentConfig() const { return m_instrConfig; }
  DlgColors* colorsDialog() const { return m_colors; }
  ModulesDb& modules() { return m_modules; }
  VisaDevice* device(int which) const { return pane(which).device; }
  RemoteDirModel* remoteModel(int which) const { return pane(which).remote; }
  QFileSystemModel* localModel(int which) const { return pane(which).local; }

  // Whether two instrument records name the same instrument: one resource,
  // or one model with one whole serial number (null, the local disk: never).
  static bool sameDevice(const InstrRecord* a, const InstrRecord* b);

  void setVisible(bool visible) override;

private slots:
  void TraceDataAvailable();
  void errMsg(QString sTxt);
  void menu_about();
  void menu_showinstrconfig();
  void menu_showcolorsettings();
  void slot_colors_updated();
  void slot_refresh();
  void slot_path_typed();
  void instrListUpdated();
  void newDeviceSelection(int iIndex);
  void slot_infoTextAvailable(QString sInfoText);
  void slot_localDefaultFolderSet(QString sDefaultFolder);
  void slot_remoteDefaultFolderSet(VisaDevice* pcVisaDevice, QString sDefaultFolder);
  void slot_itemSelected(QString sItem);
  void slot_set_item(QString sItem);
  void settingsChanged();
  void settingsMoved();

protected:
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // A file pane's widgets, its instrument session and its two models.
  struct Pane
  {
    QComboBox* source = nullptr;
    QComboBox* history = nullptr;
    QLabel* marker = nullptr;
    QCustomTreeView* tree = nullptr;
    VisaDevice* device = nullptr;
    QFileSystemModel* local = nullptr;
    RemoteDirModel* remote = nullptr;
  };
  // Where a pane stood: its source (a VISA resource, empty for the local
  // disk) and its last folder on the local disk and on that instrument.
  struct PanePlace
  {
    QString source;
    QString local;
    QString remote;
    // The instrument the remote folder lies on.
    QString remoteOf;
    // The source the pane shows now; source may name one that did not
    // answer at this start, to be tried again at the next.
    QString shown;
  };
  // Pane 1 or 2.
  const Pane& pane(int which) const { return m_panes[which == 2 ? 1 : 0]; }
  Pane& pane(int which) { return m_panes[which == 2 ? 1 : 0]; }
  void buildMenus();
  void addColorEntries();
  void setPaneSource(QComboBox* box, int index);
  void keepPaneSource(int which);
  void openPaneDevice(VisaDevice& device, const QString& resource);
  bool closeRefusedWhileBusy();
  void fillSourceBox(QComboBox* box);
  int entryOfInstrument(const QComboBox* box, const VisaDevice* device) const;
  // The instrument record of source-box entry index; null for "Local".
  const InstrRecord* recordOf(int index) const;
  bool panesOnSameDevice() const;
  void markActivePane(int which);
  QFileSystemModel* newLocalModel();
  void renewLocalModel(int which);
  bool showsLocal(const Pane& p) const;
  void recordPlace(int which, const QString& folder);
  QString remoteFolder(int which, const QString& resource) const;
  void restorePane(int which);
  void watchSettings();
  // The instrument and colour dialogs and the tools.
  QList<QWidget*> dialogs() const;
  void hideDialogsWhileMinimized();
  void showDialogsAgain();
  void readSettings();
  void writeSettings();
  bool storeSettings(QString* failure = nullptr);
  void readPanePlaces(QSettings& settings);
  void writePanePlaces(QSettings& settings) const;
  static void readSplitterSizes(QSettings& settings, QSplitter* splitter, const QString& prefix);
  static void writeSplitterSizes(QSettings& settings, QSplitter* splitter, const QString& prefix);

  static DeviceMaker s_deviceMaker;

  bool m_started = false;
  bool m_contacted = false; // the stored instruments were contacted once shown
  DlgInstrConfig* m_instrConfig = nullptr;
  DlgColors* m_colors = nullptr;
  ModulesDb m_modules;
  Tracer m_tracer;
  std::array<Pane, 2> m_panes;
  QString m_localPath;
  PanePlace m_places[2];
  // A change made while the settings are still being read is not written:
  // the tools would lose the groups they have not read yet.
  bool m_settingsRead = false;
  bool m_settingsFailed = false;
  // Kept from the reading on, so that a write takes only what was changed
  // in this window since its last write, over what another program window
  // may have written meanwhile.
  std::unique_ptr<QSettings> m_settings;
  QSettings* m_colorStore = nullptr;
  std::unique_ptr<QSettings> m_ownColorStore;
  QTimer* m_settingsTimer = nullptr;
  bool m_logScrollPending = false;
  // The list handed to the tools points into this copy.
  QList<InstrRecord> m_instruments;
  // The dialogs that minimising the window hid, for its restoring.
  QList<QPointer<QWidget>> m_minimizedDialogs;
};

#endif
