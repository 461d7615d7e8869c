// Every wizard run as a user runs it, through the pages it shares with the
// others: a refusal or a "No" at Run, then back to fix one value (every
// value typed still there, the capture of the analyzer still held), and a
// double click on the button that turns onto the page of Run, whose second
// click lands where "Run" now stands. A new wizard joins by one road.

#include "base/tracer.h"
#include "frame/dlgbase.h"
#include "import/dlgspaimport.h"
#include "import/dlgwvfromdata.h"
#include "import/dlgwvfrommat.h"
#include "import/dlgwvfromriq.h"
#include "import/dlgwvfromwav.h"
#include "instrument/instrrecord.h"
#include "tests/core/tracecapture.h"
#include "tests/import/filebytes.h"
#include "tests/import/importsamples.h"
#include "tests/support/filefixture.h"
#include "tests/support/formlookup.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/siminstrumentprocess.h"
#include "tests/support/testmain.h"
#include "tests/viewers/rampwaveform.h"
#include "tools/dlgfilter.h"
#include "tools/dlgpolar.h"
#include "tools/dlgresample.h"
#include "tools/dlgwraparound.h"
#include "tools/dlgwvcreate.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleHints>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>

namespace {

const int Samples = 4096;
const double Clock = 1e6;
const char* const AnalyzerIdn = "Varnholt,OMZ7,101234/007,1.20";
const QString TypedComment = "the comment typed";
const QString TypedCopyright = "(c) typed";

enum class Condition {
  WriteProtected,
  DeclinedOverwrite,
  SourceAsOutput,
  OtherSourceTyped,
  InputAway
};

const QList<QPair<Condition, const char*>> Conditions = {
    {Condition::WriteProtected, "a write-protected output"},
    {Condition::DeclinedOverwrite, "a No to the overwrite question"},
    {Condition::SourceAsOutput, "the source named as output"},
    {Condition::OtherSourceTyped, "another source typed in"},
    {Condition::InputAway, "the input renamed away, then back"}};

QByteArray matFile()
{
  return sampleMatFile("MATLAB 5.0 MAT-file, wizard ways");
}

QByteArray dataFile()
{
  return QByteArray("0.5 -0.25\n").repeated(100);
}

using Dialog = std::unique_ptr<DlgBase>;

struct Way
{
  const char* name;
  // Makes the input in the folder and opens the wizard on it, shown on the
  // page before the one of Run; null when that failed.
  std::function<Dialog(const QString& folder)> open;
  // The button that turns onto the page of Run.
  const char* toRun;
  // The input in the folder, if the wizard reads one.
  QString input;
  // The source field is checked at Run against the file loaded.
  bool checksSourceField = false;
};

// A wizard on one input: opened on it, the pages turned in turn.
template <class Wizard>
Way oneInput(const char* name, const QString& input, QByteArray (*bytes)(),
             const QStringList& pages, const char* toRun, bool checksSourceField = false)
{
  return {name,
          [input, bytes, pages](const QString& folder) -> Dialog {
            const QString path = folder + "/" + input;
            if (!(bytes ? writeFile(path, bytes()) : RampWaveform::write(path, Samples, Clock)))
              return nullptr;
            auto wizard = std::make_unique<Wizard>();
            if (!wizard->init(path))
              return nullptr;
            for (const QString& page : pages)
              click(wizard.get(), qPrintable(page));
            return wizard;
          },
          toRun, input, checksSourceField};
}

QWidget* shownPage(DlgBase* dialog)
{
  return child<QStackedWidget>(dialog, "sw_assist")->currentWidget();
}

// The "<<" of the page shown, if it has one.
QAbstractButton* backOnPage(DlgBase* dialog)
{
  for (QAbstractButton* button : shownPage(dialog)->findChildren<QAbstractButton*>())
    if (button->text() == "<<")
      return button;
  return nullptr;
}

bool onRunPage(DlgBase* dialog)
{
  return child<QAbstractButton>(dialog, "pb_create")->isVisibleTo(dialog);
}

// A mouse event as the window system brings it, at its own time.
void mouse(QWidget* widget, QEvent::Type type, quint64 stamp)
{
  const QPointF at = QRectF(widget->rect()).center();
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
  event.setTimestamp(stamp);
  QApplication::sendEvent(widget, &event);
}

} // namespace

