#ifndef DLGWVSETTINGS_H
#define DLGWVSETTINGS_H

#include "composer/heldvalue.h"
#include "frame/dlgbase.h"

#include <memory>

class ComposerTarget;
class Ui_DlgWvSettings;

// Edits the target waveform of a composition. The caller reads the result
// with getTarget only when the dialog was accepted.
class DlgWvSettings : public DlgBase
{
  Q_OBJECT
public:
  explicit DlgWvSettings(const ComposerTarget* target, QWidget* parent = nullptr);
  ~DlgWvSettings() override;

  void getTarget(ComposerTarget* t) const;

private slots:
  void slot_rbchanged(bool);
  void slot_change_samples(double v);
  void slot_change_playtime(double t);
  void slot_change_clockrate(double c);
  void slot_change_filename(QString);
  void slot_select_filename();

private:
  void fillFields(const ComposerTarget& target);
  void showSamples();
  void showPlayTime();
  qint64 samplesOf(double seconds) const;

  qint64 m_samples = 0;
  double m_time = 0.0;
  double m_clock = 1e6;
  HeldValue m_heldTime;
  HeldValue m_heldClock;

  std::unique_ptr<Ui_DlgWvSettings> m_ui;
};

#endif
