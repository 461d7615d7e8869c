/*
 * Tests the shared import-wizard frame and the file-import dialogs built on it, using Qt Test.
 * SampleWizard, a minimal subclass, sends four fixed complex samples through the frame's own
 * preview, scaling and job steps, so page flow, status text and the written file can be checked
 * without an input file. Data-driven rows build each concrete dialog through a WizardMaker
 * factory. Tests drive the pages with clicks and scripted prompt answers, and with a progress-loop
 * event hook that acts while a job runs, then check widgets, layout geometry, status text, logged
 * errors and files on disk. All tests share the tracer and temporary folder held as members, and
 * each test leaves the prompts and hook cleared for the next.
 */
#include "base/progressloop.h"
#include "base/tracer.h"
#include "core/importjob.h"
#include "core/samplestore.h"
#include "core/vhfileio.h"
#include "core/waveformparams.h"
#include "core/wvinfo.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "import/dlgspaimport.h"
#include "import/dlgwvfromdata.h"
#include "import/dlgwvfrommat.h"
#include "import/dlgwvfromriq.h"
#include "import/dlgwvfromwav.h"
#include "import/importwizard.h"
#include "tests/core/wvfixtures.h"
#include "tests/import/filebytes.h"
#include "tests/import/holdprobe.h"
#include "tests/import/importsamples.h"
#include "tests/import/tst_importwizardtesting.h"
#include "tests/support/filerowcheck.h"
#include "tests/support/formlookup.h"
#include "tests/support/fullfolder.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testmain.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// A factory per data row, so each test owns a fresh dialog and deletes it.
typedef std::function<ImportWizard*()> WizardMaker;
// Registers the std::function type so that QTest::addColumn and QFETCH can carry it as a data
// column.
Q_DECLARE_METATYPE(WizardMaker)

namespace {

// Peak magnitude 0.5 at the second sample.
const std::vector<float> samplePairs = {0.25f, -0.125f, 0.3f, 0.4f, -0.1f, 0.0f, 0.0f, 0.2f};

// Fills an empty stream with the four pairs below; the && stops at a failed open, so nothing is
// appended to a closed stream.
bool fillStream(SampleStore& stream)
{
  // The vector holds interleaved I/Q floats, so 8 values give 4 pairs.
  return stream.open() && stream.appendPairs(samplePairs.data(), qint64(samplePairs.size() / 2));
}

// The smallest wizard on the frame: its source is a fixed set of samples,
// and its create operation is the frame's shared steps in their order.
class SampleWizard : public ImportWizard
{
public:
  // Passing true gives the frame the input-file row (le_infile1, pb_in1) that the false case in
  // analyzerFrameHasNoInputFile lacks.
  SampleWizard()
      : ImportWizard(true)
  {
  }

  using ImportWizard::cb_close;
  using ImportWizard::le_clockrate;
  using ImportWizard::le_copyright;
  using ImportWizard::le_infile1;
  using ImportWizard::le_outfile;
  using ImportWizard::rb_sc_auto;
  using ImportWizard::rb_sc_no;
  using ImportWizard::rb_sc_up;
  using ImportWizard::sw_assist;
  using ImportWizard::te_comment;
  using ImportWizard::te_result;

  // Counts createPreview calls, so tests can see that a scaling click rebuilt the preview.
  int previews = 0;
  // Magnitude of the largest scaled sample from the last successful preview; -1 until one
  // succeeds.
  double previewPeak = -1.0;
  // Added to the sample count written into the output record; a non-zero value makes the record
  // disagree with the stream, which the failure tests expect to make the write fail.
  qint32 claimedExtra = 0; // samples the record claims beyond the stream

protected:
  // Page 0 to 1 needs no work here: there is no file to read.
  void slot_next1() override { showPage1(); }
  // The preview is built before the page is shown, and the page changes even if building fails.
  void slot_next2() override
  {
    createPreview();
    showPage2();
  }
  void slot_outfile() override {}

  // Each call builds a new stream and scales it with the mode checked at that moment, so a later
  // scaling choice never reuses earlier data.
  bool createPreview() override
  {
    // Counted before any step can fail, so previews counts attempts, not successes.
    ++previews;
    SampleStore stream(SampleStore::Content::Floats, false);
    const quint32 n = quint32(samplePairs.size() / 2);
    // Fill, scale, then show; a failed step returns at once, leaving previewPeak as it was.
    if (!fillStream(stream) || !ImportScaling::scaleData(n, scalingMode(), stream) ||
        !showPreview(stream, n))
      return false;
    // Reads the scaled pairs back and keeps the largest magnitude: with no scaling, the pair (0.3,
    // 0.4) gives 0.5, and full auto scaling brings it to 1.0.
    double largest = 0.0;
    std::vector<float> pairs(samplePairs.size());
    // pairs has 2n floats, room for n interleaved pairs read from index 0.
    stream.readPairs(0, n, pairs.data());
    for (quint32 k = 0; k < n; ++k)
      largest = std::max(largest, std::hypot(double(pairs[2 * k]), double(pairs[2 * k + 1])));
    previewPeak = largest;
    return true;
  }

