#ifndef IMPORTWIZARD_H
#define IMPORTWIZARD_H

#include "base/outputsettings.h"
#include "frame/dlgbase.h"
#include "import/fieldssource.h"

#include <QList>
#include <QStringList>

#include <functional>

#include <memory>

class ImportJob;
class SampleStore;
class CWidgetConstellation;
class CWidgetIQTrace;
class CWidgetSpectrum;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTextEdit;
class QToolButton;
class QVBoxLayout;
class QtNumericEdit;
class QtProgressDialog;
class StepNotice;
class WizardPages;

// The output page's settings ("scaling", "outfile", "comment", "copyright",
// "clock"), kept in the group of the wizard that shows the page.
struct ImportOutputSettings
{
  int scaling = 0; // the bit of the checked scaling button: 1, 2 or 4
  OutputSettings page;

  // Into and from the group the caller has begun.
  void read(QSettings& settings);
  void write(QSettings& settings) const;
};

// A file import's settings, as its group keeps them: the input file and the
// output page.
struct ImportWizardSettings
{
  QString infile1;
  ImportOutputSettings output;

  void read(QSettings& settings, const QString& group);
  void write(QSettings& settings, const QString& group) const;
};

// The frame of the import wizards: five pages (source, content, preview with
// scaling, output, status) turned with "<<" and ">>" (the status page's
// "<<" returns to the output page, its values kept; a refused preview stops
// the way on, its reason shown), the preview displays,
// the output fields and the status log of the create operation. A wizard
// puts its own widgets into the content area of each page (pageContent).
class ImportWizard : public DlgBase
{
  Q_OBJECT
public:
  // A file import has an input file field on page 0 and closes through
  // reject(); the analyzer import has none and closes through close().
  explicit ImportWizard(bool fileImport, QWidget* parent = nullptr);
  ~ImportWizard() override;

  // Shows page 0; each wizard prepares its pages after calling it.
  bool init(const QString& path) override;
  // The file imports are offered for files of the local panes.

  // A new widget with its object name, the name the forms give it.
  template <class W> static W* named(const QString& name, QWidget* parent)
  {
    auto* widget = new W(parent);
    widget->setObjectName(name);
    return widget;
  }

  // The least ARB clock of the output page; the most is the writer's.
  static constexpr double MinClockHz = 1000.0;

  // A numeric field's set-up, applied in this order, limits on.
  struct FieldSetup
  {
    const char* unit;
    double min;
    double max;
    bool prefix;
    double step;
    double value;
    int decimals;
  };

  // The area of page 0 to 3 that holds the wizard's own widgets; on page 0
  // of a file import it lies below the input file.
  QWidget* pageContent(int page) const;
  int scalingMode() const;

  // The page operations that only turn the page.
  void showPage0();
  void showPage1();
  void showPage2();
  void showPage3();

protected slots:
  virtual void slot_next1() = 0;
  // Builds the preview, then shows page 2 whatever its outcome.
  virtual void slot_next2();
  virtual void slot_next3();
  virtual void slot_create() = 0;
  virtual void slot_scaling();
  // Asks for the output file name; a dialog may shape the answer.
  virtual void slot_outfile();

protected:
  // Draws the preview; false after a traced failure, the displays cleared.
  virtual bool createPreview() = 0;
  // The preview, or why there is none in its info line.
  // True when there is a preview: the way on from its page is open only then.
  bool previewOrReason();
  // The settings group of writeSettings and readSettings.
  virtual QString settingsGroup() const;

  // The selected path with native separators into the input field, and the
  // output name beside it whatever the field held; gives the input name.
  QString setFileNames(const QString& path);
  static QLabel* namedLabel(const QString& name, const QString& text, QWidget* parent);
  // The caption above the input file of a file import, with the form's name.
  void captionInput(const QString& name, const QString& text);
  static void setUpField(QtNumericEdit* field, const FieldSetup& s, const QString& tip);
  // Asks for an existing file, starting at the field's text; a chosen name
  // replaces the text, with native separators.
  void pickInputFile(QLineEdit* field, const QString& caption, const QString& filter);
  // A file picker: a tool button with the folder icon.
  static QToolButton* pickerButton(const QString& name, QWidget* parent);

