#include "import/dlgwvfromdata.h"

#include "base/readablefile.h"
#include "base/settingsstore.h"
#include "base/storedvalue.h"
#include "base/tracer.h"
#include "core/foreignformat.h"
#include "core/importjob.h"
#include "core/samplestore.h"
#include "core/vhfileio.h"
#include "core/waveformparams.h"
#include "frame/outputcheck.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "frame/userprompt.h"
#include "widgets/cwidgetconstellation.h"
#include "widgets/cwidgetiqtrace.h"
#include "widgets/cwidgetspectrum.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The preview reads only the head of a large file.
const int PreviewSamples = 10240;
const int HeadBytes = 1024;
// The format is proposed from the numbers of a longer head: a long comment
// or header may fill the first kilobyte.
const int FormatHeadBytes = 64 * 1024;
const int DumpBytes = 80;
// Whole 8-byte doubles and 4-byte floats on every row.
const int DumpColumns = 16;

enum DataFormat { Integer = 0, Rational = 1, Hexadecimal = 2 };
enum Precision { Precision8 = 0, Precision14 = 1 };
enum Signedness { Unsigned = 0, Signed = 1 };

const char* const PresetGroup = "WvImport";
const char* const PresetSuffix = ".ini";

QPushButton* button(const QString& name, const QString& caption, QWidget* parent)
{
  auto* b = ImportWizard::named<QPushButton>(name, parent);
  b->setText(caption);
  return b;
}

// A chooser's entries: text and code, in the order of their rows.
using Entries = QList<QPair<QString, int>>;

QString trData(const char* text)
{
  return QCoreApplication::translate("DlgWvFromData", text);
}

// The data formats a file type offers; a format's code is its row.
Entries formatEntries(bool binary)
{
  Entries formats = {{trData("Integer"), Integer}, {trData("Rational"), Rational}};
  if (!binary)
    formats.append({trData("Hexadecimal"), Hexadecimal});
  return formats;
}

// The precisions a data format offers.
Entries precisionEntries(int format)
{
  if (format == Rational)
    return {{trData("Single (32 Bit)"), 3}, {trData("Double (64 Bit)"), 4}};
  return {
      {trData("8 Bit"), 0}, {trData("14 Bit"), 1}, {trData("16 Bit"), 2}, {trData("32 Bit"), 3}};
}

// The precision a data format starts at: doubles, as numpy writes them, or 16 bits.
int defaultPrecision(int format)
{
  return format == Rational ? 4 : 2;
}

int rowOf(const Entries& entries, int code)
{
  for (int row = 0; row < entries.size(); ++row)
    if (entries[row].second == code)
      return row;
  return -1;
}

const Entries& endiannessEntries()
{
  static const Entries entries = {{trData("Little-Endian (x86)"), 0},
                                  {trData("Big-Endian (PPC, Motorola)"), 1}};
  return entries;
}

const Entries& signednessEntries()
{
  static const Entries entries = {{trData("Unsigned"), 0},
                                  {trData("Signed (Two's Complement)"), 1}};
  return entries;
}

void fill(QComboBox* combo, const Entries& entries)
{
  combo->clear();
  for (const auto& entry : entries)
    combo->addItem(entry.first, entry.second);
}

void selectCode(QComboBox* combo, int code)
{
  combo->setCurrentIndex(combo->findData(code));
}

// The Q file beside an I file: one "i" of the name turned into "q", tried
// from the last one towards the first.
QString companionFile(const QString& path)
{
  const QFileInfo info(path);
  const QString name = info.fileName();
  for (int pos = name.lastIndexOf('i', -1, Qt::CaseInsensitive); pos >= 0;
       pos = pos > 0 ? name.lastIndexOf('i', pos - 1, Qt::CaseInsensitive) : -1) {
    QString candidate = name;
    candidate[pos] = name.at(pos) == 'I' ? 'Q' : 'q';
    trace(TraceInfo, QCoreApplication::translate("DlgWvFromData",
                                                 "Trying to find a Q file beside the I file: '%1'")
                         .arg(candidate));
    const QString candidatePath = info.dir().filePath(candidate);
    if (QFileInfo(candidatePath).isFile()) {
      trace(TraceInfo, QCoreApplication::translate("DlgWvFromData", "  File exists."));
      return QDir::toNativeSeparators(candidatePath);
    }
  }
  return QString();
}

