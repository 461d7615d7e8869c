/*
 * Imports one packet of a .riq recording as a waveform. readContent opens the file, walks its
 * packet directory under a progress dialog, closes it again, and lists every valid packet as a
 * checkable tree item. The reader m_riq keeps that directory. createPreview and importPacket
 * therefore reopen the same file by an empty name and read only the checked packet. The preview
 * reads at most PreviewSamples, scales them and fills the output fields. The create step checks
 * the packet fits a waveform file, reads all of it under a progress dialog, then scales and saves
 * it.
 */
#include "import/dlgwvfromriq.h"

#include "base/tracer.h"
#include "core/fullscale.h"
#include "core/importscaling.h"
#include "core/samplestore.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "widgets/cwidgetconstellation.h"
#include "widgets/cwidgetiqtrace.h"
#include "widgets/cwidgetspectrum.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <climits>

namespace {

// Cap on the samples the preview reads; a shorter packet gives fewer, as readOpenPacket sizes the
// store to the smaller count.
const qint64 PreviewSamples = 10000;

// Six significant digits, e.g. 12.3456789 gives "12.3457" and 48000 / 1000.0 gives "48".
QString general(double value)
{
  return QString::number(value, 'g', 6);
}

} // namespace

DlgWvFromRiq::DlgWvFromRiq(QWidget* parent)
    : ImportTreeWizard(parent)
{
  describe({tr("Import RIQ"), tr("/Import/From RIQ"), ToolDescriptor::Files, "RIQ"});
  setObjectName("WvFromRiq");
  setWindowTitle(tr("Create Waveform From RIQ File"));
  setFixedSize(610, 500);

  captionInput("label_13", tr("Varnholt .riq File"));
  l_infilename->setText(QString());
  l_status->setText(tr("   Import Status"));
  // No button becomes the default on focus, so pressing Enter in a field does not fire one.
  for (QPushButton* button : findChildren<QPushButton*>())
    button->setAutoDefault(false);

  connect(pb_in1, &QToolButton::clicked, this, &DlgWvFromRiq::slot_infile1);
}

DlgWvFromRiq::~DlgWvFromRiq() = default;

QString DlgWvFromRiq::settingsGroup() const
{
  return "Riq2Wv";
}

void DlgWvFromRiq::slot_infile1()
{
  pickInputFile(le_infile1, tr("Select Import File"), tr("RIQ File (*.riq)"));
}

void DlgWvFromRiq::readContent()
{
  beginContent();
  const QString input = le_infile1->text();
  // An empty name would make the reader reopen the file of the last run.
  if (input.isEmpty() || !m_riq.open(input)) {
    addRefusal(tr("Cannot open file."));
    return;
  }
  QtProgressDialog progress(this);
  progress.start(tr("Reading RIQ-Directory..."));
  QCoreApplication::processEvents();
  // The directory walk runs under the dialog tied to the reader; its result becomes ok.
  const bool ok = progress.drive(&m_riq, [this] { return m_riq.readDirectory(); });
  progress.finish();
  // Closed on success and failure alike; later steps reopen it by an empty name.
  m_riq.close();
  if (!ok) {
    addRefusal(tr("Cannot read content."));
    return;
  }
  // Packets are listed from index 0 up to the first entry whose bValid is false.
  for (int i = 0; m_riq.packet(i).bValid; ++i)
    addPacketItem(i, m_riq.packet(i));
  resizeColumns();
  slot_updateTree(nullptr, 0);
}

