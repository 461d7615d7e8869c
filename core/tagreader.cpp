#include "tagreader.h"

#include "tagbytesource.h"
#include "tracer.h"
#include "vhfileio.h"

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
    if (name->size() >= rule.longest || (rule.textOnly && (uchar(c) < 0x20 || uchar(c) > 0x7D)))
      return TagStart::InvalidName;
    name->append(QLatin1Char(c));
  }
}

bool readTagField(TagByteSource* in, QString* field, char delimiter, bool* closed, int* count)
{
  *count = 0;
  // Emptied, not cleared, so that a field read again keeps its room: a
  // marker list reads one field per entry.
  field->truncate(0);
  if (field->capacity() <= TagFieldLimit)
    field->reserve(TagFieldLimit + 1);
  char c;
  const bool got = readFirstNonBlank(in, &c);
  *count = 1;
  if (!got)
    return false;
  *closed = c == '}';
  if (c == delimiter || c == '}')
    return true;
  field->append(QChar(uchar(c)));
  while (in->readByte(&c)) {
    ++*count;
    *closed = c == '}';
    // Bytes from 0x7E up are Latin-1 text and stay part of the field.
    if (c == delimiter || c == '}' || uchar(c) < 0x20)
      return true;
    if (field->size() >= TagFieldLimit) {
      trace(TraceError, VhFileIO::tr("Tag content exceeds limit."));
      return false;
    }
    field->append(QChar(uchar(c)));
  }
  return true;
}

bool readTagContent(TagByteSource* in, QString* field)
{
  bool closed = false;
  int count = 0;
  return readTagField(in, field, '}', &closed, &count);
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
