/*
 * Reads one stored number against the limits of the form field it fills. A key that is absent
 * quietly gives the fallback. A stored value is replaced by the fallback when it is not a finite
 * number, when it is not whole where an integer or code is wanted, or when it lies outside the
 * range or code list. Each replacement is logged as a warning that names the key's full path, the
 * stored text and the value used instead.
 */
#include "frame/storedvalue.h"

#include "frame/tracer.h"

#include <QCoreApplication>
#include <cmath>

namespace {

// The stored text when the key holds one, for the log line.
QString storedText(const QSettings& settings, const QString& key)
{
  return settings.value(key).toString();
}

void tellReplaced(const QSettings& settings, const QString& key, const QString& fallback)
{
  const QString group = settings.group();
  // Inside the group "SpaImport", the key "samples" is logged as "SpaImport/samples"; at the top
  // level the key stands alone.
  const QString path = group.isEmpty() ? key : group + '/' + key;
  trace(TraceWarning,
        QCoreApplication::translate("StoredValue", "The stored setting %1=%2 is outside what its "
                                                   "form takes: %3 is used.")
            .arg(path, storedText(settings, key), fallback));
}

// The stored number, when the key holds a finite one.
bool storedNumber(const QSettings& settings, const QString& key, double& value)
{
  bool ok = false;
  value = settings.value(key).toDouble(&ok);
  // Infinity and NaN are refused here, so the callers' range checks and int casts only ever see
  // finite values.
  return ok && std::isfinite(value);
}

} // namespace

int StoredValue::integer(const QSettings& settings, const QString& key, int fallback, int low,
                         int high)
{
  if (!settings.contains(key))
    return fallback;
  double value = 0.0;
  // The range is checked on the double before the cast, so a value beyond int never reaches int().
  // Examples: "12.5" fails the floor test; "300" with high 100 fails the range; "7" within 0..10
  // returns 7.
  if (storedNumber(settings, key, value) && value == std::floor(value) && value >= low &&
      value <= high)
    return int(value);
  tellReplaced(settings, key, QString::number(fallback));
  return fallback;
}

double StoredValue::number(const QSettings& settings, const QString& key, double fallback,
                           double low, double high)
{
  if (!settings.contains(key))
    return fallback;
  double value = 0.0;
  if (storedNumber(settings, key, value) && value >= low && value <= high)
    return value;
  tellReplaced(settings, key, QString::number(fallback, 'g', 17));
  return fallback;
}

int StoredValue::choice(const QSettings& settings, const QString& key, int fallback,
                        const QList<int>& codes)
{
  if (!settings.contains(key))
    return fallback;
  double value = 0.0;
  // The value must be whole before the cast, so a stored 2.7 is not truncated into a valid code 2.
  if (storedNumber(settings, key, value) && value == std::floor(value) &&
      codes.contains(int(value)))
    return int(value);
  tellReplaced(settings, key, QString::number(fallback));
  return fallback;
}
