#ifndef STOREDVALUE_H
#define STOREDVALUE_H

#include <QList>
#include <QSettings>
#include <QString>

// A stored setting read back within what its form can show and its run can
// use. A value outside the form's range or list, or one that is no number,
// gives the default, so the form shows what the run uses; such a value is
// logged with its key, what it held and what is used instead, so a setting
// the program did not write is never dropped without a word.
class StoredValue
{
public:
  // A whole number within [low, high].
  static int integer(const QSettings& settings, const QString& key, int fallback, int low,
                     int high);
  // A finite number within [low, high].
  static double number(const QSettings& settings, const QString& key, double fallback, double low,
                       double high);
  // One of the codes a chooser lists.
  static int choice(const QSettings& settings, const QString& key, int fallback,
                    const QList<int>& codes);
  // A value of the fallback's type (a window's place or size).
  static QVariant typed(const QSettings& settings, const QString& key, const QVariant& fallback);
};

#endif
