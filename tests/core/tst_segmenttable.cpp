/*
 * Tests how each waveform tool treats a multi-segment table carried in a source's tags. A source
 * of 200 one-cycle tone segments of 100 samples each is written with a long table, then opened.
 * Each tool is wrapped as a Tool that runs its job and gathers the written files and warned lines
 * into an Outcome. Each output's File Info table is compared with one built from a segment count,
 * length and clock, and its levels are either measured against the samples or checked as copied.
 * Other cases cover plain sources' tags, a cancel while saving, reading long tables, and
 * SegmentTable's mapping rule on its own.
 */
#include "core/filterjob.h"
#include "core/polarjob.h"
#include "core/resamplejob.h"
#include "core/segmenttable.h"
#include "core/vhfileio.h"
#include "core/waveformcopyjob.h"
#include "core/waveformparams.h"
#include "core/waveformsource.h"
#include "core/wraparoundjob.h"
#include "core/wvinfo.h"
#include "tests/core/tracecapture.h"
#include "tests/core/wvfixtures.h"
#include "tests/core/wvreadback.h"
#include "tests/support/jobmatch.h"
#include "tests/support/testmain.h"

#include <QTemporaryDir>

#include <cmath>
#include <functional>

namespace {

const double Clock = 1e6;
const int Segments = 200;
const int SegmentLength = 100;
// 200 × 100 = 20000, the sample count the expected warning texts quote.
const int Samples = Segments * SegmentLength;
// A tag the segment table does not know, appended after the table so the tests can see whether it
// is kept among the other tags.
const QString Unknown = "{ZINTARA NOTE: kept}";

// A multi-segment waveform as the instruments' tool writes it: segment k a
// tone of its own level, its table in tags of thousands of characters.
// `broken` puts its second segment past the end of the samples.
QByteArray tableTags(bool broken)
{
  QStringList files, clocks, starts, lengths, durations, levels;
  for (int k = 0; k < Segments; ++k) {
    // Zero-padded to three digits: k = 7 gives "segment_007.wv", and the last is "segment_199.wv",
    // the name readersTakeLongTables expects.
    files << QString("\"segment_%1.wv\"").arg(k, 3, 10, QChar('0'));
    clocks << QString::number(Clock, 'f', 6);
    // In the broken table, the second entry starts at 20000, one past the last sample. The
    // expected text counts from one and calls it segment 2.
    starts << QString::number(broken && k == 1 ? Samples : k * SegmentLength);
    lengths << QString::number(SegmentLength);
    // Duration in seconds: 100 / 1e6 gives "0.000100".
    durations << QString::number(SegmentLength / Clock, 'f', 6);
    // Each segment's two level offsets are stated as 3.0, a figure the samples do not measure.
    // Tools that keep the levels show 3.0, while tools that measure must replace it.
    levels << "3.0,3.0";
  }
  // With 200 entries per list, the tags run to thousands of characters. The unknown tag comes
  // last, after every table tag.
  return QString("{MWV_SEGMENT_COUNT: %1}{MWV_SEGMENT_SETTINGS_FILE: \"list.inf_mswv\"}"
                 "{MWV_SEGMENT_LEVEL_MODE: UNCHANGED}{MWV_SEGMENT_CLOCK_MODE: HIGHEST}"
                 "{MWV_SEGMENT_FILES: %2}{MWV_SEGMENT_CLOCK: %3}{MWV_SEGMENT_START: %4}"
                 "{MWV_SEGMENT_LENGTH: %5}{MWV_SEGMENT_DURATION: %6}{MWV_SEGMENT_LEVEL_OFFS: %7}")
             .arg(Segments)
             .arg(files.join(','), clocks.join(','), starts.join(','), lengths.join(','),
                  durations.join(','), levels.join(','))
             .toLatin1() +
         Unknown.toLatin1();
}

float amplitudeOf(int segment)
{
  // Ten levels repeat over the segments: segment 0 gives 0.1, segment 9 gives 0.9, and segment 10
  // starts again at 0.1. Neighbours differ, so a level measured across a shifted boundary does not
  // match its table entry.
  return 0.1f + 0.8f * float(segment % 10) / 9.0f;
}

bool writeSource(const QString& path, const QByteArray& tags)
{
  WaveformParams params;
  params.dClock = Clock;
  params.dMarkerClock = Clock;
  params.lSamples = Samples;
  for (int n = 0; n < Samples; ++n) {
    // The phase advances 0.01 of a cycle per sample, so each 100-sample segment holds exactly one
    // cycle.
    const double phase = 2.0 * M_PI * 0.01 * n;
    // The amplitude depends only on the segment index n / 100, so each segment keeps a constant
    // power.
    const float a = amplitudeOf(n / SegmentLength);
    params.listI << a * float(std::cos(phase));
    params.listQ << a * float(std::sin(phase));
    // The marker flips every 50 samples: 0 for samples 0–49, 1 for 50–99, and so on.
    params.listMarkers << quint8((n / 50) & 1);
  }
  VhFileIO io;
  return io.createWaveform(&params, path, nullptr, nullptr, tags);
}

// What a tool's job gives: the files written and the lines it told.
struct Outcome
{
  // Every file the tool writes, each read back and checked in turn.
  QStringList files;
  // Lines the job sent through its warned signal, joined with newlines and compared with the
  // expected text.
  QStringList told;
};

using Tool = std::function<bool(WaveformSource*, const QString& output, Outcome*)>;

template <class Job> void collectWarnings(Job& job, Outcome* out)
{
  // Appends each warning line to the Outcome, which must outlive the job's run.
  QObject::connect(&job, &ToolJob::warned, [out](const QString& line) { out->told << line; });
}

Tool resampleTo(qint64 samples, double clock)
{
  return [=](WaveformSource* source, const QString& output, Outcome* out) {
    ResampleJob job(source);
    collectWarnings(job, out);
    out->files << output;
    // The output is given the requested sample count and clock, so a row can double the samples
    // while keeping the clock.
    return job.run({samples, {output, QString(), QString(), clock}});
  };
}

Tool filterAt(double clock)
{
  return [=](WaveformSource* source, const QString& output, Outcome* out) {
    FilterJob job(source);
    collectWarnings(job, out);
    out->files << output;
    // The same kernel settings as the cancel test, so both run the same filter.
    const KernelSettings kernel{SincFilter, 0.5, HannSquaredWindow, 21, Clock, 0.3 * Clock};
    return job.run({kernel, {output, QString(), QString(), clock}});
  };
}

Tool toPolar()
{
  return [=](WaveformSource* source, const QString& output, Outcome* out) {
    PolarJob job(source);
    collectWarnings(job, out);
    // The amplitude part goes to a second file named from the first: "out.wv" becomes
    // "out_amp.wv". Both files are checked.
    const QString amplitude = QString(output).replace(".wv", "_amp.wv");
    out->files << output << amplitude;
    // The output clock is 2 × Clock, which is why the polar row expects every segment's clock
    // relabelled to 2e6.
    return job.run({0.5, 0.5, {output, QString(), QString(), 2 * Clock}, amplitude});
  };
}

Tool wrapAround(qint64 first, qint64 last)
{
  return [=](WaveformSource* source, const QString& output, Outcome* out) {
    const int range = 16;
    QList<IQData> junction;
    std::vector<float> pairs(2 * range);
    // Reads 16 pairs ending at last, then 16 starting at first, so the junction lists the samples
    // on both sides of the wrap, tail first. For last = 19899 the first read starts at 19884.
    for (qint64 start : {last + 1 - range, first}) {
      source->readPairs(start, range, pairs.data());
      for (int k = 0; k < range; ++k)
        junction.append({pairs[2 * k], pairs[2 * k + 1]});
    }
    WrapAroundJob job(source);
    collectWarnings(job, out);
    out->files << output;
    return job.run({first, last, range, junction, {output, QString(), QString(), Clock}});
  };
}

Tool levelCopy()
{
  return [=](WaveformSource* source, const QString& output, Outcome* out) {
    WaveformCopyJob job(source);
    collectWarnings(job, out);
    out->files << output;
    // Offsets 6.0 and 3.0 are passed, yet the level row still expects the first segment's stated
    // RMS offset of 3.0.
    const WaveformCopyJob::LevelOffsets offsets{6.0, 3.0};
    return job.write(output, source, &offsets);
  };
}

// Edit Markers' copy: the samples and levels as they stand, the markers of
// the edits (here the source's own).
Tool markerCopy()
{
  return [=](WaveformSource* source, const QString& output, Outcome* out) {
    WaveformCopyJob job(source, VhFileIO::SourceCheck::ByName);
    collectWarnings(job, out);
    out->files << output;
    return job.write(output, source);
  };
}

// The segment table an output's File Info shows, as one line per list.
QStringList shownTable(const WvInfo& info)
{
  QStringList starts, lengths, clocks, durations;
  for (const WvSegmentInfo& s : info.segments) {
    starts << QString::number(s.llStart);
    lengths << QString::number(s.llSamples);
    // Default QString::number formatting is used here and in expectedTable alike, so 1e-4 prints
    // as "0.0001" on both sides and the lists compare as text.
    clocks << QString::number(s.dClock);
    durations << QString::number(s.dPlayTime);
  }
  return {QString::number(info.iSegments), starts.join(','), lengths.join(','), clocks.join(','),
          durations.join(',')};
}

QStringList expectedTable(int count, qint64 length, double clock)
{
  QStringList starts, lengths, clocks, durations;
  for (int k = 0; k < count; ++k) {
    // Starts run back to back from zero: for length 200 they are 0,200,400 and so on.
    starts << QString::number(k * length);
    lengths << QString::number(length);
    clocks << QString::number(clock);
    durations << QString::number(double(length) / clock);
  }
  return {QString::number(count), starts.join(','), lengths.join(','), clocks.join(','),
          durations.join(',')};
}

// Whether every segment's level offsets state what its samples in the
// file measure.
bool levelsMatch(const QString& path, const WvInfo& info)
{
  auto file = readWv(path);
  if (!file->ok)
    return false;
  for (const WvSegmentInfo& s : info.segments) {
    double sum = 0.0, peak = 0.0;
    for (qint64 n = s.llStart; n < s.llStart + s.llSamples; ++n) {
      // Power of one sample, I² + Q².
      const double p = std::norm(std::complex<double>(file->samples[size_t(n)]));
      sum += p;
      peak = std::max(peak, p);
    }
    // The RMS offset is 10·log10(N / Σpower), the dB by which the mean power lies below 1. A
    // constant amplitude of 0.1 gives power 0.01 and an offset of 20 dB. The peak offset below
    // uses the largest power the same way, and both must agree within 0.01 dB.
    const double rms = 10.0 * std::log10(double(s.llSamples) / sum);
    if (std::fabs(rms - s.dRmsOffs) > 0.01 ||
        std::fabs(-10.0 * std::log10(peak) - s.dPeakOffs) > 0.01)
      return false;
  }
  return true;
}

} // namespace

