#include "import/matfileaccess.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "core/fullscale.h"
#include "core/samplestore.h"

#include <QBuffer>
#include <QDataStream>
#include <QTemporaryFile>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include <zlib.h>

namespace {

const quint32 MatrixType = 14;
const quint32 CompressedType = 15;
// Double and single, the integer classes from Int8 to UInt64: their values
// read as numbers. The classes below (cell, struct, object, char, sparse)
// hold no plain value array.
const quint32 FirstNumericClass = 6;
const quint32 LastClass = 15;
const int MaxNameLength = 1024;
// Inflation and conversion windows: large, so big variables stream quickly.
const int Window = 64 * 1024;
// Listing keeps this much of an inflated element: flags, dimensions, the
// name and the first data tag stand in it.
const qint64 HeaderBytes = 64 * 1024;
const int TagBytes = 8;
// The descriptive text, the subsystem offset, the version and the byte order.
const qint64 FileHeadBytes = 128;
const int LargestValue = 8; // bytes of the widest numeric type

qint64 roundUp8(qint64 pos)
{
  return (pos + 7) / 8 * 8;
}

QString asciiUpToZero(const char* bytes, int size)
{
  int n = 0;
  while (n < size && bytes[n] != 0)
    ++n;
  return QString::fromLatin1(bytes, n);
}

QString hex(qint64 v, int digits)
{
  return QString::number(v, 16).toUpper().rightJustified(digits, '0');
}

// One little-endian value of a MAT numeric type, as a double.
double valueAt(const char* p, int dataType)
{
  switch (dataType) {
  case 1:
    return qint8(*p);
  case 2:
    return quint8(*p);
  case 3:
    return qFromLittleEndian<qint16>(p);
  case 4:
    return qFromLittleEndian<quint16>(p);
  case 5:
    return qFromLittleEndian<qint32>(p);
  case 6:
    return qFromLittleEndian<quint32>(p);
  case 7:
    return qFromLittleEndian<float>(p);
  case 9:
    return qFromLittleEndian<double>(p);
  case 12:
    return double(qFromLittleEndian<qint64>(p));
  case 13:
    return double(qFromLittleEndian<quint64>(p));
  default:
    return 0.0;
  }
}

// The integer classes from Int8 to UInt64: their values are codes of
// these bits, signed and unsigned in turn.
const quint32 FirstIntegerClass = 8;
const int IntegerClassBits[] = {8, 8, 16, 16, 32, 32, 64, 64};

bool isIntegerClass(quint32 arrayClass)
{
  return arrayClass >= FirstIntegerClass && arrayClass <= LastClass;
}

// A value of a variable of this class at full scale 1.0: a float class holds
// it so, an integer class holds a code, placed on 16-bit words.
double fullScaleValue(double value, quint32 arrayClass)
{
  if (!isIntegerClass(arrayClass))
    return value;
  const quint32 index = arrayClass - FirstIntegerClass;
  return FullScale::ofCode(value, IntegerClassBits[index], index % 2 == 0);
}

// Writes the bytes of [at, at + n) that lie outside [skipFrom, skipTo): the
// skipped range becomes a hole, so positions behind it keep their place.
bool writeOutside(QIODevice* out, qint64 at, const char* data, qint64 n, qint64 skipFrom,
                  qint64 skipTo)
{
  const qint64 end = at + n;
  const qint64 firstEnd = qMin(end, qMax(at, skipFrom));
  if (firstEnd > at && out->write(data, firstEnd - at) != firstEnd - at)
    return false;
  const qint64 second = qMax(firstEnd, qMin(end, skipTo));
  if (second >= end)
    return true;
  return (out->pos() == second || out->seek(second)) &&
         out->write(data + (second - at), end - second) == end - second;
}

// A value a waveform has no level for: NaN, Inf, or beyond a float sample.
bool refuseValue(qint64 sample, double re, double im)
{
  const QString values = QString("(%1, %2)").arg(re, 0, 'g', 6).arg(im, 0, 'g', 6);
  if (!std::isfinite(re) || !std::isfinite(im))
    return traceFailure(MatFileAccess::tr("Sample %1 of the variable is not a finite number "
                                          "(NaN or Inf): %2. A waveform has no level for it.")
                            .arg(sample + 1)
                            .arg(values));
  return traceFailure(MatFileAccess::tr("Sample %1 of the variable lies beyond what a sample "
                                        "can hold: %2.")
                          .arg(sample + 1)
                          .arg(values));
}

class Inflater
{
public:
  Inflater() { ok = inflateInit(&z) == Z_OK; }
  ~Inflater()
  {
    if (ok)
      inflateEnd(&z);
  }
  z_stream z{};
  bool ok = false;
};

} // namespace

