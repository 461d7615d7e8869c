#include "app/windowsettingsmerge.h"

#include "base/settingsstore.h"

#include <QHash>
#include <QRegularExpression>

namespace {

using Map = QSettings::SettingsMap;
// One instrument's keys without their number: "en", "instr", "model", ...
using Record = QMap<QString, QVariant>;

const char ListGroup[] = "InstrConfig/";
// The record's resource: it names the record, and an empty one ends the list.
const char Resource[] = "instr";

// A key of a numbered record: its field and its number.
const QRegularExpression& recordKey()
{
  static const QRegularExpression key(QString("^%1([a-z]+)(0|[1-9][0-9]*)$").arg(ListGroup));
  return key;
}

QString keyOf(const QString& field, int number)
{
  return ListGroup + field + QString::number(number);
}

// The keys outside the numbered records, also those beyond the list's end.
Map withoutRecords(const Map& map)
{
  Map rest;
  for (auto it = map.cbegin(); it != map.cend(); ++it)
    if (!recordKey().match(it.key()).hasMatch())
      rest.insert(it.key(), it.value());
  return rest;
}

QList<Record> recordsOf(const Map& map)
{
  QList<Record> records;
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    const QRegularExpressionMatch match = recordKey().match(it.key());
    if (!match.hasMatch())
      continue;
    // A number beyond the count of keys lies past the list's end.
    bool ok = false;
    const int number = match.captured(2).toInt(&ok);
    if (!ok || number > map.size())
      continue;
    while (records.size() <= number)
      records.append(Record());
    records[number].insert(match.captured(1), it.value());
  }
  for (int k = 0; k < records.size(); ++k)
    if (records[k].value(Resource).toString().isEmpty())
      return records.mid(0, k);
  return records;
}

// Each record named by its resource, and by its place among the records of
// the same resource, so that two of one resource stay two.
QList<QPair<QString, Record>> named(const QList<Record>& records)
{
  QHash<QString, int> seen;
  QList<QPair<QString, Record>> out;
  for (const Record& r : records) {
    const QString resource = r.value(Resource).toString();
    out.append({resource + '\n' + QString::number(seen[resource]++), r});
  }
  return out;
}

QHash<QString, Record> byName(const QList<QPair<QString, Record>>& records)
{
  QHash<QString, Record> out;
  for (const auto& [name, record] : records)
    out.insert(name, record);
  return out;
}

// The list as the file holds it, with what this window changed since base:
// its deletions, its changed records and, at the end, its additions.
QList<Record> mergedRecords(const QList<Record>& base, const QList<Record>& mine,
                            const QList<Record>& theirs)
{
  const QHash<QString, Record> baseBy = byName(named(base));
  const QList<QPair<QString, Record>> mineNamed = named(mine);
  const QHash<QString, Record> mineBy = byName(mineNamed);
  const QList<QPair<QString, Record>> theirsNamed = named(theirs);
  const QHash<QString, Record> theirsBy = byName(theirsNamed);
  const auto changedHere = [&](const QString& name) {
    return mineBy.contains(name) && (!baseBy.contains(name) || baseBy[name] != mineBy[name]);
  };
  QList<Record> merged;
  for (const auto& [name, record] : theirsNamed) {
    if (baseBy.contains(name) && !mineBy.contains(name))
      continue;
    merged.append(changedHere(name) ? mineBy[name] : record);
  }
  for (const auto& [name, record] : mineNamed)
    if (!theirsBy.contains(name) && changedHere(name))
      merged.append(record);
  return merged;
}

void writeRecords(const QList<Record>& records, Map* file)
{
  for (int number = 0; number < records.size(); ++number)
    for (auto it = records[number].cbegin(); it != records[number].cend(); ++it)
      file->insert(keyOf(it.key(), number), it.value());
  file->insert(keyOf(Resource, int(records.size())), QString());
}

} // namespace

void WindowSettingsMerge::apply(const Map& before, const Map& now, Map* file)
{
  SettingsStore::applyChanges(withoutRecords(before), withoutRecords(now), file);
  const QList<Record> base = recordsOf(before);
  const QList<Record> mine = recordsOf(now);
  if (mine == base)
    return;
  const QList<Record> theirs = recordsOf(*file);
  writeRecords(theirs == base ? mine : mergedRecords(base, mine, theirs), file);
}