  // Runs the frame's shared create sequence: name check, status page, a job on its own thread,
  // then the final verdict.
  void slot_create() override
  {
    // Returns before beginStatus, so a refused name leaves the page and the earlier status text as
    // they were.
    if (!checkOutputName())
      return;
    beginStatus();
    appendStatus("<b>Importing samples</b>\n");
    SampleStore stream(SampleStore::Content::Floats, false);
    const quint32 n = quint32(samplePairs.size() / 2);
    // Lives on this stack frame for the whole run, which runImport drives to its end before this
    // method returns.
    QtProgressDialog progress(this);
    ImportJob job;
    // The job runs on a thread of its own: it reads no widget, and the
    // statistics are shown on this thread as the write begins.
    const int mode = scalingMode();
    // Read here, on the GUI thread, together with the scaling mode, because the steps below run on
    // the job thread.
    const OutputSettings output = outputPage();
    // Filled by levelStep on the job thread and read in the Saving handler; levelStep runs before
    // write in the steps, so the levels are set before Saving starts.
    ImportScaling::Levels levels;
    // With this as context object, the lambda runs on the wizard's thread even though the job
    // emits from its own thread.
    connect(&job, &ToolJob::stepStarted, this, [&](int step) {
      // Only the Saving step gets the statistics block, so the status shows it once, just before
      // the write heading.
      if (step != ImportJob::Saving)
        return;
      appendStatus("\n<b>Statistics</b>");
      appendStatistics(n, levels.peakOffset, levels.rmsOffset);
      appendStatus("\n<b>Creating waveform</b>");
    });
    // The job's body: it returns false at the first failed step, and runImport turns that into the
    // run's result.
    const auto steps = [&] {
      if (!fillStream(stream) || !job.levelStep(n, mode, stream, 0.0, &levels))
        return false;
      // outputParams takes the record's sample count, which is n plus claimedExtra; with
      // claimedExtra 10 the record says 14 samples while the stream holds 4.
      WaveformParams params = ImportJob::outputParams(output, qint32(n) + claimedExtra);
      params.dPeakOffset = levels.peakOffset;
      params.dRmsOffset = levels.rmsOffset;
      // The write goes to the path captured from the output page, not to the live field.
      return job.write(params, output.outfile, stream);
    };
    // nullptr fills one of runImport's parameters that this wizard does not use; the boolean it
    // returns sets the final verdict line.
    finishStatus(runImport(progress, job, steps, nullptr, "Creating Waveform File..."));
  }
};

// A widget's rectangle in the dialog's coordinates.
QRect placed(QWidget* dialog, const QWidget* w)
{
  // mapTo converts the widget's origin through every parent layer, so rectangles on different
  // pages and frames can be compared.
  return QRect(w->mapTo(dialog, QPoint(0, 0)), w->size());
}

// The horizontal gap between two rectangles side by side.
int gap(const QRect& a, const QRect& b)
{
  // Works in either order; a left of b with a.right() 10 and b.left() 15 gives 5, and b left of a
  // gives a.left() - b.right() in the same way.
  return a.right() < b.left() ? b.left() - a.right() : a.left() - b.right();
}

} // namespace

// Each private slot is one test, and init runs before each; a slot's _data slot supplies the rows
// it fetches.
class TestImportWizard : public QObject
{
  Q_OBJECT

  // The file imports: the caption above their input file and an
  // extension of the files they read.
  static void fileImports()
  {
    // Used by the data-driven tests that need an input-file row; the analyzer dialog has none, so
    // it is not listed.
    QTest::addColumn<WizardMaker>("make");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("extension");
    QTest::newRow("data") << WizardMaker([] { return new DlgWvFromData; }) << "Input File"
                          << ".bin";
    QTest::newRow("mat") << WizardMaker([] { return new DlgWvFromMat; }) << "MATLAB File"
                         << ".mat";
    QTest::newRow("riq") << WizardMaker([] { return new DlgWvFromRiq; }) << "Varnholt .riq File"
                         << ".riq";
    QTest::newRow("wav") << WizardMaker([] { return new DlgWvFromWav; }) << "Varnholt .wav File"
                         << ".wav";
  }

  // A run of each file import: its input, and the heading its status shows
  // once the levels are known, before the file is written.
  static void fileImportRuns()
  {
    QTest::addColumn<WizardMaker>("make");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("heading");
    // Four little-endian 16-bit words, two interleaved frames, used as raw binary data and as the
    // WAV data chunk.
    const QByteArray words = le16(16384) + le16(quint16(-8192)) + le16(4096) + le16(24576);
    // A PCM fmt chunk: format 1, 2 channels, 48000 Hz, byte rate 192000 = 48000 × 2 channels × 2
    // bytes, block align 4, 16 bits.
    const QByteArray wav =
        riff(chunk("fmt ", le16(1) + le16(2) + le32(48000) + le32(192000) + le16(4) + le16(16)) +
             chunk("data", words));
    // The data dialog's rows show a different status heading from the other imports, so each row
    // names the heading that the cancel and hold probes wait for.
    QTest::newRow("data, text") << WizardMaker([] { return new DlgWvFromData; }) << "text.txt"
                                << QByteArray("0.5 0.25\n-0.5 0.125\n") << "Creating waveform";
    QTest::newRow("data, binary") << WizardMaker([] { return new DlgWvFromData; }) << "binary.bin"
                                  << words << "Creating waveform";
    QTest::newRow("wav") << WizardMaker([] { return new DlgWvFromWav; }) << "pcm.wav" << wav
                         << "Saving";
    QTest::newRow("mat") << WizardMaker([] { return new DlgWvFromMat; }) << "iq.mat"
                         << sampleMatFile("MATLAB 5.0 MAT-file") << "Saving";
    QTest::newRow("riq") << WizardMaker([] { return new DlgWvFromRiq; }) << "packet.riq"
                         << sampleRiqFile() << "Saving";
  }

private slots:
  // Drops the tracer lines of earlier tests, so loggedErrors sees only what this test logs.
  void init()
  {
    m_tracer.takeLines();
    QVERIFY(m_dir.isValid());
  }

