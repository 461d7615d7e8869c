#include "base/progressloop.h"
#include "core/createsignaljob.h"
#include "core/vhfileio.h"
#include "core/waveformformat.h"
#include "frame/qtcustomhorline.h"
#include "frame/qtcustomlabel.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "tests/core/tracecapture.h"
#include "tests/core/wvfixtures.h"
#include "tests/core/wvreadback.h"
#include "tests/support/filefixture.h"
#include "tests/support/formlookup.h"
#include "tests/support/fullfolder.h"
#include "tests/support/iofault.h"
#include "tests/support/jobmatch.h"
#include "tests/support/midjobuser.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testmain.h"
#include "tests/tools/signalparameters.h"
#include "tools/dlgwvcreate.h"
#include "widgets/cwidgetconstellation.h"
#include "widgets/cwidgetspectrum.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

namespace {

// Opens the wizard with the output field naming `out`.
void initWithOutput(DlgWvCreate& d, const QString& out)
{
  QVERIFY(d.init(out));
  child<QLineEdit>(&d, "le_outfile")->setText(out);
}

// Chooses a kind and its sub-type on page 0 and goes to the kind's page.
void chooseKind(QObject* d, int kind, int sub)
{
  child<QComboBox>(d, "cb_waveform")->setCurrentIndex(kind);
  child<QComboBox>(d, "cb_wtype")->setCurrentIndex(sub);
  click(d, "pb_next_1");
}

// Traces and points are drawn in a bright yellow, grids in grey.
bool isTrace(const QColor& c)
{
  return c.red() > 150 && c.green() > 150 && c.blue() < 100;
}

// The column where the trace reaches highest.
int highestTraceColumn(const QImage& image)
{
  int best = image.height();
  int column = -1;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < best; ++y)
      if (isTrace(image.pixelColor(x, y))) {
        best = y;
        column = x;
        break;
      }
  return column;
}

int rightmostTraceColumn(const QImage& image)
{
  for (int x = image.width() - 1; x >= 0; --x)
    for (int y = 0; y < image.height(); ++y)
      if (isTrace(image.pixelColor(x, y)))
        return x;
  return -1;
}

// Gives a plot room for a picture fine enough to measure.
void enlarge(QWidget* plot, int width)
{
  plot->parentWidget()->resize(width, 400);
  plot->parentWidget()->layout()->activate();
}

// The signal kinds in the chooser's order.
const int kindTypes[] = {CreateSignal::Function, CreateSignal::Am,      CreateSignal::Pm,
                         CreateSignal::Fm,       CreateSignal::FmSweep, CreateSignal::MultiCarrier,
                         CreateSignal::Pulse,    CreateSignal::Noise};

// The record a kind's page sets up, read from its fields as they stand.
CreateSignal::Setup formRecord(QObject* d, int kind)
{
  const auto value = [d](const char* name) { return field(d, name)->value(); };
  const int sub = child<QComboBox>(d, "cb_wtype")->currentData(Qt::UserRole).toInt();
  // The chirp has its own page of times.
  const bool chirp = kind == CreateSignal::Pulse && sub == 2;
  const auto time = [&](const char* name) {
    return value(qPrintable(QString(name) + (chirp ? "_2" : "")));
  };
  switch (kind) {
  case CreateSignal::Function:
    return CreateSignal::FunctionSetup{sub,
                                       value("le_freq"),
                                       value("le_ampi"),
                                       value("le_ampq"),
                                       value("le_ofsi"),
                                       value("le_ofsq"),
                                       value("le_phaseq"),
                                       child<QCheckBox>(d, "cb_over")->isChecked(),
                                       field(d, "le_over")->intValue()};
  case CreateSignal::MultiCarrier:
    return CreateSignal::MultiCarrierSetup{
        value("le_spacing"), field(d, "le_carriers")->intValue(), value("le_ioffset"),
        child<QCheckBox>(d, "cb_randomphase")->checkState() == Qt::Checked};
  case CreateSignal::Fm:
    return CreateSignal::FmSetup{sub, value("le_modfreq"), value("le_dev"), value("le_modfreq_2"),
                                 value("le_dev_2")};
  case CreateSignal::Am:
    return CreateSignal::AmSetup{sub, value("le_ammodfreq"), value("le_amdepth"),
                                 value("le_ammodfreq_2"), value("le_amdepth_2")};
  case CreateSignal::Pm:
    return CreateSignal::PmSetup{value("le_pmmodfreq"), value("le_pmdev")};
  case CreateSignal::FmSweep:
    return CreateSignal::SweepSetup{sub, value("le_sweepdev"), value("le_sweeptime"),
                                    value("le_startphase"), value("le_stopphase")};
  case CreateSignal::Pulse:
    return CreateSignal::PulseSetup{
        sub,
        time("le_trise"),
        time("le_ton"),
        time("le_tfall"),
        time("le_tblank"),
        child<QComboBox>(d, chirp ? "cb_rtype_2" : "cb_rtype")->currentData(Qt::UserRole).toInt(),
        time("le_pulseresolution"),
        value("le_chirprange")};
  default:
    return {};
  }
}

// One field of a kind's page: what is typed into it (or the chooser's
// code, the box's state), the value it holds, and the parameter of the
// engine's record it must reach.
struct Given
{
  const char* field;
  QString typed;
  double value;
  ReachedParameter reached;
};

} // namespace

Q_DECLARE_METATYPE(Given)

class TestDlgWvCreate : public QObject
{
  Q_OBJECT

private:
  QTemporaryDir m_dir;
  QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
  void initTestCase()
  {
    QVERIFY(m_dir.isValid());
    // The dialogs' temporary stores go here, so a test sees what stays behind.
    QDir(m_dir.path()).mkpath("tmp");
    qputenv("TMPDIR", path("tmp").toLocal8Bit());
  }

  void init() { ScriptedPrompts::current()->clear(); }

  void formPages()
  {
    DlgWvCreate d;
    QCOMPARE(d.windowTitle(), QString("Create Signal"));
    QCOMPARE(d.size(), QSize(610, 490));
    QCOMPARE(d.minimumSize(), QSize(610, 490));
    QCOMPARE(d.maximumSize(), QSize(610, 490));
    auto* stack = child<QStackedWidget>(&d, "sw_assist");
    const QStringList pages = {"page_start",   "page_function", "page_pulse",   "page_chirp",
                               "page_fm",      "page_fmsweep",  "page_am",      "page_mc",
                               "page_pm",      "page_noise",    "page_scaling", "page_wvfile",
                               "page_tatataaa"};
    QCOMPARE(stack->count(), pages.size());
    for (int i = 0; i < pages.size(); ++i) {
      QCOMPARE(stack->widget(i)->objectName(), pages[i]);
      int back = 0, forward = 0;
      for (QPushButton* b : stack->widget(i)->findChildren<QPushButton*>()) {
        QVERIFY2(!b->autoDefault() && !b->isDefault(), qPrintable(b->objectName()));
        back += b->text() == "<<";
        forward += b->text() == ">>" || b->text() == "Run";
      }
      QCOMPARE(back, i == 0 ? 0 : 1);
      QCOMPARE(forward, i == 12 ? 0 : 1);
    }
    QCOMPARE(stack->currentIndex(), 0);
    QCOMPARE(child<QtCustomLabel>(&d, "label_14")->text(), QString("ARB\nClock Rate Limits"));
    QCOMPARE(child<QtCustomLabel>(&d, "label_41")->text(), QString("Custom\nOversampling"));
    QCOMPARE(child<QtCustomLabel>(&d, "label_108")->text(), QString("Force Zero\nPeak / RMS"));
    QCOMPARE(child<QtCustomHorLine>(&d, "frame")->height(), 3);
    QVERIFY(child<QRadioButton>(&d, "rb_sc_auto")->isChecked());
    QVERIFY(!child<QRadioButton>(&d, "rb_sc_no")->isChecked());
    QVERIFY(child<QCheckBox>(&d, "cb_randomphase")->isChecked());
    QVERIFY(child<QTextEdit>(&d, "te_result")->isReadOnly());

    // Close is the form's one connection.
    d.show();
    click(&d, "cb_close");
    QVERIFY(!d.isVisible());
  }

  void subTypesFollowKind_data()
  {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QList<int>>("data");
    QTest::newRow("Function") << 0 << QStringList{"Sine", "Square", "Triangular", "Sawtooth"}
                              << QList<int>{0, 1, 2, 3};
    QTest::newRow("AM") << 1 << QStringList{"Regular", "LSB",     "USB",    "LSB+C",
                                            "USB+C",   "LSB+USB", "2-Tone", "2-Tone w/o C"}
                        << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("PM") << 2 << QStringList{} << QList<int>{};
    QTest::newRow("FM") << 3 << QStringList{"Single Tone", "Two Tone"} << QList<int>{0, 1};
    QTest::newRow("FM Sweep") << 4 << QStringList{"Linear", "Sine", "Tringular"}
                              << QList<int>{0, 1, 2};
    QTest::newRow("Multi Carrier") << 5 << QStringList{} << QList<int>{};
    QTest::newRow("Pulse") << 6 << QStringList{"Single", "Chirp"} << QList<int>{0, 2};
    QTest::newRow("Noise") << 7 << QStringList{"White", "Pink 1/f", "Brown 1/f^2"}
                           << QList<int>{0, 1, 2};
  }

