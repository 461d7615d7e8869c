#include "tests/siminstr/simwritethrough.h"

#include <QIODevice>

#include <sys/socket.h>
#include <sys/uio.h>

namespace {

const int MaxParts = 4;

} // namespace

void SimWriteThrough::write(QIODevice& socket, qintptr descriptor,
                            std::initializer_list<QByteArrayView> parts)
{
  Q_ASSERT(parts.size() <= MaxParts);
  qint64 sent = 0;
  if (descriptor >= 0 && socket.bytesToWrite() == 0) {
    iovec v[MaxParts];
    size_t count = 0;
    for (QByteArrayView p : parts)
      v[count++] = {const_cast<char*>(p.data()), size_t(p.size())};
    msghdr msg{};
    msg.msg_iov = v;
    msg.msg_iovlen = count;
    // A failure is left to Qt, which meets it again with the rest.
    sent = qMax<qint64>(0, ::sendmsg(int(descriptor), &msg, MSG_DONTWAIT | MSG_NOSIGNAL));
  }
  for (QByteArrayView p : parts) {
    const qint64 skip = qMin<qint64>(sent, p.size());
    sent -= skip;
    // A socket that takes nothing is closed: its connection ends with Qt's
    // disconnect, and the rest of the reply has nowhere to go.
    if (p.size() > skip && socket.write(p.data() + skip, p.size() - skip) < 0)
      return;
  }
}