class TestWizardWays : public QObject
{
  Q_OBJECT

  QTemporaryDir m_temps;
  SimInstrumentProcess m_analyzer;
  InstrRecord m_analyzerRecord;
  QList<Way> m_ways;
  // Beyond the times of the clicks the tests send otherwise.
  quint64 m_stamp = quint64(1) << 40;

  void buildWays()
  {
    m_ways = {
        {"Create Signal",
         [](const QString& folder) -> Dialog {
           auto wizard = std::make_unique<DlgWvCreate>();
           if (!wizard->init(folder + "/"))
             return nullptr;
           child<QComboBox>(wizard.get(), "cb_waveform")->setCurrentIndex(0);
           child<QComboBox>(wizard.get(), "cb_wtype")->setCurrentIndex(0);
           click(wizard.get(), "pb_next_1");
           click(wizard.get(), "pb_next_2_1");
           return wizard;
         },
         "pb_next_3", QString(), false},
        oneInput<DlgResample>("Resample", "source.wv", nullptr, {}, "pb_next_1", true),
        oneInput<DlgPolar>("To Polar", "source.wv", nullptr, {"pb_next_1"}, "pb_next_2", true),
        oneInput<DlgFilter>("Filter", "source.wv", nullptr, {"pb_next_1"}, "pb_next_2"),
        oneInput<DlgWrapAround>("Wrap-around", "source.wv", nullptr, {"pb_next_1"}, "pb_next_2"),
        oneInput<DlgWvFromData>("Import Data", "data.txt", dataFile, {"pb_next_1", "pb_next_2"},
                                "pb_next_3"),
        oneInput<DlgWvFromMat>("Import MATLAB", "iq.mat", matFile, {"pb_next_1", "pb_next_2"},
                               "pb_next_3"),
        oneInput<DlgWvFromRiq>("Import RIQ", "rec.riq", sampleRiqFile, {"pb_next_1", "pb_next_2"},
                               "pb_next_3"),
        oneInput<DlgWvFromWav>("Import WAV", "tone.wav", sampleWavFile, {"pb_next_1", "pb_next_2"},
                               "pb_next_3"),
        {"Import From Analyzer",
         [this](const QString& folder) -> Dialog {
           auto wizard = std::make_unique<DlgSpaImport>();
           wizard->setInstrumentList({&m_analyzerRecord});
           if (!wizard->init(folder + "/"))
             return nullptr;
           field(wizard.get(), "le_samplerate")->setVal(10e6);
           field(wizard.get(), "le_samples")->setVal(1024);
           click(wizard.get(), "pb_next_1");
           QMetaObject::invokeMethod(wizard.get(), "captureData");
           if (!QTest::qWaitFor([&] { return wizard->hasCapture(); }))
             return nullptr;
           click(wizard.get(), "pb_next_2");
           return wizard;
         },
         "pb_next_3", QString(), false}};
  }

  // The output page's fields as a user fills them.
  static void typeOutputPage(DlgBase* dialog, const QString& output)
  {
    child<QLineEdit>(dialog, "le_outfile")->setText(output);
    child<QTextEdit>(dialog, "te_comment")->setPlainText(TypedComment);
    child<QLineEdit>(dialog, "le_copyright")->setText(TypedCopyright);
  }

private slots:
  void initTestCase()
  {
    QVERIFY(m_temps.isValid());
    qputenv("TMPDIR", m_temps.path().toLocal8Bit());
    qputenv("ZINTARA_VISA_LIBRARY", SimInstrumentProcess::visaLibrary().toLocal8Bit());
    QVERIFY(m_analyzer.start({"--idn", AnalyzerIdn}));
    QVERIFY(m_analyzer.command(":SIM:ANA:SWEEP 1"));
    m_analyzerRecord.en = true;
    m_analyzerRecord.model = "OMZ7";
    m_analyzerRecord.serial = "101234";
    m_analyzerRecord.instr = m_analyzer.resource();
    m_analyzerRecord.intf = "TCPIP";
    buildWays();
  }