  void subTypesFollowKind()
  {
    QFETCH(int, kind);
    QFETCH(QStringList, items);
    QFETCH(QList<int>, data);
    DlgWvCreate d;
    auto* sub = child<QComboBox>(&d, "cb_wtype");
    child<QComboBox>(&d, "cb_waveform")->setCurrentIndex(7 - kind);
    child<QComboBox>(&d, "cb_waveform")->setCurrentIndex(kind);
    QCOMPARE(sub->count(), items.size());
    for (int i = 0; i < items.size(); ++i) {
      QCOMPARE(sub->itemText(i), items[i]);
      QCOMPARE(sub->itemData(i, Qt::UserRole).toInt(), data[i]);
    }
    QCOMPARE(sub->isEnabled(), !items.isEmpty());
  }

  // Each kind with the fields' defaults: its settings page, the preview's
  // count and clock, and a file that the reader accepts with them and that
  // holds the signal the preview showed, also for the kinds drawn at random.
  void kindDefaults_data()
  {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("sub");
    QTest::addColumn<QString>("settingsPage");
    QTest::addColumn<int>("samples");
    QTest::addColumn<double>("clock");
    QTest::newRow("function sine") << 0 << 0 << "page_function" << 1000 << 1e7;
    QTest::newRow("AM regular") << 1 << 0 << "page_am" << 1024 << 1.024e7;
    QTest::newRow("PM") << 2 << 0 << "page_pm" << 1024 << 1.024e7;
    QTest::newRow("FM single tone") << 3 << 0 << "page_fm" << 1024 << 1.024e6;
    QTest::newRow("FM sweep linear") << 4 << 0 << "page_fmsweep" << 8000 << 8e5;
    QTest::newRow("multi carrier") << 5 << 0 << "page_mc" << 10000 << 1e8;
    QTest::newRow("pulse single") << 6 << 0 << "page_pulse" << 2200 << 1e7;
    QTest::newRow("pulse chirp") << 6 << 1 << "page_chirp" << 2200 << 1e7;
    QTest::newRow("noise white") << 7 << 0 << "page_noise" << 15000 << 1.5e6;
    QTest::newRow("noise brown") << 7 << 2 << "page_noise" << 15000 << 1.5e6;
  }

  void kindDefaults()
  {
    QFETCH(int, kind);
    QFETCH(int, sub);
    QFETCH(QString, settingsPage);
    QFETCH(int, samples);
    QFETCH(double, clock);
    DlgWvCreate d;
    const QString out = path(QString("kind%1_%2.wv").arg(kind).arg(sub));
    QFile::remove(out);
    initWithOutput(d, out);
    chooseKind(&d, kind, sub);
    QCOMPARE(pageName(&d), settingsPage);
    click(&d, nextOn(settingsPage));
    QCOMPARE(pageName(&d), QString("page_scaling"));
    QCOMPARE(field(&d, "le_samples")->intValue(), samples);
    QCOMPARE(field(&d, "le_arbclock")->value(), clock);
    QCOMPARE(field(&d, "le_clockrate")->value(), clock);
    QCOMPARE(field(&d, "le_peak")->value(), 1.0);

    // Back from the preview returns to the kind's page, then on to the file.
    click(&d, "pb_prev_settings");
    QCOMPARE(pageName(&d), settingsPage);
    click(&d, nextOn(settingsPage));
    const double crest = field(&d, "le_crf")->value();
    click(&d, "pb_next_3");
    QCOMPARE(pageName(&d), QString("page_wvfile"));
    click(&d, "pb_create");
    QCOMPARE(pageName(&d), QString("page_tatataaa"));
    QVERIFY2(child<QTextEdit>(&d, "te_result")->toPlainText().contains("Signal creation completed"),
             qPrintable(child<QTextEdit>(&d, "te_result")->toPlainText()));

    WvInfo info;
    QVERIFY(VhFileIO::readInformation(out, &info));
    QCOMPARE(info.llSamples, qint64(samples));
    QCOMPARE(info.dClock, clock);
    QVERIFY(info.bLevelOffs);
    QVERIFY(std::fabs(info.dPeakOffs) < 0.01);
    QVERIFY2(std::fabs(info.dRmsOffs - crest) < 0.005,
             qPrintable(QString("%1 vs %2").arg(info.dRmsOffs).arg(crest)));
    QVERIFY(readFile(out).startsWith("{TYPE: KVR-WV"));
    QVERIFY(QDir(path("tmp")).isEmpty());
    // The file carries what the readers look for: they read it without a warning.
    QVERIFY(readFile(out).contains(QString("{CONTROL LENGTH: %1}").arg(samples).toLatin1()));
    TraceCapture read;
    QVERIFY(readWv(out)->ok);
    QCOMPARE(read.texts(TraceWarning), QStringList());
  }

  // A single pulse of 0.1 s at 0.1 us holds exactly 1e6 samples, the most a
  // preview takes; one step more is refused and the page stays.
  void sampleLimit()
  {
    DlgWvCreate d;
    d.init(path("big.wv"));
    chooseKind(&d, 6, 0);
    field(&d, "le_trise")->setVal(0.0);
    field(&d, "le_tfall")->setVal(0.0);
    field(&d, "le_ton")->setVal(0.1);
    field(&d, "le_tblank")->setVal(1e-7);
    TraceCapture log;
    click(&d, "pb_next_2_2");
    QCOMPARE(pageName(&d), QString("page_pulse"));
    QVERIFY(log.texts().contains("Cannot configure waveform creation. Check settings."));
    field(&d, "le_tblank")->setVal(0.0);
    click(&d, "pb_next_2_2");
    QCOMPARE(pageName(&d), QString("page_scaling"));
    QCOMPARE(field(&d, "le_samples")->intValue(), 1000000);
  }

  // The pulse page with its defaults, driven as a user does: the focus in a
  // field, a time typed, ">>" pressed with the mouse. A field's own text
  // is never beyond its limit, no box takes the click, and the time typed
  // is the time made.
  void pulsePageKeepsWhatIsTyped()
  {
    DlgWvCreate d;
    initWithOutput(d, path("typedpulse.wv"));
    d.show();
    d.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    chooseKind(&d, 6, 0);
    QCOMPARE(pageName(&d), QString("page_pulse"));
    auto* next = child<QPushButton>(&d, "pb_next_2_2");
    QtNumericEdit* resolution = field(&d, "le_pulseresolution");
    resolution->setFocus();
    QVERIFY(resolution->hasFocus());
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(ScriptedPrompts::current()->titles(), QStringList());
    QCOMPARE(pageName(&d), QString("page_scaling"));
    QCOMPARE(field(&d, "le_samples")->intValue(), 2200);
    QCOMPARE(resolution->value(), 1e-7);

    click(&d, "pb_prev_settings");
    QtNumericEdit* on = field(&d, "le_ton");
    on->setFocus();
    on->selectAll();
    QTest::keyClicks(on, "20 us");
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(ScriptedPrompts::current()->titles(), QStringList());
    QCOMPARE(pageName(&d), QString("page_scaling"));
    QCOMPARE(on->value(), 20e-6);
    QCOMPARE(field(&d, "le_samples")->intValue(), 1400);
  }

