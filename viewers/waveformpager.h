#ifndef WAVEFORMPAGER_H
#define WAVEFORMPAGER_H

#include "core/iqdata.h"
#include "core/waveformsource.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QWidget;
class SampleReader;
class VhFileIO;

// Shows a whole .wv waveform one page at a time, as the View, Edit Markers
// and Level dialogs do: opening reads the file's header, and each page is
// read from the file where it lies, through a cache that makes forward
// moves cost only the samples not yet held. Navigation, time and frequency
// zoom and the play timer move the page; the owning dialog shows it when
// pageShown() is emitted.
class WaveformPager : public QObject
{
  Q_OBJECT
public:
  // What differs between the dialogs that page.
  struct Style
  {
    const char* context = "DlgView"; // translation context of the messages
    bool starredErrors = false;      // "*** " before the read errors
    int maxDisplayPoints = 100000;   // top of both zoom ladders
    bool readMarkers = true;         // the page carries the markers
    bool logSteps = true;            // "New start sample: %1" on page and step moves
    bool keepTags = false;           // the tags the reader does not evaluate are kept
  };

  static const int DefaultDisplayPoints = 5000;
  static const int PlayIntervalMs = 100;
  static const int SlowPlayIntervalMs = 200;
  static const int SlowPageMs = 50;

  WaveformPager(QWidget* owner, const Style& style);
  ~WaveformPager() override;

  // Opens the file under a progress dialog with Cancel and resets page,
  // zoom, cursor and cache; the first page is not read yet. False, with
  // nothing loaded, on failure or cancel; false, with the file being loaded
  // untouched, while another load runs.
  bool load(const QString& path);
  // Closes the file; during a load it cancels that load instead.
  void release();
  bool isLoaded() const;
  // The last load ended by the user's Cancel or by a release.
  bool loadCancelled() const { return m_loadCancelled; }

  // The loaded file (null while nothing is loaded), for a dialog that
  // measures or writes it; hold the pager busy meanwhile, as the job that
  // does so reads the file on a thread of its own.
  WaveformSource* source() const;
  // The page's markers come from markers instead of the file (null: the
  // file's again), for a dialog that edits them; the cache is dropped.
  void setMarkerReader(const SampleReader* markers);
  // While busy, paging, zoom and play wait, and no other file is loaded:
  // nothing of the window reads the file beside the job.
  void setBusy(bool busy) { m_busy = busy; }
  bool isBusy() const { return m_busy; }
  // After the samples or markers changed: the next page is read anew.
  void resetCache() { invalidateCache(); }

  // Reads the page at start through the cache and emits pageShown().
  bool fillDisplay(qint64 start);

  void reverse();
  void forward();
  void reverseLittle();
  void forwardLittle();
  void moveStart();
  void moveEnd();
  void zoomIn();
  void zoomOut();
  void zoomInFrequency();
  void zoomOutFrequency();
  // Centres the page at a fraction 0..1 of the waveform.
  void setPosition(double fraction);
  // The cursor at an index within the page; the page is not read again.
  void setCursorInPage(int index);
  void setCursor(qint64 sample) { m_cursor = sample; }

  void play();
  void stop();
  void playStep();
  bool isPlaying() const { return m_playTimer.isActive(); }
  int playInterval() const { return m_playTimer.interval(); }

  qint64 pageStart() const { return m_pageStart; }
  // An absolute sample as an index within the page; outside it stays outside.
  int pageIndex(qint64 sample) const;
  int displayPoints() const { return m_displayPoints; }
  qint64 sampleCount() const;
  double clock() const { return context().dClock; }
  const WvReadContext& context() const { return m_source->facts(); }
  qint64 cursor() const { return m_cursor; }
  qint64 referenceCursor() const { return m_referenceCursor; }
  void setReferenceCursor(qint64 sample) { m_referenceCursor = sample; }
  double frequencyRange() const { return m_frequencyRange; }
  // Samples read since the load: what the cache saves shows here.
  qint64 samplesRead() const { return m_samplesRead; }

  // The page last read, and its marker bytes (empty when markers are not read).
  const QList<IQData>& page() const { return m_page; }
  const QList<char>& pageMarkers() const { return m_pageMarkers; }

  // Upper end of the spectrum axis: half the clock rounded up to its leading digit.
  static double spectrumTop(double clock);
  // The page as the 16-bit words of a file would hold it, for the spectrum.
  static QList<IQData> sixteenBitView(const QList<IQData>& page);

signals:
  // Before a page is read: the displays drop what they show.
  void pageCleared();
  // A page has been read into page() and pageMarkers().
  void pageShown();
  // Playing started (true) or ended (false); the navigation follows it.
  void playingChanged(bool playing);

private:
  QString text(const char* message) const;
  QString readError(const char* message) const;
  bool fail(const QString& message);
  bool failRead(const char* message);
  bool failFileRead();
  bool open(const QString& path);
  bool readMissing(qint64 first, qint64 count);
  void invalidateCache();
  void clampStart(qint64* start) const;
  void moveTo(qint64 start);
  void step(qint64 delta);
  qint64 littleStep() const;
  bool blocked() const { return m_loading || m_busy; }

  QWidget* m_owner;
  Style m_style;
  // Always there, so that the facts read as empty while nothing is loaded.
  std::unique_ptr<WaveformSource> m_source;
  const SampleReader* m_markerReader = nullptr;
  qint64 m_pageStart = 0;
  int m_displayPoints = DefaultDisplayPoints;
  qint64 m_cachedLast = -1;
  QList<IQData> m_cacheIq;
  QList<char> m_cacheMarkers;
  QList<IQData> m_page;
  QList<char> m_pageMarkers;
  QTimer m_playTimer;
  qint64 m_cursor = 0;
  qint64 m_referenceCursor = 0;
  double m_frequencyRange = 0.0;
  qint64 m_samplesRead = 0;
  bool m_loading = false;
  bool m_busy = false;
  VhFileIO* m_reader = nullptr;
  bool m_loadCancelled = false;
};

#endif
