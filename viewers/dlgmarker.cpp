#include "viewers/dlgmarker.h"

#include "base/outputname.h"
#include "base/tracer.h"
#include "core/sourcestamp.h"
#include "core/vhfileio.h"
#include "core/waveformcopyjob.h"
#include "core/wvinfo.h"
#include "frame/outputcheck.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "frame/stepnotice.h"
#include "frame/userprompt.h"
#include "ui_dlgmarker.h"
#include "widgets/cwidgetiqtrace.h"
#include "widgets/cwidgettimeline.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const int MaxDisplayPoints = 20000;
const quint8 Masks[] = {0x0F, 0x01, 0x02, 0x04, 0x08};

WaveformPager::Style markerStyle()
{
  WaveformPager::Style style;
  style.context = "DlgMarker";
  style.starredErrors = true;
  style.maxDisplayPoints = MaxDisplayPoints;
  style.logSteps = false;
  style.keepTags = true;
  return style;
}

} // namespace

DlgMarker::DlgMarker(QWidget* parent)
    : PagedDialog(parent, markerStyle(), "Marker")
    , m_ui(std::make_unique<Ui_DlgMarker>())
{
  describe({tr("Edit Markers"), tr("/Edit/Markers"), ToolDescriptor::Files, "WV"});
  setWindowModified(false);
  m_ui->setupUi(this);
  setWindowTitle(title());
  for (int k = 0; k < m_ui->cb_markers->count(); ++k)
    m_ui->cb_markers->setItemData(k, Masks[k], Qt::UserRole);
  m_ui->le_pattern->setValidator(
      new QRegularExpressionValidator(QRegularExpression("[01]+"), m_ui->le_pattern));
  setupPaging({m_ui->pb_rev, m_ui->pb_fwd, m_ui->pb_revlittle, m_ui->pb_fwdlittle, m_ui->pb_play,
               m_ui->pb_stop, m_ui->pb_zoomin, m_ui->pb_zoomout, m_ui->pb_start, m_ui->pb_end,
               m_ui->l_set, m_ui->w_iqtrace, m_ui->w_timeline});
  m_iqTrace->setShowMarkerLane(true);
  m_iqTrace->setShowMarkerLines(true);
  // The marker cursors bound what Apply changes: the trace shows where.
  m_iqTrace->setShowRangeMarkers(true);
  MarkerCursorPair::Style cursorStyle;
  cursorStyle.cursorFollows = true;
  const MarkerCursorPair::Widgets first = {m_ui->le_mkrpos_1, m_ui->le_mkrpostime_1, m_ui->pb_set_1,
                                           m_ui->pb_mkr1_start, m_ui->pb_mkr1_stop};
  const MarkerCursorPair::Widgets second = {m_ui->le_mkrpos_2, m_ui->le_mkrpostime_2,
                                            m_ui->pb_set_2, m_ui->pb_mkr2_start,
                                            m_ui->pb_mkr2_stop};
  m_cursors =
      new MarkerCursorPair(this, &m_pager, m_iqTrace, m_timeline, first, second, cursorStyle);
  slot_maction(m_ui->cb_maction->currentIndex());
  slot_mtraces(0);

  connect(m_ui->pb_mapply, &QPushButton::clicked, this, &DlgMarker::slot_mapply);
  connect(m_ui->pb_create, &QPushButton::clicked, this, &DlgMarker::slot_create);
  connect(m_ui->cb_ViewMode, &QComboBox::currentIndexChanged, this, &DlgMarker::slot_view_mode);
  connect(m_ui->cb_maction, &QComboBox::currentIndexChanged, this, &DlgMarker::slot_maction);
  connect(m_ui->cb_markers, &QComboBox::currentIndexChanged, this, &DlgMarker::slot_mtraces);
}

DlgMarker::~DlgMarker() = default;

