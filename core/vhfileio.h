#ifndef VHFILEIO_H
#define VHFILEIO_H

#include "core/importsettings.h"
#include "core/waveformparams.h"
#include "core/wvinfo.h"
#include "core/wvreadcontext.h"

#include <QObject>

#include <atomic>

class CheckedSaveFile;
struct ImportTally;
class SampleReader;
class SampleStore;
class WaveformSource;
class ProgressLoop;
struct WvHeader;

// The waveform-file component: one object serves one write, read or import.
// Connect ProgressUpdate to a progress display and its cancel to cancel().
// Its subjects have files of their own: vhfileio_write.cpp (the writer),
// vhfileio_read.cpp (the sample reader), vhfileio_info.cpp (the information
// reader) and vhfileio_import.cpp (the data importer, whose text files
// TextImport reads).
class VhFileIO : public QObject
{
  Q_OBJECT
public:
  // Samples converted per block: large enough that device calls and progress
  // checks cost nothing per sample.
  static constexpr int SampleBlock = 1 << 16;

  VhFileIO();

  // Threads that make the sample words of a write, the caller's among them
  // (default 1); the file is the same byte for byte whatever their number.
  void setThreads(int count);

  // The file that a write's samples are read from, if any (null: none): a
  // file written from it takes its name only while that file is unchanged,
  // so that no output holds samples of two versions of its source. As read:
  // unchanged is what the source reads through its own descriptor,
  // whatever its name now names (for a write the user chose to make from
  // the file as it was loaded).
  enum class SourceCheck { ByName, AsRead };
  void setSource(const WaveformSource* source, SourceCheck check = SourceCheck::ByName)
  {
    m_source = source;
    m_sourceCheck = check;
  }

  // Samples from params' lists or from data; markers from params' list or
  // from markers (which may be data itself); the kept tags are copied after
  // SAMPLES unchanged.
  bool createWaveform(WaveformParams* params, const QString& fileName, const SampleReader* data,
                      const SampleReader* markers, const QByteArray& tags = QByteArray());
  // The same into out, finished (every byte synced) but not in place: the
  // caller commits it, alone or together with another.
  bool writeWaveform(WaveformParams* params, CheckedSaveFile& out, const SampleReader* data,
                     const SampleReader* markers, const QByteArray& tags = QByteArray());
  // How many sample values (I and Q apart) the last write clipped to full
  // scale, NaN among them: for a caller that tells it where the user looks.
  qint64 valuesClipped() const { return m_valuesClipped; }
  // Puts two finished waveform files in place together: both or neither.
  static bool commitWaveforms(CheckedSaveFile& first, CheckedSaveFile& second);
  // Opens a .wv file for reading in place: parses its header up to the
  // sample block, the marker lists into runs and, when asked, keeps the tags
  // it does not evaluate. Samples are read later, by position.
  bool openWaveform(WaveformSource* source, const QString& fileName, bool keepTags = false,
                    double gainDb = 0.0);
  // Measures an opened source's RMS and peak offsets into its facts, in one
  // scan on that many threads.
  bool measureLevels(WaveformSource* source, int threads);
  // Both, the levels measured on every core: a whole-file job's source.
  bool openMeasured(WaveformSource* source, const QString& fileName, bool keepTags = false);
  static bool readInformation(const QString& fileName, WvInfo* info);
  // What the writer would change in a comment and a copyright so that the
  // readers give them back (a character outside Latin-1 becomes '?'), one
  // line per change: for telling the user before a file is written.
  static QStringList headerTextChanges(const QString& comment, const QString& copyright);
  // What a file cut short lacks, for the places that show or take it; empty
  // for a whole file.
  static QString cutShortText(const WvInfo& info);

  // The family a processed copy of a file of this family is written in:
  // the families written here (KVR-WV, TLD-WV, PXN-WV) stay, the others
  // become KVR-WV with a warning that says so.
  static WaveformFormat typeWordForFormat(const WaveformFormat* format);

  // Text columns or binary samples into a store at full scale 1.0,
  // with the level offsets measured. maxSamples 0 reads all; otherwise
  // at most that many samples are read.
  bool importData(ImportSettings* settings, WaveformParams* params, SampleStore* out,
                  int maxSamples);
  // The most samples that importData can take from the files the settings
  // name (limited by maxSamples as there), for a store that holds them; 0
  // when the files do not tell.
  static qint64 importBound(const ImportSettings& settings, int maxSamples);
  // Whether the last import read text whose numbers have a decimal comma.
  bool decimalCommas() const { return m_decimalCommas; }
  // The lines the last import read as a header above its numbers.
  int headerLines() const { return m_headerLines; }
  // The samples the last import clipped at full scale.
  qint64 clippedSamples() const { return m_clipped; }

  // What the head of a data file shows: whether the importer reads it as
  // text (every line one it skips, reads as a tag or takes numbers from),
  // and whether that text holds numbers with a fraction or an exponent,
  // which only the "Rational" format reads as they are written, or with a
  // decimal comma. A text that begins with a byte-order mark (UTF-8,
  // UTF-16) is read in its coding.
  struct DataHead
  {
    bool text = false;
    bool fractions = false;
    bool decimalComma = false;
    QString content; // the head's characters, without a byte-order mark
  };
  // `columns`: the values a line holds, 1 in each of two files.
  static DataHead inspectDataHead(const QByteArray& head, int columns = 2);

  // The importer's own steps, for the tests: one value of a text line's
  // column (from 1), scaled by format and precision, and a binary value's
  // bytes turned round.
  static bool getValueFromLine(const QString& line, int column, double* value, int dataformat,
                               int precision, int signedness);
  static void reverseBytes(char* data, int count);

public slots:
  void cancel();

signals:
  void ProgressUpdate(int iPercentage);

private:
  // The paced progress of this object's loops, with its abort message.
  ProgressLoop progressLoop();
  // The source still holds what the write read from it; else false, logged.
  bool sourceKept() const;

  bool writeMarkerLists(CheckedSaveFile& out, const WaveformParams& params,
                        const SampleReader* markers);
  bool writeMarkersFromReader(CheckedSaveFile& out, qint64 count, const SampleReader* markers);
  bool writeSamples(CheckedSaveFile& out, const WaveformParams& params, const SampleReader* data);
  // A block's words; the values it clips are added to beyond.
  static bool blockWords(const WaveformParams& params, const SampleReader* data, qint64 first,
                         int step, qint16* words, std::atomic<qint64>* beyond);
  static bool writeWords(CheckedSaveFile& out, const qint16* words, int step);

  struct ReadPass;
  bool scanTags(ReadPass& pass);
  bool readMarkerList(ReadPass& pass, const QString& name);
  bool openSampleBlock(ReadPass& pass, const WvHeader& header);
  static void keepMarkerClock(ReadPass& pass, const WvHeader& header);

  struct BinaryRun;
  bool importBinary(const ImportSettings& settings, QIODevice& first, QIODevice* second,
                    SampleStore* out, int maxSamples, ImportTally& tally);
  bool importText(const ImportSettings& settings, QIODevice& file, int pass, WaveformParams* params,
                  SampleStore* out, int maxSamples, ImportTally& tally);
  bool rescaleImport(const ImportSettings& settings, SampleStore* out, ImportTally& tally);

  bool m_abort = false;
  int m_threads = 1;
  bool m_decimalCommas = false;
  int m_headerLines = 0;
  qint64 m_clipped = 0;
  qint64 m_valuesClipped = 0;
  const WaveformSource* m_source = nullptr;
  SourceCheck m_sourceCheck = SourceCheck::ByName;
};

#endif
