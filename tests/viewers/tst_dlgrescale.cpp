#include "viewers/dlgrescale.h"
#include "widgets/cwidgetbase.h"

#include "base/progressloop.h"
#include "core/rangeleveljob.h"
#include "core/siprefix.h"
#include "core/vhfileio.h"
#include "core/waveformcopyjob.h"
#include "core/waveformsource.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "tests/core/tracecapture.h"
#include "tests/core/wvreadback.h"
#include "tests/support/filefixture.h"
#include "tests/support/formlookup.h"
#include "tests/support/fullfolder.h"
#include "tests/support/jobmatch.h"
#include "tests/support/midjobuser.h"
#include "tests/support/testmain.h"
#include "tests/tools/shapedsources.h"
#include "tests/viewers/rampwaveform.h"
#include "viewers/waveformpager.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <complex>
#include <memory>

namespace {

const int Samples = 20000;
const double Clock = 1e6;

// A file of 100 samples whose I word is 0x..ff with `high` as its upper
// byte (0x7f full scale, 0x40 near half), Q at 0, stating the level tag.
bool writeLevelled(const QString& path, const QByteArray& tag, char high)
{
  QByteArray words;
  for (int k = 0; k < 100; ++k)
    words.append('\xff').append(high).append(2, '\0');
  return writeFile(path, "{TYPE: KVR-WV,0}{CLOCK: 1000000}{LEVEL OFFS: " + tag + "}{WAVEFORM-" +
                             QByteArray::number(words.size() + 1) + ": #" + words + "}");
}

} // namespace

class TestDlgRescale : public QObject
{
  Q_OBJECT

private:
  QTemporaryDir m_dir;
  QString m_file;

  static WaveformPager* pager(DlgRescale& dlg) { return dlg.findChild<WaveformPager*>(); }
  // The test file copied afresh as <name>.wv beside no output of it yet;
  // the output's name is the one Run writes.
  bool freshCopy(const QString& name, QString* source, QString* output)
  {
    *source = m_dir.filePath(name + ".wv");
    *output = m_dir.filePath(name + "_rescale.wv");
    QFile::remove(*source);
    QFile::remove(*output);
    return QFile::copy(m_file, *source);
  }

  static void setCursors(DlgRescale& dlg, qint64 first, qint64 second)
  {
    field(dlg, "le_mkrpos_1")->setVal(qlonglong(first));
    field(dlg, "le_mkrpos_2")->setVal(qlonglong(second));
  }

private slots:
  void initTestCase()
  {
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath("ramp.WV");
    QVERIFY(RampWaveform::write(m_file, Samples, Clock));
  }

  void formStartsWithoutASetLevel()
  {
    DlgRescale dlg;
    QCOMPARE(dlg.windowTitle(), QString("Rescale Waveform"));
    QVERIFY(child<QLabel>(dlg, "l_set")->isHidden());
    QCOMPARE(dlg.minimumSize(), QSize(870, 600));
  }

  void targetsBecomeTagOffsets_data()
  {
    QTest::addColumn<double>("peak");
    QTest::addColumn<double>("peakToRms");
    QTest::addColumn<double>("rms");
    QTest::addColumn<double>("peakOffset");
    QTest::newRow("-3 dB, 10 dB") << -3.0 << 10.0 << 13.0 << 3.0;
    QTest::newRow("full scale sine") << 0.0 << 3.0103 << 3.0103 << 0.0;
    QTest::newRow("above full scale") << 2.5 << 0.0 << -2.5 << -2.5;
  }

  void targetsBecomeTagOffsets()
  {
    QFETCH(double, peak);
    QFETCH(double, peakToRms);
    QFETCH(double, rms);
    QFETCH(double, peakOffset);
    const DlgRescale::LevelOffsets offsets = DlgRescale::targetOffsets(peak, peakToRms);
    QCOMPARE(offsets.rms, rms);
    QCOMPARE(offsets.peak, peakOffset);
  }

  // The dialog runs the tool's jobs: its measure gives the targets the
  // fields show, and what Run writes is what the copy job writes alone
  // with the targets the fields show, measured, typed or as loaded.
  void dialogWritesWhatItsJobWrites_data()
  {
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<double>("peak");
    QTest::addColumn<double>("peakToRms");
    QTest::newRow("as loaded") << qint64(-1) << qint64(-1) << 0.0 << 0.0;
    QTest::newRow("measured range") << qint64(100) << qint64(9999) << 0.0 << 0.0;
    QTest::newRow("typed") << qint64(-1) << qint64(-1) << -3.0 << 10.0;
    QTest::newRow("above full scale") << qint64(0) << qint64(19999) << 2.5 << -1.25;
  }

