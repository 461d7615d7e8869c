// A waveform of 10^9 samples, as the largest instruments play: a header, a
// hole, and known samples at the start, the middle and the end, through
// View's paging, Level's measurement and Edit Markers' output, each checked
// against the file's bytes read back here by hand.
#include "core/wvsamples.h"
#include "viewers/dlgmarker.h"
#include "viewers/dlgrescale.h"
#include "viewers/dlgview.h"
#include "viewers/pageddialog.h"
#include "viewers/waveformpager.h"
#include "widgets/colorset.h"
#include "widgets/cwidgetiqtrace.h"
#include "widgets/cwidgetspectrum.h"

#include "tests/core/tracecapture.h"
#include "tests/support/formlookup.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testmain.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <memory>
#include <vector>

namespace {

const qint64 Samples = 1000000000;
const qint64 Known = 6000;
const qint64 Middle = 500000000;
const QByteArray MarkerList1 = "{MARKER LIST 1: 0:1;500000000:0;999999990:1}";

// The word pair a known sample carries: it tells its own place.
qint16 knownI(qint64 k)
{
  return qint16(k % 30011 - 15000);
}
qint16 knownQ(qint64 k)
{
  return qint16(k / 30011 % 30011 - 15000);
}

bool known(qint64 k)
{
  return k < Known || (k >= Middle && k < Middle + Known) || k >= Samples - Known;
}

// A cut file states no markers, which could not lie in it.
QByteArray header(bool whole)
{
  const QByteArray markers = "{CONTROL LENGTH:" + QByteArray::number(Samples) + "}" + MarkerList1;
  return "{TYPE: KVR-WV,0}{CLOCK:100000000}{SAMPLES:" + QByteArray::number(Samples) +
         "}{LEVEL OFFS:3.5,0.25}" + (whole ? markers : QByteArray()) + "{WAVEFORM-" +
         QByteArray::number(4 * Samples + 1) + ": #";
}

void writeKnown(QFile& file, qint64 dataStart, qint64 first)
{
  std::vector<qint16> words(2 * Known);
  for (qint64 k = 0; k < Known; ++k) {
    words[size_t(2 * k)] = qToLittleEndian(knownI(first + k));
    words[size_t(2 * k + 1)] = qToLittleEndian(knownQ(first + k));
  }
  file.seek(dataStart + 4 * first);
  file.write(reinterpret_cast<const char*>(words.data()), qint64(words.size() * 2));
}

// The sparse file: the known samples written, the rest a hole of zero words;
// a file holding fewer samples than it states ends early.
bool writeLarge(const QString& path, qint64 holding)
{
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  const QByteArray head = header(holding == Samples);
  file.write(head);
  if (!file.resize(head.size() + 4 * holding + 1))
    return false;
  writeKnown(file, head.size(), 0);
  writeKnown(file, head.size(), Middle);
  if (holding == Samples)
    writeKnown(file, head.size(), Samples - Known);
  file.seek(head.size() + 4 * holding);
  file.write("}");
  return true;
}

// Where a .wv file's sample words begin, found in its bytes.
qint64 dataStartOf(QFile& file)
{
  const QByteArray head = file.read(4096);
  const qint64 tag = head.indexOf("{WAVEFORM-");
  return tag < 0 ? -1 : head.indexOf('#', tag) + 1;
}

bool wordsAt(QFile& file, qint64 dataStart, qint64 first, qint64 count, std::vector<qint16>* words)
{
  words->resize(size_t(2 * count));
  return file.seek(dataStart + 4 * first) &&
         file.read(reinterpret_cast<char*>(words->data()), 4 * count) == 4 * count;
}

WaveformPager* pagerOf(QObject& dialog)
{
  return dialog.findChild<WaveformPager*>();
}

int spectrumTracePixels(QObject& view)
{
  const QImage image = view.findChild<CWidgetSpectrum*>()->grab().toImage();
  const QRgb traceColour = ColorSet().color(ColorSet::AverageTrace, true).rgb();
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      count += image.pixel(x, y) == traceColour;
  return count;
}

// Every known sample of the page holds its own words, every other the hole's.
void verifyPage(WaveformPager* pager)
{
  const QList<IQData>& page = pager->page();
  QCOMPARE(qint64(page.size()), qint64(pager->displayPoints()));
  for (qint64 n = 0; n < page.size(); ++n) {
    const qint64 k = pager->pageStart() + n;
    const float i = WvSamples::decodeKvr(known(k) ? knownI(k) : 0);
    const float q = WvSamples::decodeKvr(known(k) ? knownQ(k) : 0);
    if (page[n].i != i || page[n].q != q)
      QFAIL(qPrintable(QString("sample %1").arg(k)));
  }
}

} // namespace