// Up to the first `bytes` of a file; empty when it cannot be read.
QByteArray fileHead(const QString& path, int bytes)
{
  QFile file;
  QString why;
  return ReadableFile::open(file, path, &why) ? file.read(bytes) : QByteArray();
}

void enableEntry(QComboBox* combo, int code, bool enabled)
{
  const int row = combo->findData(code);
  if (row >= 0)
    qobject_cast<QStandardItemModel*>(combo->model())->item(row)->setEnabled(enabled);
}

QString typeName(bool binary)
{
  return binary ? trData("Binary") : trData("Text");
}

// Whole lines only; a CR of a CR LF pair goes with its line break.
QString textPreview(const QString& head)
{
  QString text = head;
  const int lastBreak = text.lastIndexOf('\n');
  if (lastBreak > 100) {
    text.truncate(lastBreak);
    if (text.endsWith('\r'))
      text.chop(1);
  }
  return text;
}

QString hexDump(const QByteArray& head)
{
  const QByteArray shown = head.left(DumpBytes);
  QString dump;
  for (int first = 0; first < shown.size(); first += DumpColumns) {
    const QByteArray line = shown.mid(first, DumpColumns);
    QString chars;
    for (char byte : line) {
      dump += QString::asprintf("%02X ", unsigned(quint8(byte)));
      // Plain ASCII only: any other byte of binary data shows as a dot.
      const QChar c = QChar::fromLatin1(byte);
      chars += quint8(byte) < 0x80 && c.isLetterOrNumber() ? c : QChar('.');
    }
    dump += " ; " + chars + "\n";
  }
  return dump;
}

} // namespace

DlgWvFromData::DlgWvFromData(QWidget* parent)
    : ImportWizard(true, parent)
{
  describe({tr("Import Data"), tr("/Import/From Data"), ToolDescriptor::Files});
  keepSettings(&DlgWvFromData::formSettings, &DlgWvFromData::showSettings);
  setObjectName("DlgCreateWaveformFromData");
  setWindowTitle(tr("Create Waveform From Data"));
  buildSourceContent();
  buildFormatContent();

  pb_saveprofile = button("pb_saveprofile", tr("Save Conversion Settings As Preset"), this);
  sw_assist->widget(4)->layout()->addWidget(pb_saveprofile);
  l_status->setText(tr("Conversion Status"));

  connect(pb_in1, &QToolButton::clicked, this, &DlgWvFromData::slot_infile1);
  connect(le_infile1, &QLineEdit::editingFinished, this, &DlgWvFromData::followTypedInput);
  connect(pb_in2, &QToolButton::clicked, this, &DlgWvFromData::slot_infile2);
  connect(cb_secin, &QCheckBox::stateChanged, this, &DlgWvFromData::slot_secin);
  connect(rb_ft_bin, &QRadioButton::clicked, this, &DlgWvFromData::takeChosenType);
  connect(rb_ft_txt, &QRadioButton::clicked, this, &DlgWvFromData::takeChosenType);
  connect(cb_fmt, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &DlgWvFromData::slot_format);
  connect(cb_fmt, &QComboBox::activated, this, &DlgWvFromData::takeChosenFormat);
  connect(cb_prec, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &DlgWvFromData::greyUnreadCodes);
  connect(cb_sign, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &DlgWvFromData::greyUnreadCodes);
  connect(pb_loadprofile, &QPushButton::clicked, this, &DlgWvFromData::slot_Load);
  connect(pb_saveprofile, &QPushButton::clicked, this, &DlgWvFromData::slot_Save);

  rb_ft_bin->setChecked(true);
  slot_type();
}

