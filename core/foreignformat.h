#ifndef FOREIGNFORMAT_H
#define FOREIGNFORMAT_H

#include <QByteArray>
#include <QString>

// A file whose first bytes name its format (a WAV or MAT file, numpy's
// np.save, an archive): its header would be read as raw samples, so the
// data import names the format and where it is read instead.
class ForeignFormat
{
public:
  // The head that tells every format known here.
  static constexpr int HeadBytes = 128;

  // The format the head names ("a WAV file"), empty when it names none.
  static QString nameOf(const QByteArray& head);
  // What the user can do with such a file.
  static QString adviceFor(const QByteArray& head);

private:
  struct Kind;
  static const Kind* find(const QByteArray& head);
};

#endif
