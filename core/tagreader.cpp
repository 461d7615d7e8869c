/*
 * Scans tags of the form "{name: content}" from a TagByteSource: readTagStart finds the brace and
 * the name, the field readers take pieces ended by a delimiter or "}", and the skip and copy
 * functions consume the rest up to "}". Field bytes are gathered raw and decoded once by tagText,
 * UTF-8 first and Latin-1 otherwise. Each reader that collects text stops at its bound.
 */
#include "core/tagreader.h"

#include "base/tracer.h"
#include "core/tagbytesource.h"
#include "core/vhfileio.h"

#include <QStringDecoder>

namespace {

// Reads past leading blanks; false when the data ends first.
bool readFirstNonBlank(TagByteSource* in, char* c)
{
  do {
    if (!in->readByte(c))
      return false;
  } while (*c == ' ');
  return true;
}

// A tag's text as other programs write it too: UTF-8 where its bytes are
// valid UTF-8 (plain ASCII is), Latin-1, as this program writes, otherwise.
QString tagText(const std::string& bytes)
{
  const QByteArrayView view(bytes.data(), qsizetype(bytes.size()));
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString text = utf8(view);
  // The stateless decoder flags any invalid sequence, so a lone Latin-1 byte such as 0xE9 followed
  // by ASCII falls back to Latin-1.
  return utf8.hasError() ? QString::fromLatin1(view) : text;
}

bool missingTagEnd()
{
  return traceFailure(VhFileIO::tr("Invalid tag. '}' is missing."));
}

} // namespace

TagStart readTagStart(TagByteSource* in, QString* name, const TagNameRule& rule)
{
  name->clear();
  char c = 0;
  do {
    if (!in->readByte(&c))
      return TagStart::NoTag;
  } while (c != '{');
  while (true) {
    if (!in->readByte(&c))
      return TagStart::InvalidName;
    if (c == ':')
      return TagStart::Found;
    // The bound is checked only on bytes other than ':', so a name of exactly rule.longest
    // characters is still found when the next byte is ':'.
    if (name->size() >= rule.longest || (rule.textOnly && (uchar(c) < 0x20 || uchar(c) > 0x7D)))
      return TagStart::InvalidName;
    name->append(QLatin1Char(c));
  }
}

bool readTagFieldBytes(TagByteSource* in, std::string* field, char delimiter, bool* closed,
                       int* count, int limit)
{
  *count = 0;
  field->clear();
  char c;
  const bool got = readFirstNonBlank(in, &c);
  *count = 1;
  if (!got)
    return false;
  *closed = c == '}';
  if (c == delimiter || c == '}')
    return true;
  field->push_back(c);
  // Bytes from 0x7E up are Latin-1 text and stay part of the field. The
  // buffered bytes are scanned in place: a marker list can hold an entry
  // per sample.
  auto ends = [delimiter](char b) { return b == delimiter || b == '}' || uchar(b) < 0x20; };
  const char* data = nullptr;
  while (const int available = in->buffered(&data)) {
    int k = 0;
    while (k < available && !ends(data[k]))
      ++k;
    const int room = limit - int(field->size());
    // Example: limit 1024, a field already holding 1000 bytes and a buffer of 30 field bytes gives
    // room 24 and k 30, so 25 bytes are skipped and counted and the call fails.
    if (k > room) {
      in->skip(room + 1);
      *count += room + 1;
      *closed = false;
      trace(TraceError, VhFileIO::tr("Tag content exceeds limit."));
      return false;
    }
    field->append(data, size_t(k));
    *count += k;
    // A control byte ends the field like the delimiter: it is consumed and counted, and closed is
    // true only for "}".
    if (k < available) {
      in->skip(k + 1);
      ++*count;
      *closed = data[k] == '}';
      return true;
    }
    in->skip(k);
  }
  *closed = false;
  return true;
}

bool readTagField(TagByteSource* in, QString* field, char delimiter, bool* closed, int* count)
{
  std::string bytes;
  const bool ok = readTagFieldBytes(in, &bytes, delimiter, closed, count);
  *field = tagText(bytes);
  return ok;
}

bool readTagContent(TagByteSource* in, QString* field, int limit)
{
  bool closed = false;
  int count = 0;
  std::string bytes;
  const bool ok = readTagFieldBytes(in, &bytes, '}', &closed, &count, limit);
  *field = tagText(bytes);
  return ok;
}

bool skipToTagEnd(TagByteSource* in)
{
  char c;
  while (in->readByte(&c)) {
    if (c == '}')
      return true;
  }
  return missingTagEnd();
}

bool copyToTagEnd(TagByteSource* in, QByteArray* store, qint64 limit)
{
  char c;
  if (!readFirstNonBlank(in, &c))
    return missingTagEnd();
  do {
    if (c == '}')
      return true;
    // The bound is checked before each append, so store never exceeds limit bytes, and the source
    // stands after the byte that did not fit.
    if (store->size() >= limit)
      return false;
    store->append(c);
  } while (in->readByte(&c));
  return missingTagEnd();
}

QString tagField(const QString& content, int index)
{
  return content.section(',', index, index).simplified();
}

bool sampleBlockBytes(const QString& name, qint64* bytes)
{
  bool ok = false;
  *bytes = name.section('-', 1, 1).simplified().toLongLong(&ok, 10);
  return ok;
}