void DlgWvFromData::buildSourceContent()
{
  QWidget* area = pageContent(0);
  auto* layout = new QVBoxLayout(area);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout;
  cb_secin = named<QCheckBox>("cb_secin", area);
  cb_secin->setText(tr("2nd\nInput File"));
  le_infile2 = named<QLineEdit>("le_infile2", area);
  le_infile2->setEnabled(false);
  pb_in2 = pickerButton("pb_in2", area);
  pb_in2->setEnabled(false);
  row->addWidget(cb_secin);
  row->addWidget(le_infile2, 1);
  row->addWidget(pb_in2);
  captionInput("label_13", tr("Input File"));
  layout->addLayout(row);
  pb_loadprofile = button("pb_loadprofile", tr("Load Predefined Conversion Settings"), area);
  layout->addWidget(pb_loadprofile);
  layout->addWidget(new QLabel(tr("Preview"), area));
  te_preview = named<QTextEdit>("te_preview", area);
  te_preview->setReadOnly(true);
  te_preview->setFont(QFont("Courier"));
  layout->addWidget(te_preview, 1);
}

void DlgWvFromData::buildFormatContent()
{
  QWidget* area = pageContent(1);
  auto* grid = new QGridLayout(area);
  rb_ft_bin = named<QRadioButton>("rb_ft_bin", area);
  rb_ft_bin->setText(tr("Binary"));
  rb_ft_txt = named<QRadioButton>("rb_ft_txt", area);
  rb_ft_txt->setText(tr("Text"));
  cb_fmt = named<QComboBox>("cb_fmt", area);
  cb_end = named<QComboBox>("cb_end", area);
  cb_prec = named<QComboBox>("cb_prec", area);
  cb_sign = named<QComboBox>("cb_sign", area);
  fill(cb_end, endiannessEntries());
  fill(cb_sign, signednessEntries());
  selectCode(cb_end, 0);
  selectCode(cb_sign, 0);

  auto* types = new QHBoxLayout;
  types->addWidget(rb_ft_bin);
  types->addWidget(rb_ft_txt);
  grid->addWidget(new QLabel(tr("File Type"), area), 0, 0);
  grid->addLayout(types, 0, 1);
  int row = 1;
  for (const auto& entry :
       {qMakePair(tr("Data Format"), cb_fmt), qMakePair(tr("Endianness"), cb_end),
        qMakePair(tr("Precision"), cb_prec), qMakePair(tr("Signedness"), cb_sign)}) {
    grid->addWidget(new QLabel(entry.first, area), row, 0);
    grid->addWidget(entry.second, row++, 1);
  }
  l_typeNote = named<QLabel>("l_typeNote", area);
  l_typeNote->setWordWrap(true);
  grid->addWidget(l_typeNote, row++, 0, 1, 2);
  grid->setRowStretch(row, 1);
}

bool DlgWvFromData::init(const QString& path)
{
  ImportWizard::init(path);
  analyseInput(setFileNames(path));
  return true;
}

void DlgWvFromData::followTypedInput()
{
  if (le_infile1->text() != m_analysedInput)
    analyseInput(le_infile1->text());
}

void DlgWvFromData::analyseInput(const QString& native)
{
  m_analysedInput = native;
  const QString companion = companionFile(native);
  le_infile2->setText(companion.isEmpty() ? native : companion);
  cb_secin->setChecked(!companion.isEmpty());
  te_preview->clear();
  m_headKnown = false;
  m_replacedType.clear();
  showTypeNote();

  QFile file(native);
  // A file that cannot be read says so where its preview would be.
  if (!file.exists()) {
    refuseInPreview(tr("Primary input file does not exist."));
    return;
  }
  QString why;
  if (!ReadableFile::open(file, native, &why)) {
    refuseInPreview(ReadableFile::failureText(native, why) + "\n" +
                    tr("Error opening input file."));
    return;
  }
  const QByteArray longHead = file.read(FormatHeadBytes);
  const QByteArray head = longHead.left(HeadBytes);
  trace(TraceInfo, tr("%1 bytes read from file %2.").arg(head.size()).arg(native));
  // Of an I and a Q file, each holds one value a line.
  const int columns = companion.isEmpty() ? 2 : 1;
  const bool text = showHead(head, columns);
  trace(TraceInfo, text ? tr("File is ASCII.") : tr("File is BINARY."));
  // The Q file's numbers are read by the same format as the I file's.
  m_fractions =
      text && (VhFileIO::inspectDataHead(longHead, columns).fractions ||
               (!companion.isEmpty() &&
                VhFileIO::inspectDataHead(fileHead(companion, FormatHeadBytes), 1).fractions));
  chooseFileType(!text);
  proposeFormat();
  showTypeNote();
  if (!l_typeNote->text().isEmpty())
    trace(TraceWarning, l_typeNote->text());
}