MatDirectory::MatDirectory(const MatDirectory& other)
    : text(other.text)
    , level(other.level)
{
  for (const MatVariable* v : other.variables)
    variables.append(new MatVariable(*v));
}

MatDirectory& MatDirectory::operator=(const MatDirectory& other)
{
  if (this != &other) {
    MatDirectory copy(other);
    std::swap(variables, copy.variables);
    text = other.text;
    level = other.level;
  }
  return *this;
}

MatDirectory::~MatDirectory()
{
  clear();
}

void MatDirectory::clear()
{
  qDeleteAll(variables);
  variables.clear();
}

MatFileAccess::MatFileAccess() = default;

bool MatFileAccess::open(const QString& name)
{
  return openFile(name);
}

MatDirectory& MatFileAccess::variables()
{
  return directory;
}

QString MatFileAccess::className(int arrayClass)
{
  static const char* const names[] = {"Cell",   "Struct", "Object", "Char",  "Sparse",
                                      "Double", "Single", "Int8",   "UInt8", "Int16",
                                      "UInt16", "Int32",  "UInt32", "Int64", "UInt64"};
  if (arrayClass < 1 || arrayClass > int(LastClass))
    return "Unknown";
  return names[arrayClass - 1];
}

bool MatFileAccess::isNumericClass(quint32 arrayClass)
{
  return arrayClass >= FirstNumericClass && arrayClass <= LastClass;
}

int MatFileAccess::dataTypeSize(int dataType)
{
  switch (dataType) {
  case 1:
  case 2:
    return 1;
  case 3:
  case 4:
    return 2;
  case 5:
  case 6:
  case 7:
    return 4;
  case 9:
  case 12:
  case 13:
    return 8;
  default:
    return 0;
  }
}

quint32 MatFileAccess::elementCount(quint32 bytes, int dataType)
{
  const int size = dataTypeSize(dataType);
  return size ? bytes / quint32(size) : 0;
}

bool MatFileAccess::readDirectory()
{
  directory.clear();
  directory.text.clear();
  directory.level = 0;
  valid = false;
  trace(TraceInfo, tr("Reading directory structure from file ") + file.fileName());
  if (!file.isOpen())
    return false;
  QDataStream s(&file);
  s.setByteOrder(QDataStream::LittleEndian);
  if (!readHeader(s)) {
    hexDump(s);
    return false;
  }
  // What the listing finds holds in the file as it is now; what it found
  // before a fault it meets stays usable.
  valid = sealStamp(FileHeadBytes);
  if (!valid)
    return false;
  abort = false;
  // A file of thousands of variables is listed with progress and Cancel.
  ProgressLoop progress = progressLoop();
  while (true) {
    if (!progress.poll(file.pos(), file.size())) {
      directory.clear();
      valid = false;
      return false;
    }
    quint32 tag = 0;
    s >> tag;
    if (s.status() != QDataStream::Ok)
      return true;
    bool ok;
    if (tag >> 16)
      ok = readSmallElement(s, tag);
    else if (tag == MatrixType)
      ok = readMatrixElement(s);
    else if (tag == CompressedType)
      ok = readCompressedElement(s);
    else
      ok = readRegularElement(s, tag);
    if (!ok) {
      hexDump(s);
      return false;
    }
    if (s.atEnd())
      return true;
  }
}

