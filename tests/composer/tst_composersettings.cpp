/*
 * Tests how ComposerSetup saves and loads composition settings files. The cases cover a round trip
 * that moves folders, the shape of the saved text, defaults for absent attributes, target values
 * repaired with a message, and how odd attributes parse. They also cover the sixteen-track limit,
 * and refusal of out-of-range values, clocks and segments that pass their source, with the
 * composition in memory left as it was. Helpers in the anonymous namespace write and read raw
 * bytes and wrap a hand-written body in the root that saved files carry. The save cases check that
 * a save replaces the old file only when it succeeds, and that each failing I/O step is reported.
 */
#include "composer/composersetup.h"
#include "tests/composer/composerfixtures.h"
#include "tests/core/tracecapture.h"
#include "tests/support/faultsweep.h"
#include "tests/support/testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates the parent folders first, so callers can name nested paths. Returns the path if the file
// opens and an empty string if not, so the result can be used directly as the file to load. The
// write itself is not checked.
QString writeFile(const QString& path, const QByteArray& bytes)
{
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly))
    return QString();
  f.write(bytes);
  return path;
}

// Gives an empty array for an absent or unreadable file, so a comparison with expected content
// fails instead of stopping the test.
QByteArray readFile(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every field that the file keeps, so that a round trip can be compared whole.
QString storedFields(const ComposerSegment& s)
{
  // Seventeen significant digits with 'g' tell any two distinct doubles apart, so two segments
  // compare equal here only if every stored double matches exactly.
  auto r = [](double d) { return QString::number(d, 'g', 17); };
  // bSelected and bMissing are left out of the list: the round trip checks them separately, since
  // neither is meant to come back from the file.
  return QStringList({s.sName, r(s.dFOfs), r(s.dLOfs), r(s.dFadeIn), QString::number(s.iFadeIn),
                      r(s.dFadeOut), QString::number(s.iFadeOut), QString::number(s.lSamples),
                      r(s.dSrcClk), QString::number(s.lStart), QString::number(s.lUsed),
                      QString::number(s.lTarget), QString::number(s.bMkr), QString::number(s.bWrap),
                      QString::number(s.bAdjOfs), r(s.dAdjLim)})
      .join('|');
}

// Wraps a body in the same doctype line and Settings root that saveSettings writes (see
// documentShape), so hand-written files look like saved ones.
QByteArray document(const QByteArray& body)
{
  return "<!DOCTYPE VH_Zintara_Waveform_Composer>\n<Settings>\n" + body + "\n</Settings>\n";
}

} // namespace

// Each private slot is one QtTest case, and a slot ending in _data supplies the rows for the slot
// of the same name.
class TestComposerSettings : public QObject
{
  Q_OBJECT

private slots:
  void roundTripAcrossFolders();
  void documentShape();
  void segmentDefaults();
  void targetDefaults();
  void targetRepairs_data();
  void targetRepairs();
  void attributeParsing();
  void moreThanSixteenTracks();
  void outOfRangeValues_data();
  void outOfRangeValues();
  void clocksNoFileCanState_data();
  void clocksNoFileCanState();
  void extremeAcceptedValues();
  void segmentBeyondItsSource_data();
  void segmentBeyondItsSource();
  void refusedFiles_data();
  void refusedFiles();
  void saveReplacesOnlyOnSuccess();
  void saveChecksEveryCall();

private:
  // One temporary folder lives as long as the test object and is shared by every case. Cases use
  // their own subfolders or file names, and a case that reuses a name rewrites the file before
  // each load.
  QTemporaryDir m_dir;
};