bool DlgWvFromData::showHead(const QByteArray& head, int columns)
{
  const VhFileIO::DataHead shown = VhFileIO::inspectDataHead(head, columns);
  QString preview = shown.text ? textPreview(shown.content) : hexDump(head);
  // Its header would be read as samples: said before the dump of its bytes.
  const QString foreign = ForeignFormat::nameOf(head);
  if (!foreign.isEmpty()) {
    const QString told =
        tr("This is %1, not raw sample data. %2").arg(foreign, ForeignFormat::adviceFor(head));
    trace(TraceWarning, told);
    preview = told + "\n\n" + preview;
  }
  te_preview->setPlainText(preview);
  m_headKnown = true;
  m_headBinary = !shown.text;
  return shown.text;
}

void DlgWvFromData::judgeHead(const QString& path)
{
  // A file that cannot be read is refused by the import, in its own words.
  const QByteArray head = fileHead(path, HeadBytes);
  m_headKnown = false;
  te_preview->clear();
  if (!head.isEmpty())
    showHead(head, 2);
  m_replacedType.clear();
  showTypeNote();
}

void DlgWvFromData::showTypeNote()
{
  const bool binary = rb_ft_bin->isChecked();
  const QString head = m_headBinary ? tr("binary") : tr("text");
  QString note;
  if (m_headKnown && binary != m_headBinary)
    note = tr("The file type \"%1\" is chosen, but its first bytes are %2: they will be read as "
              "%3.")
               .arg(typeName(binary), head, binary ? tr("binary samples") : tr("lines of text"));
  else if (m_headKnown && !m_replacedType.isEmpty())
    note = tr("\"%1\" is proposed in place of \"%2\", the type chosen for another file: this "
              "file's first bytes are %3.")
               .arg(typeName(binary), m_replacedType, head);
  l_typeNote->setText(note);
}

void DlgWvFromData::refuseInPreview(const QString& reason)
{
  trace(TraceError, reason);
  te_preview->setPlainText(reason);
}

void DlgWvFromData::chooseFileType(bool binary)
{
  const bool sameType = rb_ft_bin->isChecked() == binary && rb_ft_txt->isChecked() != binary;
  // A type the user chose stands for a file of its type, and the same type
  // keeps the formats chosen for it.
  if (sameType)
    return;
  if (m_typeChosen) {
    m_typeChosen = false;
    m_formatChosen = false;
    m_replacedType = typeName(!binary);
  }
  (binary ? rb_ft_bin : rb_ft_txt)->setChecked(true);
  slot_type();
}

int DlgWvFromData::proposedFormat() const
{
  return rb_ft_txt->isChecked() && m_fractions ? Rational : Integer;
}

void DlgWvFromData::proposeFormat()
{
  if (!m_formatChosen && rb_ft_txt->isChecked())
    selectCode(cb_fmt, proposedFormat());
}

void DlgWvFromData::takeChosenFormat()
{
  m_formatChosen = true;
}

void DlgWvFromData::slot_next1()
{
  // Enter or a click elsewhere has followed a typed path already; a
  // shortcut to ">>" leaves the field without either.
  followTypedInput();
  showPage1();
}

