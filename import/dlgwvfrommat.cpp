/*
 * Lists the variables of a MATLAB file in the wizard's tree, previews the checked one and converts
 * it into a waveform file. readContent opens the file, reads its directory under a progress
 * dialog, keeps a stamp of what it listed and adds one item for each two-dimensional matrix
 * variable, either checkable or refused with its reason. createPreview and slot_create each reopen
 * the file, compare the input against that stamp through listedFileUnchanged, and read the checked
 * variable's complex values into a float sample store. The preview scales and shows at most
 * previewSamples of them; the creation scales and saves them all.
 */
#include "import/dlgwvfrommat.h"

#include "base/tracer.h"
#include "core/fullscale.h"
#include "core/importscaling.h"
#include "core/samplestore.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "import/matfileaccess.h"
#include "widgets/cwidgetconstellation.h"
#include "widgets/cwidgetiqtrace.h"
#include "widgets/cwidgetspectrum.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Upper bound on the samples that a preview's store holds.
const quint32 previewSamples = 10000;
// Data type of the directory entries that are listed and whose names are tracked for duplicates;
// entries of other types are neither.
const int matrixType = 14;

// How far below its value the named variable is written unscaled.
double landing(const MatFileAccess& mat, const QString& name)
{
  return mat.holdsCodes(name) ? FullScale::WordOffset : 0.0;
}

} // namespace

DlgWvFromMat::DlgWvFromMat(QWidget* parent)
    : ImportTreeWizard(parent)
{
  // Registers the tool's name, menu path, file kind and tag with the wizard base.
  describe({tr("Import MATLAB"), tr("/Import/From MATLAB"), ToolDescriptor::Files, "MAT"});
  setWindowTitle(tr("Create Waveform From MATLAB Data"));
  setFixedSize(630, 500);

  captionInput("label_13", tr("MATLAB File"));
  l_status->setText(tr("Import Status"));

  connect(pb_in1, &QToolButton::clicked, this, &DlgWvFromMat::slot_infile1);
}

QString DlgWvFromMat::settingsGroup() const
{
  // The settings group under which this wizard's values are kept.
  return "Mat2Wv";
}

QString DlgWvFromMat::inputName() const
{
  return le_infile1->text().trimmed();
}

void DlgWvFromMat::readContent()
{
  beginContent();
  // Cleared first so that a file that fails to open or read leaves no stamp from an earlier
  // listing; listedFileUnchanged then leaves the decision to the reader's own checks.
  m_listed.clear();
  MatFileAccess mat;
  if (!mat.open(inputName())) {
    addRefusal("Cannot open file.");
    return;
  }
  QtProgressDialog progress(this);
  progress.start(tr("Reading MATLAB Directory..."));
  QCoreApplication::processEvents();
  const bool read = progress.drive(&mat, [&mat] { return mat.readDirectory(); });
  progress.finish();
  if (!read) {
    mat.close();
    addRefusal("Cannot read content.");
    return;
  }
  // Taken only after a successful directory read; preview and creation compare the input against
  // it.
  m_listed = mat.stamp();
  bool firstCheckable = true;
  QSet<QString> names;
  for (const MatVariable* v : mat.variables().variables) {
    // The reader converts the first variable of a name: a later one of the
    // same name is no choice, or its entry would convert another's values.
    const bool earlier = v->dataType == matrixType && !v->smallElement && names.contains(v->name);
    // Names are recorded before the dimension filter below, so a skipped matrix of other
    // dimensions still makes a later variable of its name unselectable.
    if (v->dataType == matrixType && !v->smallElement)
      names.insert(v->name);
    if (v->dataType != matrixType || v->dimensions.size() != 2)
      continue;
    // A single value, a matrix, a real vector or a class without values is
    // listed with the reason it cannot be chosen.
    const QString refusal =
        earlier ? tr("A variable of this name comes earlier in the file; only that one is read.")
                : MatFileAccess::refusal(*v);
    const bool selectable = refusal.isEmpty();
    auto* item = new QTreeWidgetItem(tw_content, {v->name, refusal});
    if (selectable) {
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
      // Only the first selectable variable starts checked: with a refused A, then selectable B and
      // C, B is checked and C is not.
      item->setCheckState(0, firstCheckable ? Qt::Checked : Qt::Unchecked);
      firstCheckable = false;
    } else {
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      item->setIcon(0, refusedIcon());
      item->setToolTip(0, refusal);
      item->setToolTip(1, refusal);
    }
    const QString type = MatFileAccess::className(int(v->arrayClass));
    new QTreeWidgetItem(item, {tr("Type"), v->isComplex ? "Complex " + type : type});
    new QTreeWidgetItem(
        item, {tr("Dimension"), QString("%1 x %2").arg(v->dimensions[0]).arg(v->dimensions[1])});
    item->setExpanded(selectable);
  }
  mat.close();
  resizeColumns();
  slot_updateTree(nullptr, 0);
}