bool MatFileAccess::readHeader(QDataStream& s)
{
  trace(TraceInfo, tr("Reading file header..."));
  s.device()->seek(0);
  const QString notLevel5 = tr("This file does not seem to be a level 5 MAT.file.");
  char text[116];
  if (s.readRawData(text, 4) != 4)
    return traceFailure(tr("Cannot read inital 4 bytes from file."));
  if (text[0] == 0 && text[1] == 0 && text[2] == 0 && text[3] == 0)
    return traceFailure(notLevel5);
  if (s.readRawData(text + 4, 112) != 112)
    return traceFailure(tr("Cannot read descriptive text."));
  directory.text = asciiUpToZero(text, 116);
  char subsys[8];
  if (s.readRawData(subsys, 8) != 8)
    return traceFailure(tr("Cannot read subsys data offset."));
  // The version 0x0100 and the mark "MI" in the writer's byte order: a
  // little-endian file holds the bytes 00 01 and "IM".
  char version[2];
  if (s.readRawData(version, 2) != 2)
    return traceFailure(tr("Cannot read version tag."));
  const bool littleVersion = version[0] == 0x00 && version[1] == 0x01;
  if (!littleVersion && !(version[0] == 0x01 && version[1] == 0x00))
    return traceFailure(notLevel5);
  directory.level = 5;
  char mark[2];
  if (s.readRawData(mark, 2) != 2)
    return traceFailure(tr("Cannot read endian indicator tag."));
  const bool littleMark = mark[0] == 'I' && mark[1] == 'M';
  if (!littleMark && !(mark[0] == 'M' && mark[1] == 'I'))
    return traceFailure(tr("Invalid endian indicator tag."));
  // Read in either order, such a file's values would be wrong.
  if (littleVersion != littleMark)
    return traceFailure(tr("The version bytes (%1) and the byte-order mark ('%2') disagree: "
                           "the byte order of the file's values is not known.")
                            .arg(littleVersion ? "00 01" : "01 00", littleMark ? "IM" : "MI"));
  return littleVersion ||
         traceFailure(tr("The file is a big-endian MAT file, which cannot be imported."));
}

bool MatFileAccess::readSmallElement(QDataStream& s, quint32 tag)
{
  trace(TraceInfo, tr("Evaluating small data element..."));
  const quint32 type = tag & 0xFFFF;
  const quint32 bytes = tag >> 16;
  if (type > 18)
    return traceFailure(tr("Invalid data type: ") + QString::number(type));
  if (bytes > 4)
    return traceFailure(tr("Invalid data length: ") + QString::number(bytes));
  auto* v = new MatVariable;
  v->dataPos = s.device()->pos();
  v->byteCount = bytes;
  v->dataType = type;
  v->elementCount = elementCount(bytes, int(type));
  v->smallElement = true;
  directory.variables.append(v);
  if (!s.device()->seek(v->dataPos + 4))
    trace(TraceInfo, tr("End of file reached."));
  return true;
}

bool MatFileAccess::readRegularElement(QDataStream& s, quint32 type)
{
  trace(TraceInfo, tr("Evaluating regular, uncompressed data element..."));
  quint32 bytes = 0;
  s >> bytes;
  if (s.status() != QDataStream::Ok)
    return traceFailure(tr("Cannot read number of bytes of matrix element."));
  auto* v = new MatVariable;
  v->dataPos = s.device()->pos();
  v->byteCount = bytes;
  v->dataType = type;
  v->elementCount = elementCount(bytes, int(type));
  directory.variables.append(v);
  if (!s.device()->seek(v->dataPos + roundUp8(bytes)))
    trace(TraceInfo, tr("End of file reached."));
  return true;
}

