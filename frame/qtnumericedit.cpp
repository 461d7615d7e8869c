#include "frame/qtnumericedit.h"

#include "base/tracer.h"
#include "frame/stepnotice.h"
#include "frame/userprompt.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

const unsigned kDebug = 16;
const double kReadingUlps = 4.0;

struct Prefix
{
  double limit; // magnitudes below this limit take this row
  double multiplier;
  double divisor; // shown number = value * multiplier / divisor
  const char* letter;
};

// The rows below 1 apply only where small prefixes are shown.
const Prefix kPrefixRows[] = {
    {1e-12, 1e15, 1.0, "f"}, {1e-9, 1e12, 1.0, "p"}, {1e-6, 1e9, 1.0, "n"}, {1e-3, 1e6, 1.0, "u"},
    {1.0, 1e3, 1.0, "m"},    {1e3, 1.0, 1.0, ""},    {1e6, 1.0, 1e3, "k"},  {1e9, 1.0, 1e6, "M"},
};
const Prefix kGiga = {0.0, 1.0, 1e9, "G"};

// A label's text as a name: no mnemonic mark, no closing colon.
QString labelName(const QLabel* label)
{
  QString text = label->text().remove('&').trimmed();
  if (text.endsWith(':'))
    text.chop(1);
  return text;
}

// The label a form puts before a field: the nearest one to its left whose
// height takes in the field's middle, as the user reads the form (laid out
// or placed by hand).
const QLabel* labelBefore(const QWidget* field)
{
  const QWidget* parent = field->parentWidget();
  if (!parent)
    return nullptr;
  const QRect own = field->geometry();
  const QLabel* nearest = nullptr;
  for (const QObject* child : parent->children()) {
    const auto* label = qobject_cast<const QLabel*>(child);
    if (!label || label->isHidden())
      continue;
    const QRect box = label->geometry();
    if (box.right() >= own.left() || own.center().y() < box.top() ||
        own.center().y() > box.bottom())
      continue;
    if (!nearest || box.right() > nearest->geometry().right())
      nearest = label;
  }
  return nearest;
}

// Two readings of one number differ by their last bits at most; a number
// rounded to a field's decimals differs by more.
bool sameNumber(double a, double b)
{
  return std::fabs(a - b) <= kReadingUlps * std::numeric_limits<double>::epsilon() *
                                 std::max(std::fabs(a), std::fabs(b));
}

// Everything else, also a value that is not a number, is shown in giga.
const Prefix& prefixFor(double magnitude, bool smallPrefixes)
{
  for (const Prefix& row : kPrefixRows) {
    if (!smallPrefixes && row.limit <= 1.0)
      continue;
    if (magnitude < row.limit)
      return row;
  }
  return kGiga;
}

// How many places of ten a prefix row shifts the shown number by.
int shiftOf(const Prefix& row)
{
  return int(std::lround(std::log10(row.divisor / row.multiplier)));
}

// The shortest digits that read back as value, with the decimal point
// moved `shift` places to the left: a text, not a division, so no digit of
// the value changes on its way to the screen.
QString shiftedDigits(double value, int shift)
{
  const QString scientific = QString::number(std::fabs(value), 'e', QLocale::FloatingPointShortest);
  const int e = scientific.indexOf('e');
  const QString digits = scientific.left(e).remove('.');
  const int whole = scientific.mid(e + 1).toInt() - shift + 1; // digits before the point
  QString text;
  if (whole <= 0)
    text = "0." + QString(-whole, '0') + digits;
  else if (whole >= digits.size())
    text = digits + QString(whole - digits.size(), '0');
  else
    text = digits.left(whole) + "." + digits.mid(whole);
  return value < 0 ? "-" + text : text;
}

} // namespace

