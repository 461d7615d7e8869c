/*
 * Exercises the waveform view dialog: a 20000-sample ramp at 1 MHz is written once into a
 * temporary folder, and each test builds its own dialog, loads a file through init, then drives
 * buttons, cursor calls, mouse events, combo boxes and settings. Results are read back from label
 * texts, enabled states, captured trace messages and scripted prompts. The helpers look children
 * up by object name, and report feeds a cursor sample straight into the dialog's set_csr_data
 * slot. Apart from the shared ramp file, no test depends on another's state.
 */
#include "viewers/dlgview.h"

#include "core/siprefix.h"
#include "core/waveformformat.h"
#include "core/wvsamples.h"
#include "tests/core/tracecapture.h"
#include "tests/support/formlookup.h"
#include "tests/support/generousbound.h"
#include "tests/support/testmain.h"
#include "tests/viewers/rampwaveform.h"
#include "viewers/waveformpager.h"
#include "widgets/colorset.h"
#include "widgets/cwidgetiqtrace.h"
#include "widgets/cwidgetspectrum.h"
#include "widgets/cwidgettimeline.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Labels that must all show "---" while the cursor's sample is not on the shown page.
const char* const CursorReadouts[] = {"l_csr_sample",   "l_csr_time",   "l_csr_i",
                                      "l_csr_q",        "l_csr_logmag", "l_csr_phase",
                                      "l_csr_dsamples", "l_csr_dtime"};
// The nine buttons that playing disables and stopping enables together; pb_stop is left out
// because its state is always the opposite.
const char* const NavigationButtons[] = {"pb_play",      "pb_rev",       "pb_fwd",
                                         "pb_revlittle", "pb_fwdlittle", "pb_start",
                                         "pb_end",       "pb_zoomin",    "pb_zoomout"};

} // namespace

class TestDlgView : public QObject
{
  Q_OBJECT

private:
  // Holds every file the tests write; the folder goes away with the test object.
  QTemporaryDir m_dir;
  // The shared ramp: 20000 samples at 1 MHz, so one sample is 1 us, which the delta times below
  // rely on.
  QString m_file;

  // Takes the first trace widget found under the dialog.
  static CWidgetIQTrace* trace(DlgView& dlg) { return dlg.findChild<CWidgetIQTrace*>(); }
  // True only when every navigation button is enabled; a mixed state fails both this and
  // navigationDisabled, so neither is the negation of the other.
  static bool navigationEnabled(DlgView& dlg)
  {
    for (const char* name : NavigationButtons)
      if (!child<QPushButton>(dlg, name)->isEnabled())
        return false;
    return true;
  }
  static bool navigationDisabled(DlgView& dlg)
  {
    for (const char* name : NavigationButtons)
      if (child<QPushButton>(dlg, name)->isEnabled())
        return false;
    return true;
  }
  // Calls the slot by name through the meta-object, so it only works while set_csr_data stays a
  // slot; sample index 0 is passed, which is why cursorReadout expects "0". A failed QVERIFY here
  // returns from this helper only.
  static void report(DlgView& dlg, double i, double q)
  {
    QVERIFY(QMetaObject::invokeMethod(&dlg, "set_csr_data", Q_ARG(qlonglong, 0), Q_ARG(double, i),
                                      Q_ARG(double, q)));
  }

private slots:
  void initTestCase()
  {
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath("ramp.wv");
    // Written once for the whole run; a failure here leaves m_file unusable for every later test.
    QVERIFY(RampWaveform::write(m_file, 20000, 1e6));
  }

  void formControls()
  {
    DlgView dlg;
    // Before any load the title is the bare dialog name.
    QCOMPARE(dlg.windowTitle(), QString("View Waveform"));
    for (const char* name : {"pb_start", "pb_rev", "pb_revlittle", "pb_play", "pb_stop",
                             "pb_fwdlittle", "pb_fwd", "pb_end", "pb_zoomin", "pb_zoomout",
                             "pb_zoomin_y", "pb_zoomout_y", "pb_csr_ref", "cb_close"})
      QVERIFY2(!child<QPushButton>(dlg, name)->icon().pixmap(16, 16).isNull(), name);
    QVERIFY(child<QLabel>(dlg, "l_set")->isHidden());
    QCOMPARE(text(dlg, "l_csr_logmag"), QString("---"));
    // Six view modes; frequencyZoomOnlyInFrequencyView relies on index 5 being the one with
    // vertical zoom.
    QCOMPARE(child<QComboBox>(dlg, "cb_ViewMode")->count(), 6);
    QCOMPARE(child<QComboBox>(dlg, "cb_ViewMode")->itemText(2), QString("Log Mag Average "));
    QCOMPARE(child<QComboBox>(dlg, "cb_SMode")->itemText(1), QString("Waterfall"));
  }

