/*
 * Turns a QSettings map into INI text and back. encode groups keys into sections by the part
 * before the first slash, escapes keys with % codes, escapes values with backslashes and quotes,
 * and writes typed values as @Type(...) texts. decode cuts the text into logical lines with
 * readLine, unescapes each key, and parses each value through ValueReader and textValue. The
 * readWhole set holds keys whose values have commas yet stay one plain text both ways: decode
 * fills it, and encode writes such a value unquoted when it would read back whole.
 */
#include "base/initext.h"

#include <QDataStream>
#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringDecoder>

namespace {

const char HexDigits[] = "0123456789ABCDEF";
const char Eol = '\n';
const QLatin1String GeneralSection("[General]");
const QLatin1String EscapedGeneralSection("[%General]");
const QLatin1String InvalidText("@Invalid()");
const char Utf8Bom[] = "\xef\xbb\xbf";
const int Utf8BomBytes = 3;

bool isHexDigit(char32_t ch)
{
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// ---- writing ----

void appendKey(const QString& key, QByteArray& out)
{
  // A '/' becomes a backslash, which unescapedKey turns back into '/'. Other Latin-1 characters
  // become %XX and the rest %UXXXX; for example, "a b/c" is written a%20b\c.
  for (const QChar qc : key) {
    char16_t ch = qc.unicode();
    if (ch == '/') {
      out += '\\';
    } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
               ch == '_' || ch == '-' || ch == '.') {
      out += char(ch);
    } else if (ch <= 0xFF) {
      out += '%';
      out += HexDigits[ch / 16];
      out += HexDigits[ch % 16];
    } else {
      out += "%U";
      char digits[4];
      // Fills the four digits from the lowest nibble up, so U+4E2D gives %U4E2D.
      for (int i = 3; i >= 0; --i, ch >>= 4)
        digits[i] = HexDigits[ch % 16];
      out.append(digits, 4);
    }
  }
}

char escapeLetter(char16_t ch)
{
  switch (ch) {
  case '\a':
    return 'a';
  case '\b':
    return 'b';
  case '\f':
    return 'f';
  case '\n':
    return 'n';
  case '\r':
    return 'r';
  case '\t':
    return 't';
  case '\v':
    return 'v';
  case '"':
    return '"';
  case '\\':
    return '\\';
  default:
    return 0;
  }
}

// Byte arrays and streamed values hold Latin-1 characters and escape every
// byte outside printable ASCII; other texts are UTF-8. A digit after a
// numeric escape is escaped too, as the reader would take it into the number.
void appendString(const QString& str, QByteArray& out)
{
  // These prefixes mark texts built one byte per character, so 0x7F to 0xFF are escaped as bytes
  // instead of being encoded as UTF-8.
  const bool latin1 = str.startsWith(QLatin1String("@ByteArray(")) ||
                      str.startsWith(QLatin1String("@Variant(")) ||
                      str.startsWith(QLatin1String("@DateTime("));
  // start marks where this value begins in out, so the quotes wrap only this value.
  const qsizetype start = out.size();
  bool needsQuotes = false;
  bool escapeNextIfDigit = false;
  for (qsizetype i = 0; i < str.size(); ++i) {
    const char16_t ch = str.at(i).unicode();
    // A ';' would end the line in readLine and a ',' would split the value into a list, so these
    // characters make the value quoted.
    if (ch == ';' || ch == ',' || ch == '=')
      needsQuotes = true;
    // escapeNextIfDigit stays set through this branch, so a run of hex digits after \x1 is escaped
    // one by one; for example, \x1 followed by "AB" gives \x1\x41\x42, since readNumber would
    // otherwise take A and B into the number.
    if (escapeNextIfDigit && isHexDigit(ch)) {
      out += "\\x" + QByteArray::number(ch, 16);
      continue;
    }
    escapeNextIfDigit = false;
    if (ch == 0) {
      out += "\\0";
      // Read back by readEscape as an octal number, which would also swallow a following digit.
      escapeNextIfDigit = true;
    } else if (const char letter = escapeLetter(ch)) {
      out += '\\';
      out += letter;
    } else if (ch <= 0x1F || (ch >= 0x7F && latin1)) {
      out += "\\x" + QByteArray::number(ch, 16);
      escapeNextIfDigit = true;
    } else if (latin1 || ch < 0x80) {
      out += char(ch);
    } else if (str.at(i).isHighSurrogate() && i + 1 < str.size() &&
               str.at(i + 1).isLowSurrogate()) {
      out += str.mid(i, 2).toUtf8();
      ++i;
    } else {
      out += QString(str.at(i)).toUtf8();
    }
  }
  // The reader drops leading and trailing blanks of an unquoted value, so blanks at either end
  // also force quotes. An empty value gets no quotes.
  if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.back() == ' '))) {
    out.insert(start, '"');
    out += '"';
  }
}

