#ifndef TEXTIMPORT_H
#define TEXTIMPORT_H

#include "core/dataline.h"
#include "core/vhfileio.h"

#include <vector>

class BlockSource;
class ProgressLoop;
class QIODevice;
class SampleStore;
struct ImportSettings;
struct ImportTally;
class WaveformParams;

// One text file of a data import, read line by line into the store as
// float pairs: a plain line of numbers by the plain reader (DataLine), every
// other line (a tag, a comment, numbers of another form) by the general
// one. The samples gather in a block, so that the store sees one read and
// one write per block rather than per sample. Of two files, the I file's
// pass stores the I values, and the Q file's pass reads those pairs back a
// block ahead and writes them with their Q.
class TextImport
{
public:
  // What the file holds: I and Q, or the I or the Q of two files.
  enum class Values { Both, I, Q };

  // How a text's characters are stored, as the byte-order mark it begins
  // with says (spreadsheets' "CSV UTF-8", Notepad and PowerShell write one);
  // a text without a mark is UTF-16 when its head is ASCII in two-byte
  // characters, else each line UTF-8 where valid, otherwise a single-byte
  // code page (a spreadsheet's CSV in the system's ANSI code page), whose
  // bytes 0x80-0x9F are read as Windows-1252 has them.
  enum class Coding { CodePage, Utf8, Utf16Le, Utf16Be };

  // The tally as the caller set it up, its count from 0; the Q file's pass
  // takes the pairs that the I file's pass stored.
  TextImport(const ImportSettings& settings, Values values, SampleStore* out, int maxSamples,
             ImportTally& tally);

  // Reads the file to its end or to maxSamples. The clock, comment and
  // copyright of its tags replace those of params, and the count of the
  // samples becomes params' count. False after a reported failure.
  bool read(QIODevice& file, WaveformParams* params, ProgressLoop& progress);

  // Whether the file's numbers have a decimal comma, as far as it was read.
  bool decimalCommas() const { return m_commas == DataLine::Commas::DecimalPoints; }
  // The lines without a number above the first sample, read as a header.
  int headerLines() const { return m_headerLines; }

  // One value of a text line's column (from 1), scaled by format and precision.
  static bool value(const QString& line, int column, double* value, int dataformat, int precision,
                    int signedness);
  // What the head of a data file shows, the lines taken as this reader
  // takes them, in a file of `columns` values a line (2: I and Q).
  static VhFileIO::DataHead inspectHead(const QByteArray& head, int columns);

private:
  // A line is read whole up to this many characters (a comment tag, a
  // row of numbers), which a block always holds.
  static constexpr int LineLimit = 1 << 18;

  enum class Outcome { Go, Stop, Fail };

  // Takes a byte-order mark, and the coding it names.
  bool readMark(BlockSource& source);
  // The lines up to the file's end (Go), the sample limit (Stop) or a
  // failure.
  Outcome readLines(BlockSource& source, ProgressLoop& progress, qint64 fileSize);
  // After the last line, or the one that reached the limit: no byte of a
  // character left over, the Q values as many as the I values, every
  // sample stored.
  bool finish(const BlockSource& source, bool limited);
  // A line's bytes: the plain reader's first, the general one's else.
  Outcome evaluate(const char* bytes, int size);
  // The general reader: any line, its characters decoded.
  Outcome evaluateText(const QString& text);
  Outcome readTag(const QString& line, const QString& text);
  // A CLOCKRATE's text: a number of Hz, a unit after it, a decimal comma.
  Outcome readClock(const QString& content);
  bool isHeaderLine(const QString& line) const;
  Outcome readNumbers(const QString& line, const QString& text);
  // Why a line of numbers gave none: a quoted thousands group, or a
  // header line below the first sample.
  void tellWhyNoNumbers(const QString& line, int found) const;
  // The first line of numbers that holds a comma tells what the file's
  // commas are.
  void decideCommas(const QString& text);
  // A sample read from a line: stored, counted and measured.
  Outcome takeSample(double i, double q);
  bool flush();
  // The Q file's pass: the next block of the pairs the I file's pass stored.
  bool readAhead();

  const ImportSettings& m_settings;
  const Values m_values;
  SampleStore* m_out;
  const int m_maxSamples;
  ImportTally& m_tally;
  const int m_columns;
  DataLine m_plain;
  // A spreadsheet of a decimal-comma locale writes "0,5;0,25" or
  // "0,5<tab>0,25": the file's first line of numbers that holds a comma
  // tells what its commas are, and every line of the file is read alike.
  DataLine::Commas m_commas = DataLine::Commas::Unknown;
  Coding m_coding = Coding::CodePage;
  int m_width = 1;
  bool m_bigEndian = false;
  double m_clock = 0.0;
  QString m_comment;
  QString m_copyright;
  // Line numbers are the lines' ordinals: a CR LF pair ends one line.
  qint64 m_lineNumber = 0;
  // The Q file's values beyond the I file's are only counted, for the refusal.
  const qint64 m_iValues;
  qint64 m_surplus = 0;
  int m_headerLines = 0;
  std::vector<float> m_pairs;
  qint64 m_blockFirst = 0;
  qint64 m_blockRoom;
  // A line of ASCII characters is read as plain bytes in every coding;
  // sized for UTF-16 only.
  std::vector<char> m_narrowed;
};

#endif