class TestLargeWaveform : public QObject
{
  Q_OBJECT

private:
  QTemporaryDir m_dir;
  QTemporaryDir m_temps;
  QString m_file;

private slots:
  void initTestCase()
  {
    QVERIFY(m_dir.isValid() && m_temps.isValid());
    m_file = m_dir.filePath("large.wv");
    QVERIFY(writeLarge(m_file, Samples));
  }

  void viewPagesAnywhere()
  {
    TempFolder folder(m_temps.path());
    DlgView view;
    QVERIFY(view.init(m_file));
    QCOMPARE(text(&view, "l_samples"), QString("1000000000"));
    WaveformPager* pager = pagerOf(view);
    verifyPage(pager);
    QCOMPARE(quint8(pager->pageMarkers().first()), quint8(1));
    pager->setPosition(0.5);
    QCOMPARE(pager->pageStart(), Middle - pager->displayPoints() / 2);
    verifyPage(pager);
    QCOMPARE(quint8(pager->pageMarkers().first()), quint8(1));
    QCOMPARE(quint8(pager->pageMarkers().last()), quint8(0));
    pager->moveEnd();
    QCOMPARE(pager->pageStart(), Samples - pager->displayPoints());
    verifyPage(pager);
    QCOMPARE(quint8(pager->pageMarkers().last()), quint8(1));
    QVERIFY(QDir(m_temps.path()).isEmpty());
  }

  void levelMeasuresEverySample()
  {
    // By hand: the hole's words, then every known sample, as the reader sums them.
    const float z = WvSamples::decodeKvr(0);
    const double zeroPower = double(z * z + z * z);
    double sum = double(Samples - 3 * Known) * zeroPower;
    float peak = z * z + z * z;
    for (qint64 k = 0; k < Samples; k = (k == Known            ? Middle
                                         : k == Middle + Known ? Samples - Known
                                                               : k + 1)) {
      if (!known(k))
        continue;
      const float i = WvSamples::decodeKvr(knownI(k));
      const float q = WvSamples::decodeKvr(knownQ(k));
      sum += double(i * i + q * q);
      peak = std::max(peak, i * i + q * q);
    }
    const double rms = 20.0 * std::log10(1.0 / (std::sqrt(sum / double(Samples)) + 1e-7));
    const double peakOffset = 20.0 * std::log10(1.0 / (double(std::sqrt(peak)) + 1e-7));

    TempFolder folder(m_temps.path());
    DlgRescale level;
    QVERIFY(level.init(m_file));
    const WvReadContext& facts = pagerOf(level)->context();
    QVERIFY2(std::abs(facts.dRmsOffs - rms) < 1e-6,
             qPrintable(QString::number(facts.dRmsOffs - rms)));
    QCOMPARE(facts.dPeakOffs, peakOffset);
    QCOMPARE(text(&level, "l_PkOfsData"), QString("%1 dB").arg(-peakOffset, 0, 'f', 2));
    QCOMPARE(facts.dTagRmsOffs, 3.5);
    QVERIFY(QDir(m_temps.path()).isEmpty());
  }