  // Checks the frame's widget names, captions, defaults and page count, which the dialogs and
  // other tests look up by name.
  void frameHoldsTheCommonWidgets()
  {
    SampleWizard wizard;
    for (const char* name :
         {"sw_assist",       "cb_close",     "page",       "page_2",     "page_3",
          "page_4",          "page_5",       "pb_next_1",  "le_infile1", "pb_in1",
          "pb_prev_2",       "pb_next_2",    "pb_prev_3",  "pb_next_3",  "w_iq",
          "w_constellation", "w_spectrum",   "l_info",     "rb_sc_no",   "rb_sc_up",
          "rb_sc_auto",      "pb_prev_4",    "le_outfile", "pb_out",     "te_comment",
          "le_copyright",    "le_clockrate", "pb_create",  "te_result"})
      QVERIFY2(wizard.findChild<QWidget*>(name), name);
    // Source, content, preview, output and status pages.
    QCOMPARE(wizard.sw_assist->count(), 5);
    QCOMPARE(child<QPushButton>(&wizard, "pb_prev_2")->text(), QString("<<"));
    QCOMPARE(child<QPushButton>(&wizard, "pb_next_1")->text(), QString(">>"));
    QCOMPARE(child<QPushButton>(&wizard, "pb_create")->text(), QString("Run"));
    QCOMPARE(wizard.cb_close->text(), QString("Close"));
    QCOMPARE(wizard.findChild<QLabel*>("l_info")->text(), QString("---"));
    QVERIFY(wizard.rb_sc_auto->isChecked());
    QVERIFY(wizard.rb_sc_auto->text().isEmpty());
    // Full auto is checked at start and maps to mode 2.
    QCOMPARE(wizard.scalingMode(), 2);
    QCOMPARE(wizard.le_clockrate->value(), 100e6);
    // A value above the field's range reads back as 600e6, so the clock field clamps to that
    // maximum.
    wizard.le_clockrate->setVal(1e9);
    QCOMPARE(wizard.le_clockrate->value(), 600e6);
    // The status page's one button leads back to the output page.
    const QList<QPushButton*> statusButtons =
        wizard.sw_assist->widget(4)->findChildren<QPushButton*>();
    // The status page has only a back button; creating again means going back to the output page.
    QCOMPARE(statusButtons.size(), 1);
    QCOMPARE(statusButtons[0]->objectName(), QString("pb_prev_5"));
    wizard.sw_assist->setCurrentIndex(4);
    statusButtons[0]->click();
    QCOMPARE(wizard.sw_assist->currentIndex(), 3);
    QVERIFY(wizard.te_result->isReadOnly());
    // pageContent must give a widget for each of the first four pages.
    for (int page = 0; page < 4; ++page)
      QVERIFY(wizard.pageContent(page));
  }

  // Built with false, the frame creates no input-file row at all, not just a hidden one.
  void analyzerFrameHasNoInputFile()
  {
    // Stubs every override, which the frame needs before a local instance can be built.
    struct NoFile : ImportWizard
    {
      NoFile()
          : ImportWizard(false)
      {
      }
      void slot_next1() override {}
      void slot_next2() override {}
      void slot_create() override {}
      void slot_outfile() override {}
      bool createPreview() override { return false; }
    } wizard;
    // findChild returns null for the missing widgets.
    QVERIFY(!wizard.findChild<QLineEdit*>("le_infile1"));
    QVERIFY(!wizard.findChild<QAbstractButton*>("pb_in1"));
  }

  // Every wizard as the user sees it: its status page named, the separator
  // line above a centred close button, tool buttons for the file pickers,
  // and each scaling label to the left of its own button, nearer to it than
  // to any other.
  void everyWizardLaysOutItsFrame_data()
  {
    // The status caption differs per dialog, leading spaces included, and also tells the analyzer
    // row apart below.
    QTest::addColumn<WizardMaker>("make");
    QTest::addColumn<QString>("status");
    QTest::newRow("data") << WizardMaker([] { return new DlgWvFromData; }) << "Conversion Status";
    QTest::newRow("mat") << WizardMaker([] { return new DlgWvFromMat; }) << "Import Status";
    QTest::newRow("riq") << WizardMaker([] { return new DlgWvFromRiq; }) << "   Import Status";
    QTest::newRow("wav") << WizardMaker([] { return new DlgWvFromWav; }) << "   Import Status";
    QTest::newRow("analyzer") << WizardMaker([] { return new DlgSpaImport; })
                              << "File Creation Status";
  }