// Registers the types so QTest data columns can hold Tool and SegmentMap values.
Q_DECLARE_METATYPE(Tool)
Q_DECLARE_METATYPE(SegmentMap)

class TestSegmentTable : public QObject
{
  Q_OBJECT

private:
  // One temporary directory for the whole test object. Rows reuse the names multi.wv and out.wv
  // and overwrite the previous row's files.
  QTemporaryDir m_dir;

private slots:
  // Every road that meets a multi-segment source: the table reaches the
  // output recomputed for its samples, or is left out and the status says why.
  void toolsCarryOrTellTheTable_data()
  {
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<bool>("broken");
    // The output's table as File Info shows it; empty where it is left out.
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<bool>("measured");
    QTest::addColumn<QString>("told");
    // Wrap-around from 50 to 19949 starts inside the first segment, samples 0 to 99, which the
    // text numbers as segment 1.
    const QString cut = "The source's segment table is left out of the output: the output holds "
                        "the source's samples 50 to 19949, which cut its segment 1 (samples 0 to "
                        "99).";
    // Doubling the samples and the clock doubles every length to 200 and keeps each duration at
    // 0.0001 s.
    QTest::newRow("resample x2") << resampleTo(2 * Samples, 2 * Clock) << false
                                 << expectedTable(Segments, 2 * SegmentLength, 2 * Clock) << true
                                 << QString();
    // Same clock: lengths become 200, so each duration doubles to 0.0002 s.
    QTest::newRow("resample x2, same clock")
        << resampleTo(2 * Samples, Clock) << false
        << expectedTable(Segments, 2 * SegmentLength, Clock) << true << QString();
    // 100 × 27401 / 20000 = 137.005, so the first boundary falls between output samples and the
    // table must be left out.
    QTest::newRow("resample between samples")
        << resampleTo(27401, 1.37 * Clock) << false << QStringList() << false
        << "The source's segment table is left out of the output: 27401 samples made of the "
           "source's 20000 put the boundaries of its segment 1 between samples.";
    QTest::newRow("filter, clock relabelled")
        << filterAt(2 * Clock) << false << expectedTable(Segments, SegmentLength, 2 * Clock) << true
        << QString();
    QTest::newRow("to polar, clock relabelled")
        << toPolar() << false << expectedTable(Segments, SegmentLength, 2 * Clock) << true
        << QString();
    QTest::newRow("wrap-around off the boundaries")
        << wrapAround(50, Samples - 51) << false << QStringList() << false << cut;
    // Keeping samples 100 to 19899 drops the first and last segments. The 198 that remain restart
    // at 0, and the last of them is segment_198.
    QTest::newRow("wrap-around on the boundaries")
        << wrapAround(SegmentLength, Samples - SegmentLength - 1) << false
        << expectedTable(Segments - 2, SegmentLength, Clock) << true << QString();
    QTest::newRow("level") << levelCopy() << false << expectedTable(Segments, SegmentLength, Clock)
                           << false << QString();
    QTest::newRow("edit markers") << markerCopy() << false
                                  << expectedTable(Segments, SegmentLength, Clock) << false
                                  << QString();
    // The broken table is checked before any copy, so even a tool that keeps levels writes no
    // table and tells why.
    QTest::newRow("level, table past the end")
        << levelCopy() << true << QStringList() << false
        << "The source's segment table is left out of the output: its segment 2 (start 20000, "
           "length 100) does not lie within the source's 20000 samples.";
  }