QString streamedText(const QVariant& value)
{
  // QDateTime uses the newer stream version under its own @DateTime( prefix; streamedValue reads
  // each prefix with the same version.
  const bool dateTime = value.metaType().id() == QMetaType::QDateTime;
  QByteArray bytes;
  {
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
    stream << value;
  }
  return QLatin1String(dateTime ? "@DateTime(" : "@Variant(") +
         QLatin1String(bytes.constData(), bytes.size()) + QLatin1Char(')');
}

QString variantText(const QVariant& value)
{
  // A QString or number is written as its text. A text holding a NUL is wrapped as @String(...),
  // and a text starting with '@' gets a second '@' so textValue does not take it for a type; for
  // example, "@x" is written @@x.
  switch (value.metaType().id()) {
  case QMetaType::UnknownType:
    return InvalidText;
  case QMetaType::QByteArray: {
    const QByteArray bytes = value.toByteArray();
    return QLatin1String("@ByteArray(") + QLatin1String(bytes.constData(), bytes.size()) +
           QLatin1Char(')');
  }
  case QMetaType::QKeySequence:
  case QMetaType::QString:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Bool:
  case QMetaType::Float:
  case QMetaType::Double: {
    const QString text = value.toString();
    if (text.contains(QChar::Null))
      return QLatin1String("@String(") + text + QLatin1Char(')');
    return text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
  }
  case QMetaType::QRect: {
    const QRect r = value.toRect();
    // Written as @Rect(x y width height); numbersIn reads it back by splitting on single spaces.
    return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
  }
  case QMetaType::QSize: {
    const QSize s = value.toSize();
    return QString::asprintf("@Size(%d %d)", s.width(), s.height());
  }
  case QMetaType::QPoint: {
    const QPoint p = value.toPoint();
    return QString::asprintf("@Point(%d %d)", p.x(), p.y());
  }
  default:
    return streamedText(value);
  }
}

void appendValue(const QVariant& value, QByteArray& out)
{
  const int type = value.metaType().id();
  // A list of one is written as its item (and read back as a text).
  if (type != QMetaType::QStringList &&
      (type != QMetaType::QVariantList || value.toList().size() == 1)) {
    appendString(variantText(value), out);
    return;
  }
  const QVariantList items = value.toList();
  // An empty list would otherwise write nothing, which reads back as an empty text. @Invalid()
  // reads back as an invalid QVariant instead.
  if (items.isEmpty()) {
    out += InvalidText.latin1();
    return;
  }
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (i != 0)
      out += ", ";
    // Each item goes through variantText, so one typed item carries its @ prefix and makes
    // listValue read every item as a value.
    appendString(variantText(items.at(i)), out);
  }
}

// An empty section name gives [General]. A section named general, in any case, is written
// [%General], which sectionPrefix reads back as the prefix "General/" instead of the root.
QByteArray sectionLine(const QString& section)
{
  QByteArray name;
  appendKey(section, name);
  if (name.isEmpty())
    return GeneralSection.latin1();
  if (name.compare("general", Qt::CaseInsensitive) == 0)
    return EscapedGeneralSection.latin1();
  return '[' + name + ']';
}

// ---- reading ----

