#include "vhfileio.h"

#include "bufferedio.h"
#include "tracer.h"
#include "wvsamples.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Samples converted per block: large enough that device calls and progress
// checks cost nothing per sample.
const int SampleBlock = 1 << 16;
// Longest tag content the readers take.
const int TagContentLimit = 1024;

QByteArray fmt(const char* format, double value)
{
  return QString::asprintf(format, value).toLatin1();
}

QByteArray fmt(const char* format, long value)
{
  return QString::asprintf(format, value).toLatin1();
}

QByteArray typeTag(quint32 typeWord)
{
  if (typeWord == 2)
    return "{TYPE: TLD-WV,0}";
  if (typeWord == 3)
    return "{TYPE: PXN-WV,0}";
  return "{TYPE: KVR-WV,0}";
}

// A comment or copyright must come back from the readers as written: a
// brace would end or open a tag, and the readers take at most 1024 bytes.
QString headerText(QString text, const QString& what)
{
  if (text.contains('{') || text.contains('}')) {
    text.remove('{');
    text.remove('}');
    trace(2, VhFileIO::tr("Braces removed from the %1 text.").arg(what));
  }
  if (text.size() > TagContentLimit) {
    text.truncate(TagContentLimit);
    trace(2, VhFileIO::tr("The %1 text was cut to %2 characters.").arg(what).arg(TagContentLimit));
  }
  return text;
}

// Builds one "{MARKER LIST n: pos:state;...}" tag from the marker bytes fed
// to it in sample order, writing out its text as it grows.
class MarkerListWriter
{
public:
  MarkerListWriter(QIODevice& out, int marker) : m_out(out), m_bit(quint8(1 << (marker - 1)))
  {
    m_text = "{MARKER LIST " + QByteArray::number(marker) + ": ";
  }

  void feed(const quint8* bytes, int count)
  {
    for (int k = 0; k < count; ++k, ++m_pos) {
      const int state = (bytes[k] & m_bit) ? 1 : 0;
      if (state == m_state)
        continue;
      if (m_pos > 0)
        m_text += ';';
      m_text += QByteArray::number(m_pos) + ':' + char('0' + state);
      m_state = state;
    }
    if (m_text.size() > (1 << 20))
      writeOut();
  }

  bool finish()
  {
    m_text += '}';
    return writeOut();
  }

private:
  bool writeOut()
  {
    const bool ok = m_out.write(m_text) == m_text.size();
    m_text.clear();
    return ok;
  }

  QIODevice& m_out;
  quint8 m_bit;
  QByteArray m_text;
  qint64 m_pos = 0;
  int m_state = -1; // so that sample 0 always gives the first entry
};

struct Levels
{
  double rms = 0.0;
  double peak = 0.0;
};

Levels measureLevels(const WaveformParams& params)
{
  double sum = 0.0;
  float peak = 0.0f;
  for (int k = 0; k < params.lSamples; ++k) {
    const float i = params.listI.at(k), q = params.listQ.at(k);
    const float p = i * i + q * q;
    sum += p;
    const float magnitude = std::sqrt(p);
    if (magnitude > peak)
      peak = magnitude;
  }
  Levels levels{std::sqrt(sum / params.lSamples), double(peak)};
  if (levels.rms == 0.0)
    levels.rms = 0.00001;
  if (levels.peak == 0.0)
    levels.peak = 0.00001;
  return levels;
}

void logStatistics(const WaveformParams& params, const Levels& levels)
{
  trace(1, "========== Signal Statistics ==========");
  trace(1, QString::asprintf("ARB clock :%4.3f Hz", params.dClock));
  trace(1, QString::asprintf("MKR clock :%4.3f Hz", params.dMarkerClock));
  trace(1, QString::asprintf("Samples   :%ld", long(params.lSamples)));
  trace(1, QString::asprintf("RMS       :%5.2f (RMS-Offset: %5.2f dBfs)", levels.rms,
                             params.dRmsOffset));
  trace(1, QString::asprintf("PEAK      :%5.2f (PK-Offset: %5.2f dBfs)", levels.peak,
                             params.dPeakOffset));
  trace(1, QString::asprintf("Pk/Av     :%5.2f dB", params.dRmsOffset - params.dPeakOffset));
  trace(1, "=======================================");
}

