#ifndef TAGREADER_H
#define TAGREADER_H

#include <QString>

#include <string>

class TagByteSource;

// The tag scan of the .wv readers: a tag's start and name, then pieces of
// its content, one byte at a time from a block source (a marker list can
// hold an entry per sample). Every field is bounded (to TagFieldLimit
// characters unless the reader gives its own bound) so that a damaged file
// cannot make a reader collect unbounded text.

// Longest field the readers take, and so the longest text the writer puts in
// a tag.
constexpr int TagFieldLimit = 1024;

// How strict a reader is with a tag's name.
struct TagNameRule
{
  int longest;   // most characters a name may hold
  bool textOnly; // a byte below 0x20 or above 0x7D makes the name invalid
};

enum class TagStart { Found, NoTag, InvalidName };

// Reads up to the next "{" and then the tag's name up to ":" (consumed, not
// kept). NoTag: the data ended before a "{". InvalidName: the name broke the
// rule or the data ended inside it; name holds what was read, and the source
// stands after the byte that broke it.
TagStart readTagStart(TagByteSource* in, QString* name, const TagNameRule& rule);

// Reads one field up to the delimiter or "}" (consumed, not kept); leading
// blanks are dropped, a control character also ends it. count tells the bytes
// consumed after the blanks, closed whether "}" ended the field.
bool readTagField(TagByteSource* in, QString* field, char delimiter, bool* closed, int* count);
// The same field as its Latin-1 bytes, for a reader that takes many fields
// apart (a marker list's entries); at most limit bytes.
bool readTagFieldBytes(TagByteSource* in, std::string* field, char delimiter, bool* closed,
                       int* count, int limit = TagFieldLimit);
// The rest of a tag's content, at most limit bytes.
bool readTagContent(TagByteSource* in, QString* field, int limit = TagFieldLimit);
// Drops everything up to and including the next "}".
bool skipToTagEnd(TagByteSource* in);
// Appends the content up to the next "}" (consumed, not copied) to store,
// without its leading blanks: the caller writes the blank after the colon.
// False also when the store would grow past limit bytes.
bool copyToTagEnd(TagByteSource* in, QByteArray* store, qint64 limit);

// Field index (from 0) of a comma-separated content, simplified.
QString tagField(const QString& content, int index);
// The byte count N of a sample block's name "WAVEFORM-N" (or "WAVEFORM-N-...").
bool sampleBlockBytes(const QString& name, qint64* bytes);

#endif
