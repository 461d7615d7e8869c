#ifndef DLGWVEDIT_H
#define DLGWVEDIT_H

#include "frame/dlgbase.h"

#include <memory>

class ComposerSegment;
class Ui_DlgWvEdit;

// Edits one segment of a composition. The caller copies the fields back with
// getSegment only when the dialog was accepted.
class DlgWvEdit : public DlgBase
{
  Q_OBJECT
public:
  // lastSample is the last target sample the segment may occupy, negative
  // for no limit.
  DlgWvEdit(double targetClock, qint64 firstSample, qint64 lastSample,
            const ComposerSegment* segment, QWidget* parent = nullptr);
  ~DlgWvEdit() override;

  void getSegment(ComposerSegment* seg) const;

private slots:
  void slot_change_possamples(double v);
  void slot_change_postime(double t);
  void slot_change_startsample(double s);
  void slot_change_usedsamples(double);
  void slot_select_filename();
  void slot_file_edited();

private:
  void fillFlags(const ComposerSegment& segment);
  void setUpFields(const ComposerSegment& segment, qint64 firstSample);
  double toTime(double sample) const;
  // The segment's length on the target for a number of used source samples.
  qint64 targetLength(qint64 used) const;
  void capFades();
  // A new source brings its length and clock: the fields then offer its
  // samples, the whole file used.
  void showSource(const QString& name);

  std::unique_ptr<Ui_DlgWvEdit> m_ui;
  double m_targetClock;
  qint64 m_lSamples;
  double m_srcClock;
  qint64 m_lastSample;
  QString m_source;
};

#endif