void DlgWvFromData::slot_infile1()
{
  pickInputFile(le_infile1, tr("Select import file 1"), tr("Data File (*.txt *.bin *.wfm *.i)"));
  followTypedInput();
}

void DlgWvFromData::slot_infile2()
{
  pickInputFile(le_infile2, tr("Select import file 2"), tr("Data File (*.txt *.bin *.wfm *.q)"));
}

void DlgWvFromData::slot_secin(int iState)
{
  const bool on = iState == Qt::Checked;
  le_infile2->setEnabled(on);
  pb_in2->setEnabled(on);
}

void DlgWvFromData::takeChosenType()
{
  m_typeChosen = true;
  m_replacedType.clear();
  slot_type();
  showTypeNote();
}

void DlgWvFromData::slot_type()
{
  if (!rb_ft_bin->isChecked() && !rb_ft_txt->isChecked())
    return;
  const bool binary = rb_ft_bin->isChecked();
  {
    // One rule run after the rebuild, not one per entry added.
    const QSignalBlocker blocker(cb_fmt);
    fill(cb_fmt, formatEntries(binary));
    selectCode(cb_fmt, proposedFormat());
  }
  // The rebuilt list has lost any format chosen before.
  m_formatChosen = false;
  cb_end->setEnabled(binary);
  selectCode(cb_end, 0);
  applyFormatRule();
}

void DlgWvFromData::slot_format(int iFmt)
{
  Q_UNUSED(iFmt);
  applyFormatRule();
}

void DlgWvFromData::applyFormatRule()
{
  const bool binary = rb_ft_bin->isChecked();
  const int code = cb_fmt->currentData().toInt();
  fill(cb_prec, precisionEntries(code));
  // Text holds no signed 14-bit integers and no hexadecimal codes of 8 or
  // 14 bits: shown, so the rows of stored presets stay, but not offered.
  if (!binary && code != Rational) {
    auto* model = qobject_cast<QStandardItemModel*>(cb_prec->model());
    model->item(cb_prec->findData(Precision14))->setEnabled(false);
    if (code == Hexadecimal)
      model->item(cb_prec->findData(Precision8))->setEnabled(false);
  }
  selectCode(cb_prec, defaultPrecision(code));
  if (code == Rational) {
    cb_prec->setEnabled(binary);
    cb_sign->setEnabled(false);
  } else {
    cb_prec->setEnabled(true);
    cb_sign->setEnabled(binary || code == Hexadecimal);
  }
  selectCode(cb_sign, Signed);
  greyUnreadCodes();
}

void DlgWvFromData::greyUnreadCodes()
{
  const bool binaryCodes = rb_ft_bin->isChecked() && cb_fmt->currentData().toInt() == Integer;
  enableEntry(cb_sign, Signed, !binaryCodes || cb_prec->currentData().toInt() != Precision14);
  if (binaryCodes)
    enableEntry(cb_prec, Precision14, cb_sign->currentData().toInt() != Signed);
}

ImportSettings DlgWvFromData::format() const
{
  ImportSettings fmt;
  fmt.infile1 = le_infile1->text();
  fmt.infile2 = le_infile2->text();
  fmt.enfile2 = cb_secin->checkState() == Qt::Checked;
  fmt.binary = rb_ft_bin->isChecked();
  fmt.dataformat = cb_fmt->currentData().toInt();
  fmt.endianness = cb_end->currentData().toInt();
  fmt.precision = cb_prec->currentData().toInt();
  fmt.signedness = cb_sign->currentData().toInt();
  fmt.scaling = scalingMode();
  return fmt;
}

bool DlgWvFromData::hasInput(const ImportSettings& fmt) const
{
  return !fmt.infile1.isEmpty() && !(fmt.enfile2 && fmt.infile2.isEmpty());
}

