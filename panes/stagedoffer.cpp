#include "panes/stagedoffer.h"

#include "base/tracer.h"
#include "frame/userprompt.h"
#include "instrument/filetransfer.h"
#include "instrument/massmemory.h"
#include "instrument/visadevice.h"

#include <QAbstractButton>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>

namespace {

// One offer at a time: a listing that its own questions let run does not
// start a second one.
bool offering = false;

// The folder as the instrument writes it, as the records name it.
bool instrumentFolder(const VisaDevice& device, const QString& folder, QString& converted)
{
  TargetPath onInstrument;
  if (!TargetPath(folder, QString()).onInstrument(device.pathSeparator(), onInstrument))
    return false;
  converted = onInstrument.folder();
  return true;
}

QString logLine(const QString& text)
{
  return QString(text).replace("\n\n", " ").replace('\n', ' ');
}

} // namespace

bool StagedOffer::pending(VisaDevice& device, const QString& folder)
{
  QString converted;
  return device.isOpen() && instrumentFolder(device, folder, converted) &&
         !StagedFiles::ofEndedRuns(device, converted).isEmpty();
}

bool StagedOffer::run(const QString& folder)
{
  QString converted;
  if (offering || m_device.isBusy() || !instrumentFolder(m_device, folder, converted))
    return false;
  const QScopedValueRollback<bool> guard(offering, true);
  const QList<StagedFiles::Record> records = StagedFiles::ofEndedRuns(m_device, converted);
  QList<RemoteFileEntry> entries;
  if (records.isEmpty() || !MassMemory(m_device).listDirectory(entries, folder))
    return false;
  bool changed = false;
  for (const StagedFiles::Record& record : records) {
    const Shown shown = look(record, entries);
    if (shown.found == Found::Whole || shown.found == Found::Part)
      changed = offer(record, shown) || changed;
    else
      tell(record, shown);
  }
  return changed;
}

// What the listing shows of the staged file and of its target, whose
// name an instrument may list in another case.
StagedOffer::Shown StagedOffer::look(const StagedFiles::Record& record,
                                     const QList<RemoteFileEntry>& entries)
{
  Shown shown;
  const FileTransfer::Destination target = FileTransfer::destination(record.target.name(), entries);
  shown.target = target.replaces;
  bool staged = false;
  for (const RemoteFileEntry& entry : entries) {
    if (entry.isDir())
      continue;
    if (entry.name == record.left.name) {
      staged = true;
      shown.size = entry.size;
    } else if (shown.target && entry.name == target.listedName()) {
      shown.targetSize = entry.size;
    }
  }
  const StagedFiles::Left& left = record.left;
  if (!staged)
    shown.found = Found::Gone;
  else if (shown.size == left.size)
    shown.found = Found::Whole;
  else if (!left.whole && shown.size < left.size)
    shown.found = Found::Part;
  else
    shown.found = Found::Changed;
  return shown;
}

// What became of the upload: a record that a run ended with its upload
// says so, one that the upload left says why.
QString StagedOffer::story(const StagedFiles::Record& record) const
{
  QString story;
  switch (record.left.cause) {
  case StagedFiles::Cause::NoAnswer:
    story = tr("An upload to '%1' was cut short when the instrument stopped answering");
    break;
  case StagedFiles::Cause::Unsettled:
    story = tr("An upload to '%1' ended before its new file took the target's place");
    break;
  case StagedFiles::Cause::RunEnded:
    story = tr("An upload to '%1' was cut short when the program ended");
    break;
  }
  story = story.arg(record.target.path());
  if (!record.started.isValid())
    return story + '.';
  return story +
         tr(", on %1.").arg(QLocale().toString(record.started.toLocalTime(), QLocale::ShortFormat));
}