  void dialogWritesWhatItsJobWrites()
  {
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(double, peak);
    QFETCH(double, peakToRms);
    QTemporaryDir dir;
    const QString source = dir.filePath("ramp.wv");
    QVERIFY(QFile::copy(m_file, source));
    DlgRescale dlg;
    QVERIFY(dlg.init(source));
    WaveformSource opened;
    QVERIFY(openSource(&opened, source, true));
    if (first >= 0) {
      setCursors(dlg, first, last);
      click(dlg, "pb_calculate");
      RangeLevelJob measure(&opened);
      QVERIFY(measure.measure(first, last));
      QCOMPARE(field(dlg, "le_pkrms")->value(),
               std::round((measure.rmsOffset() - opened.facts().dPeakOffs) * 1e6) / 1e6);
    }
    if (peak != 0.0 || peakToRms != 0.0) {
      field(dlg, "le_peak")->setVal(peak);
      field(dlg, "le_pkrms")->setVal(peakToRms);
    }
    click(dlg, "pb_create");

    const DlgRescale::LevelOffsets shown =
        DlgRescale::targetOffsets(field(dlg, "le_peak")->value(), field(dlg, "le_pkrms")->value());
    WaveformCopyJob job(&opened);
    const QString alone = dir.filePath("alone.wv");
    QVERIFY(job.write(alone, &opened, &shown));
    compareWritten(DlgRescale::outputName(source), alone);
  }

  void outputNameIsBesideTheSource_data()
  {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("output");
    QTest::newRow("upper case") << "/d/a.WV"
                                << "/d/a_rescale.wv";
    QTest::newRow("lower case") << "/d/a.wv"
                                << "/d/a_rescale.wv";
    QTest::newRow("mixed case") << "/d/x.Wv"
                                << "/d/x_rescale.wv";
    QTest::newRow("no extension") << "/d.wv/a"
                                  << "/d.wv/a_rescale.wv";
    QTest::newRow("already rescaled") << "/d/a_rescale.wv"
                                      << "/d/a_rescale_rescale.wv";
  }

  void outputNameIsBesideTheSource()
  {
    QFETCH(QString, source);
    QFETCH(QString, output);
    QCOMPARE(DlgRescale::outputName(source), output);
    QVERIFY(DlgRescale::outputName(source) != source);
  }

  void loadShowsLevelsAndPlacesCursorsOnTheEnds()
  {
    DlgRescale dlg;
    QVERIFY(dlg.init(m_file));
    QCOMPARE(dlg.windowTitle(), m_file + "[*] - Rescale Waveform");
    // Samples count from 0, as View counts them; the page of 5000 reads so.
    QCOMPARE(field(dlg, "le_mkrpos_1")->value(), 0.0);
    QCOMPARE(field(dlg, "le_mkrpos_2")->value(), double(Samples - 1));
    QCOMPARE(text(dlg, "l_smin"), QString("0"));
    QCOMPARE(text(dlg, "l_smax"), QString("4999"));
    QCOMPARE(text(dlg, "l_addinfo"), QString("5000 samples"));
    QCOMPARE(text(dlg, "l_tmax"), formatWithSiPrefix(4999 / Clock, "s"));
    const WvReadContext& ctx = pager(dlg)->context();
    QCOMPARE(child<QLabel>(dlg, "l_PkOfsData")->text(),
             QString("%1 dB").arg(-ctx.dPeakOffs, 0, 'f', 2));
    // The tag's peak, which the samples have as the words give them back.
    QCOMPARE(field(dlg, "le_peak")->value(), -ctx.dTagPeakOffs);
    QVERIFY(std::abs(ctx.dTagPeakOffs - ctx.dPeakOffs) < 0.001);
    QCOMPARE(child<QLabel>(dlg, "l_total")->text(),
             "Signal Duration: " + formatWithSiPrefix(Samples / Clock, "s (") + "20000 samples)");
  }

  // Full scale reads back a hair below 1.0: its peak reads 0.00 dB, not -0.00 dB.
  void fullScaleReadsZeroDecibels()
  {
    const QString path = m_dir.filePath("full.wv");
    WaveformParams p;
    p.dClock = p.dMarkerClock = Clock;
    p.lSamples = 1000;
    p.listI = QList<float>(1000, 1.0f);
    p.listQ = QList<float>(1000, 0.0f);
    VhFileIO io;
    QVERIFY(io.createWaveform(&p, path, nullptr, nullptr, nullptr));
    DlgRescale dlg;
    QVERIFY(dlg.init(path));
    QVERIFY(pager(dlg)->context().dPeakOffs > 0.0);
    QCOMPARE(text(dlg, "l_PkOfsData"), QString("0.00 dB"));
    QCOMPARE(text(dlg, "l_RmsOfsData"), QString("0.00 dB"));
  }

  // A file without a LEVEL OFFS tag has no tag figures to show, not 0.00 dB.
  void tagFiguresNeedATag_data()
  {
    QTest::addColumn<bool>("tagged");
    QTest::addColumn<QString>("peak");
    QTest::addColumn<QString>("peakToRms");
    QTest::newRow("no tag") << false << "--- dB"
                            << "--- dB";
    QTest::newRow("tag 3 dB, 6 dB") << true << "-3.00 dB"
                                    << "3.00 dB";
  }

