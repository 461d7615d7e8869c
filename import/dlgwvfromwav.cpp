/*
 * Imports a 16-bit stereo .wav file as a waveform. slot_next1 reads the header into read-only
 * figures on page 1, or shows why the file was refused; only a good header enables the next
 * button. m_wav keeps that header. createPreview and slot_create check it and reopen the same file
 * by an empty name. The preview reads up to PreviewSamples, scales and shows them. The create step
 * streams all dataLength / 4 samples into a temporary store and hands them to scaleAndSave. Each
 * step closes the file again.
 */
#include "import/dlgwvfromwav.h"

#include "base/tracer.h"
#include "core/fullscale.h"
#include "core/importscaling.h"
#include "core/samplestore.h"
#include "core/waveformformat.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "frame/stepnotice.h"
#include "widgets/cwidgetconstellation.h"
#include "widgets/cwidgetiqtrace.h"
#include "widgets/cwidgetspectrum.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Samples the preview reads, whatever the length of the file.
const qint64 PreviewSamples = 10000;
// The header's figures; each shows the file's own value, beyond its limits too.
const ImportWizard::FieldSetup FileClockField = {"Hz", 1e3, MaxClockHz, true, 1e6, 100e6, 6};
// The sample count and play time accept 0 to 1e9; only min and max of a setup reach setFileValue.
const ImportWizard::FieldSetup FileSamplesField = {"", 0, 1e9, false, 1, 0, 0};
const ImportWizard::FieldSetup FilePlayTimeField = {"s", 0, 1e9, true, 1, 0, 6};

void showFileValue(QtNumericEdit* field, double value, const ImportWizard::FieldSetup& setup)
{
  field->setFileValue(value, setup.min, setup.max);
}

QtNumericEdit* numericField(const QString& name, QWidget* parent)
{
  auto* field = new QtNumericEdit(parent);
  field->setObjectName(name);
  return field;
}

} // namespace

DlgWvFromWav::DlgWvFromWav(QWidget* parent)
    : ImportWizard(true, parent)
{
  describe({tr("Import WAV"), tr("/Import/From WAV"), ToolDescriptor::Files, "WAV"});
  setObjectName("WvFromWav");
  setWindowTitle(tr("Create Waveform From WAV File"));
  setFixedSize(610, 500);
  captionInput("label_13", tr("Varnholt .wav File"));
  buildHeaderContent();
  l_status->setText(tr("   Import Status"));

  // The ARB clock keeps the frame's set-up; the header fields only show.
  setUpField(le_file_clock, FileClockField, tr("Data Clockrate"));
  setUpField(le_file_samples, FileSamplesField, tr("Number of Samples"));
  setUpField(le_file_playtime, FilePlayTimeField, tr("Play Time"));
  le_file_samples->setWholeNumbers(true);
  // Disabled: these fields only show the header and never take input.
  for (QtNumericEdit* field : {le_file_clock, le_file_samples, le_file_playtime})
    field->setEnabled(false);

  connect(pb_in1, &QToolButton::clicked, this, &DlgWvFromWav::slot_infile1);
  showPage0();
}

void DlgWvFromWav::buildHeaderContent()
{
  // The refusal label is placed below the figures and stays hidden until showHeader gives it a
  // note.
  QWidget* area = pageContent(1);
  auto* layout = new QVBoxLayout(area);
  layout->addWidget(namedLabel("label_17", tr("   File Header Information"), area));
  m_figures = named<QWidget>("w_figures", area);
  auto* grid = new QGridLayout(m_figures);
  grid->setContentsMargins(0, 0, 0, 0);
  le_file_clock = numericField("le_file_clock", m_figures);
  le_file_samples = numericField("le_file_samples", m_figures);
  le_file_playtime = numericField("le_file_playtime", m_figures);
  grid->addWidget(namedLabel("label_28", tr("Clock Rate"), m_figures), 0, 0);
  grid->addWidget(le_file_clock, 0, 1);
  grid->addWidget(namedLabel("label_29", tr("Samples"), m_figures), 1, 0);
  grid->addWidget(le_file_samples, 1, 1);
  grid->addWidget(namedLabel("label_30", tr("Play Time"), m_figures), 2, 0);
  grid->addWidget(le_file_playtime, 2, 1);
  layout->addWidget(m_figures);
  l_refusal = named<QLabel>("l_refusal", area);
  l_refusal->setWordWrap(true);
  // A reason may quote the file's own bytes: shown as they are.
  l_refusal->setTextFormat(Qt::PlainText);
  l_refusal->hide();
  layout->addWidget(l_refusal);
  layout->addStretch();
}

bool DlgWvFromWav::init(const QString& path)
{
  // Always restarts on the file page with the next button off, as no header of this path has been
  // read yet.
  showPage0();
  setFileNames(path);
  pb_next_2->setEnabled(false);
  return true;
}

QString DlgWvFromWav::settingsGroup() const
{
  return "Wav2Wv";
}

void DlgWvFromWav::slot_next1()
{
  // The header is read before page 1 is shown, so the page shows this file's figures or its
  // refusal.
  readWavHeader();
  showPage1();
}

void DlgWvFromWav::slot_infile1()
{
  pickInputFile(le_infile1, tr("Select Import File"), tr("WAV File (*.wav)"));
}

void DlgWvFromWav::showHeader(bool valid, const QString& note)
{
  // A refused file hides the figures; a note on a valid file shows beside them as a warning.
  m_figures->setVisible(valid);
  l_refusal->setText(note);
  l_refusal->setVisible(!note.isEmpty());
}