  void toolsCarryOrTellTheTable()
  {
    QFETCH(Tool, tool);
    QFETCH(bool, broken);
    QFETCH(QStringList, table);
    QFETCH(bool, measured);
    QFETCH(QString, told);
    const QString path = m_dir.filePath("multi.wv");
    QVERIFY(writeSource(path, tableTags(broken)));
    WaveformSource source;
    QVERIFY(openSource(&source, path, true));
    Outcome out;
    QVERIFY(tool(&source, m_dir.filePath("out.wv"), &out));
    QCOMPARE(out.told.join('\n'), told);
    for (const QString& file : out.files) {
      WvInfo info;
      QVERIFY(VhFileIO::readInformation(file, &info));
      // An empty expected table means the output states no segment count and no segments.
      if (table.isEmpty()) {
        QCOMPARE(info.iSegments, 0);
        QVERIFY(info.segments.isEmpty());
        continue;
      }
      QCOMPARE(shownTable(info), table);
      QCOMPARE(info.segments.size(), table[0].toInt());
      // The expected last file name is segment_198 when the output has fewer than 200 segments
      // (the wrap-around row), otherwise segment_199.
      QCOMPARE(info.segments.last().sFile,
               QString("segment_%1.wv")
                   .arg(Segments - 1 - (table[0].toInt() < Segments ? 1 : 0), 3, 10, QChar('0')));
      QCOMPARE(info.sSettingsFile, QString("list.inf_mswv"));
      // Measuring rows must have levels recomputed from the written samples. The other rows carry
      // the source's stated 3.0.
      if (measured)
        QVERIFY(levelsMatch(file, info));
      else
        QCOMPARE(info.segments.first().dRmsOffs, 3.0);
    }
  }

