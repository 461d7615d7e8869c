#ifndef WVHEADERSCAN_H
#define WVHEADERSCAN_H

#include "core/wvheader.h"

#include <QByteArray>
#include <QString>

#include <functional>

class TagByteSource;

// The one scan of a waveform file's header tags, up to its sample block,
// into a WvHeader. It has two uses:
// - Open, for reading the samples: names are taken as they stand (at most
//   99 bytes) and compared exactly; whatever the samples cannot be read
//   with (no valid TYPE before the block, a clock out of range, a count
//   that is not positive or that the file cannot hold) fails the scan.
// - Inspect, for the information report: names are simplified and
//   upper-cased, damaged ones passed over, the multi-segment tags read too,
//   and what the opening use refuses only for its samples is a warning in
//   the same words.
// In both uses a tag content that cannot be read, a value that is no number
// and a TYPE that names no kind of file fail the scan; where both read a
// header, they read the same facts.
class WvHeaderScan
{
public:
  enum class Use { Open, Inspect };

  WvHeaderScan(Use use, TagByteSource* in, qint64 fileSize, WvHeader* header);

  // The opener's marker list reader; the inspecting use skips the lists.
  std::function<bool(const QString& name)> markerList;
  // Where the opener keeps the tags it does not evaluate, at most
  // KeptTagsLimit bytes; without it they are skipped.
  QByteArray* keptTags = nullptr;
  // Asked before each tag; false ends the scan (a cancel).
  std::function<bool()> poll;

  // True at the sample block, its head read and the source standing on the
  // first sample; the inspecting use also at the end of the file.
  bool run();
  // Whether the scan met a tag at all.
  bool tagFound() const { return m_tagFound; }

  // The description of a TYPE that the information report shows; empty for no kind of file.
  static QString typeDescription(const QString& type);

  // The tags a source keeps unevaluated are held in memory; real files hold
  // a few short ones, so more than this is not a waveform's header.
  static constexpr qint64 KeptTagsLimit = 64 << 20;

private:
  bool evaluate(const QString& name);
  int contentLimit() const;
  bool refuse(const QString& message) const;
  bool unknownTag(const QString& name);
  // Adds a tag the scan evaluates to the kept tags too.
  bool keep(const QByteArray& name, const QByteArray& content);
  bool readMarkerClock();
  bool readMarkerList(const QString& name);
  bool readSampleBlock(const QString& name);
  bool checkOpenedCount(qint64 count);
  void checkInspectedCount(const QString& name, const QString& head, int consumed, qint64 length);

  bool evaluateType(const QString& content);
  bool evaluateClock(const QString& content);
  bool evaluateSamples(const QString& content);
  bool evaluateLevelOffs(const QString& content);
  bool evaluateControlLength(const QString& content);
  bool evaluateSegmentCount(const QString& content);

  bool m_open;
  TagByteSource* m_in;
  qint64 m_fileSize;
  WvHeader* m_header;
  bool m_tagFound = false;
  bool m_clockSeen = false;
};

#endif
