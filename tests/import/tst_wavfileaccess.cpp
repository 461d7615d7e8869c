#include "import/wavfileaccess.h"

#include "core/sourcestamp.h"
#include "tests/core/tracecapture.h"
#include "tests/import/filebytes.h"
#include "tests/import/fixturedir.h"
#include "tests/import/iqsink.h"
#include "tests/support/testmain.h"

#include <QFile>
#include <QtEndian>

namespace {

QByteArray fmtBody(quint16 format = 1, quint16 channels = 2, quint16 align = 4, quint16 bits = 16,
                   quint32 rate = 48000)
{
  return le16(format) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

// The sub-format GUID of a standard format: its code, then the fixed tail
// {0000xxxx-0000-0010-8000-00AA00389B71} in its stored byte order.
QByteArray subFormat(quint16 code)
{
  return le16(code) + QByteArray::fromHex("000000001000800000aa00389b71");
}

// WAVE_FORMAT_EXTENSIBLE, 40 bytes: the basic fields with code 0xFFFE, cbSize
// 22, the valid bits, the channel mask (front left and right) and the GUID.
QByteArray extensibleBody(quint16 code, quint16 channels = 2, quint16 bits = 16)
{
  const quint16 align = quint16(channels * bits / 8);
  return fmtBody(0xFFFE, channels, align, bits) + le16(22) + le16(bits) + le32(3) + subFormat(code);
}

const QString onlyPcm16 = "; only 16-bit stereo PCM can be imported.";

// Every sample of the file whose header was read, as the stream gets it.
bool readAll(WavFileAccess& wav, QVector<float>* values)
{
  IqSink sink;
  return wav.readData(&sink.io, -1) && sink.finish(values);
}

QByteArray frames(const QVector<qint16>& values)
{
  QByteArray b;
  for (qint16 v : values)
    b += le16(quint16(v));
  return b;
}

QByteArray ramp(int count)
{
  QVector<qint16> v;
  for (int k = 0; k < count; ++k)
    v << qint16(k % 30000) << qint16(-(k % 30000));
  return frames(v);
}

} // namespace

class TestWavFileAccess : public QObject
{
  Q_OBJECT

  FixtureDir dir{".wav"};

  QString write(const QByteArray& bytes) { return dir.write(bytes); }

private slots:
  void initTestCase() { setTraceMask(0x1F); }