void DlgWvFromRiq::addPacketItem(int index, const RiqPacket& p)
{
  // The label counts from 1, while UserRole holds the 0-based index that selectedPacket reads
  // back.
  auto* item = new QTreeWidgetItem(tw_content, QStringList{tr("Packet %1").arg(index + 1)});
  item->setData(0, Qt::UserRole, index);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
  // Only the first packet starts checked, so a fresh listing already has a selection.
  item->setCheckState(0, index == 0 ? Qt::Checked : Qt::Unchecked);
  // E.g. 480000 samples at 48000 Hz show "48 kHz" and a play time of "10 s".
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

int DlgWvFromRiq::selectedPacket() const
{
  const QTreeWidgetItem* item = checkedItem();
  // -1 when no item is checked; callers then meet the bValid check on the entry packet returns.
  return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

bool DlgWvFromRiq::readOpenPacket(SampleStore& stream, int index, qint64 maxSamples,
                                  quint32* samples)
{
  const qint64 count = m_riq.packet(index).llSamples;
  // The store is sized to the smaller of maxSamples and the packet's count, or to the whole count
  // when maxSamples is not positive. E.g. a preview of a 250000-sample packet opens 10000, a
  // 4000-sample packet opens 4000.
  bool ok = stream.open(QString(), maxSamples > 0 ? qMin(maxSamples, count) : count);
  // The packet is read only if the store opened; only a failed read is traced here.
  if (ok && !(ok = m_riq.readPacket(&stream, index, maxSamples)))
    trace(TraceError, tr("Cannot read file content."));
  // Closed on every path, so each step leaves the recording shut.
  m_riq.close();
  if (!ok)
    return false;
  // What the stream holds, not what the directory promised: a recording
  // changed since its directory was read may deliver fewer samples. Never
  // more than the packet's count, which the create step has checked.
  *samples = quint32(stream.sampleCount());
  return true;
}

bool DlgWvFromRiq::createPreview()
{
  l_info->setText(QString());
  m_constellation->clear();
  m_spectrum->clear();
  m_iqTrace->clear();
  const int mode = scalingMode();
  const int index = selectedPacket();
  const RiqPacket p = m_riq.packet(index);
  if (!p.bValid)
    return traceFailure(tr("Cannot get directory structure from RIQ file cache."));
  // The empty name reopens the file whose directory was read, not whatever the input field now
  // says.
  if (!m_riq.open(QString()))
    return traceFailure(tr("Cannot open RIQ file."));
  SampleStore stream(SampleStore::Content::Floats, false);
  quint32 n = 0;
  if (!readOpenPacket(stream, index, PreviewSamples, &n))
    return false;
  if (!ImportScaling::scaleData(n, mode, stream))
    return traceFailure(tr("Cannot rescale I/Q data."));
  if (!showPreview(stream, n))
    return traceFailure(tr("Cannot reset temporary file."));
  // The packet index is the part, so checking another packet of the same file counts as a new
  // source and refills the fields; clock and comment are set only then.
  if (fillsFieldsFrom({m_riq.fileName()}, {m_riq.stamp()}, QString::number(index))) {
    showFileClock(p.iSampleRate);
    // The RF figure is the IF frequency in MHz and the bandwidth is in kHz.
    showSourceComment(QString::asprintf("RF=%f MHz, Bandwidth=%f kHz", p.dIfFrequency / 1000000.0,
                                        double(p.uiBandwidth) / 1000.0));
  }
  l_info->setText(QString::number(n) + tr(" samples evaluated."));
  return true;
}

void DlgWvFromRiq::slot_create()
{
  // Nothing is logged or read until the output name passes.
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
    return traceFailure(tr("Cannot get directory structure from RIQ file cache."));
  // The waveform file counts its samples in 32 bits.
  if (p.llSamples > INT_MAX)
    return traceFailure(tr("The packet holds more samples than a waveform file can take."));
  appendStatus(tr("<b>Opening file.</b>\n"));
  QCoreApplication::processEvents();
  if (!m_riq.open(QString()))
    return traceFailure(tr("Cannot open RIQ file."));

  SampleStore stream(SampleStore::Content::Floats, false);
  QtProgressDialog progress(this);
  appendStatus(tr("<b>Reading RIQ-file data</b>\n"));
  QCoreApplication::processEvents();
  progress.start(tr("Reading RIQ-File Data..."));
  QCoreApplication::processEvents();
  quint32 n = 0;
  // -1 reads the whole packet; n is what the store then holds, which scaleAndSave receives.
  if (!progress.drive(&m_riq, [&] { return readOpenPacket(stream, index, -1, &n); }))
    return false;

  appendStatus(tr("<b>Scaling</b>\n"));
  return scaleAndSave(n, stream, FullScale::WordOffset, progress);
}
