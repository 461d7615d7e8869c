#include "dlgwvfromriq.h"

#include "cwidgetconstellation.h"
#include "cwidgetiqtrace.h"
#include "cwidgetspectrum.h"
#include "importscaling.h"
#include "outputname.h"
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
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <climits>

namespace {

const qint64 PreviewSamples = 10000;

bool failed(const QString& message)
{
  trace(TraceError, message);
  return false;
}

QString general(double value)
{
  return QString::number(value, 'g', 6);
}

QLabel* namedLabel(const QString& name, const QString& text, QWidget* parent)
{
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

} // namespace

DlgWvFromRiq::DlgWvFromRiq(QWidget* parent)
  : ImportWizard(true, parent)
{
  setObjectName("WvFromRiq");
  setWindowTitle(tr("Create Waveform From RIQ File"));
  setFixedSize(610, 500);

  auto* source = new QVBoxLayout(pageContent(0));
  source->addStretch();
  source->addWidget(namedLabel("label_13", tr("Varnholt .riq File"), pageContent(0)));

  auto* content = new QVBoxLayout(pageContent(1));
  content->setContentsMargins(0, 0, 0, 0);
  content->addWidget(namedLabel("label_17", tr("   Select Content For Conversion"), pageContent(1)));
  l_infilename = namedLabel("l_infilename", QString(), pageContent(1));
  content->addWidget(l_infilename);
  tw_content = new QTreeWidget(pageContent(1));
  tw_content->setObjectName("tw_content");
  tw_content->setColumnCount(2);
  tw_content->setHeaderHidden(true);
  tw_content->setAlternatingRowColors(true);
  tw_content->setAllColumnsShowFocus(true);
  tw_content->setDropIndicatorShown(false);
  content->addWidget(tw_content, 1);

  pb_in1->setIcon(QIcon(":/icons32/Resources/folder.png"));
  pb_out->setIcon(QIcon(":/icons32/Resources/folder.png"));
  pb_create->setIcon(QIcon(":/icons16/bulb.png"));
  for (QPushButton* button : findChildren<QPushButton*>())
    button->setAutoDefault(false);
  te_result->setFont(QFont("Arial", 8));
  te_result->setTabStopDistance(120);

  connect(pb_in1, &QPushButton::clicked, this, &DlgWvFromRiq::slot_infile1);
  connect(tw_content, &QTreeWidget::itemClicked, this, &DlgWvFromRiq::slot_updateTree);
}

DlgWvFromRiq::~DlgWvFromRiq() = default;

bool DlgWvFromRiq::init(const QString& path)
{
  ImportWizard::init(path);
  const QString input = QDir::toNativeSeparators(path);
  le_infile1->setText(input);
  le_outfile->setText(OutputName::withExtension(input, ".wv"));
  pb_next_2->setEnabled(false);
  return true;
}

QString DlgWvFromRiq::title()
{
  return tr("Import RIQ");
}

QString DlgWvFromRiq::menuPath()
{
  return tr("/Import/From RIQ");
}

bool DlgWvFromRiq::isAvailable(bool local)
{
  return local;
}

bool DlgWvFromRiq::acceptsSelection(bool isFile)
{
  return isFile;
}

bool DlgWvFromRiq::acceptsType(QString type)
{
  return type == "RIQ";
}

void DlgWvFromRiq::writeSettings(QSettings& settings)
{
  settings.beginGroup("Riq2Wv");
  settings.setValue("infile1", le_infile1->text());
  writeOutputSettings(settings);
  settings.endGroup();
}

void DlgWvFromRiq::readSettings(QSettings& settings)
{
  settings.beginGroup("Riq2Wv");
  le_infile1->setText(settings.value("infile1", "").toString());
  readOutputSettings(settings);
  settings.endGroup();
}

void DlgWvFromRiq::slot_next1()
{
  readContent();
  showPage1();
}

void DlgWvFromRiq::slot_next2()
{
  createPreview();
  showPage2();
}

void DlgWvFromRiq::slot_infile1()
{
  const QString name = UserPrompt::openFileName(this, tr("Select Import File"), le_infile1->text(),
                                                tr("RIQ File (*.riq)"));
  if (!name.isEmpty())
    le_infile1->setText(name);
}

void DlgWvFromRiq::readContent()
{
  tw_content->clear();
  pb_next_2->setEnabled(false);
  const QString input = le_infile1->text();
  l_infilename->setText(input);
  // An empty name would make the reader reopen the file of the last run.
  if (input.isEmpty() || !m_riq.open(input)) {
    addFailureItem(tr("Cannot open file."));
    return;
  }
  QtProgressDialog progress(this);
  progress.start(tr("Reading RIQ-Directory..."));
  QCoreApplication::processEvents();
  const bool ok = progress.drive(&m_riq, [this] { return m_riq.readDirectory(); });
  progress.finish();
  m_riq.close();
  if (!ok) {
    addFailureItem(tr("Cannot read content."));
    return;
  }
  for (int i = 0; m_riq.packet(i).bValid; ++i)
    addPacketItem(i, m_riq.packet(i));
  tw_content->header()->resizeSections(QHeaderView::ResizeToContents);
  slot_updateTree(nullptr, 0);
}

void DlgWvFromRiq::addFailureItem(const QString& text)
{
  auto* item = new QTreeWidgetItem(tw_content, QStringList{text});
  item->setFlags(Qt::ItemIsEnabled);
  item->setIcon(0, QIcon(":/icons16/Resources/cancel.png"));
  tw_content->header()->resizeSections(QHeaderView::ResizeToContents);
}

void DlgWvFromRiq::addPacketItem(int index, const RiqPacket& p)
{
  auto* item = new QTreeWidgetItem(tw_content, QStringList{tr("Packet %1").arg(index + 1)});
  item->setData(0, Qt::UserRole, index);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
  item->setCheckState(0, index == 0 ? Qt::Checked : Qt::Unchecked);
  const QList<QStringList> rows = {
    {tr("Samples"), QString::number(p.llSamples)},
    {tr("Sample Rate"), tr("%1 kHz").arg(general(p.iSampleRate / 1000.0))},
    {tr("IF Frequency"), tr("%1 MHz").arg(general(p.dIfFrequency / 1000000.0))},
    {tr("Play Time"), tr("%1 s").arg(general(double(p.llSamples) / p.iSampleRate))},
    {tr("UDP Blocks"), QString::number(p.iUdpBlocks)}};
  for (const QStringList& row : rows)
    new QTreeWidgetItem(item, row);
  item->setExpanded(true);
}

void DlgWvFromRiq::slot_updateTree(QTreeWidgetItem* item, int column)
{
  Q_UNUSED(column);
  bool anyChecked = false;
  for (int i = 0; i < tw_content->topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = tw_content->topLevelItem(i);
    if ((top->flags() & Qt::ItemIsUserCheckable) && top->checkState(0) == Qt::Checked)
      anyChecked = true;
  }
  pb_next_2->setEnabled(anyChecked);
  if (!item || item->checkState(0) != Qt::Checked)
    return;
  for (int i = 0; i < tw_content->topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = tw_content->topLevelItem(i);
    if (top != item && (top->flags() & Qt::ItemIsUserCheckable))
      top->setCheckState(0, Qt::Unchecked);
  }
}

int DlgWvFromRiq::selectedPacket() const
{
  int selected = -1;
  for (int i = 0; i < tw_content->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* top = tw_content->topLevelItem(i);
    if ((top->flags() & Qt::ItemIsUserCheckable) && top->checkState(0) == Qt::Checked)
      selected = top->data(0, Qt::UserRole).toInt();
  }
  return selected;
}

bool DlgWvFromRiq::readOpenPacket(TempStore& stream, int index, qint64 maxSamples,
                                  quint32* samples)
{
  bool ok = stream.open();
  if (!ok)
    trace(TraceError, tr("Cannot create temporary data buffer."));
  else if (!(ok = m_riq.readPacket(&stream.io, index, maxSamples)))
    trace(TraceError, tr("Cannot read file content."));
  m_riq.close();
  if (!ok)
    return false;
  // What the stream holds, not what the directory promised: a recording
  // changed since its directory was read may deliver fewer samples.
  if (!stream.io.restartAtPosition(3))
    return failed(tr("Cannot reset temporary file."));
  // Never more than the packet's count, which the create step has checked.
  *samples = quint32((stream.file.size() - 3) / 8);
  return true;
}

void DlgWvFromRiq::createPreview()
{
  buildPreview();
}

bool DlgWvFromRiq::buildPreview()
{
  l_info->setText(QString());
  m_constellation->clear();
  m_spectrum->clear();
  m_iqTrace->clear();
  const int mode = scalingMode();
  const int index = selectedPacket();
  const RiqPacket p = m_riq.packet(index);
  if (!p.bValid)
    return failed(tr("Cannot get directory structure from RIQ file cache."));
  if (!m_riq.open(QString()))
    return failed(tr("Cannot open RIQ file."));
  TempStore stream;
  quint32 n = 0;
  if (!readOpenPacket(stream, index, PreviewSamples, &n))
    return false;
  if (!ImportScaling::scaleData(n, mode, stream.io))
    return failed(tr("Cannot rescale I/Q data."));
  if (!showPreview(stream.io, n))
    return failed(tr("Cannot reset temporary file."));
  le_clockrate->setVal(double(p.iSampleRate));
  te_comment->setPlainText(QString::asprintf("RF=%f MHz, Bandwidth=%f kHz",
                                             p.dIfFrequency / 1000000.0,
                                             double(p.uiBandwidth) / 1000.0));
  l_info->setText(QString::number(n) + tr(" samples evaluated."));
  return true;
}

void DlgWvFromRiq::slot_create()
{
  if (!checkOutputName())
    return;
  beginStatus();
  appendStatus(tr("<b>Reading directory entry from cache.</b>\n"));
  QCoreApplication::processEvents();
  finishStatus(importPacket(selectedPacket()));
}

bool DlgWvFromRiq::importPacket(int index)
{
  const RiqPacket p = m_riq.packet(index);
  if (!p.bValid)
    return failed(tr("Cannot get directory structure from RIQ file cache."));
  // The waveform file counts its samples in 32 bits.
  if (p.llSamples > INT_MAX)
    return failed(tr("The packet holds more samples than a waveform file can take."));
  appendStatus(tr("<b>Opening file.</b>\n"));
  QCoreApplication::processEvents();
  if (!m_riq.open(QString()))
    return failed(tr("Cannot open RIQ file."));

  TempStore stream;
  QtProgressDialog progress(this);
  appendStatus(tr("<b>Reading RIQ-file data</b>\n"));
  QCoreApplication::processEvents();
  progress.start(tr("Reading RIQ-File Data..."));
  QCoreApplication::processEvents();
  quint32 n = 0;
  if (!progress.drive(&m_riq, [&] { return readOpenPacket(stream, index, -1, &n); }))
    return false;

  appendStatus(tr("<b>Scaling</b>\n"));
  QCoreApplication::processEvents();
  ImportScaling::Levels levels;
  if (!ImportScaling::levelStep(n, scalingMode(), stream.io, &levels, &progress))
    return false;
  appendStatistics(n, levels.peakOffset, levels.rmsOffset);

  appendStatus(tr("\n<b>Saving</b>"));
  appendStatus("\n" + tr(" File:       \t") + le_outfile->text());
  QCoreApplication::processEvents();
  WaveformParams params;
  fillParams(params);
  params.dRmsOffset = levels.rmsOffset;
  params.dPeakOffset = levels.peakOffset;
  params.bLevelOffsetsGiven = true;
  params.lSamples = qint32(n);
  return writeWaveform(params, stream.io, progress, tr("Creating Waveform File..."));
}