  // Every field of every kind, typed as a user types it, reaches the
  // parameter of its own name: each page's values are distinct, so a
  // value given to another parameter shows.
  void everyFieldReachesItsParameter_data()
  {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("sub");
    QTest::addColumn<QList<Given>>("given");
    using CS = CreateSignal;
    QTest::newRow("function, sawtooth")
        << 0 << 3
        << QList<Given>{{"le_freq", "1234.5", 1234.5, reached(&CS::FunctionSetup::frequency)},
                        {"le_ampi", "0.61", 0.61, reached(&CS::FunctionSetup::ampI)},
                        {"le_ampq", "0.52", 0.52, reached(&CS::FunctionSetup::ampQ)},
                        {"le_ofsi", "-0.13", -0.13, reached(&CS::FunctionSetup::offsetI)},
                        {"le_ofsq", "0.17", 0.17, reached(&CS::FunctionSetup::offsetQ)},
                        {"le_phaseq", "33", 33.0, reached(&CS::FunctionSetup::phaseQ)},
                        {"cb_over", "", 1.0, reached(&CS::FunctionSetup::customOversampling)},
                        {"le_over", "77", 77.0, reached(&CS::FunctionSetup::oversampling)},
                        {"cb_wtype", "", 3.0, reached(&CS::FunctionSetup::shape)}};
    QTest::newRow("AM, two tones")
        << 1 << 6
        << QList<Given>{{"le_ammodfreq", "3 k", 3000.0, reached(&CS::AmSetup::modFrequency)},
                        {"le_amdepth", "41", 41.0, reached(&CS::AmSetup::depth)},
                        {"le_ammodfreq_2", "5 k", 5000.0, reached(&CS::AmSetup::modFrequency2)},
                        {"le_amdepth_2", "59", 59.0, reached(&CS::AmSetup::depth2)},
                        {"cb_wtype", "", 6.0, reached(&CS::AmSetup::kind)}};
    QTest::newRow("PM") << 2 << 0
                        << QList<Given>{{"le_pmmodfreq", "2.5 k", 2500.0,
                                         reached(&CS::PmSetup::modFrequency)},
                                        {"le_pmdev", "47", 47.0, reached(&CS::PmSetup::deviation)}};
    QTest::newRow("FM, two tones")
        << 3 << 1
        << QList<Given>{{"le_modfreq", "2 k", 2000.0, reached(&CS::FmSetup::modFrequency)},
                        {"le_dev", "12 k", 12000.0, reached(&CS::FmSetup::deviation)},
                        {"le_modfreq_2", "3 k", 3000.0, reached(&CS::FmSetup::modFrequency2)},
                        {"le_dev_2", "9 k", 9000.0, reached(&CS::FmSetup::deviation2)},
                        {"cb_wtype", "", 1.0, reached(&CS::FmSetup::kind)}};
    QTest::newRow("FM sweep, triangle")
        << 4 << 2
        << QList<Given>{{"le_sweepdev", "150 k", 150e3, reached(&CS::SweepSetup::deviation)},
                        {"le_sweeptime", "3 ms", 3e-3, reached(&CS::SweepSetup::time)},
                        {"le_startphase", "-45", -45.0, reached(&CS::SweepSetup::startPhase)},
                        {"le_stopphase", "270", 270.0, reached(&CS::SweepSetup::stopPhase)},
                        {"cb_wtype", "", 2.0, reached(&CS::SweepSetup::kind)}};
    QTest::newRow("multi carrier")
        << 5 << 0
        << QList<Given>{{"le_spacing", "20 k", 20e3, reached(&CS::MultiCarrierSetup::spacing)},
                        {"le_carriers", "12", 12.0, reached(&CS::MultiCarrierSetup::carriers)},
                        {"le_ioffset", "0.25", 0.25, reached(&CS::MultiCarrierSetup::iOffset)},
                        {"cb_randomphase", "", 0.0, reached(&CS::MultiCarrierSetup::randomPhase)}};
    QTest::newRow("pulse, single")
        << 6 << 0
        << QList<Given>{
               {"le_pulseresolution", "50 ns", 50e-9, reached(&CS::PulseSetup::resolution)},
               {"le_ton", "20 us", 20e-6, reached(&CS::PulseSetup::on)},
               {"le_tblank", "30 us", 30e-6, reached(&CS::PulseSetup::blank)},
               {"cb_rtype", "", 1.0, reached(&CS::PulseSetup::rampType)},
               {"le_trise", "4 us", 4e-6, reached(&CS::PulseSetup::rise)},
               {"le_tfall", "6 us", 6e-6, reached(&CS::PulseSetup::fall)},
               {"cb_wtype", "", 0.0, reached(&CS::PulseSetup::kind)}};
    QTest::newRow("pulse, chirp")
        << 6 << 1
        << QList<Given>{
               {"le_pulseresolution_2", "40 ns", 40e-9, reached(&CS::PulseSetup::resolution)},
               {"le_chirprange", "3 M", 3e6, reached(&CS::PulseSetup::chirpRange)},
               {"le_ton_2", "25 us", 25e-6, reached(&CS::PulseSetup::on)},
               {"le_tblank_2", "35 us", 35e-6, reached(&CS::PulseSetup::blank)},
               {"cb_rtype_2", "", 1.0, reached(&CS::PulseSetup::rampType)},
               {"le_trise_2", "3 us", 3e-6, reached(&CS::PulseSetup::rise)},
               {"le_tfall_2", "7 us", 7e-6, reached(&CS::PulseSetup::fall)},
               {"cb_wtype", "", 2.0, reached(&CS::PulseSetup::kind)}};
    QTest::newRow("noise, pink")
        << 7 << 1
        << QList<Given>{{"le_noisebw", "2 M", 2e6, reached(&CS::NoiseSetup::bandwidth)},
                        {"le_noiseduration", "7 ms", 7e-3, reached(&CS::NoiseSetup::duration)},
                        {"cb_wtype", "", 1.0, reached(&CS::NoiseSetup::kind)}};
  }