// The target, the sources and the settings file all sit under "one". Copying only the .cms file
// and a.wv to "two" and loading it there must rebase every relative name onto "two".
void TestComposerSettings::roundTripAcrossFolders()
{
  const QString a = writeFile(m_dir.filePath("one/src/a.wv"), "x");
  const QString b = writeFile(m_dir.filePath("one/src/b.wv"), "x");
  ComposerSetup setup;
  setup.target().sName = m_dir.filePath("one/out/result.wv");
  setup.target().iLenMode = 2;
  setup.target().bSamples = true;
  // 5000000000 does not fit in 32 bits, so the count must be written and parsed as a 64-bit value.
  setup.target().lSamples = 5000000000LL;
  // 0.1/3 has no short decimal form, so the exact compare at the load shows the time is written
  // with full precision.
  setup.target().dTime = 0.1 / 3;
  setup.target().bClk = false;
  setup.target().dUsrClk = 122.88e6;
  addLayout(setup, "0:1000 1000:2000@2.5e6");
  // An empty layout gives a track with no segments, which must still come back as its own track.
  addLayout(setup, "");
  addLayout(setup, "7:3000000000@6e8");
  setup.track(0)->bEnable = false;
  setup.track(1)->bSelect = false;
  ComposerSegment* s = setup.segment(0, 0);
  s->sName = a;
  s->dFOfs = -12345.678901234567;
  s->dLOfs = 3.25;
  s->bAdjOfs = false;
  s->dAdjLim = 2.5;
  s->dFadeIn = 1e-3;
  s->iFadeIn = 2;
  s->dFadeOut = 2e-4;
  s->iFadeOut = 3;
  s->lStart = 10;
  s->lUsed = 900;
  s->bMkr = true;
  s->bWrap = true;
  // Set only to show it is not stored: every loaded segment must have bSelected false.
  s->bSelected = true;
  setup.segment(0, 1)->sName = b;
  // gone.wv is never created, so this segment must load as missing.
  setup.segment(2, 0)->sName = m_dir.filePath("one/src/gone.wv");

  QVERIFY(setup.saveSettings(m_dir.filePath("one/comp.cms")));
  // The copied tree holds the settings file and only the first source.
  writeFile(m_dir.filePath("two/comp.cms"), readFile(m_dir.filePath("one/comp.cms")));
  // b.wv exists only under "one". Segment (0,1) loading as missing shows names resolve against the
  // folder of the loaded file, not the folder it was saved in.
  writeFile(m_dir.filePath("two/src/a.wv"), "x");

  ComposerSetup loaded;
  QVERIFY(loaded.loadSettings(m_dir.filePath("two/comp.cms")));
  QCOMPARE(loaded.target().sName, m_dir.filePath("two/out/result.wv"));
  QCOMPARE(loaded.target().iLenMode, 2);
  QVERIFY(loaded.target().bSamples);
  QCOMPARE(loaded.target().lSamples, 5000000000LL);
  QCOMPARE(loaded.target().dTime, 0.1 / 3);
  QVERIFY(!loaded.target().bClk);
  QCOMPARE(loaded.targetClock(), 122.88e6);
  QCOMPARE(loaded.trackCount(), 3);
  for (int t = 0; t < 3; ++t) {
    QCOMPARE(loaded.track(t)->bEnable, setup.track(t)->bEnable);
    QCOMPARE(loaded.track(t)->bSelect, setup.track(t)->bSelect);
    QCOMPARE(loaded.segmentCount(t), setup.segmentCount(t));
    for (int i = 0; i < setup.segmentCount(t); ++i) {
      ComposerSegment expected = *setup.segment(t, i);
      // Applies to the expected names the same move from "one" to "two" that the load must make.
      expected.sName.replace(m_dir.filePath("one"), m_dir.filePath("two"));
      QCOMPARE(storedFields(*loaded.segment(t, i)), storedFields(expected));
      QVERIFY(!loaded.segment(t, i)->bSelected);
    }
  }
  QVERIFY(!loaded.segment(0, 0)->bMissing);
  QVERIFY(loaded.segment(0, 1)->bMissing);
  QVERIFY(loaded.segment(2, 0)->bMissing);
}

