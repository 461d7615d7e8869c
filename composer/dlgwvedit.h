#ifndef DLGWVEDIT_H
#define DLGWVEDIT_H

#include "composer/composersegment.h"
#include "composer/heldvalue.h"
#include "frame/dlgbase.h"

#include <memory>

class QComboBox;
class Ui_DlgWvEdit;

// Edits one segment of a composition. The caller copies the fields back with
// getSegment only when the dialog was accepted.
class DlgWvEdit : public DlgBase
{
  Q_OBJECT
public:
  // The segment may occupy the target samples firstSample to lastSample, a
  // negative lastSample meaning no limit.
  DlgWvEdit(double targetClock, qint64 firstSample, qint64 lastSample,
            const ComposerSegment* segment, QWidget* parent = nullptr);
  ~DlgWvEdit() override;

  void getSegment(ComposerSegment* seg) const;

private slots:
  void slot_change_possamples(double v);
  void slot_change_postime(double t);
  void slot_change_startsample(double s);
  void slot_change_usedsamples(double v);
  void slot_select_filename();
  void slot_file_edited();

private:
  void fillFlags(const ComposerSegment& segment);
  void setUpFields(const ComposerSegment& segment);
  double toTime(double sample) const;
  // The segment's length on the target for a number of used source samples,
  // as the composer places it.
  qint64 targetLength(qint64 used) const;
  // The most used samples that the source offers from start on and that
  // fit the room from position to the last sample (at least 1).
  qint64 usedLimit(qint64 start, qint64 position) const;
  // The latest position from which used samples fit the room.
  qint64 positionLimit(qint64 used) const;
  // After a change of start, used samples, position or source: the used
  // samples stay within the source and the room, the position and the fades
  // within what the used samples leave.
  void updateLimits();
  void holdUsedWithin(qint64 limit);
  void showPosition(qint64 sample);
  // A new source brings its length and clock: the fields then offer its
  // samples, as many as fit the room.
  void showSource(const QString& name);
  int shapeOf(const QComboBox* box, int own) const;

  std::unique_ptr<Ui_DlgWvEdit> m_ui;
  ComposerSegment m_segment;
  double m_targetClock;
  qint64 m_lSamples;
  double m_srcClock;
  qint64 m_firstSample;
  qint64 m_lastSample;
  QString m_source;
  // The used samples as the segment or the user gave them.
  qint64 m_usedGiven;
  HeldValue m_levelOffset;
  HeldValue m_freqOffset;
  HeldValue m_adjustLimit;
  HeldValue m_fadeIn;
  HeldValue m_fadeOut;
};

#endif