QtNumericEdit::QtNumericEdit(QWidget* parent)
    : QLineEdit(parent)
{
  setProperty("edit_mode", false);
  m_lastText = formatValue(0.0);
  showText(m_lastText);

  m_menu = new QMenu(this);
  m_actClear = m_menu->addAction(tr("Clear All"));
  m_menu->addSeparator();
  m_actMin = m_menu->addAction(tr("Set to Min"));
  m_actMax = m_menu->addAction(tr("Set to Max"));
  m_menu->addSeparator();
  m_actStep = m_menu->addAction(tr("Set Step from Csr"));

  connect(this, &QLineEdit::editingFinished, this, &QtNumericEdit::editingFinished);
  connect(this, &QLineEdit::textChanged, this, &QtNumericEdit::setEditMode);
  connect(this, &QLineEdit::cursorPositionChanged, this, &QtNumericEdit::cursorPositionChanged);
}

double QtNumericEdit::value() const
{
  return m_value;
}

int QtNumericEdit::intValue() const
{
  const double rounded = std::round(m_value);
  if (std::isnan(rounded))
    return 0;
  return static_cast<int>(qBound(double(INT_MIN), rounded, double(INT_MAX)));
}

qint64 QtNumericEdit::int64Value() const
{
  const double rounded = std::round(m_value);
  if (std::isnan(rounded))
    return 0;
  // double(LLONG_MAX) is 2^63, one past the range: bound below it.
  return qint64(qBound(double(LLONG_MIN), rounded, std::nextafter(double(LLONG_MAX), 0.0)));
}

void QtNumericEdit::setMin(double min)
{
  if (min == m_min)
    return;
  m_min = min;
  updateToolTip();
  if (m_min > m_value)
    moveInside();
}

void QtNumericEdit::setMax(double max)
{
  if (max == m_max)
    return;
  m_max = max;
  updateToolTip();
  if (m_max < m_value)
    moveInside();
}

// A value the user gave that new limits move is told, as one typed beyond them is.
void QtNumericEdit::moveInside()
{
  const bool given = m_given;
  const double before = m_value;
  setVal(m_value);
  if (given)
    tellClamped(before, m_value);
}

void QtNumericEdit::setStep(double step)
{
  // The step is a distance: Up always goes up, whatever sign it was given.
  step = std::fabs(step);
  if (step == 0.0 || step == m_step)
    return;
  m_step = step;
  m_stepDefined = true;
  updateToolTip();
}

void QtNumericEdit::setUnit(const QString& unit)
{
  if (unit == m_unit)
    return;
  m_unit = unit;
  m_lastText = formatValue(m_value);
  showText(m_lastText);
  updateToolTip();
}

void QtNumericEdit::setDecimals(int decimals)
{
  if (decimals == m_decimals || decimals < 0 || decimals > MaxDecimals)
    return;
  m_decimals = decimals;
  const QString text = formatValue(m_value);
  if (text == m_lastText)
    return;
  parseText(text, &m_value);
  m_lastText = text;
  showText(text);
  trace(kDebug, QString("  '%1' >> %2 %3 , value update!").arg(objectName(), text, m_unit));
  emit valueUpdated(m_value);
}

void QtNumericEdit::setLimitsEnabled(bool enabled)
{
  m_limitsEnabled = enabled;
}

void QtNumericEdit::setPrefixEnabled(bool enabled)
{
  m_smallPrefixes = enabled;
}

void QtNumericEdit::setWholeNumbers(bool on)
{
  m_wholeNumbers = on;
}

void QtNumericEdit::initHz(double min, double max, double value)
{
  init("Hz", min, max, false, 1e6, value);
}

void QtNumericEdit::initPlain(double min, double max, double value)
{
  init(QString(), min, max, false, 0.1, value);
}

void QtNumericEdit::initDeg(double min, double max, double value)
{
  init("deg", min, max, false, 1.0, value);
}

void QtNumericEdit::initSeconds(double min, double max, double value)
{
  // A zero step leaves the step as it is.
  init("s", min, max, true, 0.0, value);
}

void QtNumericEdit::init(const QString& unit, double min, double max, bool smallPrefixes,
                         double step, double value)
{
  setUnit(unit);
  setLimitsEnabled(true);
  setMin(min);
  setMax(max);
  setPrefixEnabled(smallPrefixes);
  setStep(step);
  setVal(value);
  setDecimals(3);
}