// Checks the saved text itself: the doctype with no XML declaration, and the target element first.
// It also checks segment lines indented four spaces, names written relative to the settings
// folder, and no bMissing or bSelected attribute.
void TestComposerSettings::documentShape()
{
  ComposerSetup setup;
  setup.target().sName = m_dir.filePath("shape/t.wv");
  addLayout(setup, "0:10");
  setup.segment(0, 0)->sName = m_dir.filePath("shape/sub/s.wv");
  setup.segment(0, 0)->iFadeOut = 2;
  const QString file = m_dir.filePath("shape/s.cms");
  QDir().mkpath(m_dir.filePath("shape"));
  QVERIFY(setup.saveSettings(file));
  const QString text = QString::fromUtf8(readFile(file));
  QVERIFY(text.startsWith("<!DOCTYPE VH_Zintara_Waveform_Composer>\n<Settings>\n  <TargetWv"));
  QVERIFY(!text.contains("<?xml"));
  // The target sits beside the settings file, so only its bare name is written. The source under
  // sub keeps that folder in front.
  QVERIFY(text.contains("sName=\"t.wv\""));
  QVERIFY(text.contains("sName=\"sub/s.wv\""));
  QVERIFY(text.contains("iFadeOut=\"2\""));
  QVERIFY(text.contains("\n    <Segment "));
  QVERIFY(!text.contains("bMissing"));
  QVERIFY(!text.contains("bSelected"));
}

// A segment that gives only a name and its sample counts must load with every other stored field
// equal to a freshly built ComposerSegment. A Track without attributes is neither enabled nor
// selected.
void TestComposerSettings::segmentDefaults()
{
  const QString file =
      writeFile(m_dir.filePath("defaults/s.cms"),
                document("<Track><Segment sName=\"in/x.wv\" lUsed=\"1\" lSamples=\"1\"/></Track>"));
  // The relative name in/x.wv resolves against the folder of s.cms. Creating the file there makes
  // the segment found, so bMissing stays false.
  writeFile(m_dir.filePath("defaults/in/x.wv"), "x");
  ComposerSetup setup;
  QVERIFY(setup.loadSettings(file));
  QCOMPARE(setup.trackCount(), 1);
  QVERIFY(!setup.track(0)->bEnable);
  QVERIFY(!setup.track(0)->bSelect);
  const ComposerSegment* s = setup.segment(0, 0);
  QVERIFY(s);
  // Every number but the sample counts, without which the segment plays nothing, is 0.
  ComposerSegment expected;
  expected.sName = m_dir.filePath("defaults/in/x.wv");
  expected.lUsed = 1;
  expected.lSamples = 1;
  QCOMPARE(storedFields(*s), storedFields(expected));
  QVERIFY(!s->bMissing);
}

void TestComposerSettings::targetDefaults()
{
  const QString file = writeFile(m_dir.filePath("target/t.cms"), document("<TargetWv/>"));
  ComposerSetup setup;
  // This track is dropped by the load, because the file lists none: loading replaces the tracks
  // instead of adding to them.
  addLayout(setup, "0:10");
  QVERIFY(setup.loadSettings(file));
  QCOMPARE(setup.trackCount(), 0);
  // A TargetWv without sName takes composition.wv in the settings folder as its name.
  QCOMPARE(setup.target().sName, m_dir.filePath("target/composition.wv"));
  QVERIFY(!setup.target().bClk);
  QCOMPARE(setup.targetClock(), 1e6);

  // Without a target element the target keeps its name and takes its defaults.
  writeFile(file, document("<Track/>"));
  setup.target().sName = "/keep/me.wv";
  setup.target().bClk = false;
  setup.target().dUsrClk = 4e6;
  QVERIFY(setup.loadSettings(file));
  QCOMPARE(setup.target().sName, QString("/keep/me.wv"));
  // With no TargetWv element, bClk becomes true and the clock returns to 1 MHz, while the name set
  // before the load stays.
  QVERIFY(setup.target().bClk);
  QCOMPARE(setup.targetClock(), 1e6);
  QCOMPARE(setup.trackCount(), 1);
}

