#ifndef CWIDGETTRACKEDIT_H
#define CWIDGETTRACKEDIT_H

#include "composer/composersetup.h"
#include "widgets/cwidgetbase.h"

class QActionGroup;
class QMenu;
class StepNotice;

// The composer's track and segment view: one row per track over a time axis,
// each segment a box at its target position, a sample cursor and a visible
// time range with 1-2-5 zoom steps. It owns the composition being edited and
// its undo history: every edit first stores a copy of the whole composition.
class CWidgetTrackEdit : public CWidgetBase
{
  Q_OBJECT
public:
  // Which segment value the middle line of every box shows.
  enum InfoItem {
    InfoUsedSamples = 0,
    InfoClock,
    InfoStart,
    InfoFreq,
    InfoLevel,
    InfoTargetStart,
    InfoTargetStartTime,
    InfoPlayTime,
    InfoItemCount
  };

  // Undo keeps at most this many compositions: past it, the oldest goes.
  static const int maxUndo = 256;

  explicit CWidgetTrackEdit(QWidget* parent);

  // What the composer's dialog uses: the composition and its target file,
  // the edits at the cursor, the undo history's start, and the slots its
  // menu, buttons and fields drive.
  const ComposerSetup& composition() const { return m_setup; }
  void setDefaultTargetFile(const QString& fileName);
  // Forgets every undo step: the composition as it stands is the start.
  void clearUndo();
  // Place a waveform file as a segment at the cursor in every selected track.
  void insertSegment(QString fileName);
  void overwriteSegment(QString fileName);
  // Remove the segment under the cursor in every selected track; extract
  // closes the gap, lift leaves it.
  void extractSegment();
  void liftSegment();
  qint64 cursor() const { return m_cursor; }

signals:
  void mouse_xcsr(qlonglong sample, double seconds);
  void undoSize(int iBufSize);
  void targetChanged();
  // The composition changed as a settings file would store it: the undo
  // size cannot tell it once the history is full, nor for a track's boxes.
  void compositionChanged();

public slots:
  void clearAll(bool bQuiet);
  void addTrack();
  void deleteTrack();
  void zoomIn();
  void zoomOut();
  void zoomFit();
  void moveStart();
  void moveEnd();
  void targetSettings();
  void popUndo();
  // Both answer whether the file was written or read; a failed load leaves
  // the composition and its undo history untouched.
  bool saveAll(QString sFileName);
  bool loadAll(QString sFileName);
  void setCsrSample(double sample);
  void setCsrTime(double seconds);
  void setCsrBegin();
  void setCsrEnd();

public:
  // The view, the hit tests and the box texts the widget works with, and the
  // asking clear: for the tests and the benchmark.
  int undoCount() const { return m_undo.size(); }
  double viewStart() const { return m_viewStart; }
  double viewEnd() const { return m_viewEnd; }
  // Sets the visible time range without zooming or repainting checks.
  void setView(double start, double end);
  int infoItem() const { return m_infoItem; }
  QMenu* contextMenu() const { return m_menu; }
  // The track row under a widget point, or -1.
  int trackAt(const QPoint& pos) const;
  // The segment under a widget point inside the time axis; -1 for none.
  int segmentIndexAt(const QPoint& pos, int* track) const;
  // The text a segment box shows on its middle line for the current info item.
  QString infoText(const ComposerSegment& seg) const;
  static QString infoHeader(int item);

public slots:
  void clearAll();

protected:
  // The composition itself, for the editing operations that build on the view.
  ComposerSetup& setup() { return m_setup; }
  void emitCursor();

  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Tool tips for the two boxes beside a track's name.
  bool event(QEvent* event) override;

private slots:
  void info_samples() { setInfoItem(InfoUsedSamples); }
  void info_playtime() { setInfoItem(InfoPlayTime); }
  void info_clock() { setInfoItem(InfoClock); }
  void info_start() { setInfoItem(InfoStart); }
  void info_freq() { setInfoItem(InfoFreq); }
  void info_lev() { setInfoItem(InfoLevel); }
  void info_targetstart() { setInfoItem(InfoTargetStart); }
  void info_targetstarttime() { setInfoItem(InfoTargetStartTime); }
  void set_wvend();

private:
  // The visible time range of a new widget, in seconds.
  static constexpr double initialViewEnd = 0.1;

  // The first and last visible target sample; false when either cannot be
  // mapped (the painter then draws no segment and clicks keep the cursor).
  bool visibleSamples(qint64* s0, qint64* s1) const;
  // The target sample under a widget x, or -1 outside the time axis or when
  // the visible range cannot be mapped.
  qint64 sampleAt(int x) const;
  // The widget x of a target sample; only meaningful when visibleSamples holds.
  int xOfSample(qint64 sample) const;

  // Stores the composition before a change; a full stack takes no more.
  void pushUndo();
  // The segment a waveform file gives at the cursor; false when the file
  // cannot be placed (the reason is traced).
  bool segmentFromFile(const QString& fileName, bool overwrite, ComposerSegment* seg);
  void removeAtCursor(bool closeGap);
  // Takes the dialog's segment when it plays in the room from freeFrom to
  // freeTo (-1: no end), else tells why and changes nothing.
  void takeSegmentEdit(int track, int index, const ComposerSegment& edited, qint64 freeFrom,
                       qint64 freeTo);
  QString editProblem(const ComposerSegment& seg, int track, int index, qint64 freeFrom,
                      qint64 freeTo) const;
  void takeTargetEdit(const ComposerTarget& edited);
  // The target's clock and length follow the composition; the cursor keeps its place.
  void followTarget();
  // Shows the lines a notice gathered, when there are any.
  void tellGathered(const StepNotice& notice);

  struct Row
  {
    int count;
    int height;
    int top;
  };
  Row rows() const;
  int axisLeft() const;
  int axisLength() const;
  void buildMenu();
  void setInfoItem(int item);
  // Zoom by one 1-2-5 step centred on the cursor; false when nothing changed.
  void zoomStep(bool in);
  void paintTrackHeaders(QPainter& p, const Row& r);
  enum HeaderBox { NoBox, EnableBox, SelectBox };
  HeaderBox headerBoxAt(int x) const;
  QString headerToolTip(const QPoint& pos);
  struct RulerLabel
  {
    int tick;
    QRect box;
    int align;
    QString text;
  };
  void paintRuler(QPainter& p, const Row& r);
  void paintRulerLabels(QPainter& p, const QList<RulerLabel>& labels);
  void paintLines(QPainter& p, const Row& r, qint64 s0, qint64 s1);
  void paintSegment(QPainter& p, const ComposerSegment& seg, int y, int h, qint64 s0, qint64 s1,
                    bool wrapped);
  void paintSegmentMarks(QPainter& p, const ComposerSegment& seg, int x1, int x2, int y, int h);
  void paintFlagBoxes(QPainter& p, const ComposerSegment& seg, int x1, int w, int y, int h);

  double m_viewStart = 0.0;
  double m_viewEnd = 0.0;
  ComposerSetup m_setup;
  qint64 m_cursor = 0;
  int m_pressedTrack = -1;
  bool m_enablePressed = false;
  bool m_selectPressed = false;
  bool m_controlHeld = false;
  QMenu* m_menu = nullptr;
  int m_infoItem = InfoUsedSamples;
  QList<ComposerSetup> m_undo;
};

#endif