bool DlgWvFromData::createPreview()
{
  l_info->clear();
  m_iqTrace->clear();
  m_constellation->clear();
  m_spectrum->clear();
  ImportSettings fmt = format();
  if (!hasInput(fmt))
    return false;
  // The files as they are before they are read: the fields follow them.
  const QStringList paths = sourcePaths(fmt);
  QList<SourceStamp> stamps;
  for (const QString& path : paths)
    stamps << FieldsSource::stampOf(path);
  // Held in memory where the samples fit, as every import's store.
  SampleStore stream(SampleStore::Content::Floats, false);
  if (!stream.open(QString(), VhFileIO::importBound(fmt, PreviewSamples)))
    return false;
  VhFileIO io;
  WaveformParams params;
  if (!io.importData(&fmt, &params, &stream, PreviewSamples))
    return traceFailure(tr("Data import failed."));
  if (!showPreview(stream, quint32(params.lSamples)))
    return traceFailure(tr("No header found."));
  if (fillsFieldsFrom(paths, stamps))
    showTags(params);
  QString info = QString("%1").arg(params.lSamples) + tr(" samples evaluated.");
  if (io.decimalCommas())
    info += tr(" Decimal commas are read as decimal points.");
  if (io.headerLines() == 1)
    info += tr(" The line of words above the numbers is read as a header.");
  else if (io.headerLines() > 1)
    info +=
        tr(" The %1 lines of words above the numbers are read as a header.").arg(io.headerLines());
  l_info->setText(info);
  return true;
}

void DlgWvFromData::slot_create()
{
  ImportSettings fmt = format();
  if (!hasInput(fmt) || !checkOutputName(fmt.enfile2 ? fmt.infile2 : QString()))
    return;
  SampleStore stream(SampleStore::Content::Floats, false);
  if (!stream.open(QString(), VhFileIO::importBound(fmt, 0)))
    return;
  beginStatus();
  // What page 1 says of the file type is said where the run is told too.
  if (!l_typeNote->text().isEmpty()) {
    appendWarning(l_typeNote->text());
    appendStatus("\n");
  }
  QtProgressDialog progress(this);
  ImportJob job;
  // The job reads no widget: the output page is taken first.
  const OutputSettings output = outputPage();
  const auto levelled = [&](int) {
    appendStatus("\n<b>" + tr("Statistics") + "</b>");
    appendStatistics(quint32(job.samples()), job.peakOffset(), job.rmsOffset());
    appendClipWarning(job.clipped());
    appendStatus("\n<b>" + tr("Creating waveform") + "</b>");
  };
  finishStatus(runImport(
      progress, job, [&] { return job.importData(fmt, stream, output); }, levelled,
      tr("Creating waveform file...")));
}

QStringList DlgWvFromData::sourcePaths(const ImportSettings& fmt)
{
  return fmt.enfile2 ? QStringList{fmt.infile1, fmt.infile2} : QStringList{fmt.infile1};
}

void DlgWvFromData::showTags(const WaveformParams& file)
{
  if (file.dClock > 0.0)
    showFileClock(file.dClock);
  showSourceComment(file.sComment);
  showSourceCopyright(file.sCopyright);
}

void DlgWvFromData::slot_Save()
{
  // The chooser does not ask: a name typed with another ending (a data
  // file's) gets ".ini", and the question names the file that is written.
  QString name = UserPrompt::outputFileName(this, tr("Select settings"), QString(),
                                            tr("Settings File (*.ini)"));
  if (name.isEmpty())
    return;
  if (!name.endsWith(PresetSuffix, Qt::CaseInsensitive))
    name += PresetSuffix;
  if (!OutputCheck(name, tr("Settings file")).accepts(this))
    return;
  const auto preset = SettingsStore::file(name);
  writeSettings(*preset);
  QString failure;
  if (!SettingsStore::commit(*preset, &failure))
    UserPrompt::critical(this, tr("Save Settings"),
                         tr("The settings file cannot be written.\n") + failure);
}