// Each row gives the target attributes, the clock, time and count the load must end with, and the
// single info message expected (empty for none). Invalid target values are repaired and the load
// still succeeds, unlike the refused values in outOfRangeValues.
void TestComposerSettings::targetRepairs_data()
{
  QTest::addColumn<QByteArray>("attributes");
  QTest::addColumn<double>("clock");
  QTest::addColumn<double>("time");
  QTest::addColumn<qint64>("samples");
  QTest::addColumn<QString>("message");
  QTest::newRow("zero clock") << QByteArray("dUsrClk=\"0\"") << 1e6 << 0.0 << qint64(0)
                              << "Invalid target clock rate. Setting to 1 MHz.";
  QTest::newRow("infinite clock") << QByteArray("dUsrClk=\"inf\"") << 1e6 << 0.0 << qint64(0)
                                  << "Invalid target clock rate. Setting to 1 MHz.";
  QTest::newRow("nan clock") << QByteArray("dUsrClk=\"nan\"") << 1e6 << 0.0 << qint64(0)
                             << "Invalid target clock rate. Setting to 1 MHz.";
  // The valid 2e6 clock shows that only the bad time is reset to 0, and the clock is kept.
  QTest::newRow("negative time") << QByteArray("dTime=\"-1\" dUsrClk=\"2e6\"") << 2e6 << 0.0
                                 << qint64(0) << "Invalid target play time. Setting to 0.";
  QTest::newRow("infinite time") << QByteArray("dTime=\"inf\"") << 1e6 << 0.0 << qint64(0)
                                 << "Invalid target play time. Setting to 0.";
  // A negative count resets only the count, and the valid 0.5 s time survives.
  QTest::newRow("negative count") << QByteArray("lSamples=\"-5\" dTime=\"0.5\"") << 1e6 << 0.5
                                  << qint64(0) << "Invalid target sample count. Setting to 0.";
  // All values are valid here, so no info message may appear.
  QTest::newRow("sound") << QByteArray("lSamples=\"9\" dTime=\"0.5\"") << 1e6 << 0.5 << qint64(9)
                         << "";
}

void TestComposerSettings::targetRepairs()
{
  QFETCH(QByteArray, attributes);
  QFETCH(double, clock);
  QFETCH(double, time);
  QFETCH(qint64, samples);
  QFETCH(QString, message);
  const QString file =
      writeFile(m_dir.filePath("repair.cms"), document("<TargetWv " + attributes + "/>"));
  ComposerSetup setup;
  // Created before the load, so it collects every message the load emits. The info texts must then
  // equal the expected list exactly.
  TraceCapture log;
  QVERIFY(setup.loadSettings(file));
  QCOMPARE(setup.targetClock(), clock);
  QCOMPARE(setup.targetTime(), time);
  QCOMPARE(setup.target().lSamples, samples);
  QCOMPARE(log.texts(TraceInfo), message.isEmpty() ? QStringList() : QStringList{message});
}

// A Segment directly under Settings, a Track inside Other and the Junk element are all skipped
// without a warning: only the three parse warnings appear. The one Track read has two segments. A
// nonzero integer such as bEnable 2 or bMkr -1 reads as true. Text that is no integer, such as
// "true", "2.5" or "12x", reads as 0 with a warning. The warnings come in file order.
void TestComposerSettings::attributeParsing()
{
  const QString file = writeFile(
      m_dir.filePath("parse.cms"),
      document("<Segment sName=\"/outside.wv\"/><Other><Track/></Other>"
               "<Track bEnable=\"2\" bSelect=\"true\"><Segment bMkr=\"-1\" iFadeOut=\"2.5\" "
               "lStart=\"12x\" lUsed=\"1\" lSamples=\"1\"/>"
               "<Segment iFadeOut=\"3\" lTarget=\"8589934592\" sName=\"/abs/x.wv\" lUsed=\"1\" "
               "lSamples=\"1\"/><Junk/></Track>"));
  ComposerSetup setup;
  TraceCapture log;
  QVERIFY(setup.loadSettings(file));
  // What does not parse gives 0, and the log says which attribute it was.
  QCOMPARE(log.texts(TraceWarning),
           QStringList({"The settings file's Track holds bSelect=\"true\", which is no number: 0 "
                        "is used.",
                        "The settings file's Segment holds iFadeOut=\"2.5\", which is no number: "
                        "0 is used.",
                        "The settings file's Segment holds lStart=\"12x\", which is no number: 0 "
                        "is used."}));
  QCOMPARE(setup.trackCount(), 1);
  QVERIFY(setup.track(0)->bEnable);
  QVERIFY(!setup.track(0)->bSelect);
  QCOMPARE(setup.segmentCount(0), 2);
  QVERIFY(setup.segment(0, 0)->bMkr);
  QCOMPARE(setup.segment(0, 0)->iFadeOut, 0);
  QCOMPARE(setup.segment(0, 0)->lStart, 0);
  // An empty name names no file at all, not the settings folder.
  QVERIFY(setup.segment(0, 0)->sName.isEmpty());
  QVERIFY(setup.segment(0, 0)->bMissing);
  QCOMPARE(setup.segment(0, 1)->iFadeOut, 3);
  QCOMPARE(setup.segment(0, 1)->lTarget, 8589934592LL);
  // An absolute name is kept as written instead of being joined to the settings folder. No such
  // file exists, so it is missing.
  QCOMPARE(setup.segment(0, 1)->sName, QString("/abs/x.wv"));
  QVERIFY(setup.segment(0, 1)->bMissing);
}