// The user decides; whatever is not finished or removed now is offered
// again at the next start only.
bool StagedOffer::offer(const StagedFiles::Record& record, const Shown& shown)
{
  const QString target = record.target.path();
  const QString staged = record.target.withName(record.left.name).path();
  const bool whole = shown.found == Found::Whole;
  QString text = story(record) + "\n\n";
  if (whole)
    text += (record.left.whole
                 ? tr("The new file is on the instrument as '%1', with all its %2 bytes, and "
                      "the instrument took it without an error.")
                 : tr("The new file is on the instrument as '%1', with all its %2 bytes."))
                .arg(staged)
                .arg(record.left.size);
  else
    text += tr("Part of the new file, %1 of its %2 bytes, is on the instrument as '%3'.")
                .arg(shown.size)
                .arg(record.left.size)
                .arg(staged);
  text += ' ';
  if (shown.target)
    text += tr("The instrument lists '%1' as well.").arg(target);
  else if (record.left.replaces)
    text += tr("'%1', the file it was to replace, is gone.").arg(target);
  else
    text += tr("There is no '%1'.").arg(target);
  text += "\n\n";
  if (whole)
    text += (shown.target ? tr("Finish Upload: the new file replaces '%1'.")
                          : tr("Finish Upload: the new file takes the name '%1'."))
                .arg(target) +
            '\n';
  text += tr("Remove File: '%1' is removed.").arg(staged) + '\n' +
          tr("Decide Later: it stays, and you are asked again when the program next starts.");

  QMessageBox question(QMessageBox::Question, tr("Unfinished Upload"), text,
                       QMessageBox::Discard | QMessageBox::Cancel, m_parent);
  if (whole)
    question.addButton(QMessageBox::Apply)->setText(tr("Finish Upload"));
  question.button(QMessageBox::Discard)->setText(tr("Remove File"));
  question.button(QMessageBox::Cancel)->setText(tr("Decide Later"));
  question.setDefaultButton(QMessageBox::Cancel);
  trace(TraceInfo, logLine(text));
  const int answer = UserPrompt::execDialog(&question);
  StagedFiles::putOff(record);
  if (answer == QMessageBox::Apply && whole) {
    trace(TraceInfo, tr("Finishing the upload to '%1'.").arg(target));
    FileTransfer(m_device).finishStaged(record.target, record.left);
    return true;
  }
  if (answer == QMessageBox::Discard) {
    if (MassMemory(m_device).deleteFileIfPresent(record.target.withName(record.left.name)))
      StagedFiles::drop(record);
    return true;
  }
  trace(TraceInfo, tr("'%1' stays on the instrument.").arg(staged));
  return false;
}

// Nothing is left to decide: the user is told, the record goes, and the
// files stay as they are.
void StagedOffer::tell(const StagedFiles::Record& record, const Shown& shown)
{
  const QString target = record.target.path();
  const QString staged = record.target.withName(record.left.name).path();
  StagedFiles::drop(record);
  if (shown.found == Found::Gone && shown.target && arrived(record, shown)) {
    trace(TraceInfo, story(record) + ' ' +
                         tr("'%1' has the size of the new file: the upload seems to have "
                            "finished.")
                             .arg(target));
    return;
  }
  QString text = story(record) + "\n\n";
  if (shown.found == Found::Gone)
    text += tr("The instrument does not list the new file '%1'.").arg(staged) + ' ' +
            targetWithoutStaged(record, shown);
  else
    text += tr("'%1' is not as the upload left it: it holds %2 bytes, where the upload sent %3. "
               "It stays as it is, and the program no longer takes it for its own.")
                .arg(staged)
                .arg(shown.size)
                .arg(record.left.size);
  trace(TraceWarning, logLine(text));
  UserPrompt::information(m_parent, tr("Unfinished Upload"), text);
}

// The target holds the new file only where the instrument had taken all of
// it without an error before the swap began, and the target is as large:
// an older file of the same length is the everyday case of a waveform
// edited and sent again.
bool StagedOffer::arrived(const StagedFiles::Record& record, const Shown& shown)
{
  return record.left.whole && shown.targetSize == record.left.size;
}

// What the target is, where the staged file is gone and the new file is
// not known to have arrived.
QString StagedOffer::targetWithoutStaged(const StagedFiles::Record& record,
                                         const Shown& shown) const
{
  const QString target = record.target.path();
  if (!shown.target)
    return (record.left.replaces ? tr("'%1', the file it was to replace, is gone as well.")
                                 : tr("There is no '%1' either."))
        .arg(target);
  const QString listed =
      shown.targetSize == record.left.size
          ? tr("It lists '%1' with the size of the new file, but the upload ended before "
               "the instrument confirmed the whole new file.")
                .arg(target)
          : tr("It lists '%1' with %2 bytes, where the new file has %3.")
                .arg(target)
                .arg(shown.targetSize)
                .arg(record.left.size);
  return listed + ' ' +
         (record.left.replaces
              ? tr("The new file may not have arrived, and the old '%1' may still be there.")
              : tr("The new file may not have arrived: '%1' was not there when the upload "
                   "began."))
             .arg(target);
}
