#include "tests/support/filefixture.h"
#include "tests/support/iofault.h"
#include "tests/support/testmain.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// The fault shim counts only the calls under its folder, fails the chosen
// one (inside Qt too) and passes everything else on.
class TestIoFault : public QObject
{
  Q_OBJECT

private slots:
  void failsTheChosenCallOnly_data()
  {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("error");
    QTest::newRow("EIO") << int(IoFault::Kind::Eio) << EIO;
    QTest::newRow("ENOSPC") << int(IoFault::Kind::NoSpace) << ENOSPC;
  }

  void failsTheChosenCallOnly()
  {
    QFETCH(int, kind);
    QFETCH(int, error);
    QTemporaryDir watched;
    QTemporaryDir other;
    const int fd =
        ::open(QFile::encodeName(watched.filePath("a")).constData(), O_WRONLY | O_CREAT, 0600);
    const int otherFd =
        ::open(QFile::encodeName(other.filePath("b")).constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(fd >= 0 && otherFd >= 0);
    IoFault::arm(QFile::encodeName(watched.path()).constData(), 2, IoFault::Kind(kind));
    QCOMPARE(::write(otherFd, "xx", 2), ssize_t(2));
    QCOMPARE(::write(fd, "ab", 2), ssize_t(2));
    errno = 0;
    QCOMPARE(::pwrite(fd, "cd", 2, 2), ssize_t(-1));
    QCOMPARE(errno, error);
    QCOMPARE(::fsync(fd), 0);
    QCOMPARE(IoFault::disarm(), 3L);
    QCOMPARE(::close(fd), 0);
    QCOMPARE(::close(otherFd), 0);
  }

  // A process armed to die ends at the chosen call, before it is made (a
  // link here), as a kill would end it; the calls before it were made.
  void diesAtTheChosenCall()
  {
    QTemporaryDir watched;
    const QString file = watched.filePath("a");
    const QString link = watched.filePath("link");
    const pid_t child = fork();
    if (child == 0) {
      const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT, 0600);
      IoFault::arm(QFile::encodeName(watched.path()).constData(), 2, IoFault::Kind::Dies);
      if (fd < 0 || ::write(fd, "ab", 2) != 2)
        _exit(1);
      ::symlink("a", QFile::encodeName(link).constData());
      _exit(0);
    }
    int status = -1;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), IoFault::DiedExitCode);
    QCOMPARE(readFile(file), QByteArray("ab"));
    QVERIFY(!QFileInfo(link).isSymLink());
  }

  // A full disk takes no more bytes once full, yet a file is still made,
  // read, synced and closed there.
  void fullDiskFailsEveryWriteFromTheArmedOne()
  {
    QTemporaryDir watched;
    const int fd =
        ::open(QFile::encodeName(watched.filePath("a")).constData(), O_RDWR | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    IoFault::arm(QFile::encodeName(watched.path()).constData(), 2, IoFault::Kind::Full);
    QCOMPARE(::write(fd, "ab", 2), ssize_t(2));
    for (int k = 0; k < 3; ++k) {
      errno = 0;
      QCOMPARE(::pwrite(fd, "cd", 2, 2), ssize_t(-1));
      QCOMPARE(errno, ENOSPC);
    }
    QCOMPARE(::fsync(fd), 0);
    char back[2];
    QCOMPARE(::pread(fd, back, 2, 0), ssize_t(2));
    IoFault::disarm();
    QCOMPARE(::close(fd), 0);
    QCOMPARE(QByteArray(back, 2), QByteArray("ab"));
  }

  // A disk that fills up takes part of the write that reaches its end,
  // then nothing more.
  void fillingDiskCutsOneWriteThenFailsEveryOther()
  {
    QTemporaryDir watched;
    const int fd =
        ::open(QFile::encodeName(watched.filePath("a")).constData(), O_RDWR | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    IoFault::arm(QFile::encodeName(watched.path()).constData(), 2, IoFault::Kind::FillsUp);
    QCOMPARE(::write(fd, "ab", 2), ssize_t(2));
    QCOMPARE(::write(fd, "cdef", 4), ssize_t(2));
    for (int k = 0; k < 3; ++k) {
      errno = 0;
      QCOMPARE(::write(fd, "gh", 2), ssize_t(-1));
      QCOMPARE(errno, ENOSPC);
    }
    QCOMPARE(::fsync(fd), 0);
    IoFault::disarm();
    QCOMPARE(::close(fd), 0);
    QCOMPARE(readFile(watched.filePath("a")), QByteArray("abcd"));
  }

  void shortWriteCutsTheCount()
  {
    QTemporaryDir watched;
    QFile file(watched.filePath("a"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    IoFault::arm(QFile::encodeName(watched.path()).constData(), 1, IoFault::Kind::Short);
    QCOMPARE(::write(file.handle(), "abcdefgh", 8), ssize_t(4));
    IoFault::disarm();
    file.close();
    QCOMPARE(file.size(), qint64(4));
  }

  // Qt's unnamed temporary file of QSaveFile counts as under its folder,
  // and its rename into place is one of the calls.
  void seesQtSaveFiles()
  {
    QTemporaryDir watched;
    QSaveFile file(watched.filePath("target"));
    IoFault::arm(QFile::encodeName(watched.path()).constData(), 1000, IoFault::Kind::Eio);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QCOMPARE(file.write("data"), qint64(4));
    QVERIFY(file.commit());
    QVERIFY(IoFault::disarm() >= 2);
    IoFault::arm(QFile::encodeName(watched.path()).constData(), 1, IoFault::Kind::Eio);
    QSaveFile again(watched.filePath("target"));
    QVERIFY(again.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QCOMPARE(again.write("other"), qint64(-1));
    IoFault::disarm();
  }
};

ZINTARA_TEST_MAIN(TestIoFault)
#include "tst_iofault.moc"