  // A source without a table gives the tags it gave before: the others
  // where the tool keeps them, none where it keeps none.
  void withoutTableTheTagsStand_data()
  {
    QTest::addColumn<Tool>("tool");
    // Whether the tool carries the source's kept tags into its output.
    QTest::addColumn<bool>("keeps");
    QTest::newRow("resample") << resampleTo(2 * Samples, 2 * Clock) << false;
    QTest::newRow("filter") << filterAt(Clock) << true;
    QTest::newRow("to polar") << toPolar() << false;
    QTest::newRow("wrap-around") << wrapAround(100, Samples - 101) << true;
    QTest::newRow("level") << levelCopy() << true;
  }

  void withoutTableTheTagsStand()
  {
    QFETCH(Tool, tool);
    QFETCH(bool, keeps);
    const QString path = m_dir.filePath("plain.wv");
    // A source with no segment table: only the unknown tag and a SYSTEM tag.
    QVERIFY(writeSource(path, Unknown.toLatin1() + "{SYSTEM: sig}"));
    WaveformSource source;
    QVERIFY(openSource(&source, path, true));
    Outcome out;
    QVERIFY(tool(&source, m_dir.filePath("out.wv"), &out));
    QCOMPARE(out.told, QStringList());
    for (const QString& file : out.files) {
      auto result = readWv(file);
      QVERIFY(result->ok);
      // Only the leading bytes of the output's tags are compared, so a tool may add its own tags
      // after the kept ones.
      const QByteArray expected = keeps ? source.keptTags() : QByteArray();
      QCOMPARE(result->tags.left(expected.size()), expected);
    }
  }

