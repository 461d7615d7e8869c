#ifndef DLGCOMPOSER_H
#define DLGCOMPOSER_H

#include "composer/composerengine.h"
#include "frame/dlgbase.h"

#include <QPoint>
#include <QSize>

#include <memory>

class CWidgetTrackEdit;
class Ui_DlgComposer;

// The Composer's settings, as its group "Composer" keeps them: the window's
// place and the composition file last used.
struct ComposerSettings
{
  QPoint pos;
  QSize size;
  bool maximized = false;
  QString settingsFile;

  void read(QSettings& settings);
  void write(QSettings& settings) const;
};

// The "Waveform Composer" tool: hosts the track editor, which owns the
// composition and its undo history, drives it through its buttons, saves
// and loads compositions as .cms files and runs them into the target .wv
// file through the composer engine. Keeps a window-modified mark and asks
// before closing with unsaved changes.
class DlgComposer : public DlgBase
{
  Q_OBJECT
public:
  explicit DlgComposer(QWidget* parent = nullptr);
  ~DlgComposer() override;

  // What the program calls through the tool's base: the opening and the
  // stored settings.
  bool init(const QString& path) override;

public:
  // The parts the tests drive and read.
  CWidgetTrackEdit* trackEdit() const { return pTrackEdit; }
  QString settingsFile() const { return sSettingsFile; }
  ComposerEngine& engine() { return m_engine; }

protected:
  bool leave() override;

private slots:
  void slot_set_xcsr(qlonglong sample, double time);
  void slot_bufsize(int iSize);
  void slot_wvselect();
  void slot_insert();
  void slot_overwrite();
  void slot_extract();
  void slot_lift();
  void slot_addtrack();
  void slot_deltrack();
  void slot_clearall();
  void slot_save();
  void slot_load();
  void slot_create();
  void slot_target_changed();

private:
  ComposerSettings formSettings() const;
  void showSettings(const ComposerSettings& stored);
  // Asks for a name and writes the composition there; true once written.
  bool save();
  // Loads a settings file into the editor; a refusal is told over the dialog.
  bool loadRefusalTold(const QString& name);
  // The save question for unsaved changes; false when the user keeps them.
  bool mayDiscard();
  // The output check of a Run: the target names no source and replaces an
  // existing file only when the user agrees.
  bool targetAccepted();
  void setUpCursorFields();
  void connectCursorFields();
  void disconnectCursorFields();

  std::unique_ptr<Ui_DlgComposer> m_ui;
  CWidgetTrackEdit* pTrackEdit = nullptr;
  QString sSettingsFile;
  ComposerEngine m_engine;
};

#endif