void TestComposerSettings::moreThanSixteenTracks()
{
  QByteArray body;
  // Each of the 18 tracks holds one segment whose lTarget is its index, so the track at index 15
  // holding lTarget 15 shows the first sixteen are kept in order.
  for (int i = 0; i < 18; ++i)
    body += "<Track bEnable=\"1\"><Segment lUsed=\"1\" lSamples=\"1\" lTarget=\"" +
            QByteArray::number(i) + "\"/></Track>";
  const QString file = writeFile(m_dir.filePath("many.cms"), document(body));
  ComposerSetup setup;
  TraceCapture log;
  // Going over the track limit is not a refusal: the load still succeeds.
  QVERIFY(setup.loadSettings(file));
  QCOMPARE(setup.trackCount(), 16);
  QCOMPARE(setup.segmentCount(15), 1);
  QCOMPARE(setup.segment(15, 0)->lTarget, 15);
  // Told with the count, the limit and the tracks left out, and only so.
  QStringList told;
  // Warnings and errors are gathered together, so exactly one message of either level may appear.
  for (const TraceLine& line : log.lines())
    if (line.second == TraceWarning || line.second == TraceError)
      told << line.first;
  QCOMPARE(told, QStringList{"The settings file holds 18 tracks, and a composition at most 16: "
                             "tracks 17 to 18 are left out."});
}

void TestComposerSettings::outOfRangeValues_data()
{
  // Each row puts one out-of-range value in a file and names the attribute as the error must quote
  // it. The segment rows share a valid 2e6 target clock, so only the named value is at fault.
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("field");
  const auto segment = [](const QByteArray& a) {
    return "<TargetWv dUsrClk=\"2e6\"/><Track bEnable=\"1\"><Segment " + a + "/></Track>";
  };
  // qint64's largest value as a start plus 10 used samples passes the end of the 64-bit range.
  QTest::newRow("start") << segment("lStart=\"9223372036854775807\" lUsed=\"10\"")
                         << "lStart=\"9223372036854775807\"";
  QTest::newRow("used") << segment("lUsed=\"9223372036854775807\" dSrcClk=\"1e6\"")
                        << "lUsed=\"9223372036854775807\"";
  QTest::newRow("target") << segment("lTarget=\"9223372036854775000\"")
                          << "lTarget=\"9223372036854775000\"";
  QTest::newRow("negative target") << segment("lTarget=\"-5\"") << "lTarget=\"-5\"";
  QTest::newRow("source samples") << segment("lSamples=\"2199023255553\"")
                                  << "lSamples=\"2199023255553\"";
  QTest::newRow("infinite level offset") << segment("dLOfs=\"-inf\"") << "dLOfs=\"-inf\"";
  QTest::newRow("nan fade") << segment("dFadeOut=\"nan\"") << "dFadeOut=\"nan\"";
  QTest::newRow("negative fade") << segment("dFadeIn=\"-0.5\"") << "dFadeIn=\"-0.5\"";
  QTest::newRow("negative limit") << segment("dAdjLim=\"-1\"") << "dAdjLim=\"-1\"";
  QTest::newRow("target count") << QByteArray("<TargetWv lSamples=\"9223372036854775807\"/>")
                                << "lSamples=\"9223372036854775807\"";
  // The message quotes the value as the loader formats it, 1e+300, not as the file spells it.
  QTest::newRow("target time") << QByteArray("<TargetWv dTime=\"1e300\"/>") << "dTime=\"1e+300\"";
}