  void init()
  {
    ScriptedPrompts::current()->clear();
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(400);
  }

  // A Run refused, or declined at the question, leaves a way back to the
  // page it was pressed on with every value typed there; one value fixed,
  // the next Run writes them all. A "No" is no failure.
  void wayBackAfterRun_data()
  {
    QTest::addColumn<int>("way");
    QTest::addColumn<int>("condition");
    for (int w = 0; w < m_ways.size(); ++w)
      for (const auto& condition : Conditions) {
        const bool hasInput = !m_ways[w].input.isEmpty();
        if ((condition.first == Condition::SourceAsOutput ||
             condition.first == Condition::InputAway) &&
            !hasInput)
          continue;
        if (condition.first == Condition::OtherSourceTyped && !m_ways[w].checksSourceField)
          continue;
        QTest::newRow(qPrintable(QString("%1, %2").arg(m_ways[w].name, condition.second)))
            << w << int(condition.first);
      }
  }

  void wayBackAfterRun()
  {
    QFETCH(int, way);
    QFETCH(int, condition);
    const Way& w = m_ways[way];
    const Condition c = Condition(condition);
    QTemporaryDir folder;
    const QString users = "the user's own bytes";
    QString target = folder.filePath("target.wv");
    Dialog d = w.open(folder.path());
    QVERIFY(d);
    click(d.get(), w.toRun);
    QVERIFY(onRunPage(d.get()));
    switch (c) {
    case Condition::WriteProtected:
      QVERIFY(writeFile(target, users.toLatin1()));
      QVERIFY(QFile::setPermissions(target, QFile::ReadOwner));
      break;
    case Condition::DeclinedOverwrite:
      QVERIFY(writeFile(target, users.toLatin1()));
      ScriptedPrompts::current()->answer(int(QMessageBox::No));
      break;
    case Condition::SourceAsOutput:
      target = folder.filePath(w.input);
      break;
    case Condition::OtherSourceTyped:
      QVERIFY(RampWaveform::write(folder.filePath("other.wv"), Samples / 2, Clock / 2));
      child<QLineEdit>(d.get(), "le_infile")->setText(folder.filePath("other.wv"));
      break;
    case Condition::InputAway:
      QVERIFY(QFile::rename(folder.filePath(w.input), folder.filePath("away")));
      break;
    }
    const QByteArray before = readFile(target);
    typeOutputPage(d.get(), target);
    TraceCapture log;
    click(d.get(), "pb_create");
    QCOMPARE(readFile(target), before);
    if (c == Condition::DeclinedOverwrite) {
      // The user's own answer: no error, no failure, and nothing else to read.
      const QList<TraceLine> logged = log.lines();
      QVERIFY(logged.contains(TraceLine("User break.", TraceInfo)));
      for (const TraceLine& line : logged)
        QVERIFY2(line.second != TraceError, qPrintable(line.first));
      QVERIFY(onRunPage(d.get()));
    }
    if (c == Condition::OtherSourceTyped) {
      // The other source's figures are shown for the user to check; on from there.
      QCOMPARE(shownPage(d.get()), child<QStackedWidget>(d.get(), "sw_assist")->widget(0));
      for (const char* next : {"pb_next_1", "pb_next_2"})
        if (!onRunPage(d.get()))
          click(d.get(), next);
    }
    if (!onRunPage(d.get())) {
      QAbstractButton* back = backOnPage(d.get());
      QVERIFY2(back && back->isEnabled(), "the status page has no way back");
      back->click();
    }
    QVERIFY(onRunPage(d.get()));
    if (c == Condition::InputAway)
      QVERIFY(QFile::rename(folder.filePath("away"), folder.filePath(w.input)));
    QCOMPARE(child<QTextEdit>(d.get(), "te_comment")->toPlainText(), TypedComment);
    QCOMPARE(text(d.get(), "le_copyright"), TypedCopyright);
    // One value fixed: the output's name.
    const QString fixed = folder.filePath("fixed.wv");
    child<QLineEdit>(d.get(), "le_outfile")->setText(fixed);
    click(d.get(), "pb_create");
    const QByteArray written = readFile(fixed);
    QVERIFY2(written.startsWith("{TYPE:"), qPrintable(log.texts(TraceError).join('\n')));
    QVERIFY(written.contains("{COMMENT:" + TypedComment.toLatin1() + "}"));
    QVERIFY(written.contains("{COPYRIGHT:" + TypedCopyright.toLatin1() + "}"));
  }