bool isSpace(char ch)
{
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

bool isSpecial(char ch)
{
  return ch == '\n' || ch == '\r' || ch == '"' || ch == ';' || ch == '=' || ch == '\\';
}

// One logical line from pos on: leading blanks and comment lines skipped, a
// quoted part or an escaped line break carrying it over to the next line; it
// ends before a line break or a ';' outside quotes. equalsPos is the first
// '=' outside quotes, or -1.
bool readLine(const QByteArray& data, qsizetype& pos, qsizetype& lineStart, qsizetype& lineLen,
              qsizetype& equalsPos)
{
  const qsizetype end = data.size();
  bool inQuotes = false;
  equalsPos = -1;
  lineStart = pos;
  // Blanks and line breaks are all skipped here, so empty lines never make a logical line.
  while (lineStart < end && isSpace(data.at(lineStart)))
    ++lineStart;
  qsizetype i = lineStart;
  while (i < end) {
    const char ch = data.at(i++);
    if (!isSpecial(ch))
      continue;
    if (ch == '=') {
      if (!inQuotes && equalsPos == -1)
        equalsPos = i - 1;
    } else if (ch == '\n' || ch == '\r') {
      // A break at the very start of the line is passed over instead of ending an empty line.
      if (i == lineStart + 1) {
        ++lineStart;
      } else if (!inQuotes) {
        --i;
        break;
      }
    } else if (ch == '\\') {
      // The escaped byte is taken whatever it is, so an escaped '"', ';' or '=' changes nothing
      // here. An escaped CR LF or LF CR pair is taken whole, so the logical line goes on.
      if (i < end) {
        const char escaped = data.at(i++);
        if (i < end) {
          const char next = data.at(i);
          if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
            ++i;
        }
      }
    } else if (ch == '"') {
      inQuotes = !inQuotes;
    } else if (i == lineStart + 1) { // ';' opening a comment line
      while (i < end && data.at(i) != '\n' && data.at(i) != '\r')
        ++i;
      while (i < end && isSpace(data.at(i)))
        ++i;
      // Blanks after the comment are skipped too, so the logical line starts at the next real
      // text.
      lineStart = i;
    } else if (!inQuotes) {
      // pos is left on the ';', so the next call reads it as a comment line; for example, "a=1 ;
      // note" gives "a=1 ", whose trailing blank the value reader drops.
      --i;
      break;
    }
  }
  pos = i;
  lineLen = i - lineStart;
  // lineLen is 0 only when nothing but blanks and comments remain, which ends decode's loop.
  return lineLen > 0;
}

QString unescapedKey(const QByteArray& key)
{
  // Reverses appendKey. A '%' not followed by valid hex digits stays as written, so "%zz" stays
  // "%zz", and a '%' at the very end stays as well.
  const QString decoded = QString::fromUtf8(key);
  QString result;
  qsizetype i = 0;
  while (i < decoded.size()) {
    const QChar ch = decoded.at(i);
    if (ch == QLatin1Char('\\')) {
      result += QLatin1Char('/');
      ++i;
      continue;
    }
    if (ch != QLatin1Char('%') || i == decoded.size() - 1) {
      result += ch;
      ++i;
      continue;
    }
    qsizetype first = i + 1;
    int digits = 2;
    if (decoded.at(first) == QLatin1Char('U')) {
      ++first;
      digits = 4;
    }
    bool ok = false;
    // When fewer than the needed digits remain, ok stays false and the '%' is kept.
    const ushort code = first + digits <= decoded.size()
                            ? QStringView(decoded).mid(first, digits).toUShort(&ok, 16)
                            : 0;
    if (!ok) {
      result += QLatin1Char('%');
      ++i;
      continue;
    }
    result += QChar(code);
    i = first + digits;
  }
  return result;
}

QString sectionPrefix(const QByteArray& line)
{
  // The name runs from after '[' to the first ']' (or to the line's end) and is trimmed. The
  // general section is the root, so its keys get no prefix.
  const qsizetype close = line.indexOf(']');
  const QByteArray name = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed();
  if (name.compare("general", Qt::CaseInsensitive) == 0)
    return QString();
  if (name.compare("%general", Qt::CaseInsensitive) == 0)
    return QString::fromLatin1(name.mid(1)) + QLatin1Char('/');
  return unescapedKey(name) + QLatin1Char('/');
}

char unescapedLetter(char ch)
{
  switch (ch) {
  case 'a':
    return '\a';
  case 'b':
    return '\b';
  case 'f':
    return '\f';
  case 'n':
    return '\n';
  case 'r':
    return '\r';
  case 't':
    return '\t';
  case 'v':
    return '\v';
  case '"':
    return '"';
  case '?':
    return '?';
  case '\'':
    return '\'';
  case '\\':
    return '\\';
  default:
    return 0;
  }
}

// The digit's value in base 8 or 16, or -1.
int digitValue(char ch, int base)
{
  if (ch >= '0' && ch <= (base == 8 ? '7' : '9'))
    return ch - '0';
  if (base == 16 && ch >= 'a' && ch <= 'f')
    return ch - 'a' + 10;
  if (base == 16 && ch >= 'A' && ch <= 'F')
    return ch - 'A' + 10;
  return -1;
}

void appendCode(char32_t code, QString& out)
{
  if (code <= 0xFFFF)
    out += QChar(char16_t(code));
  else
    out += QString::fromUcs4(&code, 1);
}

// A value's text: quotes keep blanks and commas, backslashes escape, and
// commas outside quotes make it a list. Trailing blanks of an unquoted item
// go, unless an escape wrote them.
class ValueReader
{
public:
  explicit ValueReader(const QByteArray& text)
      : m_text(text)
  {
  }

  // True for a list (items in list), false for one text (in text).
  bool read(QString& text, QStringList& list)
  {
    // Walks the text once. Escapes, quotes, unquoted commas and plain runs each move m_pos; the
    // current item builds up in m_item and goes into m_items at each unquoted comma.
    skipBlanks();
    while (m_pos < m_text.size()) {
      const char ch = m_text.at(m_pos);
      if (ch == '\\') {
        // A text that ends inside an escape finishes with no blanks chopped.
        if (!readEscape())
          return finish(text, list, false);
      } else if (ch == '"') {
        ++m_pos;
        m_quoted = true;
        // Quotes toggle and can open and close several times in one item; for example, "a"b"c"
        // reads as abc. A quoted item keeps its trailing blanks.
        m_inQuotes = !m_inQuotes;
        if (!m_inQuotes)
          skipBlanks();
      } else if (ch == ',' && !m_inQuotes) {
        endItem();
        ++m_pos;
        skipBlanks();
      } else {
        readRun();
      }
    }
    return finish(text, list, true);
  }

private:
  void skipBlanks()
  {
    while (m_pos < m_text.size() && (m_text.at(m_pos) == ' ' || m_text.at(m_pos) == '\t'))
      ++m_pos;
    m_keep = m_item.size();
  }

  void chopBlanks()
  {
    while (m_item.size() > m_keep &&
           (m_item.back() == QLatin1Char(' ') || m_item.back() == QLatin1Char('\t')))
      m_item.chop(1);
  }

  void endItem()
  {
    if (!m_quoted)
      chopBlanks();
    m_list = true;
    m_items.append(m_item);
    m_item.clear();
    m_quoted = false;
    m_keep = 0;
  }

  void readRun()
  {
    // j starts past m_pos, so a comma or quote inside quotes, which read() hands to this method,
    // is taken into the item instead of stopping the run at once.
    qsizetype j = m_pos + 1;
    while (j < m_text.size() && m_text.at(j) != '\\' && m_text.at(j) != '"' && m_text.at(j) != ',')
      ++j;
    m_item += m_utf8(QByteArrayView(m_text).sliced(m_pos, j - m_pos));
    m_pos = j;
  }

  // False when the text ends inside the escape.
  bool readEscape()
  {
    ++m_pos;
    if (m_pos >= m_text.size())
      return false;
    const char ch = m_text.at(m_pos++);
    // An unknown escape such as \q adds nothing, and neither does \x when no hex digit follows.
    if (const char letter = unescapedLetter(ch)) {
      m_item += QLatin1Char(letter);
    } else if (ch == 'x' && m_pos < m_text.size() && isHexDigit(uchar(m_text.at(m_pos)))) {
      return readNumber(16);
    } else if (ch == 'x') {
      if (m_pos >= m_text.size())
        return false;
    } else if (ch >= '0' && ch <= '7') {
      // Steps back so the first octal digit is part of the number; for example, \101 gives 'A'.
      --m_pos;
      return readNumber(8);
    } else if ((ch == '\n' || ch == '\r') && m_pos < m_text.size()) {
      const char next = m_text.at(m_pos);
      if ((next == '\n' || next == '\r') && next != ch)
        ++m_pos;
    }
    m_keep = m_item.size();
    return true;
  }

  bool readNumber(int base)
  {
    char32_t code = 0;
    // Takes every following digit of the base with no length limit, which is why appendString
    // escapes a hex digit after a numeric escape. The method returns false when the text ends
    // right after the number.
    while (m_pos < m_text.size()) {
      const char ch = m_text.at(m_pos);
      const int digit = digitValue(ch, base);
      if (digit < 0)
        break;
      code = code * base + char32_t(digit);
      ++m_pos;
    }
    appendCode(code, m_item);
    m_keep = m_item.size();
    return m_pos < m_text.size();
  }

  bool finish(QString& text, QStringList& list, bool chop)
  {
    if (chop && !m_quoted)
      chopBlanks();
    if (m_list) {
      // The last item is added even when empty, so "a," gives the items a and "".
      m_items.append(m_item);
      list = m_items;
    } else {
      text = m_item;
    }
    return m_list;
  }

  // A reference to the text, so the reader must not outlive it; valueOf uses a temporary within
  // one expression.
  const QByteArray& m_text;
  QStringDecoder m_utf8{QStringDecoder::Utf8};
  qsizetype m_pos = 0;
  QString m_item;
  QStringList m_items;
  // How much of m_item chopBlanks leaves alone. It is moved past every escape and number, so a\t
  // followed by two spaces keeps its tab while the spaces go.
  qsizetype m_keep = 0;
  bool m_list = false;
  bool m_inQuotes = false;
  bool m_quoted = false;
};

QList<int> numbersIn(const QString& text, qsizetype open)
{
  QList<int> numbers;
  // Takes the text between the parenthesis at open and the last character, split on single spaces.
  // A part that is not a number counts as 0, and a doubled space makes an extra part, so "@Size(3
  // 4)" stays a plain text.
  for (const QString& part : text.mid(open + 1, text.size() - open - 2).split(QLatin1Char(' ')))
    numbers << part.toInt();
  return numbers;
}

QVariant streamedValue(const QString& text)
{
  // '@DateTime(' and '@Variant(' are 10 and 9 characters long. The trailing ')' stays in the bytes
  // after the streamed value.
  const bool dateTime = text.at(1) == QLatin1Char('D');
  QByteArray bytes = text.mid(dateTime ? 10 : 9).toLatin1();
  QDataStream stream(&bytes, QIODevice::ReadOnly);
  stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
  QVariant value;
  stream >> value;
  return value;
}

QVariant textValue(const QString& text)
{
  // A known @Type(...) text becomes its value and "@@" loses one '@'. Any other text starting with
  // '@', including a malformed @Rect, is kept as written.
  if (!text.startsWith(QLatin1Char('@')))
    return text;
  if (text.endsWith(QLatin1Char(')'))) {
    // Skips the 11 characters of "@ByteArray(" and drops the closing ')'.
    if (text.startsWith(QLatin1String("@ByteArray(")))
      return text.mid(11, text.size() - 12).toLatin1();
    if (text.startsWith(QLatin1String("@String(")))
      return text.mid(8, text.size() - 9);
    if (text.startsWith(QLatin1String("@Variant(")) || text.startsWith(QLatin1String("@DateTime(")))
      return streamedValue(text);
    if (text.startsWith(QLatin1String("@Rect("))) {
      const QList<int> n = numbersIn(text, 5);
      if (n.size() == 4)
        return QRect(n[0], n[1], n[2], n[3]);
    } else if (text.startsWith(QLatin1String("@Size("))) {
      const QList<int> n = numbersIn(text, 5);
      if (n.size() == 2)
        return QSize(n[0], n[1]);
    } else if (text.startsWith(QLatin1String("@Point("))) {
      const QList<int> n = numbersIn(text, 6);
      if (n.size() == 2)
        return QPoint(n[0], n[1]);
    } else if (text == InvalidText) {
      return QVariant();
    }
  }
  if (text.startsWith(QLatin1String("@@")))
    return text.mid(1);
  return text;
}

// Texts stay texts; one "@Type(...)" item makes every item a value of its own.
QVariant listValue(const QStringList& items)
{
  QStringList texts = items;
  for (QString& text : texts) {
    if (!text.startsWith(QLatin1Char('@')))
      continue;
    if (text.startsWith(QLatin1String("@@"))) {
      text.remove(0, 1);
      continue;
    }
    // Values are built from the unchanged items, so "@@" items lose their '@' inside textValue and
    // plain items become QString variants.
    QVariantList values;
    for (const QString& item : items)
      values << textValue(item);
    return values;
  }
  return texts;
}

QVariant valueOf(const QByteArray& text)
{
  QString single;
  QStringList items;
  return ValueReader(text).read(single, items) ? listValue(items) : textValue(single);
}

// A value as a hand edit leaves it: commas, yet no quote, escape or typed
// item that would make it a list of values on purpose.
bool isPlainWithCommas(const QByteArray& value)
{
  if (!value.contains(',') || value.contains('"') || value.contains('\\'))
    return false;
  for (const QByteArray& item : value.split(','))
    if (item.trimmed().startsWith('@'))
      return false;
  return true;
}

// Whether a text written without quotes reads back whole as itself.
bool writesPlain(const QString& text)
{
  const QByteArray bytes = text.toUtf8();
  // The reader trims the value, a ';' would end the line, and a control byte such as a line break
  // would cut it, so any of these makes the text unfit to write plain.
  if (!isPlainWithCommas(bytes) || bytes != bytes.trimmed())
    return false;
  for (const char ch : bytes)
    if (ch == ';' || (uchar(ch) < 0x20))
      return false;
  return true;
}

} // namespace