namespace {

// The sub-elements of a matrix: each reader returns the bytes it consumed
// behind the 8 tag bytes, or -1 after logging its failure.
qint64 refused(const QString& message)
{
  trace(TraceError, message);
  return -1;
}

struct SubElement
{
  quint32 type = 0;
  quint32 size = 0;
  qint64 start = 0; // behind the tag
};

// A numeric sub-element: where its values stand, their type and count, and
// where the next sub-element begins. Up to 4 bytes of values can stand in
// the tag's second word.
struct DataSection
{
  quint32 type = 0;
  quint32 count = 0;
  qint64 pos = 0;
  qint64 next = 0;
};

bool isSmall(const SubElement& e)
{
  return (e.type >> 16) >= 1 && (e.type >> 16) <= 4;
}

bool isDataTag(const SubElement& e)
{
  return e.type < MatrixType || (isSmall(e) && (e.type & 0xFFFF) < MatrixType);
}

bool dataSection(const SubElement& e, DataSection& d)
{
  const bool small = isSmall(e);
  d.type = small ? (e.type & 0xFFFF) : e.type;
  const int size = MatFileAccess::dataTypeSize(int(d.type));
  if (size == 0)
    return traceFailure(MatFileAccess::tr("Size of data sub element is zero."));
  d.count = (small ? (e.type >> 16) : e.size) / quint32(size);
  d.pos = small ? e.start - 4 : e.start;
  d.next = e.start + (small ? 0 : roundUp8(qint64(d.count) * size));
  return true;
}

qint64 readArrayFlags(QDataStream& s, MatVariable& v)
{
  trace(TraceInfo, MatFileAccess::tr("    Evaluating array flags."));
  quint32 flags = 0;
  s >> flags;
  if (s.status() != QDataStream::Ok)
    return refused(MatFileAccess::tr("Cannot read array flags from subelement."));
  const quint32 arrayClass = flags & 0xFF;
  if (arrayClass > LastClass)
    return refused(MatFileAccess::tr("Invalid class ID in array flags subelement."));
  const quint32 bits = (flags >> 8) & 0xFF;
  v.arrayClass = arrayClass;
  v.isComplex = bits & 0x08;
  v.isGlobal = bits & 0x04;
  v.isLogical = bits & 0x02;
  quint32 unused = 0;
  s >> unused;
  if (s.status() != QDataStream::Ok)
    return refused(MatFileAccess::tr("Cannot read unused bytes of array flags subelement."));
  return 8;
}

qint64 readName(QDataStream& s, MatVariable& v, quint32 size)
{
  trace(TraceInfo, MatFileAccess::tr("    Evaluating array name (%1 bytes).").arg(size));
  if (size > MaxNameLength)
    return refused(MatFileAccess::tr("Length of name subelement is > 1024 characters."));
  char name[MaxNameLength];
  if (s.readRawData(name, int(size)) != int(size))
    return refused(MatFileAccess::tr("Name subelement cannot be read entirely."));
  v.name = asciiUpToZero(name, int(size));
  trace(TraceInfo, MatFileAccess::tr("      Name: '%1'").arg(v.name));
  return size;
}

// A name of up to 4 characters stands in the tag's second word.
qint64 readSmallName(QDataStream& s, MatVariable& v, const SubElement& e)
{
  trace(TraceInfo, MatFileAccess::tr("    Evaluating array name (< 4 bytes)."));
  char name[4];
  if (!s.device()->seek(e.start - 4) || s.readRawData(name, 4) != 4)
    return refused(MatFileAccess::tr("Name subelement cannot be read entirely."));
  v.name = asciiUpToZero(name, int(e.type >> 16));
  trace(TraceInfo, MatFileAccess::tr("      Name: '%1'").arg(v.name));
  return 0;
}

qint64 readDimensions(QDataStream& s, MatVariable& v, const SubElement& e, qint64 end)
{
  trace(TraceInfo, MatFileAccess::tr("    Evaluating dimensions array (%1 bytes).").arg(e.size));
  v.dimensions.clear();
  const QString message = MatFileAccess::tr("Cannot read dimension information from subelement.");
  // Sizes beyond the matrix cannot be dimensions; do not collect them.
  if (e.start + e.size > end)
    return refused(message);
  const quint32 values = e.size / 4;
  for (quint32 k = 0; k < values; ++k) {
    qint32 d = 0;
    s >> d;
    if (s.status() != QDataStream::Ok)
      return refused(message);
    v.dimensions.append(d);
  }
  qint64 consumed = 4 * qint64(values);
  if (values % 2) {
    qint32 padding = 0;
    s >> padding;
    if (s.status() != QDataStream::Ok)
      return refused(message);
    consumed += 4;
  }
  return consumed;
}

} // namespace