  void tagFiguresNeedATag()
  {
    QFETCH(bool, tagged);
    QFETCH(QString, peak);
    QFETCH(QString, peakToRms);
    const QString path = m_dir.filePath(tagged ? "tagged.wv" : "untagged.wv");
    const QByteArray words(4 * 100, '\x10');
    const QByteArray tag = tagged ? "{LEVEL OFFS: 6.000000,3.000000}" : "";
    QVERIFY(writeFile(path, "{TYPE: KVR-WV,0}{CLOCK: 1000000}" + tag + "{WAVEFORM-" +
                                QByteArray::number(words.size() + 1) + ": #" + words + "}"));
    DlgRescale dlg;
    QVERIFY(dlg.init(path));
    QCOMPARE(text(dlg, "l_PkOfsTag"), peak);
    QCOMPARE(text(dlg, "l_RmsOfsTag"), peakToRms);
  }

  // The targets start at the levels the file states: a file without a level
  // tag starts at its samples' own Peak/RMS (a sine's 3.01 dB), so that Run
  // right after loading writes its true levels; "Update" keeps the peak the
  // file states. A tagged file starts at its tag's Peak/RMS.
  void targetsStartAtTheStatedLevels_data()
  {
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QString>("told"); // a tag that states no level a waveform can have
    QTest::newRow("no tag") << QByteArray() << QString();
    QTest::newRow("tag 6 dB, 3 dB") << QByteArray("{LEVEL OFFS: 6.000000,3.000000}") << QString();
    // Another program's tag that states no level: told, and the samples'
    // levels stand in for it as for no tag.
    QTest::newRow("tag nan, inf") << QByteArray("{LEVEL OFFS: nan,inf}")
                                  << "nan dB (RMS) and inf dB (peak)";
    QTest::newRow("tag 1e300") << QByteArray("{LEVEL OFFS: 1e300,3}")
                               << "1e+300 dB (RMS) and 3 dB (peak)";
  }

  void targetsStartAtTheStatedLevels()
  {
    QFETCH(QByteArray, tag);
    QFETCH(QString, told);
    const bool tagged = !tag.isEmpty() && told.isEmpty();
    ScriptedPrompts::current()->clear();
    // A sine on I alone, a period of 100 samples at half scale.
    QByteArray words;
    for (int k = 0; k < 100; ++k) {
      const qint16 i = qint16(std::lround(16384.0 * std::sin(2.0 * M_PI * k / 100.0)));
      words.append(char(i & 0xff)).append(char((i >> 8) & 0xff)).append(2, '\0');
    }
    const QString path = m_dir.filePath(QString("sine%1.wv").arg(QTest::currentDataTag()));
    QVERIFY(writeFile(path, "{TYPE: KVR-WV,0}{CLOCK: 1000000}" + tag + "{WAVEFORM-" +
                                QByteArray::number(words.size() + 1) + ": #" + words + "}"));
    DlgRescale dlg;
    QVERIFY(dlg.init(path));
    QStringList asked;
    for (const auto& prompt : ScriptedPrompts::current()->asked)
      asked << prompt.text;
    if (told.isEmpty())
      QVERIFY2(asked.isEmpty(), qPrintable(asked.join('|')));
    else
      QCOMPARE(asked, QStringList{"The LEVEL OFFS tag states " + told +
                                  ", which no waveform's level can be: a waveform file states "
                                  "finite offsets of at most 1000 dB. The levels the samples "
                                  "measure are shown instead."});
    const WvReadContext& ctx = pager(dlg)->context();
    const double dataRatio = ctx.dRmsOffs - ctx.dPeakOffs;
    QVERIFY2(std::abs(dataRatio - 3.0103) < 0.01, qPrintable(QString::number(dataRatio)));
    const double ratio = tagged ? 3.0 : dataRatio;
    QVERIFY(std::abs(field(dlg, "le_peak")->value() + ctx.dPeakOffs) < 0.001);
    QVERIFY2(std::abs(field(dlg, "le_pkrms")->value() - ratio) < 0.001,
             qPrintable(QString::number(field(dlg, "le_pkrms")->value())));

    click(dlg, "pb_create");
    const auto copy = readWv(DlgRescale::outputName(path));
    QVERIFY(copy->ok);
    QVERIFY(std::abs(copy->ctx.dTagPeakOffs - ctx.dPeakOffs) < 0.001);
    QVERIFY2(std::abs(copy->ctx.dTagRmsOffs - ctx.dPeakOffs - ratio) < 0.002,
             qPrintable(QString::number(copy->ctx.dTagRmsOffs)));

    click(dlg, "pb_calculate");
    const double peak = tagged ? -3.0 : -ctx.dPeakOffs;
    QVERIFY2(std::abs(field(dlg, "le_peak")->value() - peak) < 0.001,
             qPrintable(QString::number(field(dlg, "le_peak")->value())));
    QVERIFY(std::abs(field(dlg, "le_pkrms")->value() - dataRatio) < 0.001);
  }

