#include "wavfileaccess.h"

#include "../core/tracecapture.h"
#include "filebytes.h"
#include "fixturedir.h"
#include "iqsink.h"
#include "testmain.h"

#include <QtEndian>

namespace {

QByteArray fmtBody(quint16 format = 1, quint16 channels = 2, quint16 align = 4, quint16 bits = 16)
{
  return le16(format) + le16(channels) + le32(48000) + le32(192000) + le16(align) + le16(bits);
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
    QTest::newRow("not riff") << QByteArray("RIFX").append(riff(data).mid(4)) << "This is not a valid RIFF waveform file.";
    QTest::newRow("not wave") << riff(data).replace(8, 4, "WAVX") << "This is not a valid WAVE waveform file.";
    QTest::newRow("wrapped size") << riff(data, 0xFFFFFFF9u) << "The file size seems to be invalid.";
    QTest::newRow("no size") << QByteArray("RIFF\x01", 5) << "The file size seems to be invalid.";
    QTest::newRow("mono") << riff(chunk("fmt ", fmtBody(1, 1, 2, 16)) + data) << "File must contain 2 channels.";
    QTest::newRow("float") << riff(chunk("fmt ", fmtBody(3)) + data) << "Data Format must be PCM.";
    QTest::newRow("8 bit") << riff(chunk("fmt ", fmtBody(1, 2, 2, 8)) + data) << "Block alignment must be 4 bytes.";
    QTest::newRow("24 bit") << riff(chunk("fmt ", fmtBody(1, 2, 6, 24)) + data) << "Block alignment must be 4 bytes.";
    QTest::newRow("odd width") << riff(chunk("fmt ", fmtBody(1, 2, 4, 12)) + data) << "Data must be 16 bits/sample.";
    QTest::newRow("extended fmt 18") << riff(chunk("fmt ", fmtBody() + le16(0)) + data) << "Format chunk has invalid length.";
    QTest::newRow("extended fmt 40") << riff(chunk("fmt ", fmtBody() + QByteArray(24, 0)) + data) << "Format chunk has invalid length.";
    QTest::newRow("no data chunk") << riff(chunk("fmt ", fmtBody())) << "The file holds no samples.";
    QTest::newRow("empty data chunk") << riff(chunk("fmt ", fmtBody()) + chunk("data", QByteArray())) << "The file holds no samples.";
    QTest::newRow("cut chunk length") << riff(chunk("fmt ", fmtBody()) + "fact\x04\x00") << "No chunk length available in .wav file.";
    QTest::newRow("cut fmt") << riff(chunk("fmt ", fmtBody())).left(32) << "Cannot read header information from file.";
  }

  void refusesUnsupportedHeaders()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    WavFileAccess wav;
    QVERIFY(wav.open(write(bytes)));
    TraceCapture log;
    QVERIFY(!wav.readHeader());
    const QStringList errors = log.texts(4);
    QVERIFY2(errors.contains(message), qPrintable(errors.join('|')));
    WavHeader h;
    QVERIFY(!wav.header(&h)->valid);
  }

  void readsHeaderAndConvertsFullScale()
  {
    const QByteArray bytes = riff(chunk("fmt ", fmtBody()) + chunk("data", frames({-32768, 0, 32767, 1}) + "xy")
                                  + chunk("LIST", QByteArray(12, 'a')));
    WavFileAccess wav;
    QVERIFY(wav.open(write(bytes)));
    TraceCapture log;
    QVERIFY(wav.readHeader());
    const QStringList detail = log.texts(16);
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
    QByteArray tag;
    QVector<float> v;
    QVERIFY(sink.finish(&tag, &v));
    QCOMPARE(tag, QByteArray("IQF"));
    // 10 data bytes: two whole frames, the rest ignored.
    QCOMPARE(v, QVector<float>({-1.0f, 0.0f, 0.999969482421875f, 3.0517578125e-05f}));
  }

  // A chunk of odd length is followed by a pad byte; the chunk after it
  // starts behind that byte.
  void skipsPadByteOfOddChunk()
  {
    const QByteArray odd = chunk("LIST", QByteArray(13, 'a')) + QByteArray(1, '\0');
    const QByteArray bytes = riff(chunk("fmt ", fmtBody()) + odd + chunk("data", frames({-32768, 32767, 0, 1, 2, 3})));
    WavFileAccess wav;
    QVERIFY(wav.open(write(bytes)));
    QVERIFY(wav.readHeader());
    WavHeader h;
    wav.header(&h);
    QCOMPARE(h.dataLength, 12u);
    QCOMPARE(h.dataPos, quint32(bytes.size() - 12));
    IqSink sink;
    QVERIFY(wav.readData(&sink.io, -1));
    QByteArray tag;
    QVector<float> v;
    QVERIFY(sink.finish(&tag, &v));
    QCOMPARE(v.mid(0, 2), QVector<float>({-1.0f, 0.999969482421875f}));
    QCOMPARE(v.size(), 6);
  }

  // Chunks of 8 bytes or less are legal: a 4-byte "fact" (many PCM writers
  // add one), an empty chunk, and data of one or two frames.
  void readsShortChunks_data()
  {
    QTest::addColumn<QByteArray>("chunks");
    QTest::addColumn<QVector<float>>("values");
    const QByteArray fmt = chunk("fmt ", fmtBody());
    const QVector<float> one{-1.0f, 0.5f};
    QTest::newRow("fact of 4") << fmt + chunk("fact", le32(1)) + chunk("data", frames({-32768, 16384})) << one;
    QTest::newRow("empty chunk") << fmt + chunk("JUNK", QByteArray()) + chunk("data", frames({-32768, 16384})) << one;
    QTest::newRow("two frames") << fmt + chunk("data", frames({-32768, 16384, 0, 32767}))
                                << QVector<float>{-1.0f, 0.5f, 0.0f, 0.999969482421875f};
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
    QByteArray tag;
    QVector<float> v;
    QVERIFY(sink.finish(&tag, &v));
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
      QByteArray tag;
      QVector<float> v;
      QVERIFY(sink.finish(&tag, &v));
      const int expected = limit == 1000 ? 1000 : count;
      QCOMPARE(v.size(), 2 * expected);
      for (int k : {0, 999, 65535, 65536, 149999}) {
        if (k >= expected)
          continue;
        QCOMPARE(v[2 * k], float(qint16(k % 30000) * 3.0517578125e-05));
        QCOMPARE(v[2 * k + 1], float(qint16(-(k % 30000)) * 3.0517578125e-05));
      }
    }
  }

  void truncatedDataFailsKeepingWholeFrames()
  {
    QByteArray bytes = riff(chunk("fmt ", fmtBody()) + chunk("data", ramp(100)));
    bytes.chop(4 * 60 + 2); // 39 whole frames remain
    WavFileAccess wav;
    QVERIFY(wav.open(write(bytes)));
    QVERIFY(wav.readHeader());
    IqSink sink;
    TraceCapture log;
    QVERIFY(!wav.readData(&sink.io, -1));
    QVERIFY(log.texts(4).contains("Cannot read data from .wav file."));
    QByteArray tag;
    QVector<float> v;
    QVERIFY(sink.finish(&tag, &v));
    QCOMPARE(v.size(), 2 * 39);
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
    QVERIFY(log.texts(4).contains("File is not open."));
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