void QtNumericEdit::setVal(double dVal)
{
  m_given = false;
  leaveEditMode();
  const double v = limited(dVal);
  const QString text = formatValue(v);
  if (text == m_lastText)
    return;
  m_value = heldValue(v, text);
  m_lastText = text;
  showText(text);
  trace(kDebug, QString("  '%1' >> %2 , value update!").arg(objectName(), text));
  emit valueUpdated(m_value);
}

void QtNumericEdit::setVal(int iVal)
{
  setVal(static_cast<double>(iVal));
}

void QtNumericEdit::setVal(long lVal)
{
  setVal(static_cast<double>(lVal));
}

void QtNumericEdit::setVal(qlonglong lVal)
{
  setVal(static_cast<double>(lVal));
}

void QtNumericEdit::setFileValue(double value, double min, double max)
{
  setMin(std::min(min, value));
  setMax(std::max(max, value));
  m_given = false;
  leaveEditMode();
  // Shown with every digit it has and held as it is, not as read back from
  // a text rounded to the field's decimals: the file's clock is written.
  const QString text = formatValue(value, true);
  const bool changed = text != m_lastText || value != m_value;
  m_value = value;
  m_lastText = text;
  showText(text);
  if (!changed)
    return;
  trace(kDebug, QString("  '%1' >> %2 , value update!").arg(objectName(), text));
  emit valueUpdated(m_value);
}

void QtNumericEdit::setToolTip(QString sTT)
{
  m_toolTipHead = sTT;
  updateToolTip();
}

void QtNumericEdit::contextMenuEvent(QContextMenuEvent* event)
{
  if (isReadOnly())
    return;
  QAction* chosen = UserPrompt::execMenu(m_menu, event->globalPos());
  if (chosen == m_actClear)
    cm_clrwidget();
  else if (chosen == m_actMin)
    cm_setmin();
  else if (chosen == m_actMax)
    cm_setmax();
  else if (chosen == m_actStep)
    cm_setstep();
}