  // The targets show the levels at the tag's own six decimals: a measured
  // peak and a difference of two tag values carry residues beyond them
  // ("0.000001000000000139778 dB") that no file holds.
  void levelFiguresShowTheTagsDecimals_data()
  {
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<char>("high");
    QTest::addColumn<QString>("peak");
    QTest::addColumn<QString>("ratio");
    QTest::newRow("a difference of two tag values")
        << QByteArray("3.000001,3.000000") << '\x40' << QString() << " 0.000001 dB";
    QTest::newRow("a measured peak")
        << QByteArray("6.000000,0.000000") << '\x40' << "-5.886448 dB" << QString();
  }

  void levelFiguresShowTheTagsDecimals()
  {
    QFETCH(QByteArray, tag);
    QFETCH(char, high);
    QFETCH(QString, peak);
    QFETCH(QString, ratio);
    const QString path = m_dir.filePath("figures.wv");
    QVERIFY(writeLevelled(path, tag, high));
    DlgRescale dlg;
    QVERIFY(dlg.init(path));
    static const QRegularExpression sixDecimals("^ ?-?\\d+(\\.\\d{1,6})? dB$");
    for (const char* name : {"le_peak", "le_pkrms"})
      QVERIFY2(sixDecimals.match(field(dlg, name)->text()).hasMatch(),
               qPrintable(field(dlg, name)->text()));
    if (!peak.isEmpty())
      QCOMPARE(field(dlg, "le_peak")->text(), peak);
    if (!ratio.isEmpty())
      QCOMPARE(field(dlg, "le_pkrms")->text(), ratio);
  }

  // Run right after loading writes the level the file states, whatever it
  // is: a 60 dB pulse whose tag matches its full-scale samples comes back
  // unchanged, levels beyond the fields' 50 dB either way and the tag's own
  // decimals stand as they are; a tag whose peak the samples do not have
  // gets the samples' peak. A tag that is no number is told at loading, and
  // the samples' own levels are written.
  void runKeepsTheStatedLevel_data()
  {
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<char>("high");
    QTest::addColumn<QByteArray>("written");
    const char full = '\x7f';
    QTest::newRow("60 dB pulse") << QByteArray("60.000000,0.000000") << full
                                 << QByteArray("{LEVEL OFFS:60.000000,0.000000}");
    QTest::newRow("six decimals") << QByteArray("3.010300,0.000000") << full
                                  << QByteArray("{LEVEL OFFS:3.010300,0.000000}");
    QTest::newRow("beyond both ways, peak of the samples")
        << QByteArray("-200.5,-60.25") << '\x40' << QByteArray("{LEVEL OFFS:-134.");
    QTest::newRow("no number") << QByteArray("nan,0") << full
                               << QByteArray("{LEVEL OFFS:0.000132,0.000132}");
  }

  void runKeepsTheStatedLevel()
  {
    QFETCH(QByteArray, tag);
    QFETCH(char, high);
    QFETCH(QByteArray, written);
    const QString path = m_dir.filePath("stated.wv");
    const QString output = DlgRescale::outputName(path);
    QFile::remove(output);
    QVERIFY(writeLevelled(path, tag, high));
    DlgRescale dlg;
    QVERIFY(dlg.init(path));
    ScriptedPrompts::current()->clear();
    TraceCapture log;
    click(dlg, "pb_create");
    if (written.isEmpty()) {
      const QString reason =
          "The Peak/RMS target is nan, no level a file can hold: enter one before Run.";
      QCOMPARE(log.texts(TraceError), QStringList{reason});
      QCOMPARE(ScriptedPrompts::current()->asked.size(), 1);
      QVERIFY(!QFile::exists(output));
      return;
    }
    const QByteArray copy = readFile(output);
    QVERIFY2(copy.contains(written), copy.left(200).constData());
  }