QString DlgWvFromMat::selectedVariable() const
{
  const QTreeWidgetItem* item = checkedItem();
  // An empty name when nothing is checked.
  return item ? item->text(0) : QString();
}

bool DlgWvFromMat::createPreview()
{
  l_info->setText(QString());
  m_constellation->clear();
  m_spectrum->clear();
  m_iqTrace->clear();

  MatFileAccess mat;
  if (!listedFileUnchanged() || !mat.open(inputName()) || !mat.readDirectory())
    return false;
  SampleStore stream(SampleStore::Content::Floats, false);
  // The store holds the smaller of previewSamples and the variable's length, for example 10000 for
  // a variable of 250000 samples and 300 for one of 300.
  if (!stream.open(QString(), qMin(previewSamples, mat.length(selectedVariable()))))
    return false;
  quint32 count = previewSamples;
  if (!mat.readComplexVariable(selectedVariable(), &stream, &count))
    return traceFailure(tr("Cannot read variable content."));
  mat.close();
  if (!ImportScaling::scaleData(count, scalingMode(), stream))
    return false;
  if (!showPreview(stream, count))
    return traceFailure(tr("Cannot reset temporary file."));
  l_info->setText(QString::number(count) + tr(" samples evaluated."));
  return true;
}

// True when nothing was listed or the stamp still names the current input; otherwise the change
// text is traced and traceFailure's result is returned, which stops both preview and creation.
bool DlgWvFromMat::listedFileUnchanged() const
{
  // Nothing listed, nothing chosen from it: the reader's own refusals stand.
  return !m_listed.isSealed() || m_listed.names(inputName()) ||
         traceFailure(SourceStamp::changedText(inputName()));
}

void DlgWvFromMat::slot_infile1()
{
  pickInputFile(le_infile1, tr("Select import file 1"), tr("MATLAB File (*.mat)"));
}

void DlgWvFromMat::slot_create()
{
  if (!checkOutputName())
    return;
  const QString variable = selectedVariable();
  MatFileAccess mat;
  if (!mat.open(inputName())) {
    trace(TraceError, tr("Cannot open file."));
    return;
  }
  // The status opens only after the file opens, so a file that cannot be opened is traced alone;
  // every later failure closes the status with finishStatus(false).
  beginStatus();
  if (!listedFileUnchanged()) {
    mat.close();
    finishStatus(false);
    return;
  }
  appendStatus(tr("<b>Reading .MAT file directory</b>\n"));
  QCoreApplication::processEvents();
  if (!mat.readDirectory()) {
    mat.close();
    // The reader's messages name the cause; the status must not look unfinished.
    finishStatus(false);
    return;
  }
  SampleStore stream(SampleStore::Content::Floats, false);
  // Sized to the whole variable, unlike the preview's capped store.
  if (!stream.open(QString(), mat.length(variable))) {
    finishStatus(false);
    return;
  }
  appendStatus(tr("<b>Reading variable data</b>\n"));
  QCoreApplication::processEvents();
  quint32 count = 0;
  if (!mat.readComplexVariable(variable, &stream, &count)) {
    trace(TraceError, tr("Cannot read variable content."));
    finishStatus(false);
    return;
  }
  mat.close();

  QtProgressDialog progress(this);
  appendStatus(tr("<b>Scaling</b>"));
  // All samples read are scaled and saved; the offset comes from landing, which is nonzero only
  // for a variable that holds codes.
  const bool ok = scaleAndSave(count, stream, landing(mat, variable), progress);
  progress.finish();
  finishStatus(ok);
}