void DlgWvFromData::slot_Load()
{
  const QString name =
      UserPrompt::openFileName(this, tr("Select settings"), QString(), tr("Settings File (*.ini)"));
  if (name.isEmpty())
    return;
  // A name that leads to no file that can be read says why.
  const QFileInfo entry(name);
  const QString why = entry.exists() || entry.isSymLink() ? ReadableFile::reason(name) : QString();
  if (why.isEmpty()) {
    const auto preset = SettingsStore::file(name);
    // A file that holds no preset of this tool (any text file, or the
    // settings of another) is refused whole: reading it would clear the
    // input, output and clock to their defaults.
    if (preset->status() == QSettings::NoError && preset->childGroups().contains(PresetGroup)) {
      readSettings(*preset);
      m_typeChosen = true;
      m_formatChosen = true;
      return;
    }
  }
  UserPrompt::critical(this, tr("Load Settings"),
                       tr("The settings file cannot be read.\n") +
                           (why.isEmpty() ? QString() : ReadableFile::failureText(name, why)));
}

void WvImportSettings::read(QSettings& settings)
{
  settings.beginGroup(PresetGroup);
  infile1 = settings.value("infile1", QString()).toString();
  infile2 = settings.value("infile2", QString()).toString();
  secondFile = StoredValue::choice(settings, "enfile2", 0, {0, 1}) != 0;
  binary = StoredValue::choice(settings, "binary", 0, {0, 1}) != 0;
  // Each row within the list that the rows before it rebuild, so the form
  // shows the format the import uses.
  const Entries formats = formatEntries(binary);
  formatRow = StoredValue::integer(settings, "dataformat", Integer, 0, int(formats.size()) - 1);
  const int format = formats[formatRow].second;
  endiannessRow =
      StoredValue::integer(settings, "endianness", 1, 0, int(endiannessEntries().size()) - 1);
  const Entries precisions = precisionEntries(format);
  precisionRow =
      StoredValue::integer(settings, "precision", rowOf(precisions, defaultPrecision(format)), 0,
                           int(precisions.size()) - 1);
  signednessRow =
      StoredValue::integer(settings, "signedness", 1, 0, int(signednessEntries().size()) - 1);
  output.read(settings);
  settings.endGroup();
}

void WvImportSettings::write(QSettings& settings) const
{
  settings.beginGroup(PresetGroup);
  settings.setValue("infile1", infile1);
  settings.setValue("infile2", infile2);
  settings.setValue("enfile2", secondFile ? 1 : 0);
  settings.setValue("binary", binary ? 1 : 0);
  settings.setValue("dataformat", formatRow);
  settings.setValue("endianness", endiannessRow);
  settings.setValue("precision", precisionRow);
  settings.setValue("signedness", signednessRow);
  output.write(settings);
  settings.endGroup();
}

WvImportSettings DlgWvFromData::formSettings() const
{
  WvImportSettings form;
  form.infile1 = le_infile1->text();
  form.infile2 = le_infile2->text();
  form.secondFile = cb_secin->isChecked();
  form.binary = rb_ft_bin->isChecked();
  form.formatRow = cb_fmt->currentIndex();
  form.endiannessRow = cb_end->currentIndex();
  form.precisionRow = cb_prec->currentIndex();
  form.signednessRow = cb_sign->currentIndex();
  form.output = outputSettings();
  return form;
}

void DlgWvFromData::showSettings(const WvImportSettings& stored)
{
  le_infile1->setText(stored.infile1);
  // The stored second file stands: no Q file is looked for beside this one.
  m_analysedInput = stored.infile1;
  le_infile2->setText(stored.infile2);
  cb_secin->setChecked(stored.secondFile);
  if (stored.binary)
    rb_ft_bin->setChecked(true);
  else
    rb_ft_txt->setChecked(true);
  slot_type();
  // Rows refer to the lists the file-type and data-format rules rebuilt.
  cb_fmt->setCurrentIndex(stored.formatRow);
  cb_end->setCurrentIndex(stored.endiannessRow);
  cb_prec->setCurrentIndex(stored.precisionRow);
  cb_sign->setCurrentIndex(stored.signednessRow);
  showOutputSettings(stored.output);
  judgeHead(stored.infile1);
}