  // A Cancel as the output's segments are measured ends the job there:
  // nothing is written.
  void cancelWhileMeasuringSegmentsWritesNothing()
  {
    const QString path = m_dir.filePath("multi.wv");
    QVERIFY(writeSource(path, tableTags(false)));
    WaveformSource source;
    QVERIFY(openSource(&source, path, true));
    FilterJob job(&source);
    // Cancels as soon as the Saving step begins, after filtering but before any file is created.
    QObject::connect(&job, &ToolJob::stepStarted, [&job](int step) {
      if (step == PeakMatchedJob::Saving)
        job.cancel();
    });
    const QString output = m_dir.filePath("cancelled.wv");
    TraceCapture log;
    const KernelSettings kernel{SincFilter, 0.5, HannSquaredWindow, 21, Clock, 0.3 * Clock};
    QVERIFY(!job.run({kernel, {output, QString(), QString(), Clock}}));
    const QStringList lines = log.texts();
    QVERIFY2(lines.contains("*** Action aborted by user."), qPrintable(lines.join('\n')));
    // No trace of a file being created, and no file on disk, shows the cancel came before writing.
    QVERIFY(lines.filter("Creating waveform file").isEmpty());
    QVERIFY(!QFile::exists(output));
  }

  // File Info and the composer's Insert read a table of any length the
  // file holds, as the opener does.
  void readersTakeLongTables()
  {
    const QString path = m_dir.filePath("long.wv");
    QVERIFY(writeSource(path, tableTags(false)));
    // Asserts the fixture's tags really exceed 4 KiB, so the readers are tried on a long table.
    QVERIFY(tableTags(false).size() > 4 * 1024);
    WvInfo info;
    QVERIFY(VhFileIO::readInformation(path, &info));
    QCOMPARE(info.iSegments, Segments);
    QCOMPARE(info.segments.size(), Segments);
    QCOMPARE(info.segments.last().sFile, QString("segment_199.wv"));
    QCOMPARE(info.llSamples, qint64(Samples));
    WaveformSource viewed;
    // Opened the way a viewer opens it, without the third argument the tool tests pass.
    QVERIFY(openSource(&viewed, path));
    QCOMPARE(viewed.sampleCount(), qint64(Samples));
  }

