#ifndef DLGWVFROMDATA_H
#define DLGWVFROMDATA_H

#include "core/importsettings.h"
#include "import/importwizard.h"

class QCheckBox;
class QComboBox;
class QLabel;
class WaveformParams;

// The Import Data tool's settings, as its group "WvImport" and its presets
// keep them. The format's rows refer to the lists that the file type and the
// data format rebuild.
struct WvImportSettings
{
  QString infile1;
  QString infile2;
  bool secondFile = false;
  bool binary = false;
  int formatRow = 0;
  int endiannessRow = 0;
  int precisionRow = 0;
  int signednessRow = 0;
  ImportOutputSettings output;

  void read(QSettings& settings);
  void write(QSettings& settings) const;
};

// Raw sample data (text columns or binary words, in one file or an I and a
// Q file) into a waveform file. The data importer of the waveform core does
// the reading; this wizard gathers the format, shows the file's head and a
// preview, and keeps its format as presets in settings files.
class DlgWvFromData : public ImportWizard
{
  Q_OBJECT
public:
  explicit DlgWvFromData(QWidget* parent = nullptr);

  bool init(const QString& path) override;

protected slots:
  void slot_next1() override;
  void slot_infile1();
  // A path typed or picked into the input field is followed as a selected
  // one: its preview, its file type and its Q file.
  void followTypedInput();
  void slot_infile2();
  void slot_secin(int iState);
  void slot_type();
  // The user's click on a file-type button.
  void takeChosenType();
  // The user's pick of a data format.
  void takeChosenFormat();
  void slot_format(int iFmt);
  void slot_create() override;
  void slot_Load();
  void slot_Save();

protected:
  bool createPreview() override;

private:
  void buildSourceContent();
  // The input file's analysis: the Q file beside it, the head's preview
  // and the file type and format it shows.
  void analyseInput(const QString& native);
  void buildFormatContent();
  void applyFormatRule();
  // Logs the reason and shows it in place of the preview.
  void refuseInPreview(const QString& reason);
  // The type the first bytes show becomes the file-type choice, unless the
  // user has chosen one for a file of that type: a type chosen for a file
  // of the other type is replaced, and page 1 says so.
  void chooseFileType(bool binary);
  // The preview of a head, of `columns` values a line: its text or the
  // dump of its bytes, below the format its first bytes name. True for text.
  bool showHead(const QByteArray& head, int columns);
  // The preview of the input file a preset or the stored settings name,
  // and what its first bytes show, for page 1's note.
  void judgeHead(const QString& path);
  // Page 1 tells a type proposed in place of the one chosen before, and a
  // type chosen against what the file's first bytes show.
  void showTypeNote();
  // Binary 14-bit codes are read unsigned only: each of the two choices
  // greys the entry of the other that no import reads.
  void greyUnreadCodes();
  // Text whose numbers have a fraction or an exponent is read as "Rational";
  // every other file starts at "Integer".
  int proposedFormat() const;
  // The proposed format becomes the choice, unless the user has chosen one.
  void proposeFormat();
  WvImportSettings formSettings() const;
  void showSettings(const WvImportSettings& stored);
  ImportSettings format() const;
  // False when the format names no input: the wizard then does nothing.
  bool hasInput(const ImportSettings& fmt) const;
  // The files a text's tags come from.
  static QStringList sourcePaths(const ImportSettings& fmt);
  // The clock, comment and copyright a text file states, into the output
  // page's fields, which are written.
  void showTags(const WaveformParams& file);

  QCheckBox* cb_secin;
  QLineEdit* le_infile2;
  QToolButton* pb_in2;
  QPushButton* pb_loadprofile;
  QTextEdit* te_preview;
  QRadioButton* rb_ft_bin;
  QRadioButton* rb_ft_txt;
  QComboBox* cb_fmt;
  QComboBox* cb_end;
  QComboBox* cb_prec;
  QComboBox* cb_sign;
  QLabel* l_typeNote;
  QPushButton* pb_saveprofile;
  // Set by the user's click on a file type or a loaded preset.
  bool m_typeChosen = false;
  // Set by the user's pick of a format or a loaded preset; a new file type
  // rebuilds the list and clears it.
  bool m_formatChosen = false;
  // The numbers of the files last opened have a fraction or an exponent.
  bool m_fractions = false;
  // Whether the input file's first bytes were read, and show binary data.
  bool m_headKnown = false;
  bool m_headBinary = false;
  // The type chosen for another file that the proposal replaced, if any.
  QString m_replacedType;
  // The input path those files were found from.
  QString m_analysedInput;
};

#endif
