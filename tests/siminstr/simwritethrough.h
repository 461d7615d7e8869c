#ifndef SIMWRITETHROUGH_H
#define SIMWRITETHROUGH_H

#include <QByteArrayView>
#include <QtGlobal>

#include <initializer_list>

class QIODevice;

// Writes to a connected socket straight from the caller's bytes while Qt
// holds none of its bytes unsent: the kernel takes what it can at once, and
// only the rest waits in Qt's write buffer. A large reply then costs no copy
// into that buffer, and the order of the bytes stays as written.
class SimWriteThrough
{
public:
  static void write(QIODevice& socket, qintptr descriptor,
                    std::initializer_list<QByteArrayView> parts);
};

#endif