  void loadShowsTheFileAndItsFirstPage_data()
  {
    // Each row pairs a clock with the highest frequency the dialog is expected to show for it,
    // checked as l_f1_max and, negated, as l_f1_min.
    QTest::addColumn<double>("clock");
    QTest::addColumn<double>("top");
    QTest::newRow("100 MHz") << 100e6 << 50e6;
    QTest::newRow("122.88 MHz") << 122.88e6 << 70e6;
  }

  void loadShowsTheFileAndItsFirstPage()
  {
    QFETCH(double, clock);
    QFETCH(double, top);
    // The name carries the clock, so each row writes and loads its own file.
    const QString path = m_dir.filePath(QString("clock%1.wv").arg(clock));
    QVERIFY(RampWaveform::write(path, 12000, clock));
    DlgView dlg;
    QVERIFY(dlg.init(path));
    QCOMPARE(dlg.windowTitle(), path + " - View Waveform");
    QCOMPARE(text(dlg, "l_samples"), QString("12000"));
    QCOMPARE(text(dlg, "l_rate"), formatWithSiPrefix(clock, "Hz", ClockResolutionHz));
    // Play time is samples over clock, e.g. 12000 / 100e6 = 120 us.
    QCOMPARE(text(dlg, "l_playtime"), formatWithSiPrefix(12000 / clock, "s"));
    QCOMPARE(text(dlg, "l_f1_max"), formatWithSiPrefix(top, "Hz"));
    QCOMPARE(text(dlg, "l_f1_min"), formatWithSiPrefix(-top, "Hz"));
    // The cursor starts in the middle of the first page.
    QCOMPARE(text(dlg, "l_csr_sample"), QString("2500"));
    // Sample 2500 is the middle of a 5000-sample page; at 100 MHz that is 25 us.
    QCOMPARE(text(dlg, "l_csr_time"), formatWithSiPrefix(2500 / clock, "s"));
    QVERIFY(navigationEnabled(dlg));
    QVERIFY(!child<QPushButton>(dlg, "pb_stop")->isEnabled());
  }

  void missingFileIsRefused()
  {
    DlgView dlg;
    // Created before init so the error traced during the load is captured.
    TraceCapture log;
    QVERIFY(!dlg.init(m_dir.filePath("absent.wv")));
    QVERIFY(log.texts(TraceError).contains("Reading failed."));
    // A refused load leaves the title without a file name.
    QCOMPARE(dlg.windowTitle(), QString("View Waveform"));
  }

  void cursorReadout_data()
  {
    QTest::addColumn<double>("i");
    QTest::addColumn<double>("q");
    QTest::addColumn<QString>("iText");
    QTest::addColumn<QString>("qText");
    QTest::addColumn<QString>("logmag");
    QTest::addColumn<QString>("phase");
    // The decimals are those a 16-bit word resolves: I and Q to a word step
    // (31 uV); level and phase at the sample's magnitude, about 0.00027 dB
    // and 0.0018 degrees at full scale, ten times as much a tenth below it,
    // none for the smallest words.
    QTest::newRow("origin") << 0.0 << 0.0 << "0.0000 V"
                            << "0.0000 V"
                            << "-240 dB"
                            << "-90 °";
    // 20 log10(0.1) = -20 dB, and a zero Q gives 0 degrees.
    QTest::newRow("tenth on I") << 0.1 << 0.0 << "0.1000 V"
                                << "0.0000 V"
                                << "-20.00 dB"
                                << "0.0 °";
    QTest::newRow("positive Q axis") << 0.0 << 0.5 << "0.0000 V"
                                     << "0.5000 V"
                                     << "-6.021 dB"
                                     << "90.00 °";
    // 20 log10(0.25) = -12.04 dB; a pure negative Q is -90 degrees.
    QTest::newRow("negative Q axis") << 0.0 << -0.25 << "0.0000 V"
                                     << "-0.2500 V"
                                     << "-12.04 dB"
                                     << "-90.00 °";
    QTest::newRow("negative I axis") << -0.5 << 0.0 << "-0.5000 V"
                                     << "0.0000 V"
                                     << "-6.021 dB"
                                     << "180.00 °";
    // Magnitude sqrt(0.01 + 0.01) = 0.1414 gives -16.99 dB; both parts negative puts the phase at
    // -135 degrees.
    QTest::newRow("third quadrant") << -0.1 << -0.1 << "-0.1000 V"
                                    << "-0.1000 V"
                                    << "-16.99 dB"
                                    << "-135.0 °";
    // Full scale and zero as a file's words read back: no level, angle or
    // value below what a word holds.
    QTest::newRow("full-scale word")
        << double(WvSamples::decodeKvr(32767)) << double(WvSamples::decodeKvr(0)) << "1.0000 V"
        << "0.0000 V"
        << "0.000 dB"
        << "0.00 °";
    QTest::newRow("smallest words")
        << double(WvSamples::decodeKvr(1)) << double(WvSamples::decodeKvr(0)) << "0.0000 V"
        << "0.0000 V"
        << "-93 dB"
        << "-45 °";
  }