bool MatFileAccess::readMatrixElement(QDataStream& s, bool headerOnly)
{
  trace(TraceInfo, tr("Evaluating matrix element..."));
  QIODevice* dev = s.device();
  quint32 bytes = 0;
  s >> bytes;
  if (s.status() != QDataStream::Ok)
    return traceFailure(tr("Cannot read number of bytes of matrix element."));
  trace(TraceInfo, tr("  Data size is ") + tr("%1 bytes.").arg(bytes));
  auto v = std::make_unique<MatVariable>();
  v->dataType = MatrixType;
  v->dataPos = dev->pos();
  v->byteCount = bytes;
  const qint64 end = v->dataPos + bytes;
  // An element that claims more bytes than the file holds (libsndfile's
  // writer declares 8 too many) is the last one: it is read up to the end
  // of the file, and kept when every part of it stands there.
  const bool pastEnd = !headerOnly && end > dev->size();

  bool flagsSeen = false;
  bool dimsSeen = false;
  bool nameSeen = false;
  while (true) {
    SubElement e;
    s >> e.type >> e.size;
    if (s.status() != QDataStream::Ok && !pastEnd)
      return traceFailure(tr("Cannot read inner matrix element tag."));
    e.start = dev->pos();
    if (s.status() != QDataStream::Ok ||
        (pastEnd && !isSmall(e) && e.start + qint64(e.size) > dev->size()))
      break;
    const quint32 low = e.type & 0xFFFF;
    const bool small = isSmall(e);
    qint64 consumed;
    bool known = true;
    if (flagsSeen && dimsSeen && nameSeen && isDataTag(e)) {
      trace(TraceInfo, tr("    Evaluating data section."));
      DataSection d;
      if (!dataSection(e, d))
        return false;
      if (v->realPos == 0) {
        v->realPos = d.pos;
        v->realType = d.type;
        v->realCount = d.count;
        v->afterRealPos = d.next;
      } else {
        v->imagPos = d.pos;
        v->imagType = d.type;
        v->imagCount = d.count;
      }
      consumed = d.next - e.start;
    } else if (e.type == 6 && !flagsSeen) {
      consumed = readArrayFlags(s, *v);
      flagsSeen = consumed >= 0;
    } else if (e.type == 1 && flagsSeen && !nameSeen) {
      consumed = readName(s, *v, e.size);
      nameSeen = consumed >= 0;
    } else if (low == 1 && small && flagsSeen && !nameSeen) {
      consumed = readSmallName(s, *v, e);
      nameSeen = consumed >= 0;
    } else if (e.type == 5 && flagsSeen && !dimsSeen) {
      consumed = readDimensions(s, *v, e, end);
      dimsSeen = consumed >= 0;
    } else {
      known = false;
      trace(TraceWarning, tr("Unknown sub element detected (%1 bytes): ").arg(e.size) +
                              QString(" 0x%1").arg(hex(e.type, 8)));
      consumed = e.size;
    }
    if (consumed < 0)
      return false;
    // An unknown sub-element without bytes is no sub-element at all (zeros
    // behind the tag, say): walking on would step 8 bytes at a time through
    // the rest of the element, a warning each. A second name or dimensions
    // element counts as unknown, so repeated empty ones end the walk too.
    const bool emptyUnknown = !known && e.size == 0;
    // Padding counts from the sub-element: elements behind a compressed
    // one need not stand on a multiple of 8 in the file.
    const qint64 next = e.start + roundUp8(consumed);
    // A head read alone ends where the part that was kept ends; the rest
    // is read when the variable is converted.
    const bool headEnds = headerOnly && next + TagBytes > dev->size();
    if (emptyUnknown || next >= end || headEnds || !dev->seek(next))
      break;
  }
  if (pastEnd) {
    dev->seek(dev->size());
    const bool whole =
        flagsSeen && dimsSeen && nameSeen && v->realPos != 0 && (!v->isComplex || v->imagPos != 0);
    if (!whole)
      return endsCutOff();
    trace(
        TraceWarning,
        tr("The last element claims more bytes than the file holds; the directory ends with it."));
    directory.variables.append(v.release());
    return true;
  }
  directory.variables.append(v.release());
  if (!dev->seek(end))
    trace(TraceInfo, tr("End of file reached."));
  return true;
}

bool MatFileAccess::endsCutOff()
{
  trace(TraceWarning,
        tr("The last element is cut off by the end of the file; the directory ends before it."));
  return true;
}