  // Shared steps of the create operation.
  // The output check: false, logged, when the output field is empty, names
  // an input file, or names an existing file the user keeps.
  bool checkOutputName(const QString& secondInput = QString());
  // The file the output field names as it is written: a name without a
  // folder lies beside the input (with none, the output check refuses it),
  // with the ending the tools look for. The field shows it from then on.
  QString outputFile();
  // Clears the log and shows page 4 before the work starts; should it
  // fail, the errors logged from now on until its job, and the job's own,
  // stand on the page as its reasons.
  void beginStatus();
  // Back to the output page, its values kept: after a "No" nothing ran that
  // the status page could tell.
  void returnFromRun();
  void appendStatus(const QString& html);
  void appendStatistics(quint32 samples, double peakOffset, double rmsOffset);
  // A yellow warning line.
  void appendWarning(const QString& text);
  // The warning line that values beyond full scale were clipped, if any were.
  void appendClipWarning(qint64 clipped);
  // Whether the page's fields were last filled from other files than
  // `paths` as read (`stamps`), or from another part of them (`part`),
  // which they now are. A preview fills the clock and texts that its
  // source states once, so that what the user types over them stands when
  // the preview is drawn again; a file replaced under its name, or a link
  // moved, is another source.
  bool fillsFieldsFrom(const QStringList& paths, const QList<SourceStamp>& stamps,
                       const QString& part = QString());
  // A source's comment or copyright into its field; what the user typed
  // there stands.
  void showSourceComment(const QString& comment);
  void showSourceCopyright(const QString& copyright);
  // A source's own clock into the clock field, shown as it is below the
  // field's least; one beyond what a waveform file states is told and held
  // at the most.
  void showFileClock(double clock);
  // The output page as a job writes it: the file the field names, and its
  // clock and texts.
  OutputSettings outputPage() const;
  // Runs an import job on a thread of its own under the progress window,
  // each step shown as the imports show it: `shows` shows the steps of the
  // wizard's own (what the levels step found), and `saveLabel` names the
  // write in the window. `run` reads no widget: the window's values are
  // taken before.
  bool runImport(QtProgressDialog& progress, ImportJob& job, const std::function<bool()>& run,
                 const std::function<void(int step)>& shows, const QString& saveLabel);
  // The create steps behind the read and the scaling heading: the level
  // step with its statistics, then the file with those levels and the
  // output page's fields. Samples written unscaled are written `landing`
  // below their value (integer codes: onto their own words).
  bool scaleAndSave(quint32 samples, SampleStore& data, double landing, QtProgressDialog& progress);
  // Ends the gathering that beginStatus started; with showReasons, the
  // reasons gathered since stand on the page.
  void endRunNotice(bool showReasons);
  // The closing line, after a failure's reasons.
  void finishStatus(bool ok);
  // The output page's settings.
  ImportOutputSettings outputSettings() const;
  void showOutputSettings(const ImportOutputSettings& stored);
  // Shows up to `samples` samples of the stream, quantised as the file will
  // hold them, on the three displays.
  bool showPreview(const SampleStore& data, quint32 samples);

  QStackedWidget* sw_assist;
  QPushButton* cb_close;
  QPushButton* pb_next_1;
  QLabel* m_inputCaption = nullptr;
  QLineEdit* le_infile1 = nullptr;
  QToolButton* pb_in1 = nullptr;
  QPushButton* pb_prev_2;
  QPushButton* pb_next_2;
  QPushButton* pb_prev_3;
  QPushButton* pb_next_3;
  QWidget* w_iq;
  QWidget* w_constellation;
  QWidget* w_spectrum;
  QLabel* l_info;
  QRadioButton* rb_sc_no;
  QRadioButton* rb_sc_up;
  QRadioButton* rb_sc_auto;
  QPushButton* pb_prev_4;
  QLineEdit* le_outfile;
  QToolButton* pb_out;
  QTextEdit* te_comment;
  QLineEdit* le_copyright;
  QtNumericEdit* le_clockrate;
  QPushButton* pb_create;
  QLabel* l_status;
  QTextEdit* te_result;
  QPushButton* pb_prev_5;

  CWidgetIQTrace* m_iqTrace;
  CWidgetConstellation* m_constellation;
  CWidgetSpectrum* m_spectrum;

private:
  // The input file and the output page's keys in the wizard's own group;
  // a wizard with more keys keeps a record of its own.
  ImportWizardSettings formSettings() const;
  void showSettings(const ImportWizardSettings& stored);
  QWidget* buildSourcePage(bool fileImport);
  QWidget* buildContentPage();
  QWidget* buildPreviewPage();
  QWidget* buildOutputPage();
  QWidget* buildStatusPage(bool fileImport);
  QLayout* buildCloseRow();
  void addContentArea(QVBoxLayout* layout, int stretch);
  // A changed input proposes its own output name, unless the user gave one.
  void followInput(const QString& input);

  WizardPages* m_pages = nullptr;
  QList<QWidget*> m_content;
  // The output name proposed for the input field's text.
  QString m_proposedOutput;
  FieldsSource m_fieldsSource;
  // The errors of the run on the status page: those logged before its job,
  // then the job's own.
  std::unique_ptr<StepNotice> m_runNotice;
  QStringList m_runReasons;
};

#endif