  void refusesUnsupportedHeaders_data()
  {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray data = chunk("data", ramp(4));
    QTest::newRow("not riff") << QByteArray("RIFX").append(riff(data).mid(4))
                              << "This is not a valid RIFF waveform file.";
    QTest::newRow("not wave") << riff(data).replace(8, 4, "WAVX")
                              << "This is not a valid WAVE waveform file.";
    QTest::newRow("wrapped size") << riff(data, 0xFFFFFFF9u)
                                  << "The file size seems to be invalid.";
    QTest::newRow("no size") << QByteArray("RIFF\x01", 5) << "The file size seems to be invalid.";
    QTest::newRow("mono") << riff(chunk("fmt ", fmtBody(1, 1, 2, 16)) + data)
                          << "File must contain 2 channels.";
    QTest::newRow("a-law") << riff(chunk("fmt ", fmtBody(6, 2, 2, 8) + le16(0)) + data)
                           << "Data Format must be PCM.";
    // Other sample formats are named, with what the wizard takes instead.
    QTest::newRow("float, 18-byte fmt")
        << riff(chunk("fmt ", fmtBody(3, 2, 8, 32) + le16(0)) + chunk("fact", le32(2)) + data)
        << "The file holds 32-bit stereo floating-point samples" + onlyPcm16;
    QTest::newRow("float extensible")
        << riff(chunk("fmt ", extensibleBody(3, 2, 32)) + data)
        << "The file holds 32-bit stereo floating-point samples" + onlyPcm16;
    QTest::newRow("mono float") << riff(chunk("fmt ", fmtBody(3, 1, 4, 32)) + data)
                                << "The file holds 32-bit mono floating-point samples" + onlyPcm16;
    QTest::newRow("8 bit") << riff(chunk("fmt ", fmtBody(1, 2, 2, 8)) + data)
                           << "The file holds 8-bit stereo PCM samples" + onlyPcm16;
    QTest::newRow("24 bit") << riff(chunk("fmt ", fmtBody(1, 2, 6, 24)) + data)
                            << "The file holds 24-bit stereo PCM samples" + onlyPcm16;
    QTest::newRow("24 bit extensible") << riff(chunk("fmt ", extensibleBody(1, 2, 24)) + data)
                                       << "The file holds 24-bit stereo PCM samples" + onlyPcm16;
    QTest::newRow("32 bit") << riff(chunk("fmt ", fmtBody(1, 2, 8, 32)) + data)
                            << "The file holds 32-bit stereo PCM samples" + onlyPcm16;
    QTest::newRow("odd width") << riff(chunk("fmt ", fmtBody(1, 2, 4, 12)) + data)
                               << "Data must be 16 bits/sample.";
    QTest::newRow("short fmt") << riff(chunk("fmt ", fmtBody().left(14)) + data)
                               << "Format chunk has invalid length.";
    QTest::newRow("short extensible") << riff(chunk("fmt ", fmtBody(0xFFFE) + le16(0)) + data)
                                      << "Format chunk has invalid length.";
    QTest::newRow("unknown sub-format")
        << riff(chunk("fmt ",
                      fmtBody(0xFFFE) + le16(22) + le16(16) + le32(3) + QByteArray(16, 'x')) +
                data)
        << "Data Format must be PCM.";
    QTest::newRow("cut extensible") << riff(chunk("fmt ", extensibleBody(1))).left(50)
                                    << "Cannot read header information from file.";
    // A file that does not say how its samples are stored cannot be read.
    QTest::newRow("no fmt chunk")
        << riff(data) << "The file has no format chunk, so the form of its samples is unknown.";
    QTest::newRow("no data chunk")
        << riff(chunk("fmt ", fmtBody())) << "The file holds no samples.";
    // Samples without a rate could only be given a clock that is made up.
    QTest::newRow("no sample rate") << riff(chunk("fmt ", fmtBody(1, 2, 4, 16, 0)) + data)
                                    << "The file gives a sample rate of 0 Hz.";
    QTest::newRow("empty data chunk")
        << riff(chunk("fmt ", fmtBody()) + chunk("data", QByteArray()))
        << "The file holds no samples.";
    // Eight frames and three more: none of them is dropped without a word.
    QTest::newRow("two data chunks")
        << riff(chunk("fmt ", fmtBody()) + chunk("data", frames(QList<qint16>(16, 100))) +
                chunk("data", frames(QList<qint16>(6, -100))))
        << "The file holds a second 'data' chunk at position 76, after the one at 36: a WAVE "
           "file holds its samples in one, so which of them to import is not known.";
    QTest::newRow("cut chunk length") << riff(chunk("fmt ", fmtBody()) + "fact\x04\x00")
                                      << "No chunk length available in .wav file.";
    QTest::newRow("cut fmt") << riff(chunk("fmt ", fmtBody())).left(32)
                             << "Cannot read header information from file.";
    // Cut short before its samples: the cause, not "no samples" alone.
    QTest::newRow("cut in a LIST before the data")
        << riff(chunk("fmt ", fmtBody()) + chunk("LIST", QByteArray(40, 'a')) + data).left(60)
        << "The file ends inside its 'LIST' chunk at position 36, before any 'data' chunk: it "
           "was cut short and holds no samples.";
  }

  void refusesUnsupportedHeaders()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    WavFileAccess wav;
    QVERIFY(wav.open(write(bytes)));
    TraceCapture log;
    QVERIFY(!wav.readHeader());
    const QStringList errors = log.texts(TraceError);
    QVERIFY2(errors.contains(message), qPrintable(errors.join('|')));
    WavHeader h;
    QVERIFY(!wav.header(&h)->valid);
  }

  void readsHeaderAndConvertsFullScale()
  {
    const QByteArray bytes =
        riff(chunk("fmt ", fmtBody()) + chunk("data", frames({-32768, 0, 32767, 1}) + "xy") +
             chunk("LIST", QByteArray(12, 'a')));
    WavFileAccess wav;
    QVERIFY(wav.open(write(bytes)));
    TraceCapture log;
    QVERIFY(wav.readHeader());
    const QStringList detail = log.texts(TraceDebug);
    QVERIFY(detail.contains("  - ID is 'LIST'."));
    QVERIFY(detail.contains("  - Chunk Length is 12 bytes."));
    WavHeader h;
    wav.header(&h);
    QVERIFY(h.valid);
    QCOMPARE(h.fileSize, quint32(bytes.size()));
    QCOMPARE(h.sampleRate, 48000u);
    QCOMPARE(h.byteRate, 192000u);
    QCOMPARE(h.dataPos, 44u);
    QCOMPARE(h.dataLength, 10u);

    IqSink sink;
    QVERIFY(wav.readData(&sink.io, -1));
    QVector<float> v;
    QVERIFY(sink.finish(&v));
    // 10 data bytes: two whole frames, the rest ignored.
    QCOMPARE(v, codes({-32768, 0, 32767, 1}));
  }

