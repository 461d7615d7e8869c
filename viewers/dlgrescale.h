#ifndef DLGRESCALE_H
#define DLGRESCALE_H

#include "core/waveformcopyjob.h"
#include "viewers/markercursorpair.h"
#include "viewers/pageddialog.h"

#include <memory>

class QtNumericEdit;
class Ui_DlgRescale;

// The "Rescale Waveform" tool: pages through a local .wv waveform, measures
// the RMS level between two marker cursors and writes a copy whose samples
// stay bit for bit the same and whose level tag carries the target levels.
class DlgRescale : public PagedDialog
{
  Q_OBJECT
public:
  // The offsets a level tag holds, in dB below full scale.
  using LevelOffsets = WaveformCopyJob::LevelOffsets;

  explicit DlgRescale(QWidget* parent = nullptr);
  ~DlgRescale() override;

  bool init(const QString& path) override;

  // A Peak target (dB re full scale) and a Peak/RMS target (dB) as tag offsets.
  static LevelOffsets targetOffsets(double peak, double peakToRms);
  // The copy beside its source: a.wv and a.WV give a_rescale.wv.
  static QString outputName(const QString& source);

protected:
  bool leave() override;

private slots:
  void slot_view_mode(int iIndex);
  void slot_calc();
  void slot_create();

private:
  void showPage() override;
  // The panel's labels and the targets Run writes: the targets exactly, the
  // fields showing them also beyond the range they take typed.
  void showLevels(double peakTarget, double peakToRmsTarget);
  // A target Run cannot write (one a level tag states as no number) is
  // refused with the reason.
  bool targetsWritable();
  // The loaded file is still the one the levels were read from; otherwise
  // the refusal that names it is shown over the dialog.
  bool sourceUnchanged();
  bool measureSource();
  // The RMS offset of samples lo..hi, into m_rangeRmsOffset.
  bool measure(qint64 lo, qint64 hi);
  // Back from a measurement or a write: the page is read afresh.
  void endStoreUse();
  bool writeCopy(const QString& output);

  std::unique_ptr<Ui_DlgRescale> m_ui;
  MarkerCursorPair* m_cursors;
  double m_rangeRmsOffset = 0.0;
  // What Run writes: the file's or the measurement's levels as they are
  // until the user enters others, so the fields' range and decimals never
  // change them.
  double m_peakTarget = 0.0;
  double m_peakToRmsTarget = 0.0;
};

#endif
