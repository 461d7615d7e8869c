#include "dlgwvfrommat.h"

#include "cwidgetconstellation.h"
#include "cwidgetiqtrace.h"
#include "cwidgetspectrum.h"
#include "importscaling.h"
#include "outputname.h"
#include "matfileaccess.h"
#include "qtnumericedit.h"
#include "qtprogressdialog.h"
#include "tempstore.h"
#include "tracer.h"
#include "userprompt.h"
#include "waveformparams.h"

#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const char* const refusedIcon = ":/icons16/Resources/cancel.png";
const quint32 previewSamples = 10000;
const int matrixType = 14;

bool isCheckable(const QTreeWidgetItem* item)
{
  return item->flags() & Qt::ItemIsUserCheckable;
}

// The reader converts only vectors; a single value or a matrix is listed
// but cannot be chosen.
bool isVector(const QList<int>& dims)
{
  return (dims[0] == 1 && dims[1] > 1) || (dims[1] == 1 && dims[0] > 1);
}

} // namespace

DlgWvFromMat::DlgWvFromMat(QWidget* parent)
  : ImportWizard(true, parent)
{
  setWindowTitle(tr("Create Waveform From MATLAB Data"));
  setFixedSize(630, 500);

  auto* source = new QVBoxLayout(pageContent(0));
  source->addStretch();
  source->addWidget(new QLabel(tr("MATLAB File"), pageContent(0)));
  pb_in1->setText(QString());
  pb_in1->setIcon(QIcon(":/icons32/Resources/folder.png"));

  auto* content = new QVBoxLayout(pageContent(1));
  content->setContentsMargins(0, 0, 0, 0);
  content->addWidget(new QLabel(tr("   Select Content For Conversion"), pageContent(1)));
  l_infilename = new QLabel("...", pageContent(1));
  l_infilename->setObjectName("l_infilename");
  content->addWidget(l_infilename);
  tw_content = new QTreeWidget(pageContent(1));
  tw_content->setObjectName("tw_content");
  tw_content->setColumnCount(2);
  tw_content->header()->hide();
  tw_content->setAlternatingRowColors(true);
  tw_content->setAllColumnsShowFocus(true);
  tw_content->setDropIndicatorShown(false);
  content->addWidget(tw_content);

  pb_create->setIcon(QIcon(":/icons16/bulb.png"));
  QFont status("Arial", 8, QFont::Normal);
  te_result->setFont(status);
  te_result->setTabStopDistance(120);

  connect(pb_in1, &QPushButton::clicked, this, &DlgWvFromMat::slot_infile1);
  connect(tw_content, &QTreeWidget::itemClicked, this, &DlgWvFromMat::slot_updateTree);
}

bool DlgWvFromMat::init(const QString& path)
{
  ImportWizard::init(path);
  const QString input = QDir::toNativeSeparators(path);
  le_infile1->setText(input);
  le_outfile->setText(OutputName::withExtension(input, ".wv"));
  pb_next_2->setEnabled(false);
  return true;
}

QString DlgWvFromMat::title()
{
  return tr("Import MATLAB");
}

QString DlgWvFromMat::menuPath()
{
  return tr("/Import/From MATLAB");
}

bool DlgWvFromMat::isAvailable(bool local)
{
  return local;
}

bool DlgWvFromMat::acceptsSelection(bool isFile)
{
  return isFile;
}

bool DlgWvFromMat::acceptsType(QString type)
{
  return type == "MAT";
}

void DlgWvFromMat::writeSettings(QSettings& settings)
{
  settings.beginGroup("Mat2Wv");
  settings.setValue("infile1", le_infile1->text());
  writeOutputSettings(settings);
  settings.endGroup();
}

void DlgWvFromMat::readSettings(QSettings& settings)
{
  settings.beginGroup("Mat2Wv");
  le_infile1->setText(settings.value("infile1").toString());
  readOutputSettings(settings);
  settings.endGroup();
}

QString DlgWvFromMat::inputName() const
{
  return le_infile1->text().trimmed();
}

void DlgWvFromMat::slot_next1()
{
  readContent();
  showPage1();
}

void DlgWvFromMat::slot_next2()
{
  createPreview();
  showPage2();
}

void DlgWvFromMat::addRefusal(const QString& text)
{
  auto* item = new QTreeWidgetItem(tw_content, {text});
  item->setIcon(0, QIcon(refusedIcon));
  item->setFlags(Qt::ItemIsEnabled);
  tw_content->resizeColumnToContents(0);
  tw_content->resizeColumnToContents(1);
}