void DlgWvFromWav::readWavHeader()
{
  // Disabled first, so every failed read below leaves no way on to the preview.
  pb_next_2->setEnabled(false);
  // The page never shows the figures of a file read before this one; a
  // refused file says why on the page, a file cut short what is taken.
  const StepNotice notice(this, TraceError | TraceErrorClass | TraceWarning);
  // An empty name would make the reader re-open the previous file and show
  // its header for a field that names none.
  const QString name = le_infile1->text().trimmed();
  if (name.isEmpty() || !m_wav.open(name)) {
    // A name that holds no file is told as such, not as a file unreadable.
    if (!name.isEmpty() && !QFileInfo::exists(name))
      trace(TraceError, tr("The file %1 does not exist.").arg(name));
    else
      trace(TraceError, tr("Cannot open .wav file."));
    // notice gathers the messages traced while it exists; they become the page's text.
    showHeader(false, notice.errors().join('\n'));
    return;
  }
  if (!m_wav.readHeader()) {
    trace(TraceError, tr("Cannot evaluate .wav file header."));
    m_wav.close();
    showHeader(false, notice.errors().join('\n'));
    return;
  }
  WavHeader head;
  m_wav.header(&head);
  // Four bytes per sample, two 16-bit channels; e.g. dataLength 400000 gives 100000 samples, and
  // at 50000 Hz a play time of 2 s.
  const quint32 samples = head.dataLength / 4;
  showFileValue(le_file_samples, samples, FileSamplesField);
  showFileValue(le_file_clock, head.sampleRate, FileClockField);
  showFileValue(le_file_playtime, double(samples) / double(head.sampleRate), FilePlayTimeField);
  // Closed after the header; the preview and create step reopen it by an empty name.
  m_wav.close();
  showHeader(true, notice.errors().join('\n'));
  pb_next_2->setEnabled(true);
}

bool DlgWvFromWav::cachedHeader(WavHeader* header)
{
  m_wav.header(header);
  // A valid header returns true without tracing; otherwise the failure is traced and false is
  // returned.
  return header->valid || traceFailure(tr("No valid header structure in WAV file cache."));
}

bool DlgWvFromWav::createPreview()
{
  l_info->clear();
  // Without all three preview widgets there is nothing to draw into.
  if (!m_iqTrace || !m_constellation || !m_spectrum)
    return false;
  m_constellation->clear();
  m_spectrum->clear();
  m_iqTrace->clear();
  const int mode = scalingMode();
  WavHeader head;
  if (!cachedHeader(&head))
    return false;
  if (!m_wav.open(QString()))
    return traceFailure(tr("Cannot open WAV file."));
  SampleStore stream(SampleStore::Content::Floats, false);
  // Sized to the smaller of the cap and the header's count, e.g. dataLength 20000 gives 5000.
  if (!stream.open(QString(), qMin<qint64>(PreviewSamples, head.dataLength / 4))) {
    m_wav.close();
    return false;
  }
  const bool read = m_wav.readData(&stream, PreviewSamples);
  m_wav.close();
  if (!read)
    return traceFailure(tr("Cannot read file content."));
  // The count comes from the header, not from what readData delivered.
  const quint32 samples = quint32(qMin<qint64>(PreviewSamples, head.dataLength / 4));
  if (!ImportScaling::scaleData(samples, mode, stream))
    return traceFailure(tr("Cannot rescale I/Q data."));
  if (!showPreview(stream, samples))
    return traceFailure(tr("Cannot reset temporary file."));
  // No part is passed: a .wav file is one source without packets.
  if (fillsFieldsFrom({m_wav.fileName()}, {m_wav.stamp()}))
    showFileClock(head.sampleRate);
  l_info->setText(QString::number(samples) + tr(" samples evaluated."));
  return true;
}

bool DlgWvFromWav::importSamples(quint32 samples, SampleStore& data, QtProgressDialog& progress)
{
  appendStatus(tr("<b>Reading WAV-file data</b>\n"));
  QCoreApplication::processEvents();
  progress.start("Reading WAV-File Data...");
  // -1 reads every sample; the file is closed before scaling, whether or not the read succeeded.
  const bool read = progress.drive(&m_wav, [&] { return m_wav.readData(&data, -1); });
  m_wav.close();
  if (!read)
    return traceFailure(tr("Cannot read file content."));
  appendStatus(tr("<b>Scaling</b>\n"));
  // The header's count goes to scaleAndSave together with the filled store.
  return scaleAndSave(samples, data, FullScale::WordOffset, progress);
}

void DlgWvFromWav::slot_create()
{
  if (!checkOutputName())
    return;
  beginStatus();
  appendStatus(tr("<b>Reading directory entry from cache.</b>\n"));
  QCoreApplication::processEvents();
  WavHeader head;
  bool ok = cachedHeader(&head);
  // Each step runs only if the one before succeeded, so ok carries the first failure to
  // finishStatus.
  if (ok) {
    appendStatus(tr("<b>Opening file.</b>\n"));
    QCoreApplication::processEvents();
    ok = m_wav.open(QString());
    if (!ok)
      trace(TraceError, tr("Cannot open WAV file."));
  }
  if (ok) {
    SampleStore stream(SampleStore::Content::Floats, false);
    QtProgressDialog progress(this);
    ok = stream.open(QString(), head.dataLength / 4);
    if (!ok) {
      // importSamples, which closes the file itself, is skipped here, so the file is closed on
      // this path.
      m_wav.close();
    } else {
      ok = importSamples(head.dataLength / 4, stream, progress);
    }
    // The dialog is finished on both paths before the verdict is logged.
    progress.finish();
  }
  // Every failure ends with the verdict line, so the log never stops
  // mid-way without saying the import failed.
  finishStatus(ok);
}
