/*
 * Drives the Filter Waveform dialog as a user would, page by page: source file, filter settings
 * with source and filtered spectra side by side, output, and result. Before each test, init makes
 * a new temporary folder holding tones.wv, a 1 MHz source with one in-band and one out-of-band
 * tone and varied marker bytes. Most tests load a source, click Next and Run, then read the
 * written file back and measure its samples, levels, tags and markers. Prompts are answered by the
 * installed script and checked through its record of what was asked, and log lines through
 * TraceCapture. Further tests cover stored settings, the hold on the window during a run,
 * cancelling mid-job, and a dialog run compared with FilterJob run on its own.
 */
#include "core/filterjob.h"
#include "core/siprefix.h"
#include "core/vhfileio.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "tests/core/tracecapture.h"
#include "tests/core/wvreadback.h"
#include "tests/support/filefixture.h"
#include "tests/support/filerowcheck.h"
#include "tests/support/formlookup.h"
#include "tests/support/jobmatch.h"
#include "tests/support/overwritequestion.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testmain.h"
#include "tests/tools/midjob.h"
#include "tests/tools/shapedsources.h"
#include "tools/dlgfilter.h"
#include "widgets/colorset.h"
#include "widgets/cwidgetspectrum.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextEdit>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;
const double kClock = 1e6;
const int kSamples = 4000;
// Whole numbers of cycles in kSamples, so the cyclic filter sees clean tones.
const double kInBandHz = 50e3;
// Above kBandwidth, the band most tests set, while kInBandHz lies below it; with 4000 samples at 1
// MHz the two tones make 200 and 1600 whole cycles.
const double kOutOfBandHz = 400e3;
const double kInBandAmplitude = 0.5;
// The out-of-band tone starts about 28 dB below the in-band one: 20·log10(0.02 / 0.5) ≈ -28.0.
const double kOutOfBandAmplitude = 0.02;
const double kBandwidth = 200e3;

typedef std::complex<double> Iq;

// One component of a Source, a complex exponential of this frequency and amplitude that starts at
// phase zero.
struct Tone
{
  double hz;
  double amplitude;
};

// A source file: the sum of the tones plus a constant, marker bytes as given
// (or none), and one further tag that the filter must carry along.
struct Source
{
  double clock = kClock;
  int samples = kSamples;
  QList<Tone> tones;
  Iq constant = 0.0;
  // Marker byte for each sample index; when left empty, the marker list stays empty.
  std::function<quint8(int)> marker;
  // Index of a sample replaced by the real value 0.9, overriding the tones and the constant there;
  // the default -1 matches no index, so no impulse is placed.
  int impulseAt = -1;

  bool write(const QString& path) const
  {
    WaveformParams params;
    params.dClock = clock;
    params.dMarkerClock = clock;
    params.lSamples = samples;
    params.sComment = "two tones";
    params.sCopyright = "lab";
    for (int n = 0; n < samples; ++n) {
      Iq x = constant;
      for (const Tone& t : tones)
        x += std::polar(t.amplitude, 2 * kPi * t.hz / clock * n);
      if (n == impulseAt)
        x = 0.9;
      params.listI << float(x.real());
      params.listQ << float(x.imag());
      if (marker)
        params.listMarkers << marker(n);
    }
    VhFileIO io;
    // The last argument adds a tag of its own, which writtenFileIsFiltered looks for in the
    // filtered file.
    return io.createWaveform(&params, path, nullptr, nullptr, "{LAB TAG: kept}");
  }
};

// Amplitude of the component at hz, as a tone's amplitude.
double amplitudeAt(const std::vector<std::complex<float>>& x, double hz, double clock)
{
  Iq sum = 0.0;
  // Correlates x with a unit tone at -hz. A tone of amplitude A at hz adds A·N to the sum, and a
  // tone with a whole number of other cycles in the N samples adds nothing. For example, the 0.5
  // tone at 50 kHz over 4000 samples gives 2000, and 2000 / 4000 = 0.5.
  for (size_t k = 0; k < x.size(); ++k)
    sum += Iq(x[k]) * std::polar(1.0, -2 * kPi * hz / clock * double(k));
  return std::abs(sum) / double(x.size());
}

double dB(double ratio)
{
  // Amplitude ratio in decibels: 0.5 gives -6.02 dB and 0.01 gives -40 dB.
  return 20.0 * std::log10(ratio);
}

// The top row of the spectrum's trace in one column, or the height when the
// trace does not reach it: smaller is louder.
int traceTop(const QImage& image, int column)
{
  // Matched by exact RGB, so blended pixels of another shade do not count as the trace.
  const QRgb trace = ColorSet().color(ColorSet::AverageTrace, true).rgb();
  // Rows run top down, so the first match is the trace's highest point; the five columns around
  // column, clamped to the image, let a trace drawn a pixel or two aside still count.
  for (int y = 0; y < image.height(); ++y)
    for (int x = std::max(0, column - 2); x <= std::min(image.width() - 1, column + 2); ++x)
      if (image.pixel(x, y) == trace)
        return y;
  return image.height();
}

// Logs each line as it comes and lets a step act on it, as a user's event
// would arrive while the engine lets events through.
class TraceHook
{
public:
  explicit TraceHook(std::function<void(const QString&)> onLine)
  {
    // Lines already waiting in the tracer are taken and dropped, so only lines traced after the
    // hook is made reach onLine.
    m_tracer.takeLines();
    // The connection has no context object; it ends when m_tracer, its sender, is destroyed with
    // the hook, so onLine is not called after the hook is gone.
    QObject::connect(&m_tracer, &Tracer::TraceDataAvailable, [this, onLine] {
      for (const TraceLine& line : m_tracer.takeLines()) {
        // Keeps what follows the line's first double space; when there is none, indexOf gives -1
        // and only the first character is dropped.
        const QString text = line.first.mid(line.first.indexOf("  ") + 2);
        lines << text;
        onLine(text);
      }
    });
  }

  QStringList lines;

private:
  Tracer m_tracer;
};

// Columns of each spectrum's top row in the band's shade.
QList<int> shadedColumns(QObject* dialog)
{
  QList<int> counts;
  for (const char* holder : {"w_spectrum_1", "w_spectrum_2"}) {
    CWidgetSpectrum* spectrum = child<QWidget>(dialog, holder)->findChild<CWidgetSpectrum*>();
    // Both spectra are laid out at 600 by 300 before the grab, so the counts from two calls
    // compare at equal widths.
    spectrum->parentWidget()->resize(600, 300);
    spectrum->parentWidget()->layout()->activate();
    const QImage image = spectrum->grab().toImage();
    const QColor band = ColorSet().color(ColorSet::AppSelection, true);
    int shaded = 0;
    for (int x = 0; x < image.width(); ++x)
      shaded += image.pixelColor(x, 1) == band ? 1 : 0;
    counts << shaded;
  }
  // The source spectrum's count first, then the filtered one's.
  return counts;
}

} // namespace