  void cursorReadout()
  {
    QFETCH(double, i);
    QFETCH(double, q);
    DlgView dlg;
    QVERIFY(dlg.init(m_file));
    // Reported after init, so the readout goes to a loaded dialog.
    report(dlg, i, q);
    QTEST(text(dlg, "l_csr_i"), "iText");
    QTEST(text(dlg, "l_csr_q"), "qText");
    QTEST(text(dlg, "l_csr_logmag"), "logmag");
    QTEST(text(dlg, "l_csr_phase"), "phase");
    QCOMPARE(text(dlg, "l_csr_sample"), QString("0"));
  }

  void referenceCursorAndDeltas()
  {
    DlgView dlg;
    QVERIFY(dlg.init(m_file));
    // pb_fwd moves one 5000-sample page; setCursor takes a place on the page, so 100 on the second
    // page is sample 5100.
    click(dlg, "pb_fwd");
    trace(dlg)->setCursor(100);
    QCOMPARE(text(dlg, "l_csr_sample"), QString("5100"));
    QCOMPARE(text(dlg, "l_csr_dsamples"), QString("---"));
    // Fixes the reference at 5100; moving to 5040 then gives 5040 - 5100 = -60 samples, -60 us at
    // 1 MHz.
    click(dlg, "pb_csr_ref");
    trace(dlg)->setCursor(40);
    QCOMPARE(text(dlg, "l_csr_sample"), QString("5040"));
    QCOMPARE(text(dlg, "l_csr_dsamples"), QString("-60"));
    QCOMPARE(text(dlg, "l_csr_dtime"), formatWithSiPrefix(-60e-6, "s"));
    // The reference stays where it was fixed while the pages move on.
    click(dlg, "pb_fwd");
    trace(dlg)->setCursor(4000);
    // Page two pages in starts at 10000, so cursor 14000 lies 14000 - 5100 = 8900 from the
    // reference.
    QCOMPARE(text(dlg, "l_csr_dsamples"), QString("8900"));
    // A second press clears the reference, and the deltas stay "---" for later cursor moves.
    click(dlg, "pb_csr_ref");
    QCOMPARE(text(dlg, "l_csr_dsamples"), QString("---"));
    QCOMPARE(text(dlg, "l_csr_dtime"), QString("---"));
    trace(dlg)->setCursor(10);
    QCOMPARE(text(dlg, "l_csr_dsamples"), QString("---"));
  }

  // After |< or >| the cursor's sample may lie off the page: the readout then
  // shows nothing, not a sample the page does not hold, and returns with it.
  void readoutShowsOnlyASampleOnThePage()
  {
    DlgView dlg;
    QVERIFY(dlg.init(m_file));
    QCOMPARE(text(dlg, "l_csr_sample"), QString("2500"));
    // Reference fixed at 2500; pb_end then shows the last page, 15000 to 19999, which does not
    // hold sample 2500.
    click(dlg, "pb_csr_ref");
    click(dlg, "pb_end");
    for (const char* name : CursorReadouts)
      QCOMPARE(text(dlg, name), QString("---"));
    trace(dlg)->setCursor(100);
    // 15000 + 100 = 15100, and 15100 - 2500 = 12600 from the reference.
    QCOMPARE(text(dlg, "l_csr_sample"), QString("15100"));
    QCOMPARE(text(dlg, "l_csr_dsamples"), QString("12600"));
    // Back on the first page, sample 15100 is off the page again, so every readout blanks.
    click(dlg, "pb_start");
    for (const char* name : CursorReadouts)
      QCOMPARE(text(dlg, name), QString("---"));
    click(dlg, "pb_end");
    QCOMPARE(text(dlg, "l_csr_sample"), QString("15100"));
    QCOMPARE(text(dlg, "l_csr_dsamples"), QString("12600"));
  }