bool MatFileAccess::readCompressedElement(QDataStream& s)
{
  trace(TraceInfo, tr("Entering compressed element..."));
  quint32 compressedSize = 0;
  s >> compressedSize;
  if (s.status() != QDataStream::Ok)
    return traceFailure(tr("Cannot read data size."));
  trace(TraceInfo, tr("  Compressed array size is ") + tr("%1 bytes.").arg(compressedSize));
  const qint64 at = s.device()->pos();
  // Its zlib stream cannot be whole: the variables before it are kept.
  if (at + qint64(compressedSize) > s.device()->size()) {
    s.device()->seek(s.device()->size());
    return endsCutOff();
  }

  // The listing inflates the element's head only, into memory.
  QBuffer inflated;
  inflated.open(QIODevice::ReadWrite);
  qint64 inflatedSize = 0;
  if (!decompress(s, compressedSize, &inflated, &inflatedSize, HeaderBytes))
    return traceFailure(tr("Uncompressing data failed."));
  trace(TraceInfo, tr("  Uncompressed size is ") + tr("%1 bytes.").arg(inflatedSize));
  QDataStream t(&inflated);
  t.setByteOrder(QDataStream::LittleEndian);
  inflated.seek(0);
  quint32 type = 0;
  t >> type;
  if (t.status() != QDataStream::Ok)
    return traceFailure(tr("Cannot read data type."));
  bool ok;
  if (type == MatrixType) {
    trace(TraceInfo, tr("Entering compressed matrix field..."));
    ok = readMatrixElement(t, true);
  } else {
    trace(TraceInfo, tr("Entering compressed regular element..."));
    ok = readRegularElement(t, type);
  }
  if (!ok)
    return false;
  MatVariable* v = directory.variables.last();
  v->dataPos = at;
  v->compressed = true;
  v->byteCount = compressedSize;
  if (s.device()->seek(at + compressedSize))
    trace(TraceInfo, tr("  Leaving compressed element..."));
  else
    trace(TraceInfo, tr("  End of file reached."));
  return true;
}

bool MatFileAccess::decompress(QDataStream& in, quint32 inBytes, QIODevice* out, qint64* outBytes,
                               qint64 keepBytes, qint64 skipFrom, qint64 skipTo)
{
  if (!in.device() || !out || !outBytes)
    return false;
  *outBytes = 0;
  Inflater inflater;
  if (!inflater.ok)
    return false;
  z_stream& z = inflater.z;
  std::vector<char> input(size_t(qMin<quint32>(inBytes, Window)));
  std::vector<char> output(Window);
  char tag[TagBytes];
  qint64 declared = -1; // the inflated element's own size, once its tag is in
  for (quint32 fed = 0; fed < inBytes;) {
    const int chunk = int(qMin<quint32>(inBytes - fed, Window));
    const int got = in.readRawData(input.data(), chunk);
    if (got != chunk) {
      trace(TraceError, tr("Decompression: Not enough data available from input stream."));
      trace(TraceError, tr("Decompression: Bytes requested: ") + QString::number(chunk));
      trace(TraceError, tr("Decompression: Bytes received: ") + QString::number(qMax(got, 0)));
      return false;
    }
    fed += quint32(chunk);
    z.next_in = reinterpret_cast<Bytef*>(input.data());
    z.avail_in = uInt(chunk);
    int ret;
    do {
      z.next_out = reinterpret_cast<Bytef*>(output.data());
      z.avail_out = Window;
      ret = inflate(&z, Z_NO_FLUSH);
      if (ret == Z_STREAM_ERROR)
        return traceFailure(tr("Decompression: zlib inflate() returned Z_STREAM_ERROR."));
      if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR)
        return traceFailure(tr("Decompression: zlib inflate() returned error."));
      const qint64 have = Window - qint64(z.avail_out);
      for (qint64 k = *outBytes; k < TagBytes && k - *outBytes < have; ++k)
        tag[k] = output[size_t(k - *outBytes)];
      if (!writeOutside(out, *outBytes, output.data(), have, skipFrom, skipTo))
        return traceFailure(tr("Decompression: Cannot write decompressed data to output stream."));
      *outBytes += have;
      if (declared < 0 && *outBytes >= TagBytes) {
        const quint32 type = qFromLittleEndian<quint32>(tag);
        declared = TagBytes + ((type >> 16) ? 0 : qint64(qFromLittleEndian<quint32>(tag + 4)));
      }
      if (declared >= 0 && *outBytes > roundUp8(declared))
        return traceFailure(tr("Decompression: The data exceed the size the element declares."));
      if (*outBytes >= keepBytes)
        return true;
    } while (z.avail_out == 0 && ret != Z_STREAM_END);
    if (ret == Z_STREAM_END)
      return true;
  }
  return traceFailure(tr("Decompression: Compressed data end before the end of the zlib stream."));
}