  // The table's own rule, where the tools' rows cannot reach it.
  void ruleOfTheTable_data()
  {
    QTest::addColumn<QByteArray>("tags");
    QTest::addColumn<SegmentMap>("map");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QString>("told");
    // The table sits between two unrelated tags, to show that rewrites change only the table tags
    // and leave the others in place.
    const QByteArray two = "{A: 1}{MWV_SEGMENT_COUNT: 2}{MWV_SEGMENT_START: 0,10}"
                           "{MWV_SEGMENT_LENGTH: 10,20}{B: 2}";
    QTest::newRow("kept as it stands")
        << two << SegmentMap{30, 1e6, 0, 30, 30, 1e6, true} << two << QString();
    // Taking source samples 10 to 29 of 30 as a 20-sample output keeps only the second segment,
    // its start moved from 10 to 0.
    QTest::newRow("second segment alone")
        << two << SegmentMap{30, 1e6, 10, 20, 20, 1e6, false}
        << QByteArray("{A: 1}{MWV_SEGMENT_COUNT: 1}{MWV_SEGMENT_START: 0}"
                      "{MWV_SEGMENT_LENGTH: 20}{B: 2}")
        << QString();
    // Thirty samples become 90 at three times the clock, so starts 0,10 become 0,30 and lengths
    // 10,20 become 30,60.
    QTest::newRow("tripled") << two << SegmentMap{30, 1e6, 0, 30, 90, 3e6, false}
                             << QByteArray("{A: 1}{MWV_SEGMENT_COUNT: 2}{MWV_SEGMENT_START: 0,30}"
                                           "{MWV_SEGMENT_LENGTH: 30,60}{B: 2}")
                             << QString();
    // The count states 3 but the start list holds 2 values, so the whole table is dropped and
    // told.
    QTest::newRow("count against its lists")
        << QByteArray("{MWV_SEGMENT_COUNT: 3}{MWV_SEGMENT_START: 0,10}{MWV_SEGMENT_LENGTH: 10,20}")
        << SegmentMap{30, 1e6, 0, 30, 30, 1e6, true} << QByteArray()
        << "The source's segment table is left out of the output: its MWV_SEGMENT_START tag "
           "holds 2 values for its 3 segments.";
    // A count without starts or lengths is dropped, leaving only the other tags.
    QTest::newRow("no starts") << QByteArray("{A: 1}{MWV_SEGMENT_COUNT: 2}")
                               << SegmentMap{30, 1e6, 0, 30, 30, 1e6, true} << QByteArray("{A: 1}")
                               << "The source's segment table is left out of the output: it "
                                  "states no start and length of its segments.";
    QTest::newRow("no table") << QByteArray("{A: 1}{B: }")
                              << SegmentMap{30, 1e6, 5, 10, 7, 2e6, false}
                              << QByteArray("{A: 1}{B: }") << QString();
  }

  void ruleOfTheTable()
  {
    QFETCH(QByteArray, tags);
    QFETCH(SegmentMap, map);
    QFETCH(QByteArray, result);
    QFETCH(QString, told);
    SegmentTable table(tags);
    // mapTo succeeds exactly when nothing is told.
    QCOMPARE(table.mapTo(map), told.isEmpty());
    QCOMPARE(table.tell(), told);
    QCOMPARE(table.tags(), result);
  }
};

ZINTARA_TEST_MAIN(TestSegmentTable)
#include "tst_segmenttable.moc"