  // Checks frame widget settings first, then real geometry once the dialog is shown and laid out.
  void everyWizardLaysOutItsFrame()
  {
    QFETCH(WizardMaker, make);
    QFETCH(QString, status);
    // unique_ptr deletes the dialog at the end of each row.
    std::unique_ptr<ImportWizard> wizard(make());
    QCOMPARE(wizard->findChild<QLabel*>("label_15")->text(), status);

    auto* frame = wizard->findChild<QFrame*>("frame");
    QVERIFY(frame);
    QCOMPARE(frame->frameShape(), QFrame::StyledPanel);
    QCOMPARE(frame->frameShadow(), QFrame::Raised);
    // A thin separator line at most 3 pixels high.
    QCOMPARE(frame->maximumHeight(), 3);
    QPushButton* close = child<QPushButton>(wizard.get(), "cb_close");
    QVERIFY(!close->autoDefault());
    // Page buttons are fixed at exactly 80×30; the close button only has to be at least that
    // large.
    QVERIFY(close->minimumWidth() >= 80 && close->minimumHeight() >= 30);
    QVERIFY(!close->icon().isNull());
    for (const char* name : {"pb_next_1", "pb_prev_2", "pb_next_2", "pb_prev_3", "pb_next_3",
                             "pb_prev_4", "pb_create"}) {
      QPushButton* page = child<QPushButton>(wizard.get(), name);
      QCOMPARE(page->minimumSize(), QSize(80, 30));
      QCOMPARE(page->maximumSize(), QSize(80, 30));
    }
    // Both file pickers are tool buttons with icons; only the analyzer row may lack pb_in1.
    for (const char* picker : {"pb_in1", "pb_out"}) {
      auto* tool = wizard->findChild<QToolButton*>(picker);
      QVERIFY2(tool || (qstrcmp(picker, "pb_in1") == 0 && status == "File Creation Status"),
               picker);
      QVERIFY(!tool || !tool->icon().isNull());
    }

    // Geometry is only meaningful for a shown window.
    wizard->show();
    // Page 2 holds the scaling buttons, so showing it makes them and their labels visible and
    // measurable.
    wizard->findChild<QStackedWidget*>("sw_assist")->setCurrentIndex(2);
    // Runs pending layout requests now, so the rectangles below are laid out rather than at their
    // default sizes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect closeRect = placed(wizard.get(), close);
    // QRect bottom() is top + height - 1, so < means the separator ends strictly above the close
    // button.
    QVERIFY(placed(wizard.get(), frame).bottom() < closeRect.top());
    // Within 2 pixels of the dialog's centre allows for rounding in odd widths.
    QVERIFY(qAbs(closeRect.center().x() - wizard->width() / 2) <= 2);

    // Each radio button with its separate caption label; the buttons' own text is empty.
    const QList<QPair<const char*, const char*>> pairs = {
        {"rb_sc_no", "label_14"}, {"rb_sc_up", "label_16"}, {"rb_sc_auto", "label_11"}};
    for (const auto& pair : pairs) {
      auto* label = wizard->findChild<QLabel*>(pair.second);
      const QRect own = placed(wizard.get(), wizard->findChild<QRadioButton*>(pair.first));
      const QRect text = placed(wizard.get(), label);
      QVERIFY2(label->isVisible() && own.width() > 0, pair.second);
      // The label lies wholly to the left of its button.
      QVERIFY2(text.right() < own.left(), pair.second);
      // The button's vertical centre falls within the label's height, so they share a row.
      QVERIFY2(text.top() <= own.center().y() && own.center().y() <= text.bottom(), pair.second);
      for (const auto& other : pairs) {
        if (other.first == pair.first)
          continue;
        const QRect rect = placed(wizard.get(), wizard->findChild<QRadioButton*>(other.first));
        // The label must be closer to its own button than to either other button, so a user cannot
        // pair it with the wrong one.
        QVERIFY2(gap(text, own) < gap(text, rect), pair.second);
      }
    }
    QCOMPARE(wizard->findChild<QLabel*>("label_14")->text(),
             QString("Do Not Scale,\nClip if Required"));
    QCOMPARE(wizard->findChild<QLabel*>("label_16")->text(),
             QString("Only Scale Down,\nif Required"));
    QCOMPARE(wizard->findChild<QLabel*>("label_11")->text(), QString("Full Auto Scaling"));
  }

  // The source page leads with the file: its caption, then the path with
  // its picker at the top, not at the foot of an empty page.
  void sourcePageLeadsWithTheFile_data() { fileImports(); }

  // Checks that the input row sits at the top of page 0, right under its caption, above the next
  // button.
  void sourcePageLeadsWithTheFile()
  {
    QFETCH(WizardMaker, make);
    QFETCH(QString, caption);
    std::unique_ptr<ImportWizard> wizard(make());
    wizard->show();
    // Waiting for exposure lets the layout settle before checkFileRowLeads and the rectangles are
    // taken.
    QVERIFY(QTest::qWaitForWindowExposed(wizard.get()));
    auto* pages = child<QStackedWidget>(wizard.get(), "sw_assist");
    QCOMPARE(pages->currentIndex(), 0);
    auto* path = child<QLineEdit>(wizard.get(), "le_infile1");
    checkFileRowLeads(pages, path, child<QAbstractButton>(wizard.get(), "pb_in1"));
    QLabel* label = nullptr;
    // Finds the caption by its text among all labels on the current page; the last match wins.
    for (QLabel* l : pages->currentWidget()->findChildren<QLabel*>())
      if (l->text() == caption)
        label = l;
    QVERIFY(label && label->isVisible());
    const QRect text = placed(wizard.get(), label);
    const QRect field = placed(wizard.get(), path);
    // The caption ends above the field, with a gap smaller than the field's height.
    QVERIFY(text.bottom() <= field.top() && field.top() - text.bottom() < field.height());
    QVERIFY(placed(wizard.get(), child<QWidget>(wizard.get(), "pb_next_1")).top() > field.bottom());
  }

