/*
 * Reads settings back under a check for each kind of value. A missing key gives the fallback
 * without a word, and a stored value that passes its check gives itself. Any other value gives the
 * fallback after a warning that names the key within its group, the stored text and the fallback.
 * The numeric readers share storedNumber, so a text that is no number and an infinite or NaN
 * result are refused alike.
 */
#include "base/storedvalue.h"

#include "base/tracer.h"

#include <QCoreApplication>
#include <QPoint>
#include <QSize>
#include <cmath>
#include <limits>

namespace {

// The stored text when the key holds one, for the log line.
QString storedText(const QSettings& settings, const QString& key)
{
  return settings.value(key).toString();
}

void tellReplaced(const QSettings& settings, const QString& key, const QString& fallback)
{
  const QString group = settings.group();
  // Inside the group "window", the key "size" is named "window/size".
  const QString path = group.isEmpty() ? key : group + '/' + key;
  trace(TraceWarning,
        QCoreApplication::translate("StoredValue", "The stored setting %1=%2 is outside what its "
                                                   "form takes: %3 is used.")
            .arg(path, storedText(settings, key), fallback));
}

// A value as the warning names it: a place or a size by its two numbers.
QString shown(const QVariant& value)
{
  // QPoint(10, 20) is named "10, 20" and QSize(640, 480) "640 x 480".
  if (value.metaType() == QMetaType::fromType<QPoint>())
    return QString("%1, %2").arg(value.toPoint().x()).arg(value.toPoint().y());
  if (value.metaType() == QMetaType::fromType<QSize>())
    return QString("%1 x %2").arg(value.toSize().width()).arg(value.toSize().height());
  return value.toString();
}

// The stored number, when the key holds a finite one.
bool storedNumber(const QSettings& settings, const QString& key, double& value)
{
  bool ok = false;
  value = settings.value(key).toDouble(&ok);
  // The conversion's own success is not enough: an infinite or NaN double is refused too.
  return ok && std::isfinite(value);
}

} // namespace

int StoredValue::integer(const QSettings& settings, const QString& key, int fallback, int low,
                         int high)
{
  if (!settings.contains(key))
    return fallback;
  double value = 0.0;
  // The checks run on the double before the cast, so int(value) only sees a whole number within
  // [low, high]: 3.5 and 1e12 both fall back.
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
  // Seventeen significant digits name the fallback exactly, as 0.1 is logged as
  // 0.10000000000000001.
  tellReplaced(settings, key, QString::number(fallback, 'g', 17));
  return fallback;
}

int StoredValue::choice(const QSettings& settings, const QString& key, int fallback,
                        const QList<int>& codes)
{
  if (!settings.contains(key))
    return fallback;
  double value = 0.0;
  // A whole number beyond an int is no code, and converting it is undefined.
  if (storedNumber(settings, key, value) && value == std::floor(value) &&
      value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max() &&
      codes.contains(int(value)))
    return int(value);
  tellReplaced(settings, key, QString::number(fallback));
  return fallback;
}

QVariant StoredValue::typed(const QSettings& settings, const QString& key, const QVariant& fallback)
{
  if (!settings.contains(key))
    return fallback;
  const QVariant value = settings.value(key);
  // Only the type is compared, so a QSize stored where a QPoint is wanted falls back, while any
  // stored QPoint is taken as it is.
  if (value.metaType() == fallback.metaType())
    return value;
  tellReplaced(settings, key, shown(fallback));
  return fallback;
}