bool DlgMarker::init(const QString& path)
{
  // The file being edited, loaded again after it changed: its edits go
  // onto it as it now is. Another file would replace the edits: kept, they
  // stay on show with their file.
  const bool again = isWindowModified() && m_pager.isLoaded() &&
                     sameName(path, m_pager.context().sFileName) &&
                     !m_pager.source()->unchangedQuietly();
  if (again ? !loadable(path) : !mayDropEdits())
    return true;
  // The empty title has no place for the modified mark.
  if (isWindowModified())
    setWindowModified(false);
  if (!again)
    m_edits.setSource(nullptr);
  m_pager.setMarkerReader(nullptr);
  m_output.clear();
  // Nothing to edit or write until a file is loaded.
  m_ui->pb_mapply->setEnabled(false);
  m_ui->pb_create->setEnabled(false);
  if (!loadFile(path)) {
    m_edits.setSource(nullptr);
    return false;
  }
  m_ui->pb_mapply->setEnabled(true);
  m_ui->pb_create->setEnabled(true);
  if (again)
    keepEdits();
  else
    m_edits.setSource(m_pager.source());
  m_pager.setMarkerReader(&m_edits);
  slot_view_mode(m_ui->cb_ViewMode->currentIndex());
  setNavigationEnabled(true);
  m_cursors->fitTo(m_pager.sampleCount(), m_pager.clock());
  setWindowTitle(QDir::toNativeSeparators(path) + "[*] - Edit Markers");
  // The name first: a long folder is cut at the right, the name stays.
  const QFileInfo file(path);
  m_ui->l_file->setText(
      tr("File: %1 in %2").arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath())));
  showFileFacts(m_ui->l_total, m_ui->l_rate);
  m_pager.fillDisplay(m_pager.pageStart());
  return true;
}