  // The fields behind the basic 16 bytes of a format chunk, as writers add
  // them, are skipped: cbSize (ffmpeg, sox), the extensible layout with
  // the PCM sub-format (sox, scipy), an extension of odd length.
  void readsFormatChunksOfEveryLength_data()
  {
    QTest::addColumn<QByteArray>("fmt");
    QTest::newRow("16 bytes (Python's wave)") << chunk("fmt ", fmtBody());
    QTest::newRow("18 bytes with cbSize") << chunk("fmt ", fmtBody() + le16(0));
    QTest::newRow("40 bytes, extensible PCM") << chunk("fmt ", extensibleBody(1));
    QTest::newRow("odd extension, padded")
        << chunk("fmt ", fmtBody() + le16(1) + "x") + QByteArray(1, '\0');
  }

  void readsFormatChunksOfEveryLength()
  {
    QFETCH(QByteArray, fmt);
    const QByteArray bytes = riff(fmt + chunk("LIST", QByteArray(12, 'a')) +
                                  chunk("data", frames({-32768, 16384, 0, 32767})));
    WavFileAccess wav;
    QVERIFY(wav.open(write(bytes)));
    TraceCapture log;
    QVERIFY2(wav.readHeader(), qPrintable(log.texts(TraceError).join('|')));
    WavHeader h;
    wav.header(&h);
    QCOMPARE(h.sampleRate, 48000u);
    QCOMPARE(h.blockAlign, quint16(4));
    QCOMPARE(h.dataLength, 8u);
    QCOMPARE(h.dataPos, quint32(bytes.size() - 8));
    QVector<float> v;
    QVERIFY(readAll(wav, &v));
    QCOMPARE(v, codes({-32768, 16384, 0, 32767}));
  }

  // Nothing of the file read before stands in for what a file lacks.
  void resetsTheHeaderForEveryFile()
  {
    WavFileAccess wav;
    QVERIFY(wav.open(write(riff(chunk("fmt ", fmtBody()) + chunk("data", ramp(3))))));
    QVERIFY(wav.readHeader());
    QVERIFY(wav.open(write(riff(chunk("data", ramp(3))))));
    QVERIFY(!wav.readHeader());
    WavHeader h;
    wav.header(&h);
    QVERIFY(!h.valid);
    QCOMPARE(h.sampleRate, 0u);
    QCOMPARE(h.blockAlign, quint16(0));
  }

  // A chunk of odd length is followed by a pad byte; the chunk after it
  // starts behind that byte.
  void skipsPadByteOfOddChunk()
  {
    const QByteArray odd = chunk("LIST", QByteArray(13, 'a')) + QByteArray(1, '\0');
    const QByteArray bytes =
        riff(chunk("fmt ", fmtBody()) + odd + chunk("data", frames({-32768, 32767, 0, 1, 2, 3})));
    WavFileAccess wav;
    QVERIFY(wav.open(write(bytes)));
    QVERIFY(wav.readHeader());
    WavHeader h;
    wav.header(&h);
    QCOMPARE(h.dataLength, 12u);
    QCOMPARE(h.dataPos, quint32(bytes.size() - 12));
    QVector<float> v;
    QVERIFY(readAll(wav, &v));
    QCOMPARE(v.mid(0, 2), codes({-32768, 32767}));
    QCOMPARE(v.size(), 6);
  }

  // Chunks of 8 bytes or less are legal: a 4-byte "fact" (many PCM writers
  // add one), an empty chunk, and data of one or two frames.
  void readsShortChunks_data()
  {
    QTest::addColumn<QByteArray>("chunks");
    QTest::addColumn<QVector<float>>("values");
    const QByteArray fmt = chunk("fmt ", fmtBody());
    const QVector<float> one = codes({-32768, 16384});
    QTest::newRow("fact of 4") << fmt + chunk("fact", le32(1)) +
                                      chunk("data", frames({-32768, 16384}))
                               << one;
    QTest::newRow("empty chunk") << fmt + chunk("JUNK", QByteArray()) +
                                        chunk("data", frames({-32768, 16384}))
                                 << one;
    QTest::newRow("two frames") << fmt + chunk("data", frames({-32768, 16384, 0, 32767}))
                                << codes({-32768, 16384, 0, 32767});
  }