  // Each row starts on a page, presses one button and expects the page it leads to; page 4 is
  // reached only by Run.
  void navigation_data()
  {
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<int>("to");
    QTest::newRow("source onwards") << 0 << "pb_next_1" << 1;
    QTest::newRow("content back") << 1 << "pb_prev_2" << 0;
    QTest::newRow("content onwards") << 1 << "pb_next_2" << 2;
    QTest::newRow("preview back") << 2 << "pb_prev_3" << 1;
    QTest::newRow("preview onwards") << 2 << "pb_next_3" << 3;
    QTest::newRow("output back") << 3 << "pb_prev_4" << 2;
  }

  void navigation()
  {
    QFETCH(int, from);
    QFETCH(QString, pressed);
    QFETCH(int, to);
    SampleWizard wizard;
    wizard.show();
    wizard.sw_assist->setCurrentIndex(from);
    // A real mouse click, so the button's signal connection is tested and not just the slot.
    QTest::mouseClick(child<QPushButton>(&wizard, qPrintable(pressed)), Qt::LeftButton);
    QCOMPARE(wizard.sw_assist->currentIndex(), to);
  }

  void initStartsAtTheSource()
  {
    SampleWizard wizard;
    wizard.sw_assist->setCurrentIndex(4);
    // init succeeds for a path that need not exist and returns to page 0 from page 4.
    QVERIFY(wizard.init("/tmp/x.dat"));
    QCOMPARE(wizard.sw_assist->currentIndex(), 0);
  }

  // The output name follows the input field, whether a file is picked or
  // typed, until the user gives a name of his own; a new selection from a
  // pane proposes its own again.
  void newInputProposesItsOwnOutput_data() { fileImports(); }

  // Follows one dialog through init, a picked file, typed text, a user-chosen output and a second
  // init.
  void newInputProposesItsOwnOutput()
  {
    QFETCH(WizardMaker, make);
    QFETCH(QString, extension);
    std::unique_ptr<ImportWizard> wizard(make());
    auto* input = child<QLineEdit>(wizard.get(), "le_infile1");
    auto* output = child<QLineEdit>(wizard.get(), "le_outfile");
    // Expected names use native separators and a trailing separator, joined to the base name plus
    // .wv.
    const QString folder = QDir::toNativeSeparators(m_dir.path()) + QDir::separator();
    // first.bin, for example, proposes first.wv in the same folder.
    QVERIFY(wizard->init(m_dir.filePath("first" + extension)));
    QCOMPARE(output->text(), folder + "first.wv");

    // Clears answers left from earlier tests, then queues the path the file dialog returns when
    // pb_in1 opens it.
    ScriptedPrompts::current()->clear();
    ScriptedPrompts::current()->answer(m_dir.filePath("picked" + extension));
    QTest::mouseClick(child<QAbstractButton>(wizard.get(), "pb_in1"), Qt::LeftButton);
    QCOMPARE(input->text(), folder + "picked" + extension);
    QCOMPARE(output->text(), folder + "picked.wv");

    // Typing character by character changes the output after each key; the final text is checked.
    input->clear();
    QTest::keyClicks(input, folder + "typed" + extension);
    QCOMPARE(output->text(), folder + "typed.wv");

    // Typing into the output field marks the name as the user's own.
    output->clear();
    QTest::keyClicks(output, folder + "mine.wv");
    // After that, a further change of the input leaves the user's name alone.
    QTest::keyClicks(input, "2");
    QCOMPARE(output->text(), folder + "mine.wv");

    // A new init proposes its own name again, and typing after it is followed again.
    QVERIFY(wizard->init(m_dir.filePath("second" + extension)));
    QCOMPARE(output->text(), folder + "second.wv");
    input->clear();
    QTest::keyClicks(input, folder + "third" + extension);
    QCOMPARE(output->text(), folder + "third.wv");
  }

  void closeHidesTheDialog()
  {
    SampleWizard wizard;
    wizard.show();
    // Spies on rejected, so the test sees that the close button ends the dialog by rejecting it.
    QSignalSpy rejected(&wizard, &QDialog::rejected);
    QTest::mouseClick(wizard.cb_close, Qt::LeftButton);
    QCOMPARE(rejected.count(), 1);
    QVERIFY(!wizard.isVisible());
  }

  // The scaling mode is the checked button's; none checked is no scaling.
  void scalingModeFollowsTheCheckedButton()
  {
    // Mode numbers are 0 for no scaling, 1 for scaling down only and 2 for full auto.
    SampleWizard wizard;
    QCOMPARE(wizard.scalingMode(), 2);
    wizard.rb_sc_up->setChecked(true);
    QCOMPARE(wizard.scalingMode(), 1);
    wizard.rb_sc_no->setChecked(true);
    QCOMPARE(wizard.scalingMode(), 0);
    wizard.rb_sc_auto->setChecked(true);
    QCOMPARE(wizard.scalingMode(), 2);
    // Auto-exclusive buttons cannot uncheck the only checked one; turning that off lets the test
    // reach the state with none checked.
    wizard.rb_sc_auto->setAutoExclusive(false);
    wizard.rb_sc_auto->setChecked(false);
    QCOMPARE(wizard.scalingMode(), 0);
  }