const MatVariable* MatFileAccess::findVariable(const QString& name) const
{
  for (const MatVariable* v : directory.variables)
    if (v->name == name && v->dataType == MatrixType && !v->smallElement)
      return v;
  return nullptr;
}

QString MatFileAccess::refusal(const MatVariable& v)
{
  if (!v.isComplex)
    return tr("Variable is not of type COMPLEX.");
  if (!isNumericClass(v.arrayClass))
    return tr("Array must be of a numeric class.");
  if (v.dimensions.size() != 2)
    return tr("Array must have two dimensions.");
  const int rows = v.dimensions[0];
  const int cols = v.dimensions[1];
  if (!((rows == 1 && cols > 1) || (cols == 1 && rows > 1)))
    return tr("Array dimensions must be 1xN or Nx1.");
  return QString();
}

bool MatFileAccess::checkVariable(const MatVariable& v, bool imaginaryKnown) const
{
  const QString reason = refusal(v);
  if (!reason.isEmpty())
    return traceFailure(reason);
  if (dataTypeSize(int(v.realType)) == 0 || (imaginaryKnown && dataTypeSize(int(v.imagType)) == 0))
    return traceFailure(tr("Array must use numeric data types."));
  if (imaginaryKnown && v.realCount != v.imagCount)
    return traceFailure(tr("Length of real and imaginary data do not match."));
  return true;
}

bool MatFileAccess::readComplexVariable(const QString& name, SampleStore* out, quint32* count)
{
  trace(TraceInfo, tr("Reading variable ") + name);
  if (!valid)
    return traceFailure(tr("Directory structure is invalid."));
  if (!file.isOpen())
    return traceFailure(tr("File is not open."));
  // The positions below are the listing's: they hold only in the file it read.
  if (!unchanged())
    return false;
  const MatVariable* found = findVariable(name);
  if (!found)
    return traceFailure(tr("Variable not found in directory."));
  const MatVariable v = *found;
  // A compressed variable's imaginary part is found when it is inflated.
  if (!checkVariable(v, !v.compressed))
    return false;
  quint32 samples = v.realCount;
  if (count && *count > 0 && *count < samples)
    samples = *count;
  if (count)
    *count = samples;
  if (!file.seek(v.dataPos))
    return traceFailure(tr("Cannot set start position of data block."));
  // An uncompressed variable's values stand in the file where the listing found them.
  if (!v.compressed)
    return startIqStream(out) && convertValues(v, &file, samples, out) && unchanged();

  // Only what the conversion uses is inflated: the real values, the
  // imaginary tag and the imaginary values of the samples taken; real
  // values beyond those are inflated but not written.
  QTemporaryFile inflated;
  QDataStream in(&file);
  const qint64 needed = v.afterRealPos + TagBytes + qint64(samples) * LargestValue;
  const qint64 realEnd = v.realPos + qint64(samples) * dataTypeSize(int(v.realType));
  qint64 inflatedSize = 0;
  MatVariable full = v;
  if (!inflated.open() ||
      !decompress(in, v.byteCount, &inflated, &inflatedSize, needed, realEnd, v.afterRealPos))
    return traceFailure(tr("Decompressing data failed."));
  trace(TraceInfo, tr("  Uncompressed size is ") + tr("%1 bytes.").arg(inflatedSize));
  if (!readImaginaryTag(&inflated, full) || !checkVariable(full, true) || !startIqStream(out))
    return false;
  return convertValues(full, &inflated, samples, out) && unchanged();
}