bool DlgMarker::sameName(const QString& a, const QString& b)
{
  return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
         QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

bool DlgMarker::loadable(const QString& path)
{
  // Checked before the file held now is let go, so that edits are never
  // left without a file.
  const StepNotice notice(this);
  WvInfo info;
  return VhFileIO::readInformation(path, &info) || notice.refuse();
}

void DlgMarker::keepEdits()
{
  const int left = m_edits.keepOver(m_pager.source());
  setWindowModified(true);
  if (left > 0)
    StepNotice::tell(this, tr("%1 of the marker edits lie beyond the %2 samples of %3 as it "
                              "now is: they are left out.")
                               .arg(left)
                               .arg(m_pager.sampleCount())
                               .arg(QDir::toNativeSeparators(m_pager.context().sFileName)));
}

QString DlgMarker::outputName(const QString& source)
{
  return OutputName::withWvEnding(QDir::toNativeSeparators(source), "_mkr.wv");
}

bool DlgMarker::leave()
{
  if (!mayDropEdits())
    return false;
  releasePage();
  return true;
}

bool DlgMarker::mayDropEdits()
{
  return mayClose(tr("Edit Markers"), [this] { return save(); });
}

void DlgMarker::showPage()
{
  m_iqTrace->setDataWithMarkers(m_pager.page(), m_pager.pageMarkers());
  m_cursors->showOnTrace();
  m_iqTrace->setCursor(m_pager.pageIndex(m_pager.cursor()));
  m_iqTrace->update();
  showSpan({m_ui->l_smin, m_ui->l_smax, m_ui->l_addinfo, m_ui->l_tmin, m_ui->l_tmax}, "%1 samples");
}

void DlgMarker::slot_view_mode(int)
{
  m_iqTrace->setLayout(m_ui->cb_ViewMode->currentIndex());
  m_iqTrace->update();
}

void DlgMarker::slot_maction(int)
{
  m_ui->le_pattern->setEnabled(m_ui->cb_maction->currentIndex() == MarkerEdits::Pattern);
}

void DlgMarker::slot_mtraces(int)
{
  m_iqTrace->setMarkerSignalMask(uchar(m_ui->cb_markers->currentData(Qt::UserRole).toUInt()));
  m_iqTrace->update();
}

void DlgMarker::slot_mapply()
{
  setWindowModified(true);
  const quint8 mask = quint8(m_ui->cb_markers->currentData(Qt::UserRole).toUInt());
  const MarkerEdits::Action action = MarkerEdits::Action(m_ui->cb_maction->currentIndex());
  const QByteArray pattern = m_ui->le_pattern->text().toLatin1();
  if (action == MarkerEdits::Pattern && pattern.isEmpty()) {
    trace(TraceInfo, tr("No pattern set."));
    return;
  }
  const qint64 a = m_ui->le_mkrpos_1->int64Value();
  const qint64 b = m_ui->le_mkrpos_2->int64Value();
  const qint64 lo = std::min(a, b);
  const qint64 hi = std::max(a, b);
  if (!m_pager.isLoaded() || lo < 0 || hi >= m_pager.sampleCount())
    return;
  trace(TraceInfo, tr("Changing Marker from pos. %1 to pos %2.").arg(lo).arg(hi));
  m_edits.add(lo, hi, mask, action, pattern);
  m_pager.resetCache();
  m_pager.fillDisplay(m_pager.pageStart());
}

void DlgMarker::slot_create()
{
  save();
}

bool DlgMarker::save()
{
  QString reload;
  const bool saved = saveEdits(&reload);
  // Loaded again once the save's hold on the window has ended: the edits
  // then lie over the file as it now is, for the user to see and save.
  if (!reload.isEmpty())
    init(reload);
  return saved;
}

bool DlgMarker::saveEdits(QString* reload)
{
  // The writer reads the file and the edits on its job's thread: no load,
  // edit or page read may change them meanwhile.
  const Job job(this);
  trace(TraceInfo, tr("Creating modified waveform..."));
  WaveformSource* source = m_pager.source();
  if (!source) {
    trace(TraceError, tr("*** Internal error: Buffers not available."));
    return false;
  }
  VhFileIO::SourceCheck check = VhFileIO::SourceCheck::ByName;
  if (!sourceAccepted(&check, reload))
    return false;
  const WvReadContext& ctx = m_pager.context();
  const QString output = outputFile();
  if (output.isEmpty() || !OutputCheck(output).keep(ctx.sFileName).accepts(this))
    return false;
  m_pager.stop();
  m_pager.setBusy(true);
  QtProgressDialog progress(this);
  progress.start(tr("Saving Waveform..."));
  WaveformCopyJob copy(source, check);
  const MarkerEdits* edits = &m_edits;
  QStringList warnings;
  connect(&copy, &ToolJob::warned, this, [&warnings](const QString& text) { warnings << text; });
  JobOutcome outcome = runJob(progress, copy, [&] { return copy.write(output, edits); });
  progress.finish();
  m_pager.setBusy(false);
  if (!outcome.done()) {
    const QString failed = tr("*** Waveform generation failed.");
    trace(TraceError, failed);
    // Why the file could not be written (a full disk) shows over the
    // window, which stays open with the edits.
    if (outcome.failed())
      StepNotice::tell(this, (outcome.reasons << failed).join('\n'));
    return false;
  }
  // What the copy did not take as the source stated it, over the dialog.
  if (!warnings.isEmpty())
    StepNotice::tell(this, warnings.join('\n'));
  setWindowModified(false);
  m_output = output;
  return true;
}

bool DlgMarker::sourceAccepted(VhFileIO::SourceCheck* check, QString* reload)
{
  const WaveformSource* source = m_pager.source();
  if (source->unchanged())
    return true;
  const QString file = QDir::toNativeSeparators(source->facts().sFileName);
  if (!source->intact()) {
    const QString kept = tr("The marker edits are kept: load %1 again to save them onto the "
                            "file as it now is.")
                             .arg(file);
    trace(TraceError, kept);
    // The cause, and the way on offered where it is named.
    const QString ask = SourceStamp::changedText(source->facts().sFileName) + "\n\n" +
                        tr("The marker edits are kept. Load it again now, with the edits laid "
                           "over it as it now is?");
    if (UserPrompt::question(this, tr("Edit Markers"), ask, QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::Yes) == QMessageBox::Yes)
      *reload = source->facts().sFileName;
    return false;
  }
  // What this window reads is still the file as it was loaded: the edits
  // can go onto that, if the user wants them there.
  const QString text = tr("%1 changed after it was loaded, or is gone. This window still holds "
                          "the waveform as it was loaded.\n\nSave the marker edits onto it?")
                           .arg(file);
  if (UserPrompt::question(this, tr("Edit Markers"), text, QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::Yes) != QMessageBox::Yes)
    return false;
  *check = VhFileIO::SourceCheck::AsRead;
  return true;
}

QString DlgMarker::outputFile()
{
  if (!m_output.isEmpty())
    return m_output;
  // The proposal beside the source; no answer writes nothing. A name typed
  // without the ending gets it, so that the tools offer the file.
  const QString source = m_pager.context().sFileName;
  const QString chosen = UserPrompt::outputFileName(this, tr("Select waveform file"),
                                                    outputName(source), tr("Waveform File (*.wv)"));
  return OutputName::waveformFile(chosen, QFileInfo(source).absolutePath());
}
