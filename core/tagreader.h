#ifndef TAGREADER_H
#define TAGREADER_H

#include <QString>

class BufferedIO;
class QDataStream;

// Pieces of a .wv tag content, read after the tag's "{" and name. Every
// field is bounded to 1024 characters so that a damaged file cannot make a
// reader collect unbounded text.

// Reads one field up to the delimiter or "}" (consumed, not kept); leading
// blanks are dropped, a control character also ends it. count tells the bytes
// consumed after the blanks, closed whether "}" ended the field.
bool readTagField(QDataStream* in, QString* field, char delimiter, bool* closed, int* count);
// The rest of a tag's content.
bool readTagContent(QDataStream* in, QString* field);
// Drops everything up to and including the next "}".
bool skipToTagEnd(QDataStream* in);
// Copies the content up to the next "}" (consumed, not copied) into store,
// without its leading blanks: the caller writes the blank after the colon.
bool copyToTagEnd(QDataStream* in, BufferedIO* store);

#endif