void DlgWvFromMat::readContent()
{
  tw_content->clear();
  pb_next_2->setEnabled(false);
  l_infilename->setText(le_infile1->text());

  MatFileAccess mat;
  if (!mat.open(inputName())) {
    addRefusal("Cannot open file.");
    return;
  }
  if (!mat.readDirectory()) {
    mat.close();
    addRefusal("Cannot read content.");
    return;
  }
  bool firstCheckable = true;
  for (const MatVariable* v : mat.variables().variables) {
    if (v->dataType != matrixType || v->dimensions.size() != 2)
      continue;
    const bool selectable = v->isComplex && isVector(v->dimensions);
    auto* item = new QTreeWidgetItem(tw_content, {v->name});
    if (selectable) {
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
      item->setCheckState(0, firstCheckable ? Qt::Checked : Qt::Unchecked);
      firstCheckable = false;
    } else {
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      item->setIcon(0, QIcon(refusedIcon));
    }
    const QString type = MatFileAccess::className(int(v->arrayClass));
    new QTreeWidgetItem(item, {tr("Type"), v->isComplex ? "Complex " + type : type});
    new QTreeWidgetItem(item, {tr("Dimension"),
                               QString("%1 x %2").arg(v->dimensions[0]).arg(v->dimensions[1])});
    item->setExpanded(selectable);
  }
  mat.close();
  tw_content->resizeColumnToContents(0);
  tw_content->resizeColumnToContents(1);
  slot_updateTree(nullptr, 0);
}

void DlgWvFromMat::slot_updateTree(QTreeWidgetItem* item, int column)
{
  Q_UNUSED(column);
  bool anyChecked = false;
  for (int k = 0; k < tw_content->topLevelItemCount(); ++k) {
    QTreeWidgetItem* other = tw_content->topLevelItem(k);
    if (!isCheckable(other))
      continue;
    if (item && item != other && item->checkState(0) == Qt::Checked)
      other->setCheckState(0, Qt::Unchecked);
    anyChecked = anyChecked || other->checkState(0) == Qt::Checked;
  }
  pb_next_2->setEnabled(anyChecked);
}

QString DlgWvFromMat::selectedVariable() const
{
  QString name;
  for (int k = 0; k < tw_content->topLevelItemCount(); ++k) {
    const QTreeWidgetItem* item = tw_content->topLevelItem(k);
    if (isCheckable(item) && item->checkState(0) == Qt::Checked)
      name = item->text(0);
  }
  return name;
}

void DlgWvFromMat::createPreview()
{
  l_info->setText(QString());
  m_constellation->clear();
  m_spectrum->clear();
  m_iqTrace->clear();

  MatFileAccess mat;
  if (!mat.open(inputName()) || !mat.readDirectory())
    return;
  TempStore stream;
  if (!stream.open()) {
    trace(TraceError, tr("Cannot create temporary data buffer."));
    return;
  }
  quint32 count = previewSamples;
  if (!mat.readComplexVariable(selectedVariable(), &stream.io, &count)) {
    trace(TraceError, tr("Cannot read variable content."));
    return;
  }
  mat.close();
  if (!ImportScaling::scaleData(count, scalingMode(), stream.io))
    return;
  if (!showPreview(stream.io, count)) {
    trace(TraceError, tr("Cannot reset temporary file."));
    return;
  }
  l_info->setText(QString::number(count) + tr(" samples evaluated."));
}

void DlgWvFromMat::slot_infile1()
{
  const QString name = UserPrompt::openFileName(this, tr("Select import file 1"), le_infile1->text(),
                                                tr("MATLAB File (*.mat)"));
  if (!name.isEmpty())
    le_infile1->setText(name);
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
  beginStatus();
  appendStatus(tr("<b>Reading .MAT file directory</b>\n"));
  QCoreApplication::processEvents();
  if (!mat.readDirectory()) {
    mat.close();
    // The reader's messages name the cause; the status must not look unfinished.
    finishStatus(false);
    return;
  }
  TempStore stream;
  if (!stream.open()) {
    finishStatus(false);
    trace(TraceError, tr("Cannot create temporary data buffer."));
    return;
  }
  appendStatus(tr("<b>Reading variable data</b>\n"));
  QCoreApplication::processEvents();
  quint32 count = 0;
  if (!mat.readComplexVariable(variable, &stream.io, &count)) {
    finishStatus(false);
    trace(TraceError, tr("Cannot read variable content."));
    return;
  }
  mat.close();

  appendStatus(tr("<b>Scaling</b>"));
  QCoreApplication::processEvents();
  QtProgressDialog progress(this);
  ImportScaling::Levels levels;
  if (!ImportScaling::levelStep(count, scalingMode(), stream.io, &levels, &progress)) {
    progress.finish();
    finishStatus(false);
    return;
  }
  appendStatistics(count, levels.peakOffset, levels.rmsOffset);
  QCoreApplication::processEvents();

  appendStatus(tr("\n<b>Saving</b>"));
  appendStatus(tr("\n File:       \t") + le_outfile->text().trimmed().toHtmlEscaped());
  QCoreApplication::processEvents();
  WaveformParams params;
  fillParams(params);
  params.dRmsOffset = levels.rmsOffset;
  params.dPeakOffset = levels.peakOffset;
  params.bLevelOffsetsGiven = true;
  params.lSamples = qint32(count);
  params.iType = WaveformFormat::Kvr;
  finishStatus(writeWaveform(params, stream.io, progress, "Creating Waveform File..."));
}