  // Zoomed in below one 512-sample block the spectrum still shows the page.
  void spectrumShowsAZoomedInPage()
  {
    DlgView dlg;
    QVERIFY(dlg.init(m_file));
    auto* spectrum = dlg.findChild<CWidgetSpectrum*>();
    // A fixed size so the grabbed image has pixels whatever the layout gives the widget.
    spectrum->resize(400, 200);
    const QRgb traceColour = ColorSet().color(ColorSet::AverageTrace, true).rgb();
    const auto tracePixels = [&] {
      const QImage image = spectrum->grab().toImage();
      int count = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          count += image.pixel(x, y) == traceColour;
      return count;
    };
    QVERIFY(tracePixels() > 0);
    // Zooms until at most 50 points are shown, well below one 512-sample block.
    while (dlg.findChild<WaveformPager*>()->displayPoints() > 50)
      click(dlg, "pb_zoomin");
    QVERIFY(tracePixels() > 0);
  }

  // A delta names a distance to a sample of the file shown, never to one
  // before its first or after its last: also when the reference was fixed
  // far into a longer file loaded before, and the cursor then moved after
  // zooming and paging.
  void deltaStaysInsideTheFile()
  {
    const QString shortFile = m_dir.filePath("short.wv");
    // 1000 samples at 10 MHz, 0.1 us apart, shorter than the reference fixed next.
    QVERIFY(RampWaveform::write(shortFile, 1000, 1e7));
    DlgView dlg;
    QVERIFY(dlg.init(m_file));
    // Reference fixed at sample 2235 of the long file, beyond the short file's last sample.
    trace(dlg)->setCursor(2235);
    click(dlg, "pb_csr_ref");
    QVERIFY(dlg.init(shortFile));
    const auto referenceInFile = [&] {
      const qint64 cursor = text(dlg, "l_csr_sample").toLongLong();
      // Recovers the reference as cursor minus delta, since the delta is cursor minus reference.
      const qint64 reference = cursor - text(dlg, "l_csr_dsamples").toLongLong();
      return reference >= 0 && reference < 1000;
    };
    // The whole short file fits one page, and the cursor starts at its middle, sample 500.
    QCOMPARE(text(dlg, "l_csr_sample"), QString("500"));
    QVERIFY2(referenceInFile(), qPrintable(text(dlg, "l_csr_dsamples")));
    click(dlg, "pb_zoomin");
    click(dlg, "pb_fwd");
    trace(dlg)->setCursor(300);
    // After zooming in and paging forward, place 300 is sample 800, so the page starts at 500.
    QCOMPARE(text(dlg, "l_csr_sample"), QString("800"));
    QVERIFY2(referenceInFile(), qPrintable(text(dlg, "l_csr_dsamples")));

    // Fixed on this page, the reference keeps its sample through zoom and paging.
    click(dlg, "pb_csr_ref");
    click(dlg, "pb_csr_ref");
    click(dlg, "pb_zoomin");
    click(dlg, "pb_start");
    trace(dlg)->setCursor(20);
    QCOMPARE(text(dlg, "l_csr_dsamples").toLongLong(),
             text(dlg, "l_csr_sample").toLongLong() - 800);
    // The delta time is the sample delta over the 1e7 Hz clock.
    QCOMPARE(text(dlg, "l_csr_dtime"),
             formatWithSiPrefix((text(dlg, "l_csr_sample").toLongLong() - 800) / 1e7, "s"));
  }