  void readsShortChunks()
  {
    QFETCH(QByteArray, chunks);
    QFETCH(QVector<float>, values);
    WavFileAccess wav;
    QVERIFY(wav.open(write(riff(chunks))));
    QVERIFY(wav.readHeader());
    IqSink sink;
    QVERIFY(wav.readData(&sink.io, -1));
    QVector<float> v;
    QVERIFY(sink.finish(&v));
    QCOMPARE(v, values);
  }

  void limitsAndStreamsLongData()
  {
    const int count = 150000; // more than one read block
    WavFileAccess wav;
    QVERIFY(wav.open(write(riff(chunk("fmt ", fmtBody()) + chunk("data", ramp(count))))));
    QVERIFY(wav.readHeader());
    for (qint64 limit : {qint64(1000), qint64(0), qint64(count + 5)}) {
      IqSink sink;
      QVERIFY(wav.readData(&sink.io, limit));
      QVector<float> v;
      QVERIFY(sink.finish(&v));
      const int expected = limit == 1000 ? 1000 : count;
      QCOMPARE(v.size(), 2 * expected);
      for (int k : {0, 999, 65535, 65536, 149999}) {
        if (k >= expected)
          continue;
        QCOMPARE(v[2 * k], code16(qint16(k % 30000)));
        QCOMPARE(v[2 * k + 1], code16(-(k % 30000)));
      }
    }
  }

  // A recording cut short: the whole frames that are there are read, and
  // a warning names both counts.
  void cutRecordingGivesTheFramesPresent()
  {
    QByteArray bytes = riff(chunk("fmt ", fmtBody()) + chunk("data", ramp(100)));
    bytes.chop(4 * 60 + 2); // 39 whole frames remain
    WavFileAccess wav;
    QVERIFY(wav.open(write(bytes)));
    TraceCapture log;
    QVERIFY(wav.readHeader());
    QCOMPARE(
        log.texts(TraceWarning),
        QStringList{"The data chunk announces 100 samples, but the file holds only 39 of them: "
                    "the 39 samples present are imported."});
    WavHeader h;
    QCOMPARE(wav.header(&h)->dataLength / 4, 39u);
    QVector<float> v;
    QVERIFY(readAll(wav, &v));
    QCOMPARE(v.size(), 2 * 39);
    QCOMPARE(v[2 * 38], code16(38));
    QVERIFY(log.texts(TraceError).isEmpty());
  }

  // A file cut after its header was read is refused: the header's data
  // length no longer holds, and nothing is read.
  void fileCutAfterTheHeaderIsRefused()
  {
    const QByteArray bytes = riff(chunk("fmt ", fmtBody()) + chunk("data", ramp(100)));
    const QString path = write(bytes);
    WavFileAccess wav;
    QVERIFY(wav.open(path));
    QVERIFY(wav.readHeader());
    QFile cut(path);
    QVERIFY(cut.resize(bytes.size() - (4 * 60 + 2)));
    IqSink sink;
    TraceCapture log;
    QVERIFY(!wav.readData(&sink.io, -1));
    QCOMPARE(log.texts(TraceError), QStringList{SourceStamp::changedText(path)});
    QVector<float> v;
    QVERIFY(sink.finish(&v));
    QCOMPARE(v.size(), 0);
  }