QByteArray IniText::encode(const QSettings::SettingsMap& map, const QSet<QString>& readWhole)
{
  // Sections in name order, the keys of each in the map's order.
  QMap<QString, QList<QPair<QString, QVariant>>> sections;
  for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
    // A key without '/' falls into the unnamed section, written [General]. With slash at -1,
    // mid(slash + 1) keeps the whole key.
    const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
    const QString section = slash < 0 ? QString() : it.key().left(slash);
    sections[section].append({it.key().mid(slash + 1), it.value()});
  }
  QByteArray out;
  for (auto it = sections.constBegin(); it != sections.constEnd(); ++it) {
    if (it != sections.constBegin())
      out += Eol;
    out += sectionLine(it.key()) + Eol;
    for (const auto& [key, value] : it.value()) {
      appendKey(key, out);
      out += '=';
      // Built as section + '/' + key, the same form decode stores in readWhole.
      const QString fullKey = it.key().isEmpty() ? key : it.key() + '/' + key;
      // A text read whole is written back as it stands; for example, "red, green" is written bare
      // instead of quoted, as long as writesPlain shows it reads back whole.
      if (readWhole.contains(fullKey) && value.typeId() == QMetaType::QString &&
          writesPlain(value.toString()))
        out += value.toString().toUtf8();
      else
        appendValue(value, out);
      out += Eol;
    }
  }
  return out;
}