void putSample(char* out, float i, float q)
{
  qToLittleEndian<qint16>(WvSamples::encode(i), out);
  qToLittleEndian<qint16>(WvSamples::encode(q), out + 2);
}

bool copyTagStore(QIODevice& out, BufferedIO* tags)
{
  if (!tags || !tags->restartAtBegining())
    return true;
  QByteArray bytes;
  char c;
  while (tags->readBytes(1, &c))
    bytes += c;
  return out.write(bytes) == bytes.size();
}

} // namespace

VhFileIO::VhFileIO() = default;

void VhFileIO::cancel()
{
  m_abort = true;
}

void VhFileIO::startProgress()
{
  m_progressClock.start();
}

bool VhFileIO::pollProgress(int percent)
{
  if (m_progressClock.elapsed() <= 100)
    return true;
  emit ProgressUpdate(percent);
  m_progressClock.start();
  QCoreApplication::processEvents();
  if (m_abort) {
    trace(4, tr("Action aborted by user."));
    return false;
  }
  return true;
}

bool VhFileIO::createWaveform(WaveformParams* params, const QString& fileName, BufferedIO* data,
                              BufferedIO* markers, BufferedIO* tags)
{
  m_abort = false;
  const QDateTime now = QDateTime::currentDateTime();
  trace(1, tr("Creating waveform file ") + fileName + "...");
  if (params->lSamples < 1) {
    trace(4, tr("Number of points cannot be zero."));
    return false;
  }
  if (fileName.isEmpty()) {
    trace(4, tr("Waveform file name is empty."));
    return false;
  }
  const bool listsGiven = !params->listI.isEmpty() && !params->listQ.isEmpty();
  const bool listsEmpty = params->listI.isEmpty() && params->listQ.isEmpty();
  if (listsGiven == (data != nullptr) || (!listsGiven && !listsEmpty)) {
    trace(4, tr("Waveform data must come either from memory or from a data stream."));
    return false;
  }
  if (listsGiven && (params->listI.size() < params->lSamples || params->listQ.size() < params->lSamples)) {
    trace(4, tr("Waveform data holds fewer values than the number of points."));
    return false;
  }
  const bool markersFromList = !params->listMarkers.isEmpty() && !markers;
  if (markersFromList && params->listMarkers.size() < params->lSamples) {
    trace(4, tr("Marker data holds fewer values than the number of points."));
    return false;
  }
  if (data && !data->checkTag("IQF")) {
    trace(4, tr("Cannot read data stream header."));
    return false;
  }
  if (markers && !markers->restartAtBegining()) {
    trace(4, tr("Cannot setup buffer for temporary marker file."));
    return false;
  }
  emit ProgressUpdate(0);

  Levels levels;
  if (!params->bLevelOffsetsGiven && listsGiven) {
    trace(1, tr("Calculating Peak and RMS data from waveform..."));
    levels = measureLevels(*params);
    params->dRmsOffset = 20.0 * std::log10(1.0 / levels.rms);
    params->dPeakOffset = 20.0 * std::log10(1.0 / levels.peak);
  }
  logStatistics(*params, levels);

  // Written beside the target and put in its place only when complete, so a
  // failure or cancel never leaves a truncated file or destroys an old one.
  QSaveFile out(fileName);
  if (!out.open(QIODevice::WriteOnly)) {
    trace(4, tr("Error opening output file."));
    return false;
  }
  emit ProgressUpdate(10);

  QByteArray head = typeTag(params->iType);
  const QString comment = headerText(params->sComment, tr("comment"));
  const QString copyright = headerText(params->sCopyright, tr("copyright"));
  if (!comment.isEmpty())
    head += "{COMMENT:" + comment.toLatin1() + "}";
  if (!copyright.isEmpty())
    head += "{COPYRIGHT:" + copyright.toLatin1() + "}";
  const QDate date = now.date();
  const QTime time = now.time();
  head += QString::asprintf("{DATE:%04d-%02d-%02d;%02d:%02d:%02d}", date.year(), date.month(),
                            date.day(), time.hour(), time.minute(), time.second())
              .toLatin1();
  head += fmt("{CLOCK:%f}", params->dClock);
  head += fmt("{CLOCK MARKER:%f}", params->dMarkerClock);
  head += QString::asprintf("{LEVEL OFFS:%f,%f}", params->dRmsOffset, params->dPeakOffset).toLatin1();
  head += fmt("{SAMPLES:%ld}", long(params->lSamples));
  out.write(head);
  copyTagStore(out, tags);

  if (!writeMarkerLists(out, *params, markers))
    return false;

  emit ProgressUpdate(50);
  out.write(fmt("{WAVEFORM-%ld: #", 4L * params->lSamples + 1));
  if (!writeSamples(out, *params, data))
    return false;
  out.write("}");
  if (!out.commit()) {
    trace(4, tr("Error writing output file."));
    return false;
  }
  emit ProgressUpdate(100);
  trace(1, tr("Waveform file generated."));
  return true;
}

