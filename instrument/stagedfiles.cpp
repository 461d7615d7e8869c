#include "instrument/stagedfiles.h"

#include "base/runmark.h"
#include "base/settingsstore.h"
#include "base/writeprotection.h"
#include "instrument/scpipath.h"
#include "instrument/visadevice.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QSettings>

#include <memory>

namespace {

const char Group[] = "StagedUploads";
const char InstrumentKey[] = "instrument";
const char FolderKey[] = "folder";
const char TargetKey[] = "target";
const char StagedKey[] = "staged";
const char SizeKey[] = "size";
const char WholeKey[] = "whole";
const char ReplacesKey[] = "replaces";
const char RunKey[] = "run";
const char StartedKey[] = "started";
const char CauseKey[] = "cause";
// The causes as stored; a record without one (or of an earlier version)
// was left by a run that ended.
const char* const CauseNames[] = {"ended", "noanswer", "unsettled"};
const int KeyLength = 16;

// An instrument's mass memory is the same whichever session reaches it:
// the record goes by the instrument, not by the session.
QString instrumentOf(const VisaDevice& device)
{
  return device.model() + QLatin1Char('/') + device.serialNumber();
}

// One record per staged file: two runs that staged files for one target
// keep a record each.
QString keyOf(const QString& instrument, const TargetPath& staged)
{
  const QByteArray text = (instrument + '\n' + staged.folder() + '\n' + staged.name()).toUtf8();
  return QString::fromLatin1(
      QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex().left(KeyLength));
}

struct Own
{
  QString instrument;
  TargetPath target;
  StagedFiles::Left left;
};

QHash<QString, Own>& ownRecords()
{
  static QHash<QString, Own> own;
  return own;
}

QSet<QString>& putOffKeys()
{
  static QSet<QString> keys;
  return keys;
}

QString causeName(StagedFiles::Cause cause)
{
  return QString::fromLatin1(CauseNames[int(cause)]);
}

StagedFiles::Cause causeNamed(const QString& name)
{
  for (StagedFiles::Cause cause : {StagedFiles::Cause::NoAnswer, StagedFiles::Cause::Unsettled})
    if (name == causeName(cause))
      return cause;
  return StagedFiles::Cause::RunEnded;
}

// The program's settings file, read and written as a file of settings: a
// file the user protected from writing is left as it is (the program's
// own store has said that changes are not kept), and the records stay in
// memory for this run.
void store(const QString& key, const Own* record)
{
  const QString file = SettingsStore::programFile();
  if (WriteProtection::of(file) != WriteProtection::None)
    return;
  const std::unique_ptr<QSettings> settings = SettingsStore::file(file);
  settings->beginGroup(Group);
  settings->remove(key);
  if (record) {
    settings->beginGroup(key);
    settings->setValue(InstrumentKey, record->instrument);
    settings->setValue(FolderKey, record->target.folder());
    settings->setValue(TargetKey, record->target.name());
    settings->setValue(StagedKey, record->left.name);
    settings->setValue(SizeKey, record->left.size);
    settings->setValue(WholeKey, record->left.whole);
    settings->setValue(ReplacesKey, record->left.replaces);
    settings->setValue(CauseKey, causeName(record->left.cause));
    settings->setValue(RunKey, RunMark::here().text());
    settings->setValue(StartedKey, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    settings->endGroup();
  }
  settings->endGroup();
  // A failure is told by the store; the record stays in memory for this run.
  SettingsStore::commit(*settings);
}

bool isName(const QString& name)
{
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

bool showsAsLeft(const RemoteFileEntry& entry, const StagedFiles::Left& left)
{
  return !entry.isDir() && entry.name == left.name &&
         (left.whole ? entry.size == left.size : entry.size <= left.size);
}

} // namespace

void StagedFiles::remember(const VisaDevice& device, const TargetPath& target, const Left& left)
{
  const Own record{instrumentOf(device), target, left};
  const QString key = keyOf(record.instrument, target.withName(left.name));
  ownRecords().insert(key, record);
  store(key, &record);
}

void StagedFiles::forget(const VisaDevice& device, const TargetPath& staged)
{
  const QString key = keyOf(instrumentOf(device), staged);
  ownRecords().remove(key);
  putOffKeys().remove(key);
  store(key, nullptr);
}

bool StagedFiles::isRemembered(const VisaDevice& device, const TargetPath& target)
{
  const QString instrument = instrumentOf(device);
  for (const Own& own : qAsConst(ownRecords()))
    if (own.instrument == instrument && own.target.path() == target.path())
      return true;
  return false;
}

std::optional<StagedFiles::Left> StagedFiles::reusable(const VisaDevice& device,
                                                       const TargetPath& target,
                                                       const QList<RemoteFileEntry>& entries)
{
  const QString instrument = instrumentOf(device);
  QList<Left> gone;
  std::optional<Left> found;
  for (const Own& own : qAsConst(ownRecords())) {
    if (own.instrument != instrument || own.target.path() != target.path())
      continue;
    bool shown = false;
    for (const RemoteFileEntry& entry : entries)
      shown = shown || showsAsLeft(entry, own.left);
    if (!shown)
      gone << own.left;
    else if (!found)
      found = own.left;
  }
  for (const Left& left : qAsConst(gone))
    forget(device, target.withName(left.name));
  return found;
}

QList<StagedFiles::Record> StagedFiles::ofEndedRuns(const VisaDevice& device, const QString& folder)
{
  const QString instrument = instrumentOf(device);
  const std::unique_ptr<QSettings> settings = SettingsStore::file(SettingsStore::programFile());
  settings->beginGroup(Group);
  QList<Record> found;
  for (const QString& key : settings->childGroups()) {
    if (ownRecords().contains(key) || putOffKeys().contains(key))
      continue;
    settings->beginGroup(key);
    const bool here = settings->value(InstrumentKey).toString() == instrument &&
                      settings->value(FolderKey).toString() == folder &&
                      RunMark::fromText(settings->value(RunKey).toString()).ended();
    if (here) {
      Record r;
      r.key = key;
      r.target = TargetPath(folder, settings->value(TargetKey).toString());
      r.left = {settings->value(StagedKey).toString(), settings->value(SizeKey).toLongLong(),
                settings->value(WholeKey).toBool(), settings->value(ReplacesKey).toBool(),
                causeNamed(settings->value(CauseKey).toString())};
      r.started = QDateTime::fromString(settings->value(StartedKey).toString(), Qt::ISODate);
      // A record is read from a file: only one that names two files of
      // the folder that a command may name is one the program acts on.
      if (isName(r.target.name()) && isName(r.left.name) && ScpiPath::isSendable(r.target.path()) &&
          ScpiPath::isSendable(r.target.withName(r.left.name).path()))
        found << r;
    }
    settings->endGroup();
  }
  return found;
}

void StagedFiles::putOff(const Record& record)
{
  putOffKeys().insert(record.key);
}

void StagedFiles::drop(const Record& record)
{
  ownRecords().remove(record.key);
  putOffKeys().remove(record.key);
  store(record.key, nullptr);
}
