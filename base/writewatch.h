#ifndef WRITEWATCH_H
#define WRITEWATCH_H

// What befell a file since it was watched, as the system tells it when it
// happens: bytes written, or its attributes changed alone (its time set, as
// touch or a sync tool does). Its time cannot tell the two apart, and the
// bytes it held are gone once written over, so only such a notice shows that
// a file whose time moved still holds the bytes it held. One watcher serves
// the whole program, from any thread.
class WriteWatch
{
public:
  enum Seen {
    Nothing,        // no notice since the file was watched
    AttributesOnly, // its attributes changed, no byte was written
    Written,        // bytes were written, or the file cut or grown
    Unknown         // the system gives no notices, or lost some
  };

  // Watches the file open on fd; the token for seen() and stop(), or -1
  // when the system gives no notices of it.
  static int start(int fd);
  static void stop(int token);
  static Seen seen(int token);
};

#endif