  // peak is the largest magnitude after scaling: 0.5 stays 0.5 unless full auto scales it to 1.0.
  void scalingButtonsRebuildThePreview_data()
  {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("peak");
    QTest::newRow("no scaling") << "rb_sc_no" << 0 << 0.5;
    QTest::newRow("scale down only") << "rb_sc_up" << 1 << 0.5;
    QTest::newRow("full auto") << "rb_sc_auto" << 2 << 1.0;
  }

  // One preview from pb_next_2, then one more from the scaling click, on the same page.
  void scalingButtonsRebuildThePreview()
  {
    QFETCH(QString, choice);
    QFETCH(int, mode);
    QFETCH(double, peak);
    SampleWizard wizard;
    wizard.show();
    wizard.sw_assist->setCurrentIndex(1);
    // The first preview comes from the page change.
    QTest::mouseClick(child<QPushButton>(&wizard, "pb_next_2"), Qt::LeftButton);
    QCOMPARE(wizard.previews, 1);
    // The start counts toward the check: clicking the already checked auto button must still
    // rebuild, as previews 2 shows.
    QVERIFY(std::fabs(wizard.previewPeak - 1.0) < 1e-6); // the form starts on full auto
    auto* radio = wizard.findChild<QRadioButton*>(choice);
    // Clicks 4 pixels in at mid-height, on the button's indicator, since its text is empty and the
    // caption is a separate label.
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(4, radio->height() / 2));
    QCOMPARE(wizard.previews, 2);
    QCOMPARE(wizard.scalingMode(), mode);
    QVERIFY(std::fabs(wizard.previewPeak - peak) < 1e-6);
    QCOMPARE(wizard.sw_assist->currentIndex(), 2);
  }

  // An empty output name is refused before the status page is touched.
  void runWithoutOutputStaysOnTheOutputPage()
  {
    SampleWizard wizard;
    wizard.show();
    wizard.sw_assist->setCurrentIndex(3);
    wizard.te_result->setPlainText("earlier run");
    // The output field is empty by default here.
    QTest::mouseClick(child<QPushButton>(&wizard, "pb_create"), Qt::LeftButton);
    QCOMPARE(wizard.sw_assist->currentIndex(), 3);
    // The earlier status survives because the name check returns before beginStatus.
    QCOMPARE(wizard.te_result->toPlainText(), QString("earlier run"));
    // Exactly one error, with this text.
    QCOMPARE(loggedErrors(m_tracer), QStringList{"Output file name is empty."});
  }

  // Runs with no scaling and checks the status log and the written file's header.
  void runWritesTheWaveform()
  {
    const QString out = m_dir.filePath("sample.wv");
    SampleWizard wizard;
    wizard.show();
    wizard.sw_assist->setCurrentIndex(3);
    wizard.le_outfile->setText(out);
    wizard.te_comment->setPlainText("a{b}c}");
    wizard.le_copyright->setText("{Varnholt}");
    // 2.5e6 is inside the field's range, so it is written unchanged.
    wizard.le_clockrate->setVal(2.5e6);
    // No scaling keeps the peak at 0.5, which sets the 6.02 dB peak offset checked below.
    wizard.rb_sc_no->setChecked(true);
    QTest::mouseClick(child<QPushButton>(&wizard, "pb_create"), Qt::LeftButton);

    // A completed run ends on the status page, index 4.
    QCOMPARE(wizard.sw_assist->currentIndex(), 4);
    QVERIFY(loggedErrors(m_tracer).isEmpty());
    const QString log = wizard.te_result->toPlainText();
    // One line per step and per figure, tabs kept.
    QVERIFY2(log.contains("Statistics\n Samples:    \t4\n Peak Offset:\t"), qPrintable(log));
    // Peak offset = 20·log10(1 / 0.5) ≈ 6.0206 dB, shown with two decimals.
    QVERIFY2(log.contains(" Peak Offset:\t6.02 dB"), qPrintable(log));
    QVERIFY(log.contains(" Peak/RMS:   \t"));
    QVERIFY(log.endsWith("Import completed"));
    // The verdict is shown in green in the HTML, and in red (#c00000) on failure.
    QVERIFY(wizard.te_result->toHtml().contains("#00c000", Qt::CaseInsensitive));

    // Reads the header back from disk, so the checks cover what was written, not what the wizard
    // holds.
    WvInfo info;
    QVERIFY(VhFileIO::readInformation(out, &info));
    QCOMPARE(info.llSamples, qint64(4));
    QCOMPARE(info.dClock, 2.5e6);
    QCOMPARE(info.sComment, QString("abc"));
    QCOMPARE(info.sCopyright, QString("Varnholt"));
    QVERIFY(info.bLevelOffs);
    // The same 6.0206 dB as in the log, within 1e-3.
    QVERIFY(std::fabs(info.dPeakOffs - 6.0206) < 1e-3);
    // Nothing is left beside the output.
    QCOMPARE(QDir(m_dir.path()).entryList({"sample.wv*"}, QDir::Files), QStringList{"sample.wv"});
  }

  // A writer that fails after opening its file must neither leave a partial
  // waveform nor destroy the file that stood there before.
  void failedRunKeepsThePreviousFile()
  {
    // A run that fails after the user agreed to overwrite must leave the old file exactly as it
    // was.
    const QString out = m_dir.filePath("kept.wv");
    QVERIFY(writeFile(out, "previous waveform"));
    SampleWizard wizard;
    // The record claims 14 samples against 4 in the stream, which makes the write fail.
    wizard.claimedExtra = 10;
    wizard.show();
    wizard.sw_assist->setCurrentIndex(3);
    wizard.le_outfile->setText(out);
    wizard.le_clockrate->setVal(1e6);
    ScriptedPrompts::current()->clear();
    // The one queued answer agrees to the overwrite prompt.
    ScriptedPrompts::current()->answer(int(QMessageBox::Yes));
    QTest::mouseClick(child<QPushButton>(&wizard, "pb_create"), Qt::LeftButton);

    // Exactly one prompt, the overwrite question, was shown.
    QCOMPARE(ScriptedPrompts::current()->titles(), QStringList{"Overwrite File"});
    QCOMPARE(wizard.sw_assist->currentIndex(), 4);
    QCOMPARE(loggedErrors(m_tracer).last(), QString("Waveform generation failed."));
    QVERIFY(wizard.te_result->toPlainText().endsWith("Import failed"));
    QVERIFY(wizard.te_result->toHtml().contains("#c00000", Qt::CaseInsensitive));
    // Byte-for-byte the old content, and no sibling file named kept.wv… is left.
    QCOMPARE(readFile(out), QByteArray("previous waveform"));
    QCOMPARE(QDir(m_dir.path()).entryList({"kept.wv*"}, QDir::Files), QStringList{"kept.wv"});
  }

  // A Cancel given while the statistics are shown, before the file is
  // written, reaches the writer: nothing is written and the import fails.
  // It was lost, and the file written as completed.
  void cancelBeforeTheWriteWritesNothing_data() { fileImportRuns(); }

  // Writes the row's input, moves through the first three pages, then cancels once the status
  // shows the row's heading.
  void cancelBeforeTheWriteWritesNothing()
  {
    QFETCH(WizardMaker, make);
    QFETCH(QString, input);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, heading);
    const QString path = m_dir.filePath(input);
    QVERIFY(writeFile(path, bytes));
    std::unique_ptr<ImportWizard> wizard(make());
    // init's result is not checked; the page clicks and the run below show whether the file was
    // accepted.
    wizard->init(path);
    // Each click runs that page's slot, so the preview is built from the real file.
    for (const char* page : {"pb_next_1", "pb_next_2", "pb_next_3"})
      click(wizard.get(), page);
    const QString out = child<QLineEdit>(wizard.get(), "le_outfile")->text();
    auto* status = child<QTextEdit>(wizard.get(), "te_result");
    // The user's Cancel, at the first look of the job after the heading
    // was shown: the job goes on meanwhile on a thread of its own.
    bool cancelled = false;
    // The hook runs while the progress loop waits for the job; cancelled keeps it to one Cancel.
    ProgressLoop::setEventHook([&] {
      auto* progress = wizard->findChild<QtProgressDialog*>();
      // Waits until the heading appears, which is after the levels are known and before the file
      // is written.
      if (!cancelled && progress && status->toPlainText().contains(heading)) {
        cancelled = true;
        emit progress->canceled();
      }
    });
    click(wizard.get(), "pb_create");
    // Removes the hook so later tests run without it.
    ProgressLoop::setEventHook(nullptr);
    QVERIFY(cancelled);
    // The write's own reason stands above the verdict.
    QVERIFY2(status->toPlainText().endsWith("Waveform generation failed.\n\nImport failed"),
             qPrintable(status->toPlainText()));
    QVERIFY(loggedErrors(m_tracer).contains("Waveform generation failed."));
    // The cancelled write leaves no file at the proposed output path.
    QVERIFY(!QFile::exists(out));
  }

  // While the job runs on its thread, the hold covers every way into the
  // window: its buttons (Run again, the file choosers, the scaling), the
  // tool invoked again from a pane or the menu, its close and Escape start
  // nothing and ask nothing; the run writes what it writes undisturbed.
  void theHoldCoversTheWindowWhileTheJobRuns_data() { fileImportRuns(); }

  // A first run gives the reference output; a second run with HoldProbe acting during the job must
  // write the same file.
  void theHoldCoversTheWindowWhileTheJobRuns()
  {
    QFETCH(WizardMaker, make);
    QFETCH(QString, input);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, heading);
    // A folder of its own: the file it writes would meet the next test's run.
    QTemporaryDir dir;
    // Input and output are kept apart from m_dir and go away with this local folder.
    const QString path = dir.filePath(input);
    QVERIFY(writeFile(path, bytes));
    std::unique_ptr<ImportWizard> wizard(make());
    wizard->init(path);
    wizard->show();
    for (const char* page : {"pb_next_1", "pb_next_2", "pb_next_3"})
      click(wizard.get(), page);
    const QString out = child<QLineEdit>(wizard.get(), "le_outfile")->text();
    auto* status = child<QTextEdit>(wizard.get(), "te_result");
    click(wizard.get(), "pb_create");
    // dateMasked is applied before comparing, so the two runs' files can be compared byte for
    // byte.
    const QByteArray undisturbed = WvFixtures::dateMasked(readFile(out));
    QVERIFY(!undisturbed.isEmpty());
    // Removing the file means the second run writes it anew rather than meeting an existing file.
    QVERIFY(QFile::remove(out));

    // No queued answers, so asked below records only prompts raised during this run.
    ScriptedPrompts::current()->clear();
    // Given the dialog, the heading to wait for and the input path; the checks below read its
    // counters.
    HoldProbe user(wizard.get(), heading, path);
    click(wizard.get(), "pb_create");
    // The probe acted once, started no second run, found the window held, and raised no prompt.
    QCOMPARE(user.visits, 1);
    QVERIFY(!user.secondRun);
    QVERIFY(user.held);
    QVERIFY(ScriptedPrompts::current()->asked.isEmpty());
    QVERIFY(wizard->isVisible());
    QVERIFY(!wizard->isBusy());
    QVERIFY2(status->toPlainText().endsWith("Import completed"), qPrintable(status->toPlainText()));
    // The held run's file matches the undisturbed one, dates aside.
    QCOMPARE(WvFixtures::dateMasked(readFile(out)), undisturbed);
  }

  // The reasons of a failed run are its job's own: an error another window
  // logs while the job runs stays off the page.
  void failedRunTellsOnlyItsJobsReasons()
  {
    // claimedExtra makes the write fail, so the status ends with the job's reasons and the
    // verdict.
    const QString out = m_dir.filePath("failed.wv");
    SampleWizard wizard;
    // A record claiming 14 samples against 4 written.
    wizard.claimedExtra = 10;
    wizard.le_outfile->setText(out);
    wizard.le_clockrate->setVal(1e6);
    bool logged = false;
    // Logs one outside error while the job runs, through the same tracer the job's errors go to.
    ProgressLoop::setEventHook([&] {
      if (!logged) {
        logged = true;
        trace(TraceError, "Another window's error.");
      }
    });
    QTest::mouseClick(child<QPushButton>(&wizard, "pb_create"), Qt::LeftButton);
    // Removes the hook before any check, so a failing check leaves no hook behind.
    ProgressLoop::setEventHook(nullptr);
    QVERIFY(logged);
    QVERIFY(loggedErrors(m_tracer).contains("Another window's error."));
    const QString status = wizard.te_result->toPlainText();
    QVERIFY2(status.contains("\nWaveform generation failed.\n"), qPrintable(status));
    // The outside error is in the global log but not on the page.
    QVERIFY2(!status.contains("Another window's error."), qPrintable(status));
    QVERIFY(status.endsWith("Import failed"));
  }

  // A run into a folder that cannot take the file ends in the write error and a failed verdict.
  void runIntoAFullFolderFails()
  {
    SampleWizard wizard;
    wizard.le_outfile->setText(m_dir.filePath("full/x.wv"));
    wizard.le_clockrate->setVal(1e6);
    // Made after the output path is set and kept alive across the click.
    const FullFolder full(m_dir.filePath("full"));
    QTest::mouseClick(child<QPushButton>(&wizard, "pb_create"), Qt::LeftButton);
    QCOMPARE(loggedErrors(m_tracer).last(), QString("Waveform generation failed."));
    QVERIFY(wizard.te_result->toPlainText().endsWith("Import failed"));
  }

  // A run never writes onto its input, nor over an earlier file the user
  // keeps; the wizard stays on its output page and the file is untouched.
  void refusedOutputsKeepTheFile_data()
  {
    // asked lists the titles of the prompts shown; refusal is the single expected error, or empty
    // for none.
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("isInput");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("refusal");
    // A refusal is told over the wizard (untitled here).
    QTest::newRow("the input") << "/./source.wv" << true << QStringList{QString()}
                               << "Output file must differ from the source file.";
    // The user's own "No" is no error.
    QTest::newRow("an earlier file, kept")
        << "/earlier.wv" << false << QStringList{"Overwrite File"} << QString();
  }

  // Both rows start on the output page and answer No to any overwrite question.
  void refusedOutputsKeepTheFile()
  {
    QFETCH(QString, output);
    QFETCH(bool, isInput);
    QFETCH(QStringList, asked);
    QFETCH(QString, refusal);
    const QString in = m_dir.filePath("source.wv");
    // For the input row, the input is also the file that must stay; for the other row, a separate
    // earlier file.
    const QString kept = isInput ? in : m_dir.path() + output;
    QVERIFY(writeFile(in, "source data"));
    QVERIFY(writeFile(kept, "kept data"));
    SampleWizard wizard;
    wizard.sw_assist->setCurrentIndex(3);
    wizard.le_infile1->setText(in);
    // "/./source.wv" names the input through a different spelling, so the check must compare
    // resolved paths.
    wizard.le_outfile->setText(m_dir.path() + output);
    ScriptedPrompts::current()->clear();
    // A No answer, queued before the click.
    ScriptedPrompts::current()->answer(int(QMessageBox::No));
    QTest::mouseClick(child<QPushButton>(&wizard, "pb_create"), Qt::LeftButton);
    // The input row shows one untitled refusal; the other row shows only the overwrite question.
    QCOMPARE(ScriptedPrompts::current()->titles(), asked);
    QCOMPARE(wizard.sw_assist->currentIndex(), 3);
    // Declining to overwrite logs nothing; writing onto the input logs exactly the refusal.
    QCOMPARE(loggedErrors(m_tracer), refusal.isEmpty() ? QStringList() : QStringList{refusal});
    QCOMPARE(readFile(kept), QByteArray("kept data"));
  }

private:
  // Collects traced lines for loggedErrors; init clears it before each test.
  Tracer m_tracer;
  // One folder for the whole class, so tests use distinct file names within it.
  QTemporaryDir m_dir;
};

// The moc output included below holds the meta-object code for the Q_OBJECT class defined in this
// source file.
ZINTARA_TEST_MAIN(TestImportWizard)
#include "tst_importwizard.moc"