  // The click that turns onto the page of Run is followed, within the
  // double-click interval, by one where "Run" now stands: the rest of a
  // double click, or a second click. Nothing runs, nothing is asked.
  void clickForThePageBeforeRunsNothing_data()
  {
    QTest::addColumn<int>("way");
    QTest::addColumn<bool>("doubleClick");
    for (int w = 0; w < m_ways.size(); ++w) {
      QTest::newRow(qPrintable(QString("%1, a double click").arg(m_ways[w].name))) << w << true;
      QTest::newRow(qPrintable(QString("%1, a second click").arg(m_ways[w].name))) << w << false;
    }
  }

  void clickForThePageBeforeRunsNothing()
  {
    QFETCH(int, way);
    QFETCH(bool, doubleClick);
    const Way& w = m_ways[way];
    QTemporaryDir folder;
    Dialog d = w.open(folder.path());
    QVERIFY(d);
    d->show();
    const QString target = folder.filePath("target.wv");
    child<QLineEdit>(d.get(), "le_outfile")->setText(target);
    ScriptedPrompts::current()->clear();
    auto* turn = child<QAbstractButton>(d.get(), w.toRun);
    auto* run = child<QAbstractButton>(d.get(), "pb_create");
    m_stamp += 10000;
    mouse(turn, QEvent::MouseButtonPress, m_stamp);
    mouse(turn, QEvent::MouseButtonRelease, m_stamp + 60);
    QVERIFY(onRunPage(d.get()));
    mouse(run, doubleClick ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, m_stamp + 150);
    mouse(run, QEvent::MouseButtonRelease, m_stamp + 210);
    QVERIFY(onRunPage(d.get()));
    QVERIFY(!QFile::exists(target));
    QCOMPARE(ScriptedPrompts::current()->titles(), QStringList());
    // A click of its own, after the interval, runs.
    mouse(run, QEvent::MouseButtonPress, m_stamp + 1000);
    mouse(run, QEvent::MouseButtonRelease, m_stamp + 1060);
    QVERIFY(QFile::exists(target));
  }

  // A preview that refuses the data file stops the way on, its reason on
  // the page; the data read as it should opens it again.
  void refusedPreviewStopsTheWayOn()
  {
    QTemporaryDir folder;
    const QString path = folder.filePath("data.txt");
    QVERIFY(writeFile(path, "no numbers here\n"));
    DlgWvFromData d;
    QVERIFY(d.init(path));
    click(&d, "pb_next_1");
    click(&d, "pb_next_2");
    QVERIFY(!text(&d, "l_info").isEmpty());
    QVERIFY(!child<QAbstractButton>(&d, "pb_next_3")->isEnabled());
    // Whole numbers, as the format proposed for the first file reads them.
    QVERIFY(writeFile(path, QByteArray("5 -3\n").repeated(100)));
    click(&d, "pb_prev_3");
    click(&d, "pb_next_2");
    QVERIFY2(child<QAbstractButton>(&d, "pb_next_3")->isEnabled(), qPrintable(text(&d, "l_info")));
  }
};

ZINTARA_TEST_MAIN(TestWizardWays)
#include "tst_wizardways.moc"