// A value no waveform can hold is refused with a message before the
// composition changes.
void TestComposerSettings::outOfRangeValues()
{
  QFETCH(QByteArray, body);
  QFETCH(QString, field);
  const QString file = writeFile(m_dir.filePath("range.cms"), document(body));
  ComposerSetup setup;
  // These two segments and the 3e6 clock form the state the refused load must leave untouched.
  addLayout(setup, "0:10 10:10");
  setup.target().dUsrClk = 3e6;
  TraceCapture log;
  QVERIFY(!setup.loadSettings(file));
  // contains instead of equality allows other error lines. On failure, every error line is
  // printed.
  QVERIFY2(
      log.texts(TraceError)
          .contains("*** The settings file holds a value no waveform can hold: " + field + "."),
      qPrintable(log.texts(TraceError).join('|')));
  QCOMPARE(setup.trackCount(), 1);
  QCOMPARE(describe(setup, 0), QString("0+0/10 10+0/10"));
  QCOMPARE(setup.targetClock(), 3e6);
}

void TestComposerSettings::clocksNoFileCanState_data()
{
  // The limits in the message are above 0.001 Hz and at most 600 MHz. So 600000001 is one hertz
  // too fast, and 0.001 itself is refused because the lower bound is excluded.
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("field");
  const auto segment = [](const QByteArray& clock) {
    return "<TargetWv dUsrClk=\"2e6\"/><Track bEnable=\"1\"><Segment lSamples=\"10\" "
           "lUsed=\"10\" dSrcClk=\"" +
           clock + "\"/></Track>";
  };
  // As the editor took it from a file that states it, before the editor
  // checked its sources.
  QTest::newRow("source at 2e12 Hz") << segment("2e12") << "dSrcClk=\"2000000000000\"";
  QTest::newRow("source at 600000001 Hz") << segment("600000001") << "dSrcClk=\"600000001\"";
  QTest::newRow("source at 0.001 Hz") << segment("0.001") << "dSrcClk=\"0.001\"";
  QTest::newRow("negative source clock") << segment("-1") << "dSrcClk=\"-1\"";
  QTest::newRow("source clock 1e300") << segment("1e300") << "dSrcClk=\"1e+300\"";
  QTest::newRow("source clock no number") << segment("nan") << "dSrcClk=\"nan\"";
  // As the target dialog took it up to 1 GHz.
  QTest::newRow("target at 800 MHz")
      << QByteArray("<TargetWv dUsrClk=\"8e8\"/>") << "dUsrClk=\"800000000\"";
  // A finite target clock outside the limits is refused. A zero, infinite or NaN one is instead
  // repaired to 1 MHz, as targetRepairs shows.
  QTest::newRow("target at 0.0005 Hz")
      << QByteArray("<TargetWv dUsrClk=\"0.0005\"/>") << "dUsrClk=\"0.0005\"";
}

// The loader takes the clocks a waveform file can state, as the editor and
// the target do: any other is refused, with the value and the limits,
// before the composition changes.
void TestComposerSettings::clocksNoFileCanState()
{
  QFETCH(QByteArray, body);
  QFETCH(QString, field);
  const QString file = writeFile(m_dir.filePath("clock.cms"), document(body));
  ComposerSetup setup;
  addLayout(setup, "0:10");
  TraceCapture log;
  // A refused clock makes the load return false, with exactly one error line and the layout
  // unchanged.
  QVERIFY(!setup.loadSettings(file));
  QCOMPARE(log.texts(TraceError),
           QStringList{"*** The settings file holds a clock rate no waveform file can state: " +
                       field + " (above 0.001 Hz and at most 600 MHz)."});
  QCOMPARE(describe(setup, 0), QString("0+0/10"));
}

