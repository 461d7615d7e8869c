#include "tagreader.h"

#include "bufferedio.h"
#include "tagbytesource.h"
#include "tracer.h"
#include "vhfileio.h"

#include <QDataStream>

namespace {

bool readByte(QDataStream* in, char* c)
{
  return in->readRawData(c, 1) == 1;
}

bool readByte(TagByteSource* in, char* c)
{
  return in->readByte(c);
}

bool streamOk(QDataStream* in)
{
  return in->status() == QDataStream::Ok;
}

// A block source reports a failed read as the data's end.
bool streamOk(TagByteSource*)
{
  return true;
}

// Reads past leading blanks; false when the data ends first.
template <class Source>
bool readFirstNonBlank(Source* in, char* c)
{
  do {
    if (!readByte(in, c))
      return false;
  } while (*c == ' ');
  return true;
}

bool missingTagEnd()
{
  return tagScanFailed(VhFileIO::tr("Invalid tag. '}' is missing."));
}

template <class Source>
TagStart scanTagStart(Source* in, QString* name, const TagNameRule& rule)
{
  name->clear();
  char c = 0;
  do {
    if (!readByte(in, &c))
      return TagStart::NoTag;
  } while (c != '{');
  while (true) {
    if (!readByte(in, &c))
      return TagStart::InvalidName;
    if (c == ':')
      return TagStart::Found;
    if (name->size() >= rule.longest || (rule.textOnly && (uchar(c) < 0x20 || uchar(c) > 0x7D)))
      return TagStart::InvalidName;
    name->append(QLatin1Char(c));
  }
}

template <class Source>
bool scanTagField(Source* in, QString* field, char delimiter, bool* closed, int* count)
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
  if (!got || !streamOk(in))
    return false;
  *closed = c == '}';
  if (c == delimiter || c == '}')
    return true;
  field->append(QChar(uchar(c)));
  while (readByte(in, &c)) {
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

template <class Source>
bool scanTagContent(Source* in, QString* field)
{
  bool closed = false;
  int count = 0;
  return scanTagField(in, field, '}', &closed, &count);
}

template <class Source>
bool scanToTagEnd(Source* in)
{
  char c;
  while (readByte(in, &c)) {
    if (c == '}')
      return true;
  }
  return missingTagEnd();
}

template <class Source>
bool scanCopyToTagEnd(Source* in, BufferedIO* store)
{
  char c;
  if (!readFirstNonBlank(in, &c))
    return missingTagEnd();
  do {
    if (c == '}')
      return true;
    if (!store->writeBytes(1, &c))
      return false;
  } while (readByte(in, &c));
  return missingTagEnd();
}

} // namespace

TagStart readTagStart(QDataStream* in, QString* name, const TagNameRule& rule)
{
  return scanTagStart(in, name, rule);
}

TagStart readTagStart(TagByteSource* in, QString* name, const TagNameRule& rule)
{
  return scanTagStart(in, name, rule);
}

bool readTagField(QDataStream* in, QString* field, char delimiter, bool* closed, int* count)
{
  return scanTagField(in, field, delimiter, closed, count);
}

bool readTagField(TagByteSource* in, QString* field, char delimiter, bool* closed, int* count)
{
  return scanTagField(in, field, delimiter, closed, count);
}

bool readTagContent(QDataStream* in, QString* field)
{
  return scanTagContent(in, field);
}

bool readTagContent(TagByteSource* in, QString* field)
{
  return scanTagContent(in, field);
}

bool skipToTagEnd(QDataStream* in)
{
  return scanToTagEnd(in);
}

bool skipToTagEnd(TagByteSource* in)
{
  return scanToTagEnd(in);
}

bool copyToTagEnd(QDataStream* in, BufferedIO* store)
{
  return scanCopyToTagEnd(in, store);
}

bool copyToTagEnd(TagByteSource* in, BufferedIO* store)
{
  return scanCopyToTagEnd(in, store);
}

QString tagField(const QString& content, int index)
{
  return content.section(',', index, index).simplified();
}

bool sampleBlockBytes(const QString& name, qint32* bytes)
{
  bool ok = false;
  *bytes = name.section('-', 1, 1).simplified().toInt(&ok, 10);
  return ok;
}

bool tagScanFailed(const QString& message)
{
  trace(TraceError, message);
  return false;
}