  void everyFieldReachesItsParameter()
  {
    QFETCH(int, kind);
    QFETCH(int, sub);
    QFETCH(QList<Given>, given);
    DlgWvCreate d;
    initWithOutput(d, path("reached.wv"));
    chooseKind(&d, kind, sub);
    const QString settingsPage = pageName(&d);
    QWidget* pageWidget = child<QStackedWidget>(&d, "sw_assist")->currentWidget();
    // Every field of the page is in the row.
    for (const QtNumericEdit* edit : pageWidget->findChildren<QtNumericEdit*>()) {
      const bool listed = std::any_of(given.begin(), given.end(), [&](const Given& g) {
        return edit->objectName() == g.field;
      });
      QVERIFY2(listed || !edit->isEnabled(), qPrintable(edit->objectName()));
    }
    for (const Given& g : given) {
      QWidget* w = child<QWidget>(&d, g.field);
      if (auto* edit = qobject_cast<QtNumericEdit*>(w)) {
        edit->selectAll();
        QTest::keyClicks(edit, g.typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->value(), g.value);
      } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
        box->setChecked(g.value != 0.0);
      } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        combo->setCurrentIndex(combo->findData(int(g.value)));
      }
    }
    click(&d, nextOn(settingsPage));
    const auto* engine = d.findChild<CreateSignal*>();
    QVERIFY(engine);
    for (const Given& g : given)
      QVERIFY2(g.reached(engine->lastSetup()) == g.value,
               qPrintable(QString("%1: %2").arg(g.field).arg(g.reached(engine->lastSetup()))));
  }

  // What the engine makes otherwise than the page states is told over the
  // wizard before the preview is made of it, not only in the log.
  void madeOtherwiseIsToldBeforeThePreview_data()
  {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("sub");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("told");
    QTest::newRow("FM tone")
        << 3 << 0 << "le_modfreq"
        << "1000.5"
        << "The modulation frequency 1.0005 kHz is made as 1.0 kHz: FM tones are whole hertz.";
    QTest::newRow("pulse time") << 6 << 0 << "le_ton"
                                << "100.05 u"
                                << "The on time 100.05 us is made as 1001 samples (100.1 us) at a "
                                   "clock of 10.0 MHz.";
    QTest::newRow("odd carriers") << 5 << 0 << "le_carriers"
                                  << "11"
                                  << "11 carriers are made as 10: carriers come in pairs.";
  }

  void madeOtherwiseIsToldBeforeThePreview()
  {
    QFETCH(int, kind);
    QFETCH(int, sub);
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QString, told);
    DlgWvCreate d;
    initWithOutput(d, path("otherwise.wv"));
    chooseKind(&d, kind, sub);
    const QString settingsPage = pageName(&d);
    QtNumericEdit* edit = field(&d, qPrintable(name));
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return);
    ScriptedPrompts::current()->clear();
    click(&d, nextOn(settingsPage));
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 1);
    QCOMPARE(ScriptedPrompts::current()->asked.first().text, told);
    QCOMPARE(pageName(&d), QString("page_scaling"));
  }

  void refusedSettingsStayOnPage()
  {
    DlgWvCreate d;
    d.init(path("refused.wv"));
    field(&d, "le_maxclock")->setVal(1e7);
    chooseKind(&d, 0, 0);
    field(&d, "le_freq")->setVal(2e6); // fewer than 8 samples per period at 10 MHz
    TraceCapture log;
    click(&d, "pb_next_2_1");
    QCOMPARE(pageName(&d), QString("page_function"));
    QVERIFY(log.texts().contains("Cannot configure waveform creation. Check settings."));
  }

  // What is clamped and why a step is refused shows over the wizard, not
  // only in the main window's log behind it.
  void clampsAndRefusalsAreToldInTheWizard()
  {
    DlgWvCreate d;
    d.init(path("told.wv"));
    field(&d, "le_maxclock")->setVal(1e7);
    chooseKind(&d, 7, 0);
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    QtNumericEdit* duration = field(&d, "le_noiseduration");
    duration->selectAll();
    QTest::keyClicks(duration, "99999999999");
    QTest::keyClick(duration, Qt::Key_Return);
    QCOMPARE(duration->value(), 1431.0);
    QCOMPARE(prompts->asked.size(), 1);
    // Named as the label beside the field reads.
    QVERIFY2(prompts->asked.first().text.startsWith(
                 "Signal Duration: 99999999999 s is above the largest value"),
             qPrintable(prompts->asked.first().text));
    QCOMPARE(prompts->asked.first().title, d.windowTitle());

    // A wider band lowers the longest duration below the one the user
    // gave: that is told. The engine's reason and the wizard's verdict both
    // ask to check the settings: the box asks it once.
    prompts->clear();
    field(&d, "le_noisebw")->setVal(2e7);
    QCOMPARE(prompts->asked.size(), 1);
    QCOMPARE(prompts->asked.first().text,
             QString("Signal Duration: 1431 s is above the largest value allowed here: the field "
                     "holds 71.58 s."));
    prompts->clear();
    TraceCapture log;
    click(&d, "pb_next_2_8");
    QCOMPARE(pageName(&d), QString("page_noise"));
    QCOMPARE(log.texts(TraceError),
             QStringList({"The required ARB clock rate exceeds the upper limit. Check settings.",
                          "The settings need an ARB clock rate of 30.0 MHz; the upper limit is "
                          "10.0 MHz.",
                          "Cannot configure waveform creation. Check settings."}));
    QCOMPARE(prompts->asked.size(), 1);
    QCOMPARE(prompts->asked.first().text,
             QString("The required ARB clock rate exceeds the upper limit.\n"
                     "The settings need an ARB clock rate of 30.0 MHz; the upper limit is 10.0 "
                     "MHz.\n"
                     "Cannot configure waveform creation. Check settings."));
  }

  // The longest noise the duration field takes is one the engine makes, as
  // long as the program's sample limit allows at that bandwidth.
  void noiseDurationBoundMatchesTheLimit_data()
  {
    QTest::addColumn<double>("bandwidth");
    QTest::addColumn<double>("longest");
    QTest::newRow("1 MHz") << 1e6 << 1431.0;
    QTest::newRow("20 MHz") << 2e7 << 71.58;
    QTest::newRow("3.3 MHz") << 3.3e6 << 433.8;
  }

  void noiseDurationBoundMatchesTheLimit()
  {
    QFETCH(double, bandwidth);
    QFETCH(double, longest);
    DlgWvCreate d;
    field(&d, "le_noisebw")->setVal(bandwidth);
    QtNumericEdit* duration = field(&d, "le_noiseduration");
    duration->setVal(1e12);
    QCOMPARE(duration->value(), longest);
    CreateSignal engine;
    engine.setClockMin(1e3);
    engine.setClockMax(MaxClockHz);
    QVERIFY(engine.setup(CreateSignal::NoiseSetup{0, bandwidth, duration->value()}));
    QVERIFY(engine.sampleCount() <= MaxWaveformSamples);
    QVERIFY(engine.sampleCount() > 0.999 * MaxWaveformSamples);
  }

  // A noise longer than the preview draws is previewed by its head; the
  // count is the whole signal's.
  void longNoisePreviews()
  {
    DlgWvCreate d;
    d.init(path("noise.wv"));
    chooseKind(&d, 7, 0);
    field(&d, "le_noiseduration")->setVal(1.5);
    TraceCapture log;
    click(&d, "pb_next_2_8");
    QCOMPARE(pageName(&d), QString("page_scaling"));
    QCOMPARE(field(&d, "le_samples")->int64Value(), qint64(2250000));
    QCOMPARE(log.texts(TraceError), QStringList());
  }

  // A preview cancelled in its progress window leaves the user on the kind's
  // page, and no figures of the signal previewed before stay on show.
  void cancelledPreviewStaysOnItsPage()
  {
    DlgWvCreate d;
    d.init(path("noise.wv"));
    chooseKind(&d, 0, 0);
    click(&d, "pb_next_2_1");
    QCOMPARE(pageName(&d), QString("page_scaling"));
    QVERIFY(field(&d, "le_samples")->intValue() > 0);
    click(&d, "pb_prev_settings");
    click(&d, "pb_prev_2_1");
    chooseKind(&d, 7, 0);
    // Cancel where the preview first lets events run, as a user's would land.
    ProgressLoop::setEventHook([&d] {
      if (auto* progress = d.findChild<QtProgressDialog*>())
        emit progress->canceled();
    });
    click(&d, "pb_next_2_8");
    ProgressLoop::setEventHook(nullptr);
    QCOMPARE(pageName(&d), QString("page_noise"));
    for (const char* figure : {"le_samples", "le_arbclock", "le_peak", "le_crf"})
      QVERIFY2(field(&d, figure)->value() == 0.0, figure);
  }

  void enterInAFieldPressesNoButton()
  {
    DlgWvCreate d;
    d.init(path("enter.wv"));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    chooseKind(&d, 0, 0);
    QtNumericEdit* frequency = field(&d, "le_freq");
    frequency->setFocus();
    QTest::keyClick(frequency, Qt::Key_Return);
    QTest::keyClick(frequency, Qt::Key_Enter);
    QCOMPARE(pageName(&d), QString("page_function"));
    QVERIFY(d.isVisible());
  }

  void secondToneFieldsFollowSubType()
  {
    DlgWvCreate d;
    d.init(QString());
    chooseKind(&d, 3, 0);
    QVERIFY(!field(&d, "le_modfreq_2")->isEnabled());
    click(&d, "pb_prev_2_3");
    QCOMPARE(pageName(&d), QString("page_start"));
    chooseKind(&d, 3, 1);
    QVERIFY(field(&d, "le_dev_2")->isEnabled());
    click(&d, "pb_prev_2_3");
    chooseKind(&d, 1, 5);
    QVERIFY(!field(&d, "le_ammodfreq_2")->isEnabled());
    click(&d, "pb_prev_2_5");
    chooseKind(&d, 1, 6);
    QVERIFY(field(&d, "le_amdepth_2")->isEnabled());
    child<QCheckBox>(&d, "cb_over")->setChecked(true);
    QVERIFY(field(&d, "le_over")->isEnabled());
    child<QCheckBox>(&d, "cb_over")->setChecked(false);
    QVERIFY(!field(&d, "le_over")->isEnabled());
  }

  // A 1 kHz sine on I with Q 90 degrees behind turns counter-clockwise:
  // sampled at 16 kHz it lies 1/16 of the clock above the centre, 32 of the
  // 512 bins.
  void previewSpectrumPeak()
  {
    DlgWvCreate d;
    d.init(path("tone.wv"));
    field(&d, "le_minclock")->setVal(1e4);
    chooseKind(&d, 0, 0);
    field(&d, "le_freq")->setVal(1000.0);
    field(&d, "le_phaseq")->setVal(-90.0);
    child<QCheckBox>(&d, "cb_over")->setChecked(true);
    field(&d, "le_over")->setVal(16);
    click(&d, "pb_next_2_1");
    QCOMPARE(pageName(&d), QString("page_scaling"));
    QCOMPARE(field(&d, "le_arbclock")->value(), 16000.0);
    QCOMPARE(field(&d, "le_samples")->intValue(), 512);

    auto* spectrum = child<QWidget>(&d, "w_spectrum")->findChild<CWidgetSpectrum*>();
    QVERIFY(spectrum);
    enlarge(spectrum, 1200);
    const QImage image = spectrum->grab().toImage();
    const double bin = double(highestTraceColumn(image)) / image.width() * CWidgetSpectrum::kBins;
    QVERIFY2(std::fabs(bin - 288.0) <= 2.0, qPrintable(QString::number(bin)));
  }

  void previewWarnsOnShortSignal()
  {
    DlgWvCreate d;
    d.show();
    d.init(path("short.wv"));
    chooseKind(&d, 6, 0); // 10 + 100 + 10 + 100 samples of 0.1 us
    field(&d, "le_ton")->setVal(1e-5);
    field(&d, "le_tblank")->setVal(1e-5);
    field(&d, "le_trise")->setVal(1e-6);
    field(&d, "le_tfall")->setVal(1e-6);
    click(&d, "pb_next_2_2");
    QCOMPARE(field(&d, "le_samples")->intValue(), 220);
    QVERIFY(child<QLabel>(&d, "l_warn")->isVisible());
    click(&d, "pb_prev_settings");
    field(&d, "le_ton")->setVal(1e-4);
    click(&d, "pb_next_2_2");
    QVERIFY(!child<QLabel>(&d, "l_warn")->isVisible());
  }

  // A half-scale sine on I: auto scaling shows peak 1 and keeps the crest
  // factor, no scaling shows the engine's peak, and "Force Zero" shows 0 dB.
  void previewScalingChoices()
  {
    DlgWvCreate d;
    d.init(path("half.wv"));
    chooseKind(&d, 0, 0);
    field(&d, "le_ampi")->setVal(0.5);
    field(&d, "le_ampq")->setVal(0.0);
    click(&d, "pb_next_2_1");
    QCOMPARE(field(&d, "le_peak")->value(), 1.0);
    const double crest = field(&d, "le_crf")->value();
    QVERIFY(crest > 0.0);
    click(&d, "rb_sc_no");
    QCOMPARE(field(&d, "le_peak")->value(), 0.5);
    QCOMPARE(field(&d, "le_crf")->value(), crest);
    child<QCheckBox>(&d, "cb_zerocrf")->setChecked(true);
    QCOMPARE(field(&d, "le_crf")->value(), 0.0);
  }

  // The preview's level figures show their own decimals: a tone of constant
  // magnitude has a crest factor of 0 dB, not its rounding residue
  // ("0.000000007795 dB"), and a sine's reads as the statistics print it.
  void previewFiguresAtTheirPrecision_data()
  {
    QTest::addColumn<double>("ampq");
    QTest::addColumn<QString>("crest");
    QTest::newRow("constant magnitude") << 1.0 << " 0 dB";
    QTest::newRow("sine on I") << 0.0 << " 3.01 dB";
  }

  void previewFiguresAtTheirPrecision()
  {
    QFETCH(double, ampq);
    QFETCH(QString, crest);
    DlgWvCreate d;
    d.init(path("figures.wv"));
    chooseKind(&d, 0, 0);
    field(&d, "le_ampi")->setVal(1.0);
    field(&d, "le_ampq")->setVal(ampq);
    field(&d, "le_freq")->setVal(12345.678);
    click(&d, "pb_next_2_1");
    QCOMPARE(field(&d, "le_crf")->text(), crest);
    QCOMPARE(field(&d, "le_peak")->text(), QString(" 1"));
  }

  // Run's statistics and written offsets for each scaling choice.
  void runLevelOffsets_data()
  {
    QTest::addColumn<bool>("autoScale");
    QTest::addColumn<bool>("zeroCrest");
    QTest::addColumn<double>("peakOffset");
    QTest::addColumn<QString>("crestLine");
    QTest::newRow("no scaling, half scale") << false << false << 6.02 << "Peak/RMS:   \t3.01 dB";
    QTest::newRow("auto scaling") << true << false << 0.0 << "Peak/RMS:   \t3.01 dB";
    QTest::newRow("force zero") << true << true << 0.0 << "Peak/RMS:   \t0.00 dB";
  }

  void runLevelOffsets()
  {
    QFETCH(bool, autoScale);
    QFETCH(bool, zeroCrest);
    QFETCH(double, peakOffset);
    QFETCH(QString, crestLine);
    DlgWvCreate d;
    const QString out = path("levels.wv");
    QFile::remove(out);
    initWithOutput(d, out);
    chooseKind(&d, 0, 0); // a half-scale sine on I alone: peak 0.5, crest factor 3.01 dB
    field(&d, "le_ampi")->setVal(0.5);
    field(&d, "le_ampq")->setVal(0.0);
    click(&d, "pb_next_2_1");
    child<QRadioButton>(&d, autoScale ? "rb_sc_auto" : "rb_sc_no")->click();
    child<QCheckBox>(&d, "cb_zerocrf")->setChecked(zeroCrest);
    click(&d, "pb_next_3");
    click(&d, "pb_create");
    const QString status = child<QTextEdit>(&d, "te_result")->toPlainText();
    QVERIFY2(status.contains(crestLine), qPrintable(status));
    QVERIFY(status.contains(" Samples:    \t1000"));
    QVERIFY(status.contains(QString(" Peak Offset:\t%1 dB").arg(peakOffset, 0, 'f', 2)));
    WvInfo info;
    QVERIFY(VhFileIO::readInformation(out, &info));
    QVERIFY2(std::fabs(info.dPeakOffs - peakOffset) < 0.01,
             qPrintable(QString::number(info.dPeakOffs)));
    const double crest = zeroCrest ? 0.0 : 3.01;
    QVERIFY(std::fabs(info.dRmsOffs - info.dPeakOffs - crest) < 0.01);
  }

  // "No Scaling" beyond full scale: the writer's clipping happens before
  // the levels are taken, the log and the status warn, and the level tag
  // describes the samples written (it was 1.94 dB off for an I offset of
  // 0.8 with amplitude 1.0).
  void noScalingBeyondFullScaleClipsAndWarns()
  {
    DlgWvCreate d;
    const QString out = path("clipped.wv");
    QFile::remove(out);
    initWithOutput(d, out);
    chooseKind(&d, 0, 0);
    field(&d, "le_ampi")->setVal(1.0);
    field(&d, "le_ofsi")->setVal(0.8);
    click(&d, "pb_next_2_1");
    child<QRadioButton>(&d, "rb_sc_no")->click();
    click(&d, "pb_next_3");
    TraceCapture log;
    click(&d, "pb_create");
    const QString status = child<QTextEdit>(&d, "te_result")->toPlainText();
    QVERIFY2(status.endsWith("Signal creation completed"), qPrintable(status));
    const QStringList warnings =
        log.texts(TraceWarning).filter("samples exceed full scale and are clipped.");
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(status.contains(warnings.first()), qPrintable(status));

    const auto r = readWv(out);
    QVERIFY(r->ok);
    float largestI = 0.0f;
    for (const std::complex<float>& s : r->samples)
      largestI = std::max(largestI, s.real());
    QVERIFY(std::fabs(largestI - 1.0f) < 1e-4f);
    QVERIFY2(tagMatchesSamples(*r),
             qPrintable(QString("%1 %2").arg(r->ctx.dTagRmsOffs).arg(r->ctx.dTagPeakOffs)));
  }

  // Run at the preview's settings writes the samples the preview made,
  // without making them again, and writes exactly what a run that makes them
  // writes: a noise of its own seed, a scaled sine and a clipped one.
  void runWritesThePreviewsSignal_data()
  {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("autoScale");
    QTest::addColumn<double>("offsetI");
    QTest::newRow("noise") << 7 << true << 0.0;
    QTest::newRow("scaled sine") << 0 << true << 0.0;
    QTest::newRow("clipped sine") << 0 << false << 0.8;
  }

  void runWritesThePreviewsSignal()
  {
    QFETCH(int, kind);
    QFETCH(bool, autoScale);
    QFETCH(double, offsetI);
    DlgWvCreate d;
    initWithOutput(d, path("made.wv"));
    chooseKind(&d, kind, 0);
    field(&d, "le_ofsi")->setVal(offsetI);
    click(&d, kind == 7 ? "pb_next_2_8" : "pb_next_2_1");
    QCOMPARE(pageName(&d), QString("page_scaling"));
    if (!autoScale)
      click(&d, "rb_sc_no");
    click(&d, "pb_next_3");
    // Where the run's loops let events run, the progress window tells the step.
    QStringList steps;
    ProgressLoop::setEventHook([&] {
      if (auto* progress = d.findChild<QtProgressDialog*>())
        steps << progress->findChild<QLabel*>("l_text")->text();
    });
    const auto unhook = qScopeGuard([] { ProgressLoop::setEventHook(nullptr); });
    // Whether the run made the signal; its status is "" unless it completed.
    auto run = [&](const QString& name) {
      QFile::remove(path(name));
      child<QLineEdit>(&d, "le_outfile")->setText(path(name));
      steps.clear();
      click(&d, "pb_create");
      return steps.contains("Creating waveform data...");
    };
    auto status = [&] { return child<QTextEdit>(&d, "te_result")->toPlainText(); };
    QVERIFY(!run("preview.wv"));
    const QString report = status();
    QVERIFY2(report.endsWith("Signal creation completed"), qPrintable(report));
    QCOMPARE(report.contains("are clipped."), offsetI > 0.0);
    // The report names the file written, by its full path.
    const auto reportFor = [&](const QString& name) {
      return QString(report).replace(path("preview.wv"), path(name));
    };
    QVERIFY(report.contains(" File:       \t" + path("preview.wv") + "\n"));
    // Again from the status page: the same samples, the same report.
    click(&d, "pb_prev_5");
    QVERIFY(!run("again.wv"));
    QCOMPARE(status(), reportFor("again.wv"));
    // The window's close lets the signal go: the next run makes it.
    d.reject();
    QVERIFY(run("made.wv"));
    QCOMPARE(status(), reportFor("made.wv"));
    const QByteArray made = WvFixtures::dateMasked(readFile(path("made.wv")));
    QVERIFY(made.startsWith("{TYPE: KVR-WV"));
    QCOMPARE(WvFixtures::dateMasked(readFile(path("preview.wv"))), made);
    QCOMPARE(WvFixtures::dateMasked(readFile(path("again.wv"))), made);
  }

  // The dialog runs the tool's job: what it writes is what the job writes
  // alone on an engine set up with the same record, clock limits, scaling
  // and texts; among them a signal scaled, one clipped and one written with
  // no crest factor. (Noise and random phases draw afresh each time.)
  void dialogWritesWhatItsJobWrites_data()
  {
    // The kind's row in the chooser.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("sub");
    QTest::addColumn<QVariantMap>("typed");
    QTest::addColumn<bool>("autoScale");
    QTest::addColumn<bool>("zeroCrest");
    QTest::newRow("sine, scaled") << 0 << 0 << QVariantMap{{"le_ampi", 0.5}} << true << false;
    QTest::newRow("square, clipped")
        << 0 << 1 << QVariantMap{{"le_ampi", 1.0}, {"le_ofsi", 0.8}} << false << false;
    QTest::newRow("triangle, no crest") << 0 << 2 << QVariantMap{} << true << true;
    QTest::newRow("multi carrier")
        << 5 << 0 << QVariantMap{{"le_carriers", 16.0}, {"le_ioffset", 0.1}} << true << false;
    QTest::newRow("fm") << 3 << 0 << QVariantMap{{"le_modfreq", 1e3}, {"le_dev", 1e5}} << true
                        << false;
    QTest::newRow("am, not scaled")
        << 1 << 0 << QVariantMap{{"le_ammodfreq", 2e3}, {"le_amdepth", 50.0}} << false << false;
    QTest::newRow("pm") << 2 << 0 << QVariantMap{{"le_pmdev", 45.0}} << true << false;
    QTest::newRow("fm sweep") << 4 << 1 << QVariantMap{} << true << false;
    QTest::newRow("pulse") << 6 << 0 << QVariantMap{} << true << false;
    QTest::newRow("chirp, not scaled") << 6 << 1 << QVariantMap{} << false << false;
  }

  void dialogWritesWhatItsJobWrites()
  {
    QFETCH(int, row);
    QFETCH(int, sub);
    QFETCH(QVariantMap, typed);
    QFETCH(bool, autoScale);
    QFETCH(bool, zeroCrest);
    DlgWvCreate d;
    const QString out = path("dialog.wv");
    QFile::remove(out);
    initWithOutput(d, out);
    chooseKind(&d, row, sub);
    const int kind = kindTypes[row];
    // The limits the kind's start took.
    const double clockMin = field(&d, "le_minclock")->value();
    const double clockMax = field(&d, "le_maxclock")->value();
    if (kind == CreateSignal::MultiCarrier)
      child<QCheckBox>(&d, "cb_randomphase")->setChecked(false);
    for (auto it = typed.cbegin(); it != typed.cend(); ++it)
      field(&d, qPrintable(it.key()))->setVal(it.value().toDouble());
    const CreateSignal::Setup record = formRecord(&d, kind);
    click(&d, nextOn(pageName(&d)));
    QCOMPARE(pageName(&d), QString("page_scaling"));
    child<QRadioButton>(&d, autoScale ? "rb_sc_auto" : "rb_sc_no")->click();
    child<QCheckBox>(&d, "cb_zerocrf")->setChecked(zeroCrest);
    click(&d, "pb_next_3");
    child<QTextEdit>(&d, "te_comment")->setPlainText("made");
    child<QLineEdit>(&d, "le_copyright")->setText("lab");
    click(&d, "pb_create");
    const QString status = child<QTextEdit>(&d, "te_result")->toPlainText();
    QVERIFY2(status.endsWith("Signal creation completed"), qPrintable(status));

    CreateSignal engine;
    engine.setType(kind);
    engine.setClockMin(clockMin);
    engine.setClockMax(clockMax);
    QVERIFY(std::visit(
        [&](const auto& setup) {
          if constexpr (std::is_same_v<std::decay_t<decltype(setup)>, std::monostate>)
            return false;
          else
            return engine.setup(setup);
        },
        record));
    CreateSignalJob job(&engine);
    const QString alone = path("alone.wv");
    QVERIFY(job.run({autoScale, zeroCrest, alone, "made", "lab"}));
    compareWritten(out, alone);
  }

  // A signal made at other settings is never written for these: a scaling
  // whose preview was cancelled, a kind chosen again on the first page.
  void runAfterAChangeMakesNoOlderSignal()
  {
    DlgWvCreate d;
    initWithOutput(d, path("changed.wv"));
    chooseKind(&d, 0, 0); // a half-scale sine on I
    field(&d, "le_ampi")->setVal(0.5);
    field(&d, "le_ampq")->setVal(0.0);
    field(&d, "le_ofsi")->setVal(0.0);
    click(&d, "pb_next_2_1");
    {
      ProgressLoop::setEventHook([&d] {
        if (auto* progress = d.findChild<QtProgressDialog*>())
          emit progress->canceled();
      });
      const auto unhook = qScopeGuard([] { ProgressLoop::setEventHook(nullptr); });
      click(&d, "rb_sc_no");
    }
    QCOMPARE(pageName(&d), QString("page_scaling"));
    click(&d, "pb_next_3");
    QFile::remove(path("changed.wv"));
    click(&d, "pb_create");
    WvInfo info;
    QVERIFY(VhFileIO::readInformation(path("changed.wv"), &info));
    QVERIFY2(std::fabs(info.dPeakOffs - 6.02) < 0.01, qPrintable(QString::number(info.dPeakOffs)));

    // Next on the first page sets the kind anew: no signal until its page's Next.
    click(&d, "pb_prev_5");
    click(&d, "pb_prev_4");
    click(&d, "pb_prev_settings");
    click(&d, "pb_prev_2_1");
    chooseKind(&d, 0, 0);
    QFile::remove(path("changed.wv"));
    TraceCapture log;
    click(&d, "pb_create");
    QVERIFY2(log.texts(TraceError).contains("*** Waveform not yet configured."),
             qPrintable(log.texts().join('\n')));
    QVERIFY(!QFile::exists(path("changed.wv")));
  }

  // A Cancel given as a step is shown, before its pass first looks at it,
  // ends that pass with its own message: the passes before it did their
  // work, and nothing is written.
  void cancelBeforeAPassEndsThatPass_data()
  {
    QTest::addColumn<bool>("run");
    QTest::addColumn<bool>("autoScale");
    QTest::addColumn<double>("offsetI");
    // The progress window's text of the step cancelled.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("errors");
    const QString streamBreak = "*** Action aborted by user.";
    QTest::newRow("preview, before its scaling")
        << false << true << 0.0 << "Rescaling..."
        << QStringList{streamBreak, "Cannot rescale waveform data."};
    QTest::newRow("run, before its scaling")
        << true << true << 0.0 << "Scaling..."
        << QStringList{streamBreak, "Cannot rescale waveform data."};
    QTest::newRow("run, before its clipping")
        << true << false << 0.8 << "Clipping..."
        << QStringList{streamBreak, "Cannot clip waveform data."};
    QTest::newRow("run, before its saving")
        << true << true << 0.0 << "Saving file..."
        << QStringList{"Action aborted by user.", "Waveform generation failed."};
  }

  void cancelBeforeAPassEndsThatPass()
  {
    QFETCH(bool, run);
    QFETCH(bool, autoScale);
    QFETCH(double, offsetI);
    QFETCH(QString, shown);
    QFETCH(QStringList, errors);
    DlgWvCreate d;
    const QString out = path("cancelled.wv");
    QFile::remove(out);
    initWithOutput(d, out);
    chooseKind(&d, 0, 0);
    field(&d, "le_ampi")->setVal(1.0);
    field(&d, "le_ofsi")->setVal(offsetI);
    if (!autoScale)
      click(&d, "rb_sc_no");
    if (run) {
      click(&d, "pb_next_2_1");
      click(&d, "pb_next_3");
      // Without the preview's signal the run makes its own, pass by pass.
      d.reject();
    }
    bool cancelled = false;
    ProgressLoop::setEventHook([&] {
      auto* progress = d.findChild<QtProgressDialog*>();
      if (cancelled || !progress || progress->findChild<QLabel*>("l_text")->text() != shown)
        return;
      cancelled = true;
      emit progress->canceled();
    });
    const auto unhook = qScopeGuard([] { ProgressLoop::setEventHook(nullptr); });
    TraceCapture log;
    click(&d, run ? "pb_create" : "pb_next_2_1");
    QVERIFY(cancelled);
    QCOMPARE(log.texts(TraceError), errors);
    if (run)
      QVERIFY(child<QTextEdit>(&d, "te_result")->toPlainText().endsWith("Creation failed"));
    else
      QCOMPARE(pageName(&d), QString("page_function"));
    QVERIFY(!QFile::exists(out));
    QVERIFY(QDir(path("tmp")).isEmpty());
  }

  // While a preview or a run works on the engine, every way into the window
  // is held: its buttons and choosers, Escape, a close and the tool invoked
  // again. None starts a second job (which would reach the hook from inside
  // it), and the job ends as it would have.
  void theWindowIsHeldWhileItsJobRuns_data()
  {
    // What starts the job.
    QTest::addColumn<QString>("start");
    QTest::newRow("preview by the kind's page") << "pb_next_2_1";
    QTest::newRow("preview by the scaling chooser") << "rb_sc_no";
    QTest::newRow("preview by the crest chooser") << "cb_zerocrf";
    QTest::newRow("run") << "pb_create";
  }

  void theWindowIsHeldWhileItsJobRuns()
  {
    QFETCH(QString, start);
    DlgWvCreate d;
    const QString out = path("held.wv");
    QFile::remove(out);
    initWithOutput(d, out);
    d.show();
    chooseKind(&d, 0, 0);
    if (start != "pb_next_2_1")
      click(&d, "pb_next_2_1");
    if (start == "pb_create")
      click(&d, "pb_next_3");
    const MidJobUser user(&d, out);
    TraceCapture log;
    click(&d, start.toLatin1().constData());
    QVERIFY(user.visits > 0);
    QVERIFY(user.busy);
    QVERIFY(!user.secondJob);
    QCOMPARE(user.offered, QStringList());
    QVERIFY(!user.reopened);
    QVERIFY(!user.closed);
    QVERIFY(d.isVisible());
    QVERIFY(!d.isBusy());
    QVERIFY(log.texts(TraceWarning)
                .contains("Create Signal is at work; wait until it has ended, or cancel it."));
    QCOMPARE(log.texts(TraceError), QStringList());
    if (start == "pb_create") {
      QVERIFY(
          child<QTextEdit>(&d, "te_result")->toPlainText().endsWith("Signal creation completed"));
      QVERIFY(readFile(out).startsWith("{TYPE: KVR-WV"));
    } else {
      QCOMPARE(pageName(&d), QString("page_scaling"));
      QVERIFY(field(&d, "le_samples")->intValue() > 0);
    }
    d.hide();
  }

  void overwriteAnsweredNoKeepsFile()
  {
    const QString out = path("existing.wv");
    {
      QFile f(out);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("old contents");
    }
    DlgWvCreate d;
    initWithOutput(d, out);
    chooseKind(&d, 0, 0);
    click(&d, "pb_next_2_1");
    click(&d, "pb_next_3");
    ScriptedPrompts::current()->answer(int(QMessageBox::No));
    TraceCapture log;
    click(&d, "pb_create");
    QVERIFY(log.texts().contains("User break."));
    QCOMPARE(readFile(out), QByteArray("old contents"));
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 1);
    QCOMPARE(ScriptedPrompts::current()->asked[0].title, QString("Overwrite File"));
    QVERIFY(QDir(path("tmp")).isEmpty());

    // A "No" is no failure: the page of the file's name shows again.
    QVERIFY(!child<QTextEdit>(&d, "te_result")->toPlainText().contains("Creation aborted"));
    QCOMPARE(pageName(&d), QString("page_wvfile"));
    ScriptedPrompts::current()->answer(int(QMessageBox::Yes));
    click(&d, "pb_create");
    QVERIFY(readFile(out).startsWith("{TYPE: KVR-WV"));
  }

  // A temporary folder that fills up while the preview is made is told as
  // what it is, and the wizard stays on its page instead of showing a
  // preview of nothing.
  void fullTemporaryFolderKeepsThePage()
  {
    DlgWvCreate d;
    d.init(path("preview.wv"));
    chooseKind(&d, 0, 0);
    TraceCapture log;
    // The store's header goes in; its samples meet the full disk.
    IoFault::arm(QFile::encodeName(path("tmp")).constData(), 2, IoFault::Kind::FillsUp);
    click(&d, "pb_next_2_1");
    IoFault::disarm();
    QCOMPARE(pageName(&d), QString("page_function"));
    const QString told = "*** Cannot write temporary data in " +
                         QDir::toNativeSeparators(path("tmp")) + ": No space left on device.";
    const QStringList errors = log.texts(TraceError);
    QVERIFY2(errors.contains(told), qPrintable(errors.join('\n')));
    QVERIFY2(!errors.contains("*** Cannot write to output file."), qPrintable(errors.join('\n')));
    QVERIFY(QDir(path("tmp")).isEmpty());
  }

  // A failed write reports it, closes the progress dialog and removes the
  // temporary store.
  void writerFailureCleansUp()
  {
    DlgWvCreate d;
    initWithOutput(d, path("full/x.wv"));
    chooseKind(&d, 0, 0);
    click(&d, "pb_next_2_1");
    click(&d, "pb_next_3");
    TraceCapture log;
    {
      const FullFolder full(path("full"));
      click(&d, "pb_create");
    }
    QVERIFY(log.texts().contains("Waveform generation failed."));
    const QString status = child<QTextEdit>(&d, "te_result")->toPlainText();
    QVERIFY(status.contains("Saving file"));
    QVERIFY(status.contains("Creation failed"));
    for (QtProgressDialog* p : d.findChildren<QtProgressDialog*>())
      QVERIFY(!p->isVisible());
    QVERIFY(QDir(path("tmp")).isEmpty());
  }

  void emptyOutputName()
  {
    DlgWvCreate d;
    d.init(QString());
    chooseKind(&d, 0, 0);
    click(&d, "pb_next_2_1");
    click(&d, "pb_next_3");
    child<QLineEdit>(&d, "le_outfile")->clear();
    TraceCapture log;
    click(&d, "pb_create");
    QVERIFY(log.texts().contains("Output file name is empty."));
    QCOMPARE(pageName(&d), QString("page_tatataaa"));
    QVERIFY(child<QTextEdit>(&d, "te_result")->toPlainText().isEmpty());
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 1);
    QCOMPARE(ScriptedPrompts::current()->asked.first().text, QString("Output file name is empty."));
  }

  void browseForOutput()
  {
    DlgWvCreate d;
    d.init(path("a.wv"));
    ScriptedPrompts::current()->answer(path("chosen"));
    click(&d, "pb_out");
    QCOMPARE(child<QLineEdit>(&d, "le_outfile")->text(), path("chosen"));
    click(&d, "pb_out"); // cancelled: unchanged
    QCOMPARE(child<QLineEdit>(&d, "le_outfile")->text(), path("chosen"));
    QCOMPARE(ScriptedPrompts::current()->asked[0].kind, QString("save"));
  }

  void outputNames_data()
  {
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("expected");
    const QString home = QDir::homePath() + (QDir::homePath().endsWith('/') ? "" : "/");
    QTest::newRow("nothing selected") << QString() << home + "NewSignal.wv";
    QTest::newRow("folder") << "/data/signals/"
                            << "/data/signals/NewSignal.wv";
    // A selected file (an import, a signal made before) is never proposed
    // for the new signal: its folder is.
    QTest::newRow("file") << "/data/test.bin"
                          << "/data/NewSignal.wv";
    QTest::newRow("waveform") << "/data/tone.wv"
                              << "/data/NewSignal.wv";
    QTest::newRow("dot in a folder name") << "/data/v1.2/noext"
                                          << "/data/v1.2/NewSignal.wv";
    QTest::newRow("hidden file") << "/data/.iq"
                                 << "/data/NewSignal.wv";
  }

  void outputNames()
  {
    QFETCH(QString, selected);
    QFETCH(QString, expected);
    DlgWvCreate d;
    QVERIFY(d.init(selected));
    QCOMPARE(pageName(&d), QString("page_start"));
    QCOMPARE(child<QLineEdit>(&d, "le_outfile")->text(), QDir::toNativeSeparators(expected));
  }

  void commentFilter_data()
  {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // Braces would end or open a tag: they go, and nothing else of the text.
    QTest::newRow("brace pairs") << "a{b}c"
                                 << "abc";
    QTest::newRow("brace with text") << "a{bc"
                                     << "abc";
    QTest::newRow("trailing brace") << "level}"
                                    << "level";
    QTest::newRow("across a line break") << "x{\ny"
                                         << "x\ny";
    QTest::newRow("no braces") << "plain comment"
                               << "plain comment";
  }

  void commentFilter()
  {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    DlgWvCreate d;
    const QString out = path("comment.wv");
    QFile::remove(out);
    initWithOutput(d, out);
    chooseKind(&d, 0, 0);
    click(&d, "pb_next_2_1");
    click(&d, "pb_next_3");
    child<QTextEdit>(&d, "te_comment")->setPlainText(typed);
    child<QLineEdit>(&d, "le_copyright")->setText(typed);
    click(&d, "pb_create");
    // The readers would end a text at a line break: the writer puts a blank
    // there, and the whole text reads back.
    const QString written = QString(stored).replace('\n', ' ');
    QVERIFY(readFile(out).contains("{COMMENT:" + written.toLatin1() + "}"));
    QVERIFY(readFile(out).contains("{COPYRIGHT:" + written.toLatin1() + "}"));
    WvInfo info;
    QVERIFY(VhFileIO::readInformation(out, &info));
    QCOMPARE(info.sComment, written);
    QCOMPARE(info.sCopyright, written);
  }

  // Values beyond full scale show at full scale, not wrapped to the other side.
  void previewSaturates()
  {
    DlgWvCreate d;
    d.init(path("over.wv"));
    chooseKind(&d, 0, 1); // square
    field(&d, "le_ampq")->setVal(0.0);
    click(&d, "pb_next_2_1");
    click(&d, "rb_sc_no");
    auto* plot = child<QWidget>(&d, "w_constellation")->findChild<CWidgetConstellation*>();
    enlarge(plot, 400);
    const int inRange = rightmostTraceColumn(plot->grab().toImage()); // I = +-0.707
    QVERIFY(inRange > 300);

    click(&d, "pb_prev_settings");
    field(&d, "le_ampi")->setVal(1.0);
    field(&d, "le_ofsi")->setVal(1.0); // I = 2 and 0
    click(&d, "pb_next_2_1");
    const int over = rightmostTraceColumn(plot->grab().toImage());
    QVERIFY2(over > inRange + 20, qPrintable(QString("%1 %2").arg(over).arg(inRange)));
  }

  void settingsRoundTrip()
  {
    const QString ini = path("settings.ini");
    QFile::remove(ini);
    const QStringList shown = {"le_samples", "le_arbclock", "le_peak", "le_crf", "le_clockrate"};
    QHash<QString, double> values;
    {
      DlgWvCreate d;
      d.init(path("x.bin"));
      child<QComboBox>(&d, "cb_waveform")->setCurrentIndex(4);
      child<QComboBox>(&d, "cb_wtype")->setCurrentIndex(2);
      child<QComboBox>(&d, "cb_rtype")->setCurrentIndex(1);
      child<QComboBox>(&d, "cb_rtype_2")->setCurrentIndex(1);
      child<QCheckBox>(&d, "cb_over")->setChecked(true);
      child<QCheckBox>(&d, "cb_randomphase")->setChecked(false);
      child<QTextEdit>(&d, "te_comment")->setPlainText("<b>not bold</b>\nsecond line");
      child<QLineEdit>(&d, "le_copyright")->setText("(c) us");
      for (QtNumericEdit* f : d.findChildren<QtNumericEdit*>()) {
        if (shown.contains(f->objectName()))
          continue;
        // Away from the default, held within the field's range.
        const double before = f->value();
        f->setVal(before == 0.0 ? 0.25 : before * 1.25);
        if (f->value() == before)
          f->setVal(before == 0.0 ? -0.25 : before * 0.75);
        QVERIFY2(f->value() != before, qPrintable(f->objectName()));
        values[f->objectName()] = f->value();
      }
      QSettings s(ini, QSettings::IniFormat);
      d.writeSettings(s);
    }
    DlgWvCreate r;
    QSettings s(ini, QSettings::IniFormat);
    r.readSettings(s);
    QCOMPARE(child<QComboBox>(&r, "cb_waveform")->currentIndex(), 4);
    QCOMPARE(child<QComboBox>(&r, "cb_wtype")->currentText(), QString("Tringular"));
    QCOMPARE(child<QComboBox>(&r, "cb_rtype")->currentIndex(), 1);
    QCOMPARE(child<QComboBox>(&r, "cb_rtype_2")->currentIndex(), 1);
    QVERIFY(child<QCheckBox>(&r, "cb_over")->isChecked());
    QVERIFY(!child<QCheckBox>(&r, "cb_randomphase")->isChecked());
    QCOMPARE(child<QTextEdit>(&r, "te_comment")->toPlainText(),
             QString("<b>not bold</b>\nsecond line"));
    QCOMPARE(child<QLineEdit>(&r, "le_copyright")->text(), QString("(c) us"));
    QCOMPARE(child<QLineEdit>(&r, "le_outfile")->text(), path("NewSignal.wv"));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
      QVERIFY2(std::fabs(field(&r, qPrintable(it.key()))->value() - it.value()) <=
                   1e-9 * std::fabs(it.value()) + 1e-12,
               qPrintable(it.key()));
    QCOMPARE(s.value("WvCreate/fmswe.modf").toDouble(), values["le_stopphase"]);
  }

  // What is typed reaches the run with every digit it brings: no field
  // rounds it to fewer decimals on its way to the file.
  void fieldsKeepEveryDigit_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("value");
    QTest::newRow("frequency") << "le_freq" << 12345.678;
    QTest::newRow("amplitude") << "le_ampi" << 0.70710678;
    QTest::newRow("rise time") << "le_trise" << 1.2345e-5;
    QTest::newRow("highest clock") << "le_maxclock" << 122.8800004e6;
  }

  void fieldsKeepEveryDigit()
  {
    QFETCH(QString, name);
    QFETCH(double, value);
    DlgWvCreate dlg;
    field(&dlg, qPrintable(name))->setVal(value);
    QCOMPARE(field(&dlg, qPrintable(name))->value(), value);
  }

  // A stored value the form cannot show leaves the field's own value, told
  // in a warning that names it, so that the form shows what a run uses; a
  // duration's limit follows the bandwidth stored before it.
  void storedValuesOutsideTheFormKeepTheField_data()
  {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("shown");
    QTest::newRow("frequency 1 THz") << "fn.freq"
                                     << "1e12"
                                     << "le_freq"
                                     << "10000";
    QTest::newRow("carriers 2.5") << "mc.carr"
                                  << "2.5"
                                  << "le_carriers"
                                  << "100";
    QTest::newRow("kind 42") << "wv.main"
                             << "42"
                             << "cb_waveform"
                             << "Function";
    QTest::newRow("sub-type 9") << "wv.sub"
                                << "9"
                                << "cb_wtype"
                                << "Sine";
    QTest::newRow("random phase half") << "mc.rndp"
                                       << "1"
                                       << "cb_randomphase"
                                       << "2";
    // 100 s of noise fit 1 MHz but not the 20 MHz stored before them.
    QTest::newRow("duration beyond the bandwidth's") << "noise.time"
                                                     << "100"
                                                     << "le_noiseduration"
                                                     << "0.01";
  }

  void storedValuesOutsideTheFormKeepTheField()
  {
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, widget);
    QFETCH(QString, shown);
    const QString ini = path("outside.ini");
    QFile::remove(ini);
    {
      QSettings s(ini, QSettings::IniFormat);
      s.setValue("WvCreate/ver", 1.0);
      s.setValue("WvCreate/noise.bw", 2e7);
      s.setValue("WvCreate/" + key, stored);
    }
    DlgWvCreate d;
    QSettings s(ini, QSettings::IniFormat);
    TraceCapture log;
    d.readSettings(s);
    if (auto* combo = d.findChild<QComboBox*>(widget))
      QCOMPARE(combo->currentText(), shown);
    else if (auto* box = d.findChild<QCheckBox*>(widget))
      QCOMPARE(int(box->checkState()), shown.toInt());
    else
      QCOMPARE(field(&d, qPrintable(widget))->value(), shown.toDouble());
    const QStringList warnings = log.texts(TraceWarning);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().startsWith("The stored setting WvCreate/" + key + "=" + stored +
                                         " is outside what its form takes: "),
             qPrintable(warnings.first()));
  }

  // A field at its limit holds the value parsed from what it shows, which
  // may lie a unit in the last place beyond the limit: stored and read
  // back, it is the field's own, with no warning.
  void fieldsAtTheirLimitsComeBackQuietly()
  {
    const QString ini = path("limits.ini");
    QFile::remove(ini);
    {
      DlgWvCreate d;
      for (QtNumericEdit* f : d.findChildren<QtNumericEdit*>())
        f->setVal(f->maximum());
      QSettings s(ini, QSettings::IniFormat);
      d.writeSettings(s);
    }
    QSettings s(ini, QSettings::IniFormat);
    DlgWvCreate r;
    TraceCapture log;
    r.readSettings(s);
    QCOMPARE(log.texts(TraceWarning), QStringList());
    QCOMPARE(field(&r, "le_pulseresolution")->value(), field(&r, "le_pulseresolution")->maximum());
  }

  // A wider noise bandwidth shortens the longest duration: a typed duration
  // beyond the new limit is shortened with a word, not unseen.
  void noiseDurationShortenedByItsBandwidthIsTold()
  {
    DlgWvCreate d;
    field(&d, "le_noisebw")->setVal(1e6);
    QtNumericEdit* duration = field(&d, "le_noiseduration");
    duration->selectAll();
    QTest::keyClicks(duration, "100");
    QTest::keyClick(duration, Qt::Key_Return);
    QCOMPARE(duration->value(), 100.0);
    ScriptedPrompts::current()->clear();
    TraceCapture log;
    field(&d, "le_noisebw")->setVal(2e7);
    QCOMPARE(duration->value(), 71.58);
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 1);
    QCOMPARE(ScriptedPrompts::current()->asked.first().text,
             QString("Signal Duration: 100 s is above the largest value allowed here: the field "
                     "holds 71.58 s."));
  }

  void settingsWithoutVersionRestoreNothing()
  {
    const QString ini = path("nover.ini");
    QFile::remove(ini);
    {
      QSettings s(ini, QSettings::IniFormat);
      s.setValue("WvCreate/fn.freq", 5e5);
      s.setValue("WvCreate/wv.main", 3.0);
    }
    DlgWvCreate d;
    QSettings s(ini, QSettings::IniFormat);
    d.readSettings(s);
    QCOMPARE(field(&d, "le_freq")->value(), 1e4);
    QCOMPARE(child<QComboBox>(&d, "cb_waveform")->currentIndex(), 0);
  }
};

ZINTARA_TEST_MAIN(TestDlgWvCreate)
#include "tst_dlgwvcreate.moc"