bool VhFileIO::writeMarkerLists(QIODevice& out, const WaveformParams& params, BufferedIO* markers)
{
  const bool fromList = !params.listMarkers.isEmpty() && !markers;
  const bool fromStream = params.listMarkers.isEmpty() && markers;
  const int count = params.lSamples;
  if (fromList) {
    trace(1, tr("Creating marker trace from memory buffer..."));
    out.write(fmt("{CONTROL LENGTH:%ld}", long(count)));
    for (int n = 1; n <= 4; ++n) {
      MarkerListWriter list(out, n);
      list.feed(params.listMarkers.constData(), count);
      list.finish();
    }
  } else if (fromStream) {
    trace(1, tr("Creating marker trace from temporary marker file ..."));
    out.write(fmt("{CONTROL LENGTH: %ld}", long(count)));
    std::vector<quint8> block(SampleBlock);
    for (int n = 1; n <= 4; ++n) {
      if (n > 1 && !markers->restartAtBegining()) {
        trace(4, tr("Error resetting buffer for temporary marker data."));
        return false;
      }
      MarkerListWriter list(out, n);
      for (int done = 0; done < count;) {
        const int step = qMin(SampleBlock, count - done);
        if (!markers->readBytes(step, reinterpret_cast<char*>(block.data()))) {
          trace(4, tr("Error reading marker data from temporary file."));
          return false;
        }
        list.feed(block.data(), step);
        done += step;
      }
      list.finish();
    }
  }
  return true;
}

bool VhFileIO::writeSamples(QIODevice& out, const WaveformParams& params, BufferedIO* data)
{
  const int count = params.lSamples;
  std::vector<float> pairs(data ? 2 * SampleBlock : 0);
  QByteArray words(4 * SampleBlock, 0);
  startProgress();
  for (int done = 0; done < count;) {
    if (!pollProgress(50 + int(50LL * done / count)))
      return false;
    const int step = qMin(SampleBlock, count - done);
    char* w = words.data();
    if (data) {
      if (!data->readBytes(8 * step, reinterpret_cast<char*>(pairs.data()))) {
        trace(4, tr("Error reading waveform data from temporary file."));
        return false;
      }
      for (int k = 0; k < step; ++k)
        putSample(w + 4 * k, pairs[2 * k], pairs[2 * k + 1]);
    } else {
      const float* i = params.listI.constData() + done;
      const float* q = params.listQ.constData() + done;
      for (int k = 0; k < step; ++k)
        putSample(w + 4 * k, i[k], q[k]);
    }
    out.write(w, 4 * step);
    done += step;
  }
  return true;
}

int VhFileIO::typeWordForFormat(int* format)
{
  return (format && *format == 5) ? 3 : 1;
}

bool VhFileIO::listLocalFiles(QStringList* files, qint64* totalBytes, const QString& folder)
{
  *totalBytes = 0;
  const QDir dir(folder);
  const QFileInfoList subFolders =
      dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
  for (const QFileInfo& sub : subFolders) {
    QStringList subFiles;
    qint64 subBytes = 0;
    if (!listLocalFiles(&subFiles, &subBytes, sub.filePath()))
      return false;
    *totalBytes += subBytes;
    *files += subFiles;
  }
  const QFileInfoList entries =
      dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
  for (const QFileInfo& file : entries) {
    *totalBytes += file.size();
    files->append(folder + "/" + file.fileName());
  }
  return true;
}