  void editMarkersWritesTheSamplesAndTheEdits()
  {
    const QString output = m_dir.filePath("large_mkr.wv");
    {
      TempFolder folder(m_temps.path());
      DlgMarker editor;
      QVERIFY(editor.init(m_file));
      // Marker 2 set on samples 3 to 10, numbered from 0 in the fields as in View.
      child<QComboBox>(editor, "cb_markers")->setCurrentIndex(2);
      child<QComboBox>(editor, "cb_maction")->setCurrentIndex(MarkerEdits::High);
      field(editor, "le_mkrpos_1")->setVal(3.0);
      field(editor, "le_mkrpos_2")->setVal(10.0);
      child<QPushButton>(editor, "pb_mapply")->click();
      ScriptedPrompts::current()->answer(output);
      child<QPushButton>(editor, "pb_create")->click();
      QVERIFY(!editor.isWindowModified());
      QVERIFY(QDir(m_temps.path()).isEmpty());
    }
    QFile in(m_file), out(output);
    QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::ReadOnly));
    const QByteArray head = out.read(4096);
    QVERIFY(head.contains("{SAMPLES:1000000000}"));
    QVERIFY(head.contains(MarkerList1));
    QVERIFY(head.contains("{MARKER LIST 2: 0:0;3:1;11:0}"));
    QVERIFY(head.contains("{WAVEFORM-4000000001: #"));
    const qint64 inStart = dataStartOf(in);
    out.seek(0);
    const qint64 outStart = dataStartOf(out);
    QCOMPARE(out.size() - outStart, in.size() - inStart);
    for (qint64 first : {qint64(0), Middle - 10, Samples - Known - 10}) {
      std::vector<qint16> a, b;
      QVERIFY(wordsAt(in, inStart, first, Known + 10, &a));
      QVERIFY(wordsAt(out, outStart, first, Known + 10, &b));
      QVERIFY2(a == b, qPrintable(QString("from sample %1").arg(first)));
    }
  }

  // The marker cursors of Edit Markers and Level take and give every sample
  // number of the file exactly, up to its last one.
  // One dialog per tool takes every cursor: Level measures the whole file
  // when it opens it.
  void markerFieldsHoldEverySampleNumber_data()
  {
    QTest::addColumn<bool>("level");
    QTest::newRow("markers") << false;
    QTest::newRow("level") << true;
  }
  void markerFieldsHoldEverySampleNumber()
  {
    QFETCH(bool, level);
    TempFolder folder(m_temps.path());
    std::unique_ptr<PagedDialog> dialog;
    if (level)
      dialog = std::make_unique<DlgRescale>();
    else
      dialog = std::make_unique<DlgMarker>();
    QVERIFY(dialog->init(m_file));
    for (const qint64 cursor : {Samples - 1, Samples - 2, Middle + 1, qint64(123456788)}) {
      pagerOf(*dialog)->setCursor(cursor);
      click(dialog.get(), "pb_set_2");
      QCOMPARE(field(dialog.get(), "le_mkrpos_2")->int64Value(), cursor);
      QCOMPARE(field(dialog.get(), "le_mkrpos_2")->value(), double(cursor));
      field(dialog.get(), "le_mkrpos_1")->setVal(qlonglong(cursor));
      QCOMPARE(field(dialog.get(), "le_mkrpos_1")->int64Value(), cursor);
      click(dialog.get(), "pb_mkr1_stop");
      QCOMPARE(field(dialog.get(), "le_mkrpos_1")->int64Value(), Samples - 1);
    }
  }

  void viewReadsTheLastSampleOfTheFile()
  {
    TempFolder folder(m_temps.path());
    DlgView view;
    QVERIFY(view.init(m_file));
    view.show();
    // Zoomed in to 50 samples at the end, the trace's last pixels hold the last sample.
    pagerOf(view)->setCursor(Samples - 1);
    while (pagerOf(view)->displayPoints() > 50)
      click(&view, "pb_zoomin");
    QCOMPARE(pagerOf(view)->pageStart(), Samples - 50);
    auto* trace = view.findChild<CWidgetIQTrace*>();
    QTest::mouseClick(trace, Qt::LeftButton, {}, QPoint(trace->width() - 2, trace->height() / 3));
    QCOMPARE(text(&view, "l_csr_sample"), QString::number(Samples - 1));
    // At 100 MHz the last samples lie 10 ns apart, near 10 s: the time tells them apart.
    QCOMPARE(text(&view, "l_csr_time"), QString("9.99999999 s"));
    trace->setCursor(48);
    QCOMPARE(text(&view, "l_csr_sample"), QString::number(Samples - 2));
    QCOMPARE(text(&view, "l_csr_time"), QString("9.99999998 s"));
    // The spectrum shows the page zoomed in, and the silent hole on its floor.
    QVERIFY(spectrumTracePixels(view) > 0);
    pagerOf(view)->setPosition(0.25);
    QVERIFY(spectrumTracePixels(view) > 0);
    view.hide();
  }

  void truncatedLargeFileIsRefusedAtOpening()
  {
    const QString cut = m_dir.filePath("cut.wv");
    QVERIFY(writeLarge(cut, Middle + Known));
    TraceCapture log;
    DlgView view;
    QVERIFY(!view.init(cut));
    const QStringList errors = log.texts(TraceError);
    QVERIFY2(errors.contains("WAVEFORM tag states 1000000000 samples, more than the file holds."),
             qPrintable(errors.join(" / ")));
    QVERIFY(!pagerOf(view)->isLoaded());
  }
};

ZINTARA_TEST_MAIN(TestLargeWaveform)
#include "tst_largewaveform.moc"