QSettings::SettingsMap IniText::decode(const QByteArray& text, QSet<QString>* readWhole)
{
  QSettings::SettingsMap map;
  QString section;
  // A leading UTF-8 byte order mark is skipped.
  qsizetype pos = text.startsWith(Utf8Bom) ? Utf8BomBytes : 0;
  qsizetype lineStart = 0;
  qsizetype lineLen = 0;
  qsizetype equalsPos = -1;
  while (readLine(text, pos, lineStart, lineLen, equalsPos)) {
    const QByteArray line = text.mid(lineStart, lineLen);
    // A line starting with '[' sets the prefix for the keys below it; anything after its ']' is
    // ignored.
    if (line.startsWith('[')) {
      section = sectionPrefix(line);
      continue;
    }
    if (equalsPos < 0)
      continue;
    // equalsPos counts from the start of text, so lineStart is taken off to index into line.
    const QString key = unescapedKey(line.left(equalsPos - lineStart).trimmed());
    if (key.isEmpty())
      continue;
    const QByteArray value = line.mid(equalsPos - lineStart + 1);
    // When readWhole is given, a value with commas but nothing marking a list stays one trimmed
    // text; for example, "a=red, green" gives the text "red, green" and notes key a. A key seen
    // twice keeps its last value.
    if (readWhole && isPlainWithCommas(value)) {
      map.insert(section + key, QString::fromUtf8(value.trimmed()));
      readWhole->insert(section + key);
    } else {
      map.insert(section + key, valueOf(value));
    }
  }
  return map;
}