bool MatFileAccess::holdsCodes(const QString& name) const
{
  const MatVariable* v = findVariable(name);
  return v && isIntegerClass(v->arrayClass);
}

quint32 MatFileAccess::length(const QString& name) const
{
  const MatVariable* v = findVariable(name);
  return v ? v->realCount : 0;
}

// The imaginary part's tag follows the real values.
bool MatFileAccess::readImaginaryTag(QIODevice* inflated, MatVariable& v)
{
  char tag[TagBytes];
  SubElement e;
  if (!inflated->seek(v.afterRealPos) || inflated->read(tag, TagBytes) != TagBytes)
    return traceFailure(tr("Data index is out of range."));
  e.type = qFromLittleEndian<quint32>(tag);
  e.size = qFromLittleEndian<quint32>(tag + 4);
  e.start = v.afterRealPos + TagBytes;
  DataSection d;
  if (!isDataTag(e))
    return traceFailure(tr("Length of real and imaginary data do not match."));
  if (!dataSection(e, d))
    return false;
  v.imagPos = d.pos;
  v.imagType = d.type;
  v.imagCount = d.count;
  return true;
}

// Real and imaginary parts each in their own type, block by block.
bool MatFileAccess::convertValues(const MatVariable& v, QIODevice* source, quint32 samples,
                                  SampleStore* out)
{
  const int realSize = dataTypeSize(int(v.realType));
  const int imagSize = dataTypeSize(int(v.imagType));
  const quint32 block = Window / 8;
  std::vector<char> real(size_t(block) * realSize);
  std::vector<char> imag(size_t(block) * imagSize);
  std::vector<float> iq(2 * size_t(block));
  for (quint32 done = 0; done < samples;) {
    const quint32 n = qMin(block, samples - done);
    qint64 gotReal = 0;
    qint64 gotImag = 0;
    if (source->seek(v.realPos + qint64(done) * realSize))
      gotReal = qMax<qint64>(0, source->read(real.data(), qint64(n) * realSize)) / realSize;
    if (source->seek(v.imagPos + qint64(done) * imagSize))
      gotImag = qMax<qint64>(0, source->read(imag.data(), qint64(n) * imagSize)) / imagSize;
    const qint64 whole = qMin(gotReal, gotImag);
    for (qint64 k = 0; k < whole; ++k) {
      const double re =
          fullScaleValue(valueAt(real.data() + k * realSize, int(v.realType)), v.arrayClass);
      const double im =
          fullScaleValue(valueAt(imag.data() + k * imagSize, int(v.imagType)), v.arrayClass);
      iq[size_t(2 * k)] = float(re);
      iq[size_t(2 * k + 1)] = float(im);
      if (!std::isfinite(iq[size_t(2 * k)]) || !std::isfinite(iq[size_t(2 * k + 1)]))
        return refuseValue(done + k, re, im);
    }
    if (whole > 0 && !out->appendPairs(iq.data(), whole))
      return traceFailure(tr("Cannot write to temporary file."));
    if (whole < n)
      return traceFailure(tr("Data index is out of range."));
    done += n;
  }
  return true;
}

void MatFileAccess::hexDump(QDataStream& s)
{
  QIODevice* dev = s.device();
  const qint64 pos = dev->pos();
  const qint64 start = qMax<qint64>(0, (pos / 8 - 2) * 8);
  dev->seek(start);
  trace(TraceError, QString("Current pos: %1 , start: %2").arg(hex(pos, 8), hex(start, 8)));
  for (int row = 0; row < 5; ++row) {
    char bytes[8];
    const qint64 rowPos = dev->pos();
    const qint64 got = dev->read(bytes, 8);
    if (got <= 0)
      return;
    QString line = hex(rowPos, 8) + ":  ";
    QString chars;
    for (qint64 k = 0; k < got; ++k) {
      line += hex(quint8(bytes[k]), 2) + " ";
      const QChar c = QChar::fromLatin1(bytes[k]);
      chars += (c.isLetterOrNumber() && quint8(bytes[k]) < 128) ? c : QChar('.');
    }
    trace(TraceError, line + "    " + chars);
  }
}