void TestComposerSettings::segmentBeyondItsSource_data()
{
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("message");
  // This segment uses exactly its 100 samples and must pass, so the check reaches the faulty
  // segment after it. Messages count segments and tracks from 1.
  const QByteArray whole = "<Segment lSamples=\"100\" lUsed=\"100\" dSrcClk=\"1e6\"/>";
  // Start 50 plus 60 used samples ends at 110, past the 100 the source holds.
  QTest::newRow("used past the end")
      << "<Track>" + whole +
             "<Segment lSamples=\"100\" lStart=\"50\" lUsed=\"60\" dSrcClk=\"1e6\"/></Track>"
      << "*** Segment 2 in track 1 uses samples beyond the end of its source file.";
  // Start 101 alone passes the end, even with lUsed absent. This faulty segment sits in the second
  // track, after a valid first track.
  QTest::newRow("start past the end")
      << "<Track>" + whole + "</Track><Track><Segment lSamples=\"100\" lStart=\"101\"/></Track>"
      << "*** Segment 1 in track 2 uses samples beyond the end of its source file.";
}

// A segment that uses samples its source does not hold is refused at
// loading, naming the segment, instead of failing later while combining.
void TestComposerSettings::segmentBeyondItsSource()
{
  QFETCH(QByteArray, body);
  QFETCH(QString, message);
  const QString file =
      writeFile(m_dir.filePath("beyond.cms"), document("<TargetWv dUsrClk=\"1e6\"/>" + body));
  ComposerSetup setup;
  addLayout(setup, "0:10");
  TraceCapture log;
  QVERIFY(!setup.loadSettings(file));
  QCOMPARE(log.texts(TraceError), QStringList{message});
  QCOMPARE(describe(setup, 0), QString("0+0/10"));
}

// The largest values a file may hold, with clocks far apart: the sample
// arithmetic of the model stays in range.
void TestComposerSettings::extremeAcceptedValues()
{
  // Every count and offset is maxSamples. The source clock is just above the 0.001 Hz floor and
  // the target is at the 600 MHz ceiling, about 6e11 times faster.
  const QByteArray max = QByteArray::number(ComposerSetup::maxSamples);
  const QString file = writeFile(m_dir.filePath("extreme.cms"),
                                 document("<TargetWv dUsrClk=\"6e8\" lSamples=\"" + max +
                                          "\"/><Track bEnable=\"1\">"
                                          "<Segment lSamples=\"" +
                                          max + "\" lStart=\"0\" lUsed=\"" + max + "\" lTarget=\"" +
                                          max + "\" dSrcClk=\"0.0010001\"/></Track>"));
  ComposerSetup setup;
  QVERIFY(setup.loadSettings(file));
  ComposerSegment* seg = setup.segment(0, 0);
  QVERIFY(seg);
  qint64 first = 0, last = 0;
  // The segment is expected to begin at its lTarget and to end exactly maxSamples - 1 samples
  // later, both well inside qint64.
  QVERIFY(setup.segmentBorders(seg, &first, &last));
  QCOMPARE(first, ComposerSetup::maxSamples);
  QCOMPARE(last, 2 * ComposerSetup::maxSamples - 1);
  QVERIFY(!ComposerSetup::isCutAtEnd(seg));
  setup.track(0)->bSelect = true;
  ComposerSegment added = *seg;
  added.lStart = 0;
  // The copy starts five target samples into the loaded segment, the case the comment below
  // describes.
  added.lTarget = ComposerSetup::maxSamples + 5;
  added.dSrcClk = 6e8;
  QVERIFY(setup.insertSegment(added));
  // Five target samples of the slow segment hold none of its samples: the
  // head of the cut goes, the inserted segment and the tail stay.
  QCOMPARE(setup.segmentCount(0), 2);
  for (int i = 0; i < 2; ++i) {
    // A negative start or target offset after the cut would show an overflow in the split.
    QVERIFY(setup.segment(0, i)->lStart >= 0);
    QVERIFY(setup.segment(0, i)->lTarget >= 0);
  }
}