  // A typed level reaches the level tag as the tag holds it, with six
  // decimals: a value with more is rounded in its field, and the user is
  // told what the field holds before anything is written.
  void typedLevelsReachTheTag_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QByteArray>("tag");
    QTest::newRow("peak at the tag's decimals")
        << "le_peak"
        << "-3.010346" << QString() << QByteArray("{LEVEL OFFS:9.010346,3.010346}");
    QTest::newRow("peak with more") << "le_peak"
                                    << "-3.0103456"
                                    << "-3.0103456 has more digits than this field keeps: it "
                                       "holds -3.010346 dB."
                                    << QByteArray("{LEVEL OFFS:9.010346,3.010346}");
    QTest::newRow("peak to rms with more")
        << "le_pkrms"
        << "12.3456789"
        << "12.3456789 has more digits than this field keeps: it holds 12.345679 dB."
        << QByteArray("{LEVEL OFFS:12.345679,0.000000}");
  }

  void typedLevelsReachTheTag()
  {
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QString, told);
    QFETCH(QByteArray, tag);
    const QString path = m_dir.filePath("typed.wv");
    const QString output = DlgRescale::outputName(path);
    QFile::remove(output);
    QVERIFY(writeLevelled(path, "6.000000,0.000000", '\x7f'));
    DlgRescale dlg;
    QVERIFY(dlg.init(path));
    ScriptedPrompts::current()->clear();
    QtNumericEdit* edit = field(dlg, qPrintable(name));
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(ScriptedPrompts::current()->asked.size(), told.isEmpty() ? 0 : 1);
    if (!told.isEmpty())
      QVERIFY2(ScriptedPrompts::current()->asked.first().text.endsWith(told),
               qPrintable(ScriptedPrompts::current()->asked.first().text));
    QVERIFY(!QFile::exists(output));
    click(dlg, "pb_create");
    const QByteArray copy = readFile(output);
    QVERIFY2(copy.contains(tag), copy.left(200).constData());
  }

  // An all-zero range has no finite level: the target stands at the field's
  // top, 50 dB, and the user is told so before anything is written.
  void allZeroRangeIsTold()
  {
    const QString path = m_dir.filePath("silent.wv");
    const QByteArray words(4 * 100, '\0');
    QVERIFY(writeFile(path, "{TYPE: LX640-WV,0}{CLOCK: 1000000}{WAVEFORM-" +
                                QByteArray::number(words.size() + 1) + ": #" + words + "}"));
    DlgRescale dlg;
    QVERIFY(dlg.init(path));
    ScriptedPrompts::current()->clear();
    click(dlg, "pb_calculate");
    QCOMPARE(field(dlg, "le_pkrms")->value(), 50.0);
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 1);
    QCOMPARE(ScriptedPrompts::current()->asked.first().text,
             QString("The samples from 0 to 99 are all zero: their RMS level has no finite value, "
                     "so the Peak/RMS target is set to 50 dB."));
  }

  // One sample, two with the cursors swapped, and one below the field's range.
  void updateMeasuresTheCursorRange_data()
  {
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("second");
    QTest::newRow("one sample") << qint64(1000) << qint64(1000);
    QTest::newRow("two samples swapped") << qint64(101) << qint64(100);
    QTest::newRow("first sample") << qint64(0) << qint64(0);
    QTest::newRow("last sample") << qint64(Samples - 1) << qint64(Samples - 1);
  }

  void updateMeasuresTheCursorRange()
  {
    QFETCH(qint64, first);
    QFETCH(qint64, second);
    // The expected level from the samples as the reader gives them.
    const auto source = readWv(m_file);
    QVERIFY(source->ok);
    QCOMPARE(int(source->samples.size()), Samples);
    double sum = 0.0;
    const qint64 lo = std::min(first, second);
    const qint64 hi = std::max(first, second);
    for (qint64 k = lo; k <= hi; ++k)
      sum += std::norm(std::complex<double>(source->samples[size_t(k)]));
    const double rms = std::sqrt(sum / double(hi - lo + 1));

    DlgRescale dlg;
    QVERIFY(dlg.init(m_file));
    setCursors(dlg, first, second);
    click(dlg, "pb_calculate");
    const double dataPeak = pager(dlg)->context().dPeakOffs;
    // Beyond the fields' 50 dB the measured level stands as it is.
    const double expected = 20.0 * std::log10(1.0 / rms) - dataPeak;
    QVERIFY2(std::abs(field(dlg, "le_pkrms")->value() - expected) < 0.001,
             qPrintable(QString::number(field(dlg, "le_pkrms")->value())));
    QCOMPARE(field(dlg, "le_peak")->value(), -pager(dlg)->context().dTagPeakOffs);
    QVERIFY(child<QPushButton>(dlg, "pb_calculate")->isEnabled());
    QVERIFY(child<QPushButton>(dlg, "pb_create")->isEnabled());
  }

  void updateOverTheWholeFileGivesTheDataRatio()
  {
    DlgRescale dlg;
    QVERIFY(dlg.init(m_file));
    click(dlg, "pb_calculate");
    const WvReadContext& ctx = pager(dlg)->context();
    QVERIFY(std::abs(field(dlg, "le_pkrms")->value() - (ctx.dRmsOffs - ctx.dPeakOffs)) < 0.01);
  }

  // Sources of every size and level: loaded, measured over the whole file
  // and written without an edit, the copy holds the samples unchanged and a
  // level tag they measure; a file whose header states a count its block
  // does not hold is refused as it is loaded.
  void sourcesOfEverySize_data()
  {
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("stated");
    QTest::newRow("1-sample constant") << "constant" << 1 << 1;
    QTest::newRow("2-sample tone") << "tone" << 2 << 2;
    QTest::newRow("7-sample full-scale tone") << "full-scale tone" << 7 << 7;
    QTest::newRow("10-sample silence") << "silent" << 10 << 10;
    QTest::newRow("header states 1000, block holds 10") << "constant" << 10 << 1000;
    QTest::newRow("header states 0") << "constant" << 1 << 0;
  }

  void sourcesOfEverySize()
  {
    QFETCH(QString, shape);
    QFETCH(int, samples);
    QFETCH(int, stated);
    const QString path = m_dir.filePath("shaped.wv");
    const QString output = m_dir.filePath("shaped_rescale.wv");
    QFile::remove(output);
    QVERIFY(stated == samples ? ShapedSources::write(path, shape, samples)
                              : ShapedSources::writeStating(path, samples, stated));
    DlgRescale dlg;
    TraceCapture log;
    QCOMPARE(dlg.init(path), stated == samples);
    if (stated != samples) {
      QVERIFY(!log.texts(TraceError).isEmpty());
      return;
    }
    ScriptedPrompts::current()->clear();
    click(dlg, "pb_calculate");
    click(dlg, "pb_create");
    const auto source = readWv(path);
    const auto copy = readWv(output);
    QVERIFY(source->ok && copy->ok);
    QVERIFY(sampleBytes(*source) == sampleBytes(*copy));
    QVERIFY2(ShapedSources::levelMismatch(copy->ctx).isEmpty(),
             qPrintable(ShapedSources::levelMismatch(copy->ctx)));
  }

  void updateWithNothingLoadedIsRefused()
  {
    DlgRescale dlg;
    TraceCapture log;
    click(dlg, "pb_calculate");
    QVERIFY(log.texts(TraceError).contains("Internal error: Buffers not available."));
    QCOMPARE(field(dlg, "le_pkrms")->value(), 0.0);
    // A failed new load leaves nothing to measure either.
    QVERIFY(dlg.init(m_file));
    QVERIFY(!dlg.init(m_dir.filePath("absent.wv")));
    click(dlg, "pb_calculate");
    click(dlg, "pb_create");
    QCOMPARE(log.texts(TraceError).count("Internal error: Buffers not available."), 2);
    QVERIFY(!QFile::exists(m_dir.filePath("absent_rescale.wv")));
  }

  // The measurement moves the data store: the page and the moves after it
  // must still show the samples they name, and playing stops for it.
  void updateStopsPlayingAndLeavesThePageIntact()
  {
    DlgRescale dlg;
    QVERIFY(dlg.init(m_file));
    WaveformPager* p = pager(dlg);
    p->forward();
    const QList<IQData> before = p->page();
    click(dlg, "pb_play");
    QVERIFY(p->isPlaying());
    setCursors(dlg, 15000, 18999);
    click(dlg, "pb_calculate");
    QVERIFY(!p->isPlaying());
    QVERIFY(!p->isBusy());
    QVERIFY(child<QPushButton>(dlg, "pb_play")->isEnabled());
    QCOMPARE(p->page().size(), before.size());
    QCOMPARE(RampWaveform::indexOf(p->page().first()), RampWaveform::indexOf(before.first()));
    p->forwardLittle();
    QCOMPARE(RampWaveform::indexOf(p->page().first()), p->pageStart());
    QCOMPARE(RampWaveform::indexOf(p->page().last()), p->pageStart() + p->displayPoints() - 1);
  }

  void busyPagerLeavesTheStoresAlone()
  {
    DlgRescale dlg;
    QVERIFY(dlg.init(m_file));
    WaveformPager* p = pager(dlg);
    p->setBusy(true);
    p->forward();
    p->zoomOut();
    p->play();
    QCOMPARE(p->pageStart(), qint64(0));
    QVERIFY(!p->isPlaying());
    QVERIFY(!p->fillDisplay(0));
    p->setBusy(false);
    p->forward();
    QCOMPARE(p->pageStart(), qint64(5000));
  }

  // The copy goes beside its source: never through a link onto the source
  // itself, and over an earlier copy only when the user says so.
  void outputIsChecked_data()
  {
    QTest::addColumn<bool>("linkToSource");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("diskFull");
    const QStringList question{"Overwrite File"};
    // A refusal is told over the dialog, titled as it.
    QTest::newRow("link to the source")
        << true << int(QMessageBox::Yes) << QStringList{"the dialog"} << false << false;
    QTest::newRow("earlier copy kept")
        << false << int(QMessageBox::No) << question << false << false;
    QTest::newRow("earlier copy replaced")
        << false << int(QMessageBox::Yes) << question << true << false;
    // Why the write failed shows there too, not only in the main log.
    QTest::newRow("disk full") << false << int(QMessageBox::Yes)
                               << (question + QStringList{"the dialog"}) << false << true;
  }

  void outputIsChecked()
  {
    QFETCH(bool, linkToSource);
    QFETCH(int, answer);
    QFETCH(QStringList, asked);
    QFETCH(bool, written);
    QFETCH(bool, diskFull);
    QString source, output;
    QVERIFY(freshCopy("s", &source, &output));
    if (linkToSource)
      QVERIFY(QFile::link(source, output));
    else
      QVERIFY(writeFile(output, "earlier copy"));
    const QByteArray before = readFile(source);
    DlgRescale dlg;
    QVERIFY(dlg.init(source));
    field(dlg, "le_peak")->setVal(-3.0);
    ScriptedPrompts::current()->clear();
    ScriptedPrompts::current()->answer(answer);
    TraceCapture log;
    {
      std::unique_ptr<FullFolder> full(diskFull ? new FullFolder(m_dir.path()) : nullptr);
      click(dlg, "pb_create");
    }
    asked.replaceInStrings("the dialog", dlg.windowTitle().remove("[*]"));
    QCOMPARE(ScriptedPrompts::current()->titles(), asked);
    if (diskFull)
      QVERIFY2(ScriptedPrompts::current()->asked.last().text.contains("Cannot write"),
               qPrintable(ScriptedPrompts::current()->asked.last().text));
    QCOMPARE(readFile(source), before);
    QCOMPARE(readWv(output)->ok && !linkToSource, written);
    QCOMPARE(log.texts(TraceError).isEmpty(), written);
    QVERIFY(child<QPushButton>(dlg, "pb_create")->isEnabled());
  }

  void runWritesTheSamplesUnchangedWithTheTargetLevels()
  {
    DlgRescale dlg;
    QVERIFY(dlg.init(m_file));
    field(dlg, "le_peak")->setVal(-3.0);
    field(dlg, "le_pkrms")->setVal(10.0);
    click(dlg, "pb_play");
    click(dlg, "pb_create");
    QVERIFY(!pager(dlg)->isPlaying());
    QVERIFY(!dlg.isWindowModified());
    const QString output = m_dir.filePath("ramp_rescale.wv");
    QVERIFY(QFile::exists(output));

    const auto source = readWv(m_file);
    const auto copy = readWv(output);
    QVERIFY(source->ok);
    QVERIFY(copy->ok);
    QCOMPARE(copy->ctx.lSamples, qint32(Samples));
    QCOMPARE(copy->ctx.dClock, Clock);
    QCOMPARE(copy->ctx.dTagRmsOffs, 13.0);
    QCOMPARE(copy->ctx.dTagPeakOffs, 3.0);
    const QByteArray samples = sampleBytes(*source);
    QCOMPARE(samples.size(), 8 * Samples);
    QVERIFY(samples == sampleBytes(*copy));
    QCOMPARE(source->markers.size(), Samples);
    QVERIFY(source->markers == copy->markers);

    // The page still reads the right samples after the writer read the stores.
    pager(dlg)->forwardLittle();
    QCOMPARE(RampWaveform::indexOf(pager(dlg)->page().first()), pager(dlg)->pageStart());
  }

  void theFormNamesWhatItShows()
  {
    DlgRescale dlg;
    QCOMPARE(text(dlg, "label_2"), QString("Tag"));
    QCOMPARE(text(dlg, "label"), QString("Entire Data"));
    QCOMPARE(text(dlg, "label_6"), QString("Target Levels"));
    QCOMPARE(text(dlg, "label_3"), QString("Peak"));
    QCOMPARE(text(dlg, "label_5"), QString("Peak/RMS"));
    const QList<QPair<const char*, const char*>> levels = {
        {"l_PkOfsTag", "Peak Offset from Level Offset Tag"},
        {"l_RmsOfsTag", "RMS Offset from Level Offset Tag"},
        {"l_PkOfsData", "Peak Offset from I/Q Data"},
        {"l_RmsOfsData", "RMS Offset from I/Q Data"}};
    for (const auto& level : levels) {
      QCOMPARE(text(dlg, level.first), QString("--- dB"));
      QCOMPARE(child<QLabel>(dlg, level.first)->toolTip(), QString(level.second));
    }
    QVERIFY(field(dlg, "le_peak")
                ->toolTip()
                .startsWith("Peak Level Offset. Negative values decrease level.\n"));
    QVERIFY(field(dlg, "le_pkrms")->toolTip().startsWith("Peak/RMS Level\n"));
    // Where the targets are set, the form says what Run does with them.
    QVERIFY(text(dlg, "l_targetnote").contains("level tag"));
    QVERIFY(text(dlg, "l_targetnote").contains("samples stay as they are"));
    for (const char* name : {"pb_mkr1_start", "pb_mkr2_start", "pb_mkr1_stop", "pb_mkr2_stop"})
      QVERIFY2(!child<QPushButton>(dlg, name)->icon().pixmap(16, 16).isNull(), name);
    QCOMPARE(child<QPushButton>(dlg, "pb_mkr1_start")->toolTip(),
             QString("Move marker to beginning"));
    QCOMPARE(child<QPushButton>(dlg, "pb_mkr2_stop")->toolTip(), QString("Move marker to end"));
  }

  // A target typed beyond its range is told under the name of its row, not
  // under the figure that stands before it in the panel.
  void targetFieldsAreToldByTheirRow_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("row");
    QTest::newRow("Peak target") << "le_peak"
                                 << "Peak";
    QTest::newRow("Peak/RMS target") << "le_pkrms"
                                     << "Peak/RMS";
  }

  void targetFieldsAreToldByTheirRow()
  {
    QFETCH(QString, name);
    QFETCH(QString, row);
    DlgRescale dlg;
    QVERIFY(dlg.init(m_file));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    ScriptedPrompts::current()->clear();
    QtNumericEdit* target = field(dlg, name.toLatin1().constData());
    target->setFocus();
    target->selectAll();
    QTest::keyClicks(target, "1e3");
    QTest::keyClick(target, Qt::Key_Return);
    const QList<ScriptedPrompts::Asked> asked = ScriptedPrompts::current()->asked;
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked.first().text.startsWith(row + ": 1000 dB is above"),
             qPrintable(asked.first().text));
    ScriptedPrompts::current()->clear();
    dlg.hide();
  }

  // While Update or Run reads the file on the job's thread, every way into
  // the window is held: a close (it would pull the file from under them),
  // Escape, the tool invoked again, Update, Run, the paging and the cursors.
  // The work ends as it would have.
  void closeIsRefusedWhileTheFileIsWorkedOn_data()
  {
    QTest::addColumn<QString>("work");
    QTest::newRow("update") << "pb_calculate";
    QTest::newRow("run") << "pb_create";
  }
  void closeIsRefusedWhileTheFileIsWorkedOn()
  {
    QFETCH(QString, work);
    QString source, output;
    QVERIFY(freshCopy("closing", &source, &output));
    DlgRescale dlg;
    QVERIFY(dlg.init(source));
    dlg.show();
    setCursors(dlg, 100, 9999);
    TraceCapture log;
    {
      const MidJobUser user(&dlg, source);
      click(dlg, work.toLatin1().constData());
      QVERIFY(user.visits > 0);
      QVERIFY(user.busy);
      QVERIFY(!user.secondJob);
      QCOMPARE(user.offered, QStringList());
      QVERIFY(!user.reopened);
      QVERIFY(!user.closed);
    }
    QVERIFY(dlg.isVisible());
    QVERIFY(!dlg.isBusy());
    QVERIFY(pager(dlg)->isLoaded());
    QVERIFY(!pager(dlg)->isBusy());
    const QList<TraceLine> lines = log.lines();
    QVERIFY(lines.contains(
        TraceLine("Level is at work; wait until it has ended, or cancel it.", TraceWarning)));
    for (const TraceLine& line : lines)
      QVERIFY2(line.second != TraceError, qPrintable(line.first));
    QCOMPARE(QFile::exists(output), work == "pb_create");
    if (work == "pb_calculate") {
      WaveformSource opened;
      QVERIFY(openSource(&opened, source, true));
      RangeLevelJob measure(&opened);
      QVERIFY(measure.measure(100, 9999));
      QCOMPARE(field(dlg, "le_pkrms")->value(),
               std::round((measure.rmsOffset() - opened.facts().dPeakOffs) * 1e6) / 1e6);
    }
    QVERIFY(dlg.close());
    QVERIFY(!pager(dlg)->isLoaded());
  }

  // A Cancel of Update or Run is the user's own: told by the job's line in
  // the log, over the window by nothing; the targets and the folder stay as
  // they were, and the page reads again.
  void cancelledWorkLeavesTheTargetsAndTheFolder_data()
  {
    QTest::addColumn<QString>("work");
    QTest::newRow("update") << "pb_calculate";
    QTest::newRow("run") << "pb_create";
  }
  void cancelledWorkLeavesTheTargetsAndTheFolder()
  {
    QFETCH(QString, work);
    QString source, output;
    QVERIFY(freshCopy("cancelled", &source, &output));
    DlgRescale dlg;
    QVERIFY(dlg.init(source));
    setCursors(dlg, 100, 9999);
    const double peakToRms = field(dlg, "le_pkrms")->value();
    ScriptedPrompts::current()->clear();
    TraceCapture log;
    bool cancelled = false;
    ProgressLoop::setEventHook([&] {
      if (auto* progress = dlg.findChild<QtProgressDialog*>(); progress && !cancelled) {
        cancelled = true;
        emit progress->canceled();
      }
    });
    const auto unhook = qScopeGuard([] { ProgressLoop::setEventHook(nullptr); });
    click(dlg, work.toLatin1().constData());
    QVERIFY(cancelled);
    QStringList errors{"Action aborted by user."};
    if (work == "pb_create")
      errors << "Waveform generation failed.";
    QCOMPARE(log.texts(TraceError), errors);
    QCOMPARE(ScriptedPrompts::current()->titles(), QStringList());
    QCOMPARE(field(dlg, "le_pkrms")->value(), peakToRms);
    QVERIFY(!QFile::exists(output));
    QCOMPARE(QDir(m_dir.path()).entryList({"cancelled*"}, QDir::Files),
             QStringList{"cancelled.wv"});
    QVERIFY(!pager(dlg)->isBusy());
    QCOMPARE(RampWaveform::indexOf(pager(dlg)->page().first()), pager(dlg)->pageStart());
  }

  void settingsLiveInTheirGroup()
  {
    QSettings settings(m_dir.filePath("s.ini"), QSettings::IniFormat);
    {
      DlgRescale dlg;
      dlg.move(130, 140);
      dlg.resize(900, 650);
      dlg.writeSettings(settings);
    }
    QCOMPARE(settings.value("Rescale/size").toSize(), QSize(900, 650));
    DlgRescale dlg;
    dlg.readSettings(settings);
    QCOMPARE(dlg.size(), QSize(900, 650));
  }
};

ZINTARA_TEST_MAIN(TestDlgRescale)
#include "tst_dlgrescale.moc"