class TestDlgFilter : public QObject
{
  Q_OBJECT

private slots:
  void init()
  {
    // init runs before each test, so every test starts with a new empty folder; the old folder,
    // with whatever the last test wrote, is removed as the pointer is replaced.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_source = m_dir->filePath("tones.wv");
    Source src;
    src.tones = {{kInBandHz, kInBandAmplitude}, {kOutOfBandHz, kOutOfBandAmplitude}};
    // Runs of 1 over the first 250 of every 1000 samples, 6 on the other multiples of 7, and 0
    // elsewhere: n = 249 gives 1, n = 252 gives 6 and n = 253 gives 0. The marker comparison
    // therefore covers more than one value and more than one run.
    src.marker = [](int n) { return quint8(n % 1000 < 250 ? 1 : (n % 7 == 0 ? 6 : 0)); };
    QVERIFY(src.write(m_source));
  }

  void opensOnTheSourcePage()
  {
    DlgFilter dlg;
    QCOMPARE(dlg.windowTitle(), QString("Filter Waveform"));
    // Page 0 is the source page. pb_next_1 leads to page 1 (settings), pb_next_2 to page 2
    // (output), and a run by pb_create ends on page 3.
    QCOMPARE(page(&dlg), 0);
  }

  // The proposal never names the source itself, whatever dots the path has.
  // The file pages lead with their path fields; the pickers stay buttons.
  void filePagesLeadWithTheirFiles()
  {
    DlgFilter dlg;
    QVERIFY(dlg.init(m_source));
    checkSourceAndTargetPagesLead(&dlg);
  }