void TestComposerSettings::refusedFiles_data()
{
  // Rows: text that is no XML, an empty file, a document cut short, a Track never closed, bytes
  // holding a NUL, and well-formed XML whose root is not Settings.
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("not xml") << QByteArray("lSamples=5\n");
  QTest::newRow("empty") << QByteArray();
  QTest::newRow("truncated")
      << document("<TargetWv dUsrClk=\"2e6\"/><Track bEnable=\"1\">").left(80);
  QTest::newRow("unclosed track") << QByteArray("<Settings><TargetWv dUsrClk=\"2e6\"/><Track>");
  // The explicit length keeps the leading NUL byte, where a constructor reading a C string would
  // stop.
  QTest::newRow("binary") << QByteArray("\x00\xff\xfe<\x01", 5);
  QTest::newRow("other root") << QByteArray(
      "<Composition><TargetWv dUsrClk=\"2e6\"/><Track/></Composition>");
}

// A file that is no composition leaves the composition in memory as it was.
void TestComposerSettings::refusedFiles()
{
  QFETCH(QByteArray, bytes);
  const QString file = writeFile(m_dir.filePath("bad.cms"), bytes);
  ComposerSetup setup;
  addLayout(setup, "0:10 10:10");
  setup.target().dUsrClk = 3e6;
  QVERIFY(!setup.loadSettings(file));
  QCOMPARE(setup.trackCount(), 1);
  QCOMPARE(describe(setup, 0), QString("0+0/10 10+0/10"));
  QCOMPARE(setup.targetClock(), 3e6);
  // An absent file and a folder given as the file are refused too, and still leave the single
  // track.
  QVERIFY(!setup.loadSettings(m_dir.filePath("absent.cms")));
  QVERIFY(!setup.loadSettings(m_dir.path()));
  QCOMPARE(setup.trackCount(), 1);
}

void TestComposerSettings::saveReplacesOnlyOnSuccess()
{
  ComposerSetup setup;
  addLayout(setup, "0:10");
  // An existing file is written first, so the save must replace it.
  const QString file = writeFile(m_dir.filePath("save/c.cms"), "old contents");
  QVERIFY(setup.saveSettings(file));
  QVERIFY(readFile(file).contains("<Segment"));
  // The folder must hold only c.cms after the save, with no temporary or backup file beside it.
  QVERIFY(QDir(m_dir.filePath("save")).entryList(QDir::Files) == QStringList{"c.cms"});

  // Unlike writeFile, saveSettings does not create folders: the save fails and "nowhere" must not
  // exist afterwards.
  QVERIFY(!setup.saveSettings(m_dir.filePath("nowhere/c.cms")));
  QVERIFY(!QFileInfo::exists(m_dir.filePath("nowhere")));
  // A folder in the way is left as it is.
  QDir().mkpath(m_dir.filePath("save/folder.cms"));
  QVERIFY(!setup.saveSettings(m_dir.filePath("save/folder.cms")));
  QVERIFY(QFileInfo(m_dir.filePath("save/folder.cms")).isDir());
}

// Each I/O call of a save failing in turn: the old file stays and the save
// says so, or the new file is complete.
void TestComposerSettings::saveChecksEveryCall()
{
  ComposerSetup setup;
  addLayout(setup, "0:10 20:30");
  const QString file = m_dir.filePath("faults/c.cms");
  // The reference save goes to a separate folder, which is created first because saveSettings does
  // not create one.
  QVERIFY(QDir().mkpath(m_dir.filePath("whole")));
  QVERIFY(setup.saveSettings(m_dir.filePath("whole/c.cms")));
  const QByteArray expected = readFile(m_dir.filePath("whole/c.cms"));
  QVERIFY(expected.contains("<Segment"));
  FaultSweep sweep;
  sweep.folder = m_dir.filePath("faults");
  // Before each run, the old contents are written again, so every run starts from an existing file
  // to replace.
  sweep.prepare = [&] { writeFile(file, "old contents"); };
  sweep.run = [&] { return setup.saveSettings(file); };
  sweep.checkSuccess = [&] { QCOMPARE(readFile(file), expected); };
  // A failed save must log a line that begins "Cannot write", ends the path with c.cms, and puts a
  // colon before the reason.
  sweep.failureMessage = QRegularExpression("^Cannot write .*c\\.cms: ");
  QVERIFY(sweep.sweep() > 3);
}

ZINTARA_TEST_MAIN(TestComposerSettings)
#include "tst_composersettings.moc"