void QtNumericEdit::keyPressEvent(QKeyEvent* event)
{
  if (m_stepDefined && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
    stepBy(event->key() == Qt::Key_Up ? m_step : -m_step);
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
  // Return commits the field and nothing more: passed on, the dialog would
  // press its default button ("<<" on a page of a wizard), and the next
  // click would land on the page that button brings.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    event->accept();
}

void QtNumericEdit::wheelEvent(QWheelEvent* event)
{
  const int delta = event->angleDelta().y();
  const double change = delta > 0 ? m_step : -m_step;
  if (isReadOnly() || !m_stepDefined || delta == 0 || !canStep(change)) {
    event->ignore();
    return;
  }
  stepBy(change);
  event->accept();
}

void QtNumericEdit::editingFinished()
{
  // Leaving a field the user did not change keeps what it holds: a file's
  // value with more digits than the field's decimals, a limit as it is.
  if (text() == m_lastText) {
    leaveEditMode();
    return;
  }
  const QString entered = text().simplified();
  const TypedNumber::Reading reading = read(entered);
  if (reading.outcome != TypedNumber::Read) {
    showText(m_lastText);
    leaveEditMode();
    tellRefused(entered, reading);
    return;
  }
  const double typed = reading.value;
  leaveEditMode();
  m_given = true;
  const double held = limited(typed);
  const QString shown = formatValue(held);
  showText(shown);
  if (shown != m_lastText) {
    m_value = heldValue(held, shown);
    m_lastText = shown;
    trace(kDebug, QString("  '%1' >> %2 %3 , value update!")
                      .arg(objectName(),
                           QString::number(m_value, 'g', QLocale::FloatingPointShortest), m_unit));
    emit valueUpdated(m_value);
  }
  if (beyondLimits(typed))
    tellClamped(typed, m_value);
  else if (!sameNumber(typed, m_value))
    tellRounded(entered, m_value);
}

double QtNumericEdit::heldValue(double value, const QString& shown) const
{
  if (m_wholeNumbers)
    return value;
  double parsed = 0.0;
  parseText(shown, &parsed);
  // A limit that is no short decimal reads back a hair beyond itself.
  return beyondLimits(parsed) ? parsed : limited(parsed);
}

bool QtNumericEdit::beyondLimits(double value) const
{
  return (value < m_min && !sameNumber(value, m_min)) ||
         (value > m_max && !sameNumber(value, m_max));
}

double QtNumericEdit::limited(double value) const
{
  if (m_wholeNumbers)
    value = std::round(value);
  value = value < m_min ? m_min : value;
  return value > m_max ? m_max : value;
}

void QtNumericEdit::tellClamped(double typed, double held)
{
  const QString number = QString::number(typed, 'g', 12) + (m_unit.isEmpty() ? "" : " " + m_unit);
  const QString bound = formatValue(held).trimmed();
  QString message = typed > m_max
                        ? tr("%1 is above the largest value allowed here: the field holds %2.")
                        : tr("%1 is below the smallest value allowed here: the field holds %2.");
  tell(message.arg(number, bound));
}

void QtNumericEdit::tellRounded(const QString& entered, double held)
{
  tell(tr("%1 has more digits than this field keeps: it holds %2.")
           .arg(entered, formatValue(held).trimmed()));
}

void QtNumericEdit::tellRefused(const QString& entered, const TypedNumber::Reading& reading)
{
  const QString kept = m_lastText.trimmed();
  QString message;
  switch (reading.outcome) {
  case TypedNumber::Empty:
    message = tr("A number is needed here: the field keeps %1.").arg(kept);
    break;
  case TypedNumber::Ambiguous:
    message = tr("\"%1\" reads as %2 or as %3: type the one you mean. The field keeps %4.")
                  .arg(entered, reading.asDecimal, reading.asGrouped, kept);
    break;
  case TypedNumber::OutOfRange:
    message = tr("\"%1\" is beyond the range of numbers: the field keeps %2.").arg(entered, kept);
    break;
  default:
    message = tr("\"%1\" is not a number: the field keeps %2.").arg(entered, kept);
    break;
  }
  tell(message);
}

void QtNumericEdit::tell(QString message)
{
  const QString name = fieldName();
  if (!name.isEmpty())
    message = name + ": " + message;
  trace(TraceWarning, message);
  StepNotice::tell(this, message);
}

QString QtNumericEdit::fieldName() const
{
  // As the form names the field on screen: its label, else the tip's head.
  if (const QWidget* top = window()) {
    for (const QLabel* label : top->findChildren<QLabel*>())
      if (label->buddy() == this)
        return labelName(label);
  }
  if (const QLabel* label = labelBefore(this))
    return labelName(label);
  // The tip's closing point would stand before the colon.
  QString name = m_toolTipHead;
  if (name.endsWith('.'))
    name.chop(1);
  return name;
}

void QtNumericEdit::setEditMode(QString)
{
  if (!m_internalChange)
    applyEditMode(true);
}

void QtNumericEdit::cursorPositionChanged(int, int newPos)
{
  if (hasFocus())
    m_cursorPos = newPos;
}

void QtNumericEdit::cm_clrwidget()
{
  clear();
  applyEditMode(true);
}

void QtNumericEdit::cm_setmin()
{
  setVal(m_min);
  m_given = true;
}

void QtNumericEdit::cm_setmax()
{
  setVal(m_max);
  m_given = true;
}

void QtNumericEdit::cm_setstep()
{
  m_stepDefined = false;
  // The tip tells whether the field steps, also when no new step is found.
  updateToolTip();
  if (!hasFocus())
    return;
  const QString shown = text();
  const int last = shown.lastIndexOf(QRegularExpression("[0123456789.]"));
  if (last < 1)
    return;
  int pos = qBound(0, m_cursorPos, last);
  if (!shown.at(pos).isDigit()) {
    // The digit left of the cursor, or, in front of the number (a leading
    // blank or sign), the first digit of the number.
    if (pos > 0 && shown.at(pos - 1).isDigit())
      --pos;
    else
      pos = shown.indexOf(QRegularExpression("[0123456789]"), pos);
  }
  if (pos < 0 || !shown.at(pos).isDigit())
    return;
  QString mask = shown;
  mask.replace(QRegularExpression("[0123456789]"), "0");
  mask[pos] = QLatin1Char('1');
  double step = 0.0;
  if (!parseText(mask, &step) || step == 0.0)
    return;
  m_step = std::fabs(step);
  m_stepDefined = true;
  updateToolTip();
}

int QtNumericEdit::shownDecimals() const
{
  return m_decimals > 0 ? m_decimals : 6;
}

QString QtNumericEdit::formatValue(double value) const
{
  return formatValue(value, false);
}

QString QtNumericEdit::formatValue(double value, bool exact) const
{
  const double a = std::fabs(value);
  QString text;
  QString prefix;
  if (m_wholeNumbers) {
    // A sample number or a count is shown whole: "1.01 k" reads as a
    // rounded 1010, "41 M" as a rounded 41000000.
    text = QString::number(value, 'f', 0);
  } else if (m_smallPrefixes && a < 1e-18) {
    text = "0";
  } else {
    const Prefix& row = prefixFor(a, m_smallPrefixes);
    text = exact && std::isfinite(value)
               ? shiftedDigits(value, shiftOf(row))
               : QString::number(value * row.multiplier / row.divisor, 'f', shownDecimals());
    prefix = row.letter;
  }

  if (text.contains('.')) {
    while (text.size() > 1 && text.endsWith('0'))
      text.chop(1);
    if (text.endsWith('.'))
      text.chop(1);
  }
  if (text.startsWith('-') && text.toDouble() == 0.0)
    text.remove(0, 1);
  if (!text.startsWith('-'))
    text.prepend(' ');
  const QString suffix = (prefix + m_unit).simplified();
  if (!suffix.isEmpty())
    text += ' ' + suffix;
  return text;
}

bool QtNumericEdit::parseText(const QString& text, double* out) const
{
  const TypedNumber::Reading reading = read(text);
  *out = reading.outcome == TypedNumber::Read ? reading.value : 0.0;
  return reading.outcome == TypedNumber::Read;
}

TypedNumber::Reading QtNumericEdit::read(const QString& text) const
{
  TypedNumber::Form form;
  form.unit = m_unit;
  form.smallPrefixes = m_smallPrefixes;
  form.wholeNumbers = m_wholeNumbers;
  return TypedNumber::read(text, form);
}

void QtNumericEdit::updateToolTip()
{
  QString tip = m_toolTipHead;
  if (!tip.isEmpty())
    tip += "\n";
  tip += " Min = " + formatValue(m_min) + "\n" + " Max = " + formatValue(m_max);
  if (m_stepDefined)
    tip += "\n Step = " + formatValue(m_step);
  m_internalChange = true;
  QLineEdit::setToolTip(tip);
  m_internalChange = false;
}

void QtNumericEdit::leaveEditMode()
{
  applyEditMode(false);
}

void QtNumericEdit::applyEditMode(bool on)
{
  setProperty("edit_mode", on);
  // The style sheet colours the field by the property, so it must be
  // evaluated again.
  style()->unpolish(this);
  style()->polish(this);
  QFont f = font();
  f.setWeight(on ? QFont::Bold : QFont::Normal);
  setFont(f);
}

void QtNumericEdit::showText(const QString& text)
{
  m_internalChange = true;
  setText(text);
  m_internalChange = false;
}

bool QtNumericEdit::canStep(double delta) const
{
  return delta > 0 ? m_value + delta <= m_max : m_value + delta >= m_min;
}

void QtNumericEdit::stepBy(double delta)
{
  if (!canStep(delta))
    return;
  setVal(m_value + delta);
  m_given = true;
}