  void proposesOutputName_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("proposal");
    QTest::newRow("extension") << "sig.wv"
                               << "sig_filter.wv";
    QTest::newRow("no extension") << "sig"
                                  << "sig_filter";
    // A name made only of a leading dot and a suffix counts as having no extension, so _filter is
    // added at its end.
    QTest::newRow("leading dot only") << ".sig"
                                      << ".sig_filter";
    QTest::newRow("dotted folder") << "v1.2/sig"
                                   << "v1.2/sig_filter";
  }

  void proposesOutputName()
  {
    QFETCH(QString, name);
    QFETCH(QString, proposal);
    DlgFilter dlg;
    // None of these names is created on disk, and init still succeeds on the bare path.
    QVERIFY(dlg.init(m_dir->path() + "/" + name));
    QCOMPARE(text(&dlg, "le_infile"), m_dir->filePath(name));
    QCOMPARE(text(&dlg, "le_outfile"), m_dir->filePath(proposal));
    QVERIFY(text(&dlg, "le_outfile") != text(&dlg, "le_infile"));
  }

  void sourceChooserListsWaveforms()
  {
    DlgFilter dlg;
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    prompts->clear();
    // The script answers the chooser that pb_in1 opens with m_source, and asked records that
    // chooser's title and filter.
    prompts->answer(m_source);
    click(&dlg, "pb_in1");
    QCOMPARE(prompts->asked.size(), 1);
    QCOMPARE(prompts->asked[0].title, QString("Select import file 1"));
    QCOMPARE(prompts->asked[0].filter, QString("Waveform File (*.wv)"));
    QCOMPARE(text(&dlg, "le_infile"), m_source);
    // Picking a source also proposes the output name, by the same rule as init.
    QCOMPARE(text(&dlg, "le_outfile"), m_dir->filePath("tones_filter.wv"));
  }

  void loadPreparesTheSettingsPage()
  {
    const QString path = m_dir->filePath("ten.wv");
    Source src;
    src.clock = 10e6;
    src.tones = {{1e6, 0.5}};
    QVERIFY(src.write(path));
    DlgFilter dlg;
    QVERIFY(dlg.init(path));
    TraceCapture log;
    click(&dlg, "pb_next_1");
    QCOMPARE(page(&dlg), 1);
    // Loading makes exactly one preview.
    QCOMPARE(log.texts().count("Creating preview of filtered data..."), 1);
    QCOMPARE(field(&dlg, "le_filterfreq")->value(), 4e6);
    QCOMPARE(field(&dlg, "le_clockrate")->value(), 10e6);
    QCOMPARE(field(&dlg, "le_src_clock")->value(), 10e6);
    field(&dlg, "le_filterfreq")->setVal(9e6);
    // 9 MHz is held to 5 MHz, half the 10 MHz clock, the edge that the f1 and f2 labels show
    // below.
    QCOMPARE(field(&dlg, "le_filterfreq")->value(), 5e6);
    QCOMPARE(child<QTextEdit>(&dlg, "te_comment")->toPlainText(), QString("two tones"));
    QCOMPARE(text(&dlg, "le_copyright"), QString("lab"));
    QCOMPARE(child<QLabel>(&dlg, "l_f1_min")->text(), " " + formatWithSiPrefix(-5e6, "Hz"));
    QCOMPARE(child<QLabel>(&dlg, "l_f2_max")->text(), formatWithSiPrefix(5e6, "Hz") + " ");
  }

  void loadFailures()
  {
    DlgFilter dlg;
    TraceCapture log;
    // With the source field cleared, Next does nothing at all: no page change and no log line.
    child<QLineEdit>(&dlg, "le_infile")->clear();
    click(&dlg, "pb_next_1");
    QCOMPARE(page(&dlg), 0);
    QVERIFY(log.texts().isEmpty());

    child<QLineEdit>(&dlg, "le_infile")->setText(m_dir->filePath("missing.wv"));
    click(&dlg, "pb_next_1");
    QCOMPARE(page(&dlg), 0);
    QVERIFY(log.texts(TraceError).contains("Reading failed."));
    QVERIFY(statusText(&dlg).endsWith("Filtering failed"));
    // Nothing half-read is left to filter.
    click(&dlg, "pb_create");
    // Run from page 0 after the failed load has no buffers to filter, and the log says so.
    QVERIFY(log.texts(TraceError).contains("Internal error: Buffers not available."));
  }

  // A file that is no waveform is refused over the dialog, in plain words
  // and with at most a short printable excerpt of its bytes.
  void aFileThatIsNoWaveformIsToldPlainly()
  {
    const QString binary = m_dir->filePath("picture.wv");
    QFile file(binary);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray bytes("\x89PNG\r\n\x1a\n{");
    // The 300 bytes k·37 mod 251 spread over 0 to 250 (k = 7 gives 8, k = 8 gives 45), so both
    // control bytes and bytes above ASCII occur.
    for (int k = 0; k < 300; ++k)
      bytes += char(k * 37 % 251);
    file.write(bytes);
    file.close();
    DlgFilter dlg;
    QVERIFY(dlg.init(binary));
    ScriptedPrompts::current()->clear();
    click(&dlg, "pb_next_1");
    QCOMPARE(page(&dlg), 0);
    const auto asked = ScriptedPrompts::current()->asked;
    QCOMPARE(asked.size(), 1);
    const QString told = asked.first().text;
    QVERIFY2(told.contains("The file is not a waveform file."), qPrintable(told));
    QVERIFY2(told.contains("Reading failed."), qPrintable(told));
    // Every line stays under 100 characters and every character is printable ASCII, so no raw byte
    // outside 0x20 to 0x7E reaches the message.
    for (const QString& line : told.split('\n'))
      QVERIFY2(line.size() < 100, qPrintable(line));
    for (const QChar c : told)
      QVERIFY2(c == '\n' || (c.unicode() >= 0x20 && c.unicode() < 0x7F), qPrintable(told));
    // Cleared so this prompt does not reach the next test's counts; the script stays installed for
    // the whole run.
    ScriptedPrompts::current()->clear();
  }

  void previewNotesItsLength_data()
  {
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("shown");
    QTest::newRow("short file whole") << 2500 << 2500;
    // A 50000-sample file previews only its first 10000 samples, and the label says so; 2500
    // samples are previewed whole.
    QTest::newRow("long file, first part") << 50000 << 10000;
  }

  void previewNotesItsLength()
  {
    QFETCH(int, samples);
    QFETCH(int, shown);
    const QString path = m_dir->filePath("len.wv");
    Source src;
    src.samples = samples;
    src.tones = {{kInBandHz, 0.5}};
    QVERIFY(src.write(path));
    DlgFilter dlg;
    QVERIFY(dlg.init(path));
    click(&dlg, "pb_next_1");
    QCOMPARE(child<QLabel>(&dlg, "l_addinfo")->text(),
             QString("The preview is based on the first %1 samples.").arg(shown));
  }

  // Source and filtered spectrum side by side: the in-band tone stands in
  // both, the out-of-band tone only in the source's.
  void previewShowsOutOfBandToneAttenuated()
  {
    DlgFilter dlg;
    QVERIFY(dlg.init(m_source));
    click(&dlg, "pb_next_1");
    field(&dlg, "le_filterfreq")->setVal(kBandwidth);
    CWidgetSpectrum* in = child<QWidget>(&dlg, "w_spectrum_1")->findChild<CWidgetSpectrum*>();
    CWidgetSpectrum* out = child<QWidget>(&dlg, "w_spectrum_2")->findChild<CWidgetSpectrum*>();
    QVERIFY(in && out);
    const QSize size(1024, 450);
    in->parentWidget()->resize(size);
    out->parentWidget()->resize(size);
    in->parentWidget()->layout()->activate();
    out->parentWidget()->layout()->activate();
    const QImage source = in->grab().toImage();
    const QImage filtered = out->grab().toImage();
    auto column = [](const QImage& image, double hz) {
      // Maps a frequency to its column, with 0 Hz at the centre and ±clock/2 at the edges: on a
      // 1024-pixel grab, 400 kHz lands at 1024 × 0.9 ≈ 921 and 50 kHz at 563.
      return int(image.width() * (0.5 + hz / kClock));
    };
    // Takes the grab's height as 150 dB: a 450-pixel grab gives 3 pixels per dB, so 40 dB is 120
    // rows and 2 dB is 6.
    const double pixelsPerDb = source.height() / 150.0;
    const int sourceHigh = traceTop(source, column(source, kOutOfBandHz));
    const int filteredHigh = traceTop(filtered, column(filtered, kOutOfBandHz));
    // The source's out-of-band tone has to reach the top third, so a missing trace, which traceTop
    // reports as the full height, cannot pass as a loud one.
    QVERIFY2(sourceHigh < source.height() / 3, qPrintable(QString::number(sourceHigh)));
    QVERIFY2(filteredHigh - sourceHigh > 40 * pixelsPerDb,
             qPrintable(QString("%1 %2").arg(sourceHigh).arg(filteredHigh)));
    const int sourceLow = traceTop(source, column(source, kInBandHz));
    const int filteredLow = traceTop(filtered, column(filtered, kInBandHz));
    QVERIFY2(std::abs(filteredLow - sourceLow) <= 2 * pixelsPerDb,
             qPrintable(QString("%1 %2").arg(sourceLow).arg(filteredLow)));
  }

  // Run: the in-band tone keeps its level, the out-of-band tone is gone, and
  // the file keeps the source's peak, markers, further tags and length.
  void writtenFileIsFiltered()
  {
    DlgFilter dlg;
    QVERIFY(dlg.init(m_source));
    click(&dlg, "pb_next_1");
    field(&dlg, "le_filterfreq")->setVal(kBandwidth);
    click(&dlg, "pb_next_2");
    click(&dlg, "pb_create");
    QCOMPARE(page(&dlg), 3);
    QVERIFY2(statusText(&dlg).endsWith("Filtering completed"), qPrintable(statusText(&dlg)));
    // The rescaling to the source's peak is reported in the status pane, and the peak check below
    // holds it to within 0.05 dB.
    QVERIFY(statusText(&dlg).contains("Rescaling to same peak level"));

    auto source = readWv(m_source);
    QVERIFY(source->ok);
    auto result = readWv(m_dir->filePath("tones_filter.wv"));
    QVERIFY(result->ok);
    QCOMPARE(result->ctx.lSamples, kSamples);
    QCOMPARE(result->ctx.dClock, kClock);
    QCOMPARE(result->markers, source->markers);
    QVERIFY2(result->tags.contains("{LAB TAG: kept}"), result->tags.constData());
    QVERIFY2(std::fabs(result->ctx.dPeakOffs - source->ctx.dPeakOffs) < 0.05,
             qPrintable(QString::number(result->ctx.dPeakOffs - source->ctx.dPeakOffs)));
    // The level tags written in the file agree with what the reader measures of the samples.
    QVERIFY(std::fabs(result->ctx.dTagPeakOffs - result->ctx.dPeakOffs) < 0.05);
    QVERIFY(std::fabs(result->ctx.dTagRmsOffs - result->ctx.dRmsOffs) < 0.05);
    const double inBand = amplitudeAt(result->samples, kInBandHz, kClock);
    QVERIFY2(std::fabs(dB(inBand / kInBandAmplitude)) < 0.5, qPrintable(QString::number(inBand)));
    const double outOfBand = amplitudeAt(result->samples, kOutOfBandHz, kClock);
    // More than 50 dB down, so the 0.02 tone has to fall under about 6.3e-5.
    QVERIFY2(dB(outOfBand / kOutOfBandAmplitude) < -50, qPrintable(QString::number(outOfBand)));
  }

  // A source whose peak lies beyond full scale (I and Q both at full scale)
  // brings its filtered result there too: what passes full scale in I or Q
  // the writer clips, and the run says how many samples and states the
  // levels of what was written.
  // The dialog runs the tool's job: what it writes is what the job writes
  // alone with the same kernel and output, over every filter type, windows,
  // lengths and a result the writer clips.
  void dialogWritesWhatItsJobWrites_data()
  {
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("typeRow");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("length");
    QTest::addColumn<double>("bandwidth");
    QTest::addColumn<double>("parameter");
    // typeRow is the combo's row and type the FilterType the job gets, paired in each row; the
    // window number serves both as the combo's index and as the kernel's window.
    QTest::newRow("rectangular") << "tone" << 0 << int(SincFilter) << int(HannSquaredWindow) << 150
                                 << 100e3 << 0.22;
    QTest::newRow("cosine") << "tone" << 1 << int(RaisedCosineFilter) << 2 << 63 << 200e3 << 0.35;
    QTest::newRow("root cosine") << "constant" << 2 << int(RootCosineFilter) << 1 << 101 << 150e3
                                 << 0.5;
    QTest::newRow("gauss") << "tone" << 3 << int(GaussianFilter) << 6 << 40 << 150e3 << 0.4;
    // Every seventh sample sits at (1, 1) and the band is 400 kHz wide, so the two writers are
    // also compared on a result they clip.
    QTest::newRow("beyond full scale") << "beyond full scale" << 0 << int(SincFilter)
                                       << int(HannSquaredWindow) << 150 << 400e3 << 0.22;
  }

  void dialogWritesWhatItsJobWrites()
  {
    QFETCH(QString, shape);
    QFETCH(int, typeRow);
    QFETCH(int, type);
    QFETCH(int, window);
    QFETCH(int, length);
    QFETCH(double, bandwidth);
    QFETCH(double, parameter);
    const QString source = m_dir->filePath("shaped.wv");
    QVERIFY(ShapedSources::write(source, shape, kSamples));
    DlgFilter dlg;
    QVERIFY(dlg.init(source));
    click(&dlg, "pb_next_1");
    child<QComboBox>(&dlg, "cb_filtertype")->setCurrentIndex(typeRow);
    child<QComboBox>(&dlg, "cb_windowtype")->setCurrentIndex(window);
    field(&dlg, "le_filterlength")->setVal(length);
    field(&dlg, "le_filterfreq")->setVal(bandwidth);
    field(&dlg, "le_filterparam")->setVal(parameter);
    click(&dlg, "pb_next_2");
    click(&dlg, "pb_create");
    QVERIFY2(statusText(&dlg).endsWith("Filtering completed"), qPrintable(statusText(&dlg)));

    WaveformSource opened;
    // The job works from its own opening of the same source file, apart from the dialog.
    QVERIFY(openSource(&opened, source, true));
    FilterJob job(&opened);
    // The fields in the order given here: type, parameter, window, length, clock and bandwidth;
    // the clock is kClock, the source's own.
    const KernelSettings kernel{FilterType(type), parameter, window, length, kClock, bandwidth};
    const QString alone = m_dir->filePath("alone.wv");
    // Written to alone.wv at kClock; compareWritten then holds the dialog's file to that one.
    QVERIFY(job.run({kernel, {alone, QString(), QString(), kClock}}));
    compareWritten(m_dir->filePath("shaped_filter.wv"), alone);
  }

  void resultBeyondFullScaleIsToldAndStatedAsWritten()
  {
    const QString corners = m_dir->filePath("corners.wv");
    WaveformParams params;
    params.dClock = params.dMarkerClock = kClock;
    params.lSamples = kSamples;
    // Symbols of four samples on the constellation's corners.
    for (int n = 0; n < kSamples; ++n) {
      const int symbol = (n / 4) * 7 % 11;
      params.listI << ((symbol & 1) ? 1.0f : -1.0f);
      params.listQ << ((symbol & 2) ? 1.0f : -1.0f);
    }
    VhFileIO io;
    QVERIFY(io.createWaveform(&params, corners, nullptr, nullptr, nullptr));
    DlgFilter dlg;
    QVERIFY(dlg.init(corners));
    click(&dlg, "pb_next_1");
    // No pb_next_2 is clicked: Run from the settings page writes to the proposed
    // corners_filter.wv.
    field(&dlg, "le_filterfreq")->setVal(kBandwidth);
    TraceCapture log;
    click(&dlg, "pb_create");
    QVERIFY2(statusText(&dlg).endsWith("Filtering completed"), qPrintable(statusText(&dlg)));
    const QStringList told =
        log.texts(TraceWarning).filter(QRegularExpression("samples exceed full scale"));
    // One warning in all, not one per clipped sample, and the status pane carries the same text.
    QCOMPARE(told.size(), 1);
    QVERIFY(statusText(&dlg).contains(told.first()));
    auto result = readWv(m_dir->filePath("corners_filter.wv"));
    QVERIFY(result->ok);
    // Within the 16-bit words' rounding.
    QVERIFY2(std::abs(result->ctx.dTagPeakOffs - result->ctx.dPeakOffs) < 1e-3,
             qPrintable(QString("tag %1 dB, samples %2 dB")
                            .arg(result->ctx.dTagPeakOffs)
                            .arg(result->ctx.dPeakOffs)));
    QVERIFY2(std::abs(result->ctx.dTagRmsOffs - result->ctx.dRmsOffs) < 1e-3,
             qPrintable(QString("tag %1 dB, samples %2 dB")
                            .arg(result->ctx.dTagRmsOffs)
                            .arg(result->ctx.dRmsOffs)));
  }

  // Sources of every size and level, filtered with the default kernel of
  // 150 taps: each keeps its shape to the edges (a constant stays constant,
  // an in-band tone its frequency and amplitude, silence stays silent) and
  // a level tag its samples measure; a file whose header states a count its
  // block does not hold is refused as it is loaded.
  void sourcesOfEverySize_data()
  {
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("stated");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("long constant") << "constant" << 5000 << 5000 << "kept";
    // One and two samples are far shorter than the 150-tap default kernel.
    QTest::newRow("1-sample constant") << "constant" << 1 << 1 << "kept";
    QTest::newRow("2-sample constant") << "constant" << 2 << 2 << "kept";
    QTest::newRow("8-sample tone") << "tone" << 8 << 8 << "kept";
    QTest::newRow("kernel-long tone") << "tone" << 150 << 150 << "kept";
    QTest::newRow("5-sample full-scale tone") << "full-scale tone" << 5 << 5 << "kept";
    QTest::newRow("10-sample silence") << "silent" << 10 << 10 << "kept";
    // writeStating rewrites the header's SAMPLES tag and block length, so ten samples are stated
    // as 1000.
    QTest::newRow("header states 1000, block holds 10") << "constant" << 10 << 1000 << "refused";
    QTest::newRow("header states 0") << "constant" << 1 << 0 << "refused";
  }

  void sourcesOfEverySize()
  {
    QFETCH(QString, shape);
    QFETCH(int, samples);
    QFETCH(int, stated);
    QFETCH(QString, outcome);
    const QString path = m_dir->filePath("shaped.wv");
    // writeStating is used only when the header must state another count; both paths start from
    // ShapedSources::write.
    QVERIFY(stated == samples ? ShapedSources::write(path, shape, samples)
                              : ShapedSources::writeStating(path, samples, stated));
    DlgFilter dlg;
    QVERIFY(dlg.init(path));
    TraceCapture log;
    click(&dlg, "pb_next_1");
    if (outcome == "refused") {
      QCOMPARE(page(&dlg), 0);
      // Refused at load just as a missing file is, with the same log line and status.
      QVERIFY(log.texts(TraceError).contains("Reading failed."));
      QVERIFY(statusText(&dlg).endsWith("Filtering failed"));
      return;
    }
    click(&dlg, "pb_create");
    QVERIFY2(statusText(&dlg).endsWith("Filtering completed"), qPrintable(statusText(&dlg)));
    // The test demands no full-scale warning for any of these shapes, the 5-sample full-scale tone
    // included.
    QVERIFY(log.texts(TraceWarning).filter("exceed full scale").isEmpty());
    auto result = readWv(m_dir->filePath("shaped_filter.wv"));
    QVERIFY(result->ok);
    // The length is kept even when the source is shorter than the kernel.
    QCOMPARE(result->ctx.lSamples, qint64(samples));
    QString why;
    QVERIFY2(ShapedSources::keepsShape(result->samples, shape, &why), qPrintable(why));
    QVERIFY2(ShapedSources::levelMismatch(result->ctx).isEmpty(),
             qPrintable(ShapedSources::levelMismatch(result->ctx)));
  }

  // An impulse under a one-sample marker comes out centred on that marker,
  // for even lengths as for odd ones.
  void markersStayAligned_data()
  {
    QTest::addColumn<int>("length");
    QTest::newRow("even 150") << 150;
    QTest::newRow("odd 151") << 151;
    QTest::newRow("even 6") << 6;
    QTest::newRow("longest 201") << 201;
  }

  void markersStayAligned()
  {
    QFETCH(int, length);
    // constexpr, so the marker lambda below reads it without a capture.
    constexpr int at = 1000;
    const QString path = m_dir->filePath("pulse.wv");
    Source src;
    src.impulseAt = at;
    src.marker = [](int n) { return quint8(n == at ? 1 : 0); };
    QVERIFY(src.write(path));
    DlgFilter dlg;
    QVERIFY(dlg.init(path));
    // Set on the source page, before loading; the rows cover even and odd lengths, including 6 and
    // 201.
    field(&dlg, "le_filterlength")->setVal(length);
    click(&dlg, "pb_next_1");
    click(&dlg, "pb_create");
    QVERIFY(statusText(&dlg).endsWith("Filtering completed"));
    auto result = readWv(m_dir->filePath("pulse_filter.wv"));
    QVERIFY(result->ok);
    // Index of the largest magnitude; on a tie the earlier index is kept, since the comparison is
    // strict.
    int loudest = 0;
    for (int k = 0; k < kSamples; ++k)
      if (std::abs(result->samples[k]) > std::abs(result->samples[loudest]))
        loudest = k;
    QCOMPARE(loudest, at);
    // indexOf finds the first marker byte equal to 1, which the source has only at index 1000.
    QCOMPARE(result->markers.indexOf(char(1)), at);
  }

  // The cutoff comes from the file's clock, which lies below the clock
  // fields' usual range; the output keeps that clock too.
  void slowFileFiltersAtItsOwnClock()
  {
    const double clock = 500.0;
    const QString path = m_dir->filePath("slow.wv");
    Source src;
    src.clock = clock;
    src.samples = 5000;
    // At 500 Hz over 5000 samples, the 100 Hz and 200 Hz tones make 1000 and 2000 whole cycles,
    // and the 150 Hz band set below lies between them.
    src.tones = {{100.0, 0.5}, {200.0, 0.01}};
    QVERIFY(src.write(path));
    DlgFilter dlg;
    QVERIFY(dlg.init(path));
    click(&dlg, "pb_next_1");
    QCOMPARE(field(&dlg, "le_src_clock")->value(), clock);
    field(&dlg, "le_filterfreq")->setVal(150.0);
    QCOMPARE(field(&dlg, "le_filterfreq")->value(), 150.0);
    click(&dlg, "pb_create");
    QVERIFY2(statusText(&dlg).endsWith("Filtering completed"), qPrintable(statusText(&dlg)));
    auto result = readWv(m_dir->filePath("slow_filter.wv"));
    QVERIFY(result->ok);
    // The header clock is the file's own 500 Hz.
    QCOMPARE(result->ctx.dClock, clock);
    const double kept = amplitudeAt(result->samples, 100.0, clock);
    QVERIFY2(std::fabs(dB(kept / 0.5)) < 0.5, qPrintable(QString::number(kept)));
    QVERIFY(dB(amplitudeAt(result->samples, 200.0, clock) / 0.01) < -50);
  }

  // The field shows six decimals of the prefixed value; the file keeps all.
  void outputKeepsTheSourceClock()
  {
    // Six decimals of the prefixed value would show 12.345679 MHz, about 0.088 Hz off, while the
    // check allows only 1e-6 Hz.
    const double clock = 12345678.9123;
    const QString path = m_dir->filePath("odd.wv");
    Source src;
    src.clock = clock;
    src.tones = {{kInBandHz, 0.5}};
    QVERIFY(src.write(path));
    DlgFilter dlg;
    QVERIFY(dlg.init(path));
    click(&dlg, "pb_next_1");
    click(&dlg, "pb_create");
    QVERIFY(statusText(&dlg).endsWith("Filtering completed"));
    auto result = readWv(m_dir->filePath("odd_filter.wv"));
    QVERIFY(result->ok);
    QVERIFY2(std::fabs(result->ctx.dClock - clock) < 1e-6,
             qPrintable(QString::number(result->ctx.dClock, 'f', 6)));
  }

  void outputClockRelabelsOnly()
  {
    DlgFilter dlg;
    QVERIFY(dlg.init(m_source));
    click(&dlg, "pb_next_1");
    field(&dlg, "le_filterfreq")->setVal(kBandwidth);
    field(&dlg, "le_clockrate")->setVal(2e6);
    click(&dlg, "pb_create");
    auto result = readWv(m_dir->filePath("tones_filter.wv"));
    QVERIFY(result->ok);
    // The header carries the typed 2 MHz, while the amplitude below is still measured at the
    // source's 1 MHz.
    QCOMPARE(result->ctx.dClock, 2e6);
    // The band is the source clock's: the in-band tone is still there.
    QVERIFY(std::fabs(dB(amplitudeAt(result->samples, kInBandHz, kClock) / kInBandAmplitude)) <
            0.5);
  }

  void outputNeverReplacesTheSource()
  {
    const QByteArray before = readFile(m_source);
    // The source as it was before the attempt, compared byte for byte after it.
    QVERIFY(before.startsWith("{TYPE:"));
    DlgFilter dlg;
    QVERIFY(dlg.init(m_source));
    click(&dlg, "pb_next_1");
    // A path that reads differently yet names the source itself, through a /./ component.
    child<QLineEdit>(&dlg, "le_outfile")->setText(m_dir->path() + "/./tones.wv");
    TraceCapture log;
    click(&dlg, "pb_create");
    QVERIFY(log.texts(TraceError).contains("Output file must differ from the source file."));
    QVERIFY(statusText(&dlg).endsWith("Filtering failed"));
    QCOMPARE(readFile(m_source), before);
  }

  // Rows from overwriteAnswers give each scripted answer and whether the output is then replaced.
  void replacesAnOutputOnlyWhenAsked_data() { overwriteAnswers(); }

  void replacesAnOutputOnlyWhenAsked()
  {
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    const QString output = m_dir->filePath("tones_filter.wv");
    DlgFilter dlg;
    QVERIFY(dlg.init(m_source));
    click(&dlg, "pb_next_1");
    QVERIFY(earlierResult(output, answer));
    click(&dlg, "pb_create");
    checkReplaced(output, replaced);
    if (replaced)
      QVERIFY(statusText(&dlg).endsWith("Filtering completed"));
    else
      checkDeclined(&dlg);
  }

  void emptyOutputIsRefused()
  {
    DlgFilter dlg;
    QVERIFY(dlg.init(m_source));
    click(&dlg, "pb_next_1");
    const QString loaded = statusText(&dlg);
    child<QLineEdit>(&dlg, "le_outfile")->clear();
    TraceCapture log;
    ScriptedPrompts::current()->clear();
    click(&dlg, "pb_create");
    QVERIFY(log.texts(TraceError).contains("Output file name is empty."));
    // The refusal leaves the status pane as the load left it.
    QCOMPARE(statusText(&dlg), loaded);
    // Told in the dialog too, and the way back leads to the name.
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 1);
    QCOMPARE(ScriptedPrompts::current()->asked.first().text, QString("Output file name is empty."));
    ScriptedPrompts::current()->clear();
    // The way back from the refusal leads to page 2, where the output name is entered.
    QVERIFY(child<QAbstractButton>(&dlg, "pb_prev_3")->isEnabled());
    click(&dlg, "pb_prev_3");
    QCOMPARE(page(&dlg), 2);
  }

  // After Run the last page leads back, and Run goes again with other
  // output settings on the source still loaded.
  void runCanBeRepeated()
  {
    DlgFilter dlg;
    QVERIFY(dlg.init(m_source));
    click(&dlg, "pb_next_1");
    click(&dlg, "pb_next_2");
    click(&dlg, "pb_create");
    QVERIFY(statusText(&dlg).endsWith("Filtering completed"));
    QVERIFY(child<QAbstractButton>(&dlg, "pb_prev_3")->isEnabled());
    click(&dlg, "pb_prev_3");
    QCOMPARE(page(&dlg), 2);
    const QString second = m_dir->filePath("second.wv");
    // A new output name for the second run; the source is still loaded from the first Next.
    child<QLineEdit>(&dlg, "le_outfile")->setText(second);
    click(&dlg, "pb_create");
    QVERIFY(statusText(&dlg).endsWith("Filtering completed"));
    QVERIFY(readWv(second)->ok);
  }

  // The Gaussian kernel's band is B*T times the clock: the frequency field
  // has no say, and the spectra shade the band the kernel passes.
  void gaussTakesItsBandFromBT()
  {
    DlgFilter dlg;
    QVERIFY(dlg.init(m_source));
    click(&dlg, "pb_next_1");
    auto* type = child<QComboBox>(&dlg, "cb_filtertype");
    // 300 kHz on a 1 MHz clock, as the rectangular filter shades it.
    field(&dlg, "le_filterfreq")->setVal(300e3);
    const QList<int> rectangular = shadedColumns(&dlg);
    // Set narrow before the switch to Gauss, so a Gaussian shading that matches the 300 kHz one
    // cannot come from this field.
    field(&dlg, "le_filterfreq")->setVal(50e3);
    QVERIFY(field(&dlg, "le_filterfreq")->isEnabled());
    type->setCurrentIndex(type->findData(3));
    QVERIFY(!field(&dlg, "le_filterfreq")->isEnabled());
    // A B*T of 0.3 on the 1 MHz clock gives 0.3 × 1e6 = 300 kHz, the rectangular band measured
    // above, so the counts of both spectra match.
    field(&dlg, "le_filterparam")->setVal(0.3);
    const QList<int> gauss = shadedColumns(&dlg);
    QVERIFY(rectangular.first() > 0);
    QCOMPARE(gauss, rectangular);
    type->setCurrentIndex(type->findData(2));
    QVERIFY(field(&dlg, "le_filterfreq")->isEnabled());
    // Back on a type that uses the field, the 50 kHz it still holds shades fewer than half of the
    // 300 kHz columns.
    QVERIFY(shadedColumns(&dlg).first() < rectangular.first() / 2);
  }

  void backReleasesTheSource()
  {
    DlgFilter dlg;
    QVERIFY(dlg.init(m_source));
    click(&dlg, "pb_next_1");
    // Going back to page 0 releases the loaded buffers, so Run from there has nothing to filter
    // and writes no file.
    click(&dlg, "pb_prev_1");
    QCOMPARE(page(&dlg), 0);
    TraceCapture log;
    click(&dlg, "pb_create");
    QVERIFY(log.texts(TraceError).contains("Internal error: Buffers not available."));
    QVERIFY(!QFile::exists(m_dir->filePath("tones_filter.wv")));
  }

  // Type changes relabel and bound the parameter, each with one preview.
  void filterTypeSetsTheParameter()
  {
    DlgFilter dlg;
    QVERIFY(dlg.init(m_source));
    click(&dlg, "pb_next_1");
    QComboBox* type = child<QComboBox>(&dlg, "cb_filtertype");
    QtNumericEdit* param = field(&dlg, "le_filterparam");
    QLabel* label = child<QLabel>(&dlg, "l_filterparam");
    TraceCapture log;
    type->setCurrentIndex(type->findText("Gauss"));
    QCOMPARE(label->text(), QString("B*T"));
    QVERIFY(param->isEnabled());
    param->selectAll();
    // Typed and confirmed with Return as a user would, so the field's own edit path runs rather
    // than setVal.
    QTest::keyClicks(param, "2");
    QTest::keyClick(param, Qt::Key_Return);
    QCOMPARE(param->value(), 2.0);
    // Two previews: one for the switch to Gauss and one for the new B*T.
    QCOMPARE(log.texts().count("Creating preview of filtered data..."), 2);
    // The B*T the roll-off's range pulls to its bound is told, not changed unseen.
    ScriptedPrompts::current()->clear();
    type->setCurrentIndex(type->findText("Cosine"));
    QCOMPARE(label->text(), QString("Roll Off"));
    // 2 lies beyond the roll-off's range and is pulled to its bound, 0.99.
    QCOMPARE(param->value(), 0.99);
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 1);
    QVERIFY2(ScriptedPrompts::current()->asked.first().text.contains("the field holds 0.99"),
             qPrintable(ScriptedPrompts::current()->asked.first().text));
    // This count covers only the Cosine switch: one preview, even though the parameter changed
    // with it.
    QCOMPARE(log.texts().count("Creating preview of filtered data..."), 1);
    type->setCurrentIndex(type->findText("Rectangular"));
    QVERIFY(!param->isEnabled());
    child<QComboBox>(&dlg, "cb_windowtype")->setCurrentIndex(4);
    // One preview for Rectangular and one for the change of window.
    QCOMPARE(log.texts().count("Creating preview of filtered data..."), 2);
  }

  // A change that arrives while the preview's engine lets events through is
  // previewed inside it: the filter's fields and the way back are held.
  void previewHoldsItsFieldsAndTheWayBack()
  {
    DlgFilter dlg;
    QVERIFY(dlg.init(m_source));
    click(&dlg, "pb_next_1");
    bool seen = false;
    bool fieldOffered = true;
    bool backOffered = true;
    TraceHook hook([&](const QString& line) {
      // Only the first Resampling line is looked at; the enabled states read there are those held
      // while the preview runs.
      if (line == "Resampling..." && !seen) {
        seen = true;
        fieldOffered = field(&dlg, "le_filterlength")->isEnabled();
        backOffered = dlg.findChild<QPushButton*>("pb_prev_1")->isEnabled();
      }
    });
    // setVal starts the preview during which the hook's line arrives, so seen is set before setVal
    // returns.
    field(&dlg, "le_filterlength")->setVal(61);
    QVERIFY(seen);
    QVERIFY(!fieldOffered);
    QVERIFY(!backOffered);
    // Released again once the preview has ended.
    QVERIFY(field(&dlg, "le_filterlength")->isEnabled());
    QVERIFY(dlg.findChild<QPushButton*>("pb_prev_1")->isEnabled());
    QCOMPARE(page(&dlg), 1);
  }

  // While the job runs every way into the window is held: Run, the chooser
  // and the way back take no click; the registry's invoke, Escape and the
  // close are refused. The run goes on and writes its file.
  void theHoldCoversEveryEntryDuringTheRun()
  {
    DlgFilter dlg;
    QVERIFY(dlg.init(m_source));
    click(&dlg, "pb_next_1");
    // Shown, so that Escape and close act on a visible window and isVisible tells whether one of
    // them got through.
    dlg.show();
    ScriptedPrompts::current()->clear();
    EntryAttempts entries;
    const AtStep user(child<QTextEdit>(&dlg, "te_result"), "Filtering", AtStep::AtNextLook, [&] {
      // The Run button, both file choosers and the way back are tried, and m_source is handed to
      // invoke.
      entries.make(&dlg, {"pb_create", "pb_in1", "pb_out", "pb_prev_3"}, m_source);
    });
    TraceCapture log;
    click(&dlg, "pb_create");
    QVERIFY2(entries.allRefused(), qPrintable(entries.enabled.join(' ')));
    // The same warning three times over the attempts made.
    QCOMPARE(
        log.texts(TraceWarning).count("Filter is at work; wait until it has ended, or cancel it."),
        3);
    QVERIFY(dlg.isVisible());
    // The refusals are only logged; no prompt blocks the job.
    QVERIFY(ScriptedPrompts::current()->asked.isEmpty());
    QVERIFY(statusText(&dlg).endsWith("Filtering completed"));
    QVERIFY(QFile::exists(m_dir->filePath("tones_filter.wv")));
  }

  // Cancel ends the pass it meets at that pass's first look, with that
  // stage's own message: one given during a pass, and one given before or
  // between two passes (at the next step's show, while the job waits at
  // its next look). Nothing is written.
  void cancelEndsTheStageItMeets_data()
  {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("when");
    QTest::addColumn<QStringList>("errors");
    // The filtering stage's two log errors, in their order; the saving stage has its own pair.
    const QStringList filtering{"*** Action aborted by user.", "Filtering of the waveform failed."};
    QTest::newRow("before filtering") << "Filtering" << int(AtStep::AtShow) << filtering;
    QTest::newRow("filtering") << "Filtering" << int(AtStep::AtNextLook) << filtering;
    QTest::newRow("between filtering and saving")
        << "Saving" << int(AtStep::AtShow)
        << QStringList{"Action aborted by user.", "Waveform generation failed."};
  }

  void cancelEndsTheStageItMeets()
  {
    QFETCH(QString, shown);
    QFETCH(int, when);
    QFETCH(QStringList, errors);
    DlgFilter dlg;
    QVERIFY(dlg.init(m_source));
    click(&dlg, "pb_next_1");
    // The step cancels through the progress window's canceled signal, as the user's Cancel would.
    const AtStep user(child<QTextEdit>(&dlg, "te_result"), shown, AtStep::When(when),
                      [&] { cancelJob(&dlg); });
    TraceCapture log;
    click(&dlg, "pb_create");
    QVERIFY(user.happened());
    // Exactly these errors in this order, and no others.
    QCOMPARE(log.texts(TraceError), errors);
    QVERIFY(statusText(&dlg).endsWith("Filtering failed"));
    QVERIFY(!QFile::exists(m_dir->filePath("tones_filter.wv")));
  }

  void settingsRoundTrip()
  {
    QSettings settings(m_dir->filePath("settings.ini"), QSettings::IniFormat);
    {
      // This dialog is destroyed at the block's end; only the QSettings object carries the values
      // over to the second one.
      DlgFilter dlg;
      QVERIFY(dlg.init(m_source));
      // 12 MHz is set with no file loaded and comes back unchanged below.
      field(&dlg, "le_filterfreq")->setVal(12e6);
      child<QComboBox>(&dlg, "cb_filtertype")->setCurrentIndex(3);
      field(&dlg, "le_filterparam")->setVal(1.5);
      child<QComboBox>(&dlg, "cb_windowtype")->setCurrentIndex(5);
      field(&dlg, "le_filterlength")->setVal(64);
      dlg.writeSettings(settings);
    }
    // Stored under the Filter group, as the combo's index and the whole length.
    QCOMPARE(settings.value("Filter/filtertype").toInt(), 3);
    QCOMPARE(settings.value("Filter/filterlength").toInt(), 64);
    DlgFilter restored;
    TraceCapture log;
    restored.readSettings(settings);
    // Reading the settings fills the fields without making a preview.
    QVERIFY(!log.texts().contains("Creating preview of filtered data..."));
    // The source path comes back from the settings too, as stored from init.
    QCOMPARE(text(&restored, "le_infile"), m_source);
    QCOMPARE(field(&restored, "le_filterfreq")->value(), 12e6);
    QCOMPARE(child<QComboBox>(&restored, "cb_filtertype")->currentText(), QString("Gauss"));
    QCOMPARE(child<QLabel>(&restored, "l_filterparam")->text(), QString("B*T"));
    QCOMPARE(field(&restored, "le_filterparam")->value(), 1.5);
    QCOMPARE(child<QComboBox>(&restored, "cb_windowtype")->currentIndex(), 5);
    QCOMPARE(field(&restored, "le_filterlength")->intValue(), 64);
  }

  void settingsDefaults()
  {
    QSettings settings(m_dir->filePath("empty.ini"), QSettings::IniFormat);
    DlgFilter dlg;
    dlg.readSettings(settings);
    // Each key missing from the empty file gives its default.
    QCOMPARE(field(&dlg, "le_filterfreq")->value(), 300e6);
    QCOMPARE(child<QComboBox>(&dlg, "cb_filtertype")->currentText(), QString("Rectangular"));
    QCOMPARE(child<QComboBox>(&dlg, "cb_windowtype")->currentText(), QString("Rife Vincent"));
    QCOMPARE(field(&dlg, "le_filterlength")->intValue(), 150);
    QCOMPARE(field(&dlg, "le_filterparam")->value(), 0.22);
  }

  // What is typed reaches the run with every digit it brings: no field
  // rounds it to fewer decimals on its way to the file.
  void fieldsKeepEveryDigit_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("value");
    QTest::newRow("bandwidth") << "le_filterfreq" << 12.3456789e6;
    QTest::newRow("roll off") << "le_filterparam" << 0.2345;
    QTest::newRow("clock") << "le_clockrate" << 122.8800004e6;
  }

  void fieldsKeepEveryDigit()
  {
    QFETCH(QString, name);
    QFETCH(double, value);
    DlgFilter dlg;
    // Set on an unloaded dialog, so no file's clock bounds the values.
    field(&dlg, qPrintable(name))->setVal(value);
    // An exact double compare: 12.3456789 MHz has to come back to its last digit.
    QCOMPARE(field(&dlg, qPrintable(name))->value(), value);
  }

  // A stored value the form cannot show gives the default, told in a
  // warning that names it, so that the form shows what a run uses.
  void storedValuesOutsideTheFormGiveTheDefault_data()
  {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("used");
    QTest::newRow("window 99") << "windowtype=99"
                               << "cb_windowtype"
                               << "Rife Vincent"
                               << "1";
    QTest::newRow("type 7") << "filtertype=7"
                            << "cb_filtertype"
                            << "Rectangular"
                            << "0";
    QTest::newRow("length 500") << "filterlength=500"
                                << "le_filterlength"
                                << "150"
                                << "150";
    QTest::newRow("length no number") << "filterlength=abc"
                                      << "le_filterlength"
                                      << "150"
                                      << "150";
    QTest::newRow("frequency 1 THz") << "filterfreq=1e12"
                                     << "le_filterfreq"
                                     << "300000000"
                                     << "300000000";
    QTest::newRow("B*T beyond Gauss") << "filterparam=5"
                                      << "le_filterparam"
                                      << "0.22"
                                      << "0.22";
  }

  void storedValuesOutsideTheFormGiveTheDefault()
  {
    QFETCH(QString, stored);
    QFETCH(QString, widget);
    QFETCH(QString, shown);
    QFETCH(QString, used);
    const QString ini = m_dir->filePath("outside.ini");
    {
      QSettings settings(ini, QSettings::IniFormat);
      // Type 3 is stored first, so that B*T is judged against the Gaussian range; in the type 7
      // row, the row's own pair then overwrites it.
      settings.setValue("Filter/filtertype", 3);
      const QStringList pair = stored.split('=');
      // The value is stored as text, so filterlength=abc reaches readSettings as something that is
      // not a number.
      settings.setValue("Filter/" + pair[0], pair[1]);
    }
    QSettings settings(ini, QSettings::IniFormat);
    DlgFilter dlg;
    TraceCapture log;
    dlg.readSettings(settings);
    // Combos are compared by their shown text, numeric fields by their value.
    if (auto* combo = dlg.findChild<QComboBox*>(widget))
      QCOMPARE(combo->currentText(), shown);
    else
      QCOMPARE(field(&dlg, qPrintable(widget))->value(), shown.toDouble());
    // Exactly one warning, naming the key, the stored value and the default used; for window 99 it
    // reads "The stored setting Filter/windowtype=99 is outside what its form takes: 1 is used."
    QCOMPARE(log.texts(TraceWarning),
             QStringList{"The stored setting Filter/" + stored +
                         " is outside what its form takes: " + used + " is used."});
  }

private:
  // Replaced by each init, which removes the previous folder and its files.
  std::unique_ptr<QTemporaryDir> m_dir;
  QString m_source;
};

ZINTARA_TEST_MAIN(TestDlgFilter)
#include "tst_dlgfilter.moc"
