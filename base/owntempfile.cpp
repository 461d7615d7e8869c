/*
 * Makes and recognises the hidden names of this program's temporary files: a dot, an optional
 * target prefix, a fixed mark, an optional kind word, hashes of the machine, the boot and the PID
 * namespace, the process id, a random tail, an eight-digit check, then ".tmp". create and link
 * place plain files under fresh names with exclusive creation, retrying on clashes; markPair gives
 * a pair's files second names sharing the partner's tail, beside a link to the partner; record
 * leaves a link in the temporary folder. parse reads names back and refuses any whose check fails,
 * so a sweep can judge them.
 */
#include "base/owntempfile.h"

#include "base/tracer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char Mark[] = "zintara-";
const char Ending[] = ".tmp";
// The tail's random characters; MarkLength is the hex length of every hash and of the check.
const int TailLength = 12;
const int MarkLength = 8;
// The longest name the file systems take, in bytes.
const int NameMax = 255;
// Names tried before giving up: a clash of twelve random characters is rare.
const int Attempts = 100;

// parse compares its captured word plus '-' with these, so a new word must also join the regular
// expression's alternatives; a plain file has no word.
const struct
{
  OwnTempFile::Kind kind;
  const char* word;
} KindWords[] = {{OwnTempFile::Kind::OldFile, "old-"},
                 {OwnTempFile::Kind::NewFile, "new-"},
                 {OwnTempFile::Kind::Partner, "with-"},
                 {OwnTempFile::Kind::Record, "pair-"}};

QString kindWord(OwnTempFile::Kind kind)
{
  for (const auto& k : KindWords)
    if (k.kind == kind)
      return k.word;
  return QString();
}

QString freshTail()
{
  static const char characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString tail;
  for (int k = 0; k < TailLength; ++k)
    tail +=
        QLatin1Char(characters[QRandomGenerator::global()->bounded(int(sizeof characters) - 1)]);
  return tail;
}

QString hashed(const QByteArray& text)
{
  // Only the first eight hex digits, 32 bits of the SHA-256, are kept.
  return QString::fromLatin1(
      QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(MarkLength));
}

// The name without its check and ending.
QString body(const OwnTempFile::Name& name)
{
  const OwnTempFile::Origin& o = name.origin;
  return '.' + name.prefix + Mark + kindWord(name.kind) + o.host + '-' + o.boot + '-' + o.space +
         '-' + QString::number(name.pid) + '-' + name.tail;
}

QString check(const QString& body)
{
  return hashed(body.toUtf8());
}

QString fileName(const OwnTempFile::Name& name)
{
  const QString text = body(name);
  // The check covers the whole body, so changing any part of a name makes parse refuse it.
  return text + '-' + check(text) + Ending;
}

OwnTempFile::Name ownName(const QString& prefix, OwnTempFile::Kind kind, const QString& tail)
{
  return {kind, prefix, OwnTempFile::here(), ::getpid(), tail};
}

QByteArray local(const QString& path)
{
  return QFile::encodeName(path);
}

QString absolute(const QString& path)
{
  return QFileInfo(path).absoluteFilePath();
}

// A plain name's prefix only tells which target the file was for: one too
// long for the name is shortened, a character at a time, its '.' kept.
QString fittedPrefix(const QString& prefix)
{
  // rest is the byte length of a plain name with no prefix: 62 bytes plus the pid's digits, so 67
  // for a five-digit pid, leaving a prefix of at most 255 - 1 - 67 = 187 bytes before its '.'.
  const int rest =
      local(fileName(ownName(QString(), OwnTempFile::Kind::Plain, freshTail()))).size();
  QString name = prefix.chopped(prefix.isEmpty() ? 0 : 1);
  while (!name.isEmpty() && local(name).size() + 1 + rest > NameMax)
    name.chop(name.size() > 1 && name.back().isLowSurrogate() ? 2 : 1);
  // A prefix shortened to nothing gives no prefix, never a lone '.'.
  return name.isEmpty() ? QString() : name + '.';
}

QString freshPlainName(const QString& folder, const QString& prefix)
{
  return OwnTempFile::path(folder, ownName(prefix, OwnTempFile::Kind::Plain, freshTail()));
}

} // namespace

bool OwnTempFile::parse(const QString& fileName, Name* name)
{
  // The prefix group is empty or ends in '.', as body writes it; a missing kind word means a plain
  // file; the pid may have up to ten digits.
  static const QRegularExpression form(
      QString(
          "^\\.((?:.+\\.)?)%1(?:(old|new|with|pair)-)?([0-9a-f]{%2})-([0-9a-f]{%2})-([0-9a-f]{%2})"
          "-([0-9]{1,10})-([A-Za-z0-9]{%3})-([0-9a-f]{%2})%4$")
          .arg(Mark)
          .arg(MarkLength)
          .arg(TailLength)
          .arg(QRegularExpression::escape(Ending)));
  const QRegularExpressionMatch match = form.match(fileName);
  if (!match.hasMatch())
    return false;
  Name read;
  for (const auto& k : KindWords)
    if (match.captured(2) + '-' == k.word)
      read.kind = k.kind;
  read.prefix = match.captured(1);
  read.origin = {match.captured(3), match.captured(4), match.captured(5), true};
  // Ten digits can exceed a pid_t; the value is kept as read.
  read.pid = match.captured(6).toLongLong();
  read.tail = match.captured(7);
  // The check is recomputed from the parsed parts, so a name that merely fits the pattern is
  // refused.
  if (check(body(read)) != match.captured(8))
    return false;
  *name = read;
  return true;
}