  // A click with the pointer after a page move reads the new page's sample,
  // wherever the click before it was.
  void aClickAfterAPageMoveReadsTheNewPage()
  {
    DlgView dlg;
    QVERIFY(dlg.init(m_file));
    dlg.show();
    CWidgetIQTrace* shown = trace(dlg);
    // The same pixel, mid-width and a third down, is clicked before and after the page move.
    const QPoint at(shown->width() / 2, shown->height() / 3);
    QTest::mouseClick(shown, Qt::LeftButton, {}, at);
    const qint64 first = text(dlg, "l_csr_sample").toLongLong();
    // The first click must land inside the first page and not on its edge sample 0.
    QVERIFY(first > 0 && first < 5000);
    click(dlg, "pb_fwd");
    QTest::mouseClick(shown, Qt::LeftButton, {}, at);
    // One page forward, the same pixel reads a sample exactly 5000 later.
    QCOMPARE(text(dlg, "l_csr_sample"), QString::number(5000 + first));
    dlg.hide();
  }

  // The time under the pointer comes with hovering the ruler: the ruler must
  // stay where the pointer is, or the press lands elsewhere.
  void theRulerStaysPutWhileItsTimeShows()
  {
    DlgView dlg;
    QVERIFY(dlg.init(m_file));
    // A fixed size keeps the layout, and so the ruler's place, the same on every run.
    dlg.resize(1002, 718);
    dlg.show();
    auto* ruler = dlg.findChild<CWidgetTimeline*>();
    const QPoint before = ruler->mapTo(&dlg, QPoint(0, 0));
    const QPoint onRuler(ruler->width() / 2, ruler->height() / 2);
    // A move with no button pressed, sent straight to the ruler, is a hover.
    QMouseEvent move(QEvent::MouseMove, onRuler, ruler->mapToGlobal(onRuler), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(ruler, &move);
    QVERIFY(child<QLabel>(dlg, "l_set")->isVisible());
    // Runs any pending layout now, so a shift caused by showing l_set would show up in the next
    // comparison.
    dlg.layout()->activate();
    QCOMPARE(ruler->mapTo(&dlg, QPoint(0, 0)), before);
    // The press there moves the page to the middle of the file.
    QTest::mousePress(ruler, Qt::LeftButton, {}, onRuler);
    const qint64 start = dlg.findChild<WaveformPager*>()->pageStart();
    // The ruler's middle is sample 10000; a page centred there starts at 10000 - 2500 = 7500, and
    // up to 100 samples either way is accepted.
    QVERIFY2(std::abs(start - (10000 - 2500)) < 100, qPrintable(QString::number(start)));
    dlg.hide();
  }

  void aFailedLoadLeavesNothingOfThePreviousFile()
  {
    const QString broken = m_dir.filePath("broken.wv");
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Bytes that start with no waveform header, so init must refuse the file.
    file.write("\x89PNG\r\n\x1a\n{\x01\x02 binary");
    file.close();
    DlgView dlg;
    QVERIFY(dlg.init(m_file));
    // Clears earlier prompts so asked holds only those of the failing load.
    ScriptedPrompts::current()->clear();
    QVERIFY(!dlg.init(broken));
    QCOMPARE(dlg.windowTitle(), QString("View Waveform"));
    QCOMPARE(text(dlg, "l_samples"), QString("---"));
    QCOMPARE(text(dlg, "l_rate"), QString("---"));
    QVERIFY(navigationDisabled(dlg));
    QVERIFY(!child<QPushButton>(dlg, "pb_stop")->isEnabled());
    // After a failed load this label shows "xxx", not "---".
    QCOMPARE(text(dlg, "l_f1_min"), QString("xxx"));
    // The user is told why, over the dialog.
    const auto asked = ScriptedPrompts::current()->asked;
    QVERIFY(!asked.isEmpty());
    QVERIFY2(asked.last().text.contains("The file is not a waveform file."),
             qPrintable(asked.last().text));
    // Cleared so no later test sees this prompt.
    ScriptedPrompts::current()->clear();
  }

  void zoomCentresOnTheCursor()
  {
    DlgView dlg;
    QVERIFY(dlg.init(m_file));
    click(dlg, "pb_fwd");
    // Page two starts at 5000, so the cursor is on sample 9000 before zooming.
    trace(dlg)->setCursor(4000);
    click(dlg, "pb_zoomin");
    // 2000 points around sample 9000: the cursor sits in the page's middle.
    QCOMPARE(text(dlg, "l_csr_sample"), QString("9000"));
    // Emitting the trace's own signal zooms out as the trace would; the cursor keeps sample 9000.
    emit trace(dlg)->zoom_out();
    QCOMPARE(text(dlg, "l_csr_sample"), QString("9000"));
  }

  void frequencyZoomOnlyInFrequencyView()
  {
    DlgView dlg;
    QVERIFY(dlg.init(m_file));
    auto* modes = child<QComboBox>(dlg, "cb_ViewMode");
    for (int mode = 0; mode < modes->count(); ++mode) {
      modes->setCurrentIndex(mode);
      // Only view mode 5 enables the vertical zoom buttons.
      QCOMPARE(child<QPushButton>(dlg, "pb_zoomin_y")->isEnabled(), mode == 5);
      QCOMPARE(child<QPushButton>(dlg, "pb_zoomout_y")->isEnabled(), mode == 5);
    }
    // A new load keeps the chosen view.
    QVERIFY(dlg.init(m_file));
    QVERIFY(child<QPushButton>(dlg, "pb_zoomin_y")->isEnabled());
  }

  void playDisablesTheNavigation()
  {
    DlgView dlg;
    QVERIFY(dlg.init(m_file));
    click(dlg, "pb_play");
    QVERIFY(navigationDisabled(dlg));
    QVERIFY(child<QPushButton>(dlg, "pb_stop")->isEnabled());
    click(dlg, "pb_stop");
    QVERIFY(navigationEnabled(dlg));
    QVERIFY(!child<QPushButton>(dlg, "pb_stop")->isEnabled());
    // Loading another file ends playing first.
    click(dlg, "pb_play");
    // Loading while playing must end the playing.
    QVERIFY(dlg.init(m_file));
    QVERIFY(navigationEnabled(dlg));
    QVERIFY(!child<QPushButton>(dlg, "pb_stop")->isEnabled());
  }

  void playRunsToTheEndOnItsOwn()
  {
    const QString path = m_dir.filePath("short.wv");
    // 5600 samples with 5000-sample pages puts the last page at 600.
    QVERIFY(RampWaveform::write(path, 5600, 1e6));
    DlgView dlg;
    QVERIFY(dlg.init(path));
    click(dlg, "pb_play");
    // Three ticks reach the last page at 600.
    QTRY_VERIFY_WITH_TIMEOUT(navigationEnabled(dlg), GenerousMs);
    QVERIFY(!child<QPushButton>(dlg, "pb_stop")->isEnabled());
  }

  void closingReleasesTheWaveform()
  {
    DlgView dlg;
    QVERIFY(dlg.init(m_file));
    dlg.show();
    // Closing hides the dialog and drops its buffers, so a later page move can only trace an
    // internal error.
    click(dlg, "cb_close");
    QVERIFY(!dlg.isVisible());
    TraceCapture log;
    click(dlg, "pb_fwd");
    QCOMPARE(log.texts(TraceError), QStringList() << "Internal errors: Buffers not available.");
  }

  void settingsKeepPlaceAndSize()
  {
    // An INI file in the temporary folder, so no real settings are read or changed.
    QSettings settings(m_dir.filePath("settings.ini"), QSettings::IniFormat);
    {
      DlgView dlg;
      dlg.readSettings(settings);
      // With nothing stored, the place read is the default 100, 100.
      QCOMPARE(dlg.pos(), QPoint(100, 100));
      dlg.move(130, 140);
      dlg.resize(800, 700);
      dlg.writeSettings(settings);
    }
    // The inner dialog has been destroyed by now; its size must already be stored.
    QCOMPARE(settings.value("View/size").toSize(), QSize(800, 700));
    DlgView dlg;
    dlg.readSettings(settings);
    QCOMPARE(dlg.pos(), QPoint(130, 140));
    QCOMPARE(dlg.size(), QSize(800, 700));
    // A place stored as no point is the default, told; not the screen's corner.
    settings.setValue("View/pos", "corner");
    TraceCapture log;
    dlg.readSettings(settings);
    QCOMPARE(dlg.pos(), QPoint(100, 100));
    // The bad value is traced as a warning that names the key, the value and the default used.
    QCOMPARE(log.texts(TraceWarning), QStringList{"The stored setting View/pos=corner is outside "
                                                  "what its form takes: 100, 100 is used."});
  }
};

// The moc include below is needed because Q_OBJECT is declared in this .cpp file.
ZINTARA_TEST_MAIN(TestDlgView)
#include "tst_dlgview.moc"