  // Files whose header states less than they hold: a writer stopped before
  // it patched its header (Python's wave before close(), a recorder killed
  // with the lengths still 0), a chunk without its pad byte. Every frame the
  // file holds is read, and what the header got wrong is told.
  void readsWhatTheFileHolds_data()
  {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QStringList>("warnings");
    const QByteArray fmt = chunk("fmt ", fmtBody());
    const QByteArray all = ramp(2000);
    // What Python's wave writes at its first writeframesraw(): the RIFF and
    // data lengths of that first write; later writes only append.
    QByteArray firstWrite = riff(fmt + chunk("data", all.left(400)));
    firstWrite.append(all.mid(400));
    const QString unstated = "The data chunk states %1 samples, but the file holds 2000 samples "
                             "behind its header: the header was never completed (the recording "
                             "was stopped before its writer closed the file). The 2000 samples "
                             "the file holds are imported.";
    QTest::newRow("python wave before close")
        << firstWrite << 2000 << QStringList{unstated.arg(100)};
    QByteArray killed = riff(fmt + chunk("data", QByteArray()), 36);
    killed.append(all);
    QTest::newRow("lengths never patched") << killed << 2000 << QStringList{unstated.arg(0)};
    QByteArray riffZero = killed;
    qToLittleEndian(quint32(0), riffZero.data() + 4);
    QTest::newRow("RIFF length 0") << riffZero << 2000 << QStringList{unstated.arg(0)};
    // Samples whose first bytes read as a chunk id are still samples.
    QByteArray letters = riff(fmt + chunk("data", QByteArray()), 36);
    letters.append(QByteArray("ABCDEFGH") + all.mid(8));
    QTest::newRow("samples like an id") << letters << 2000 << QStringList{unstated.arg(0)};
    QByteArray oddRest = killed;
    oddRest.append("x");
    QTest::newRow("never patched, odd byte")
        << oddRest << 2000
        << QStringList{unstated.arg(0), "The data chunk ends with 1 bytes of no whole sample "
                                        "frame; they are left out."};
    // What ffmpeg writes to a pipe: both lengths left at 0xFFFFFFFF.
    QByteArray streamed = riff(fmt + chunk("data", all));
    qToLittleEndian(0xFFFFFFFFu, streamed.data() + 4);
    qToLittleEndian(0xFFFFFFFFu, streamed.data() + 40);
    QTest::newRow("streamed to a pipe")
        << streamed << 2000
        << QStringList{"The data chunk states no length (0xFFFFFFFF, as a writer that streams "
                       "its output leaves it): the 2000 samples the file holds are imported."};
    const QByteArray list = chunk("LIST", QByteArray("INFOISFT\x05\0\0\0Lavf5", 17));
    QTest::newRow("LIST without pad byte")
        << riff(fmt + list + chunk("data", ramp(7))) << 7 << QStringList();
    QTest::newRow("data without pad byte")
        << riff(fmt + chunk("data", ramp(5) + "x") + list + QByteArray(1, 0)) << 5
        << QStringList{"The data chunk ends with 1 bytes of no whole sample frame; they are "
                       "left out."};
    QTest::newRow("patched file with a LIST behind")
        << riff(fmt + chunk("data", ramp(9)) + list + QByteArray(1, 0)) << 9 << QStringList();
    QTest::newRow("cut in a LIST behind the samples")
        << riff(fmt + chunk("data", ramp(9)) + list).left(44 + 36 + 12) << 9
        << QStringList{"The file ends inside its 'LIST' chunk at position 80, behind the "
                       "samples: it was cut short there, and the samples are whole."};
  }

  void readsWhatTheFileHolds()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(int, frames);
    QFETCH(QStringList, warnings);
    WavFileAccess wav;
    QVERIFY(wav.open(write(bytes)));
    TraceCapture log;
    const bool read = wav.readHeader();
    const QList<TraceLine> lines = log.lines();
    QVERIFY(read);
    QStringList told;
    for (const TraceLine& line : lines)
      if (line.second == TraceWarning)
        told << line.first;
    QCOMPARE(told, warnings);
    QVector<float> v;
    QVERIFY(readAll(wav, &v));
    QCOMPARE(v.size(), 2 * frames);
    QCOMPARE(v.last(), code16(-((frames - 1) % 30000)));
  }

  void reopenKeepsHeaderNewNameClearsIt()
  {
    const QString path = write(riff(chunk("fmt ", fmtBody()) + chunk("data", ramp(3))));
    WavFileAccess wav;
    QVERIFY(wav.open(path));
    QVERIFY(wav.readHeader());
    wav.close();
    TraceCapture log;
    IqSink closed;
    QVERIFY(!wav.readData(&closed.io, -1));
    QVERIFY(log.texts(TraceError).contains("File is not open."));
    QVERIFY(wav.open(QString()));
    WavHeader h;
    QVERIFY(wav.header(&h)->valid);
    IqSink sink;
    QVERIFY(wav.readData(&sink.io, -1));
    QVERIFY(wav.open(path));
    QVERIFY(!wav.header(&h)->valid);
    QVERIFY(!wav.open(dir.filePath("missing.wav")));
  }
};

ZINTARA_TEST_MAIN(TestWavFileAccess)
#include "tst_wavfileaccess.moc"