QString OwnTempFile::path(const QString& folder, const Name& name)
{
  return folder + '/' + fileName(name);
}

const OwnTempFile::Origin& OwnTempFile::here()
{
  static const Origin origin = [] {
    const QByteArray machine =
        QSysInfo::machineUniqueId() + '\n' + QSysInfo::machineHostName().toUtf8();
    const QByteArray boot = QSysInfo::bootUniqueId();
    char space[PATH_MAX];
    // The namespace link tells a container sharing the folder apart from the host.
    const ssize_t length = ::readlink("/proc/self/ns/pid", space, sizeof space);
    const QByteArray spaceText = length > 0 ? QByteArray(space, int(length)) : QByteArray();
    // complete is false when any part is unknown, and a sweep then treats no run as ended.
    return Origin{hashed(machine), hashed(boot), hashed(spaceText),
                  machine.size() > 1 && !boot.isEmpty() && !spaceText.isEmpty()};
  }();
  return origin;
}

int OwnTempFile::create(const QString& folder, const QString& prefix, int mode, QString* path)
{
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    const QString candidate = freshPlainName(folder, fittedPrefix(prefix));
    // O_EXCL never opens an existing name; only a clash retries, and any other failure returns -1
    // with open's errno.
    const int fd =
        ::open(local(candidate).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      *path = candidate;
      return fd;
    }
    if (errno != EEXIST)
      return -1;
  }
  return -1;
}

QString OwnTempFile::link(const QString& path, const QString& folder, const QString& prefix)
{
  const QByteArray from = local(path);
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    const QString candidate = freshPlainName(folder, fittedPrefix(prefix));
    // AT_SYMLINK_FOLLOW makes the new name a hard link to the file a symlink points to, not to the
    // symlink.
    if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, local(candidate).constData(),
                 AT_SYMLINK_FOLLOW) == 0)
      return candidate;
    if (errno != EEXIST)
      return QString();
  }
  return QString();
}

bool OwnTempFile::markPair(const QString& oldFile, const QString& newFile, const QString& folder,
                           const QString& prefix, const QString& partner, PairMark* mark)
{
  Name second;
  // The partner must bear a name of ours; its tail is reused, so each mark of the pair differs
  // only by kind and a sweep finds them.
  if (!parse(QFileInfo(partner).fileName(), &second)) {
    errno = EINVAL;
    return false;
  }
  const auto named = [&](Kind kind) {
    return OwnTempFile::path(folder, ownName(prefix, kind, second.tail));
  };
  const auto secondName = [](const QString& file, const QString& name) {
    return ::linkat(AT_FDCWD, local(file).constData(), AT_FDCWD, local(name).constData(),
                    AT_SYMLINK_FOLLOW) == 0;
  };
  PairMark made;
  // The link to the partner comes first and the new file's name last: a
  // new file's mark without an old file's tells a first target that had
  // no file, since the old file's mark is made before it.
  made.partnerLink = named(Kind::Partner);
  // The absolute path lets the link resolve from any folder.
  if (::symlink(local(absolute(partner)).constData(), local(made.partnerLink).constData()) != 0)
    return false;
  if (!oldFile.isEmpty())
    made.oldFile = named(Kind::OldFile);
  const bool oldMarked = oldFile.isEmpty() || secondName(oldFile, made.oldFile);
  made.newFile = named(Kind::NewFile);
  // On failure the marks made so far are removed, and errno is restored because remove may change
  // it.
  if (!oldMarked || !secondName(newFile, made.newFile)) {
    const int reason = errno;
    if (oldMarked && !oldFile.isEmpty())
      remove(made.oldFile);
    remove(made.partnerLink);
    errno = reason;
    return false;
  }
  *mark = made;
  return true;
}

bool OwnTempFile::unmarkPair(const PairMark& mark)
{
  // Every removal is tried even after one fails; true only when all are gone, a missing one
  // counting as gone.
  bool gone = mark.oldFile.isEmpty() || remove(mark.oldFile);
  gone = remove(mark.newFile) && gone;
  return remove(mark.partnerLink) && gone;
}

QString OwnTempFile::record(const QString& mark)
{
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    // Records always lie in the temporary folder with no prefix, the form a sweep follows.
    const QString candidate =
        OwnTempFile::path(QDir::tempPath(), ownName(QString(), Kind::Record, freshTail()));
    if (::symlink(local(absolute(mark)).constData(), local(candidate).constData()) == 0)
      return candidate;
    if (errno != EEXIST)
      return QString();
  }
  return QString();
}

bool OwnTempFile::remove(const QString& path, bool* removed)
{
  const bool done = ::unlink(local(path).constData()) == 0;
  if (removed)
    *removed = done;
  // A missing file counts as success but leaves removed false, so only real removals are reported.
  if (done || errno == ENOENT)
    return true;
  const int reason = errno;
  trace(TraceWarning,
        QCoreApplication::translate("OwnTempFile", "Cannot remove the leftover file %1: %2.")
            .arg(QDir::toNativeSeparators(path), qt_error_string(reason)));
  return false;
}
