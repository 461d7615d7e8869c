#ifndef FAULTSWEEP_H
#define FAULTSWEEP_H

#include "base/tracer.h"
#include "tests/support/iofault.h"
#include "tests/support/observedlog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

#include <functional>

// Runs an operation once for every I/O call it makes under a folder, with
// that call failing, until a run makes fewer calls than the number that was
// to fail; then once more with short writes in place of failures. Every run
// must end one of two ways: false, with an error line that matches
// `failureMessage`, no `successLine` in the log and the folder exactly as
// `prepare` left it (old files byte for byte, no stray file); or true, with
// `checkSuccess` finding the output exact.
struct FaultSweep
{
  QString folder;
  // Puts the folder's files as they are before the operation (an old target).
  std::function<void()> prepare;
  std::function<bool()> run;
  // Checks a successful run's output with QCOMPARE/QVERIFY.
  std::function<void()> checkSuccess;
  QRegularExpression failureMessage;
  QString successLine;

  // The number of runs that failed, so a test can tell the sweep reached its faults.
  int sweep()
  {
    int failed = 0;
    for (IoFault::Kind kind : {IoFault::Kind::Eio, IoFault::Kind::NoSpace, IoFault::Kind::Short}) {
      for (long call = 1;; ++call) {
        bool reached = false;
        const int result = runOnce(call, kind, reached);
        if (result < 0)
          return failed;
        failed += result;
        if (!reached)
          break;
      }
    }
    return failed;
  }

  // Every file under the folder, hidden ones too, with its bytes; a FIFO
  // or a device is named as one (opening it could wait for ever).
  static QMap<QString, QByteArray> contents(const QString& folder)
  {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QFileInfo entry(path);
      QFile file(path);
      const bool special = entry.exists() && !entry.isFile() && !entry.isDir();
      files.insert(QDir(folder).relativeFilePath(path), special ? "<fifo or device>"
                                                        : file.open(QIODevice::ReadOnly)
                                                            ? file.readAll()
                                                            : "<dir>");
    }
    return files;
  }

private:
  // 1 for a sound failure, 0 for a sound success, -1 once a check failed;
  // `reached` tells whether the run made the call that was to fail.
  int runOnce(long call, IoFault::Kind kind, bool& reached)
  {
    const QString where = QString("call %1, %2").arg(call).arg(kindName(kind));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    prepare();
    const QMap<QString, QByteArray> before = contents(folder);
    bool ok = false;
    ObservedLog log;
    {
      const QByteArray path = QFile::encodeName(QDir(folder).absolutePath());
      IoFault::arm(path.constData(), call, kind);
      ok = run();
      reached = IoFault::disarm() >= call;
    }
    if (ok) {
      checkSuccess();
      if (QTest::currentTestFailed()) {
        qWarning("Output not exact at %s; log: %s", qPrintable(where), qPrintable(logText(log)));
        return -1;
      }
      return 0;
    }
    bool told = false;
    for (const TraceLine& line : log.lines()) {
      if (!successLine.isEmpty() && line.first.contains(successLine)) {
        QTest::qFail(qPrintable("Success line after a failure at " + where + ": " + line.first),
                     __FILE__, __LINE__);
        return -1;
      }
      told = told || ((line.second & (TraceError | TraceErrorClass)) &&
                      failureMessage.match(line.first).hasMatch());
    }
    if (!told) {
      QTest::qFail(qPrintable("No failure message at " + where + "; log: " + logText(log)),
                   __FILE__, __LINE__);
      return -1;
    }
    const QMap<QString, QByteArray> after = contents(folder);
    if (after != before) {
      QTest::qFail(qPrintable("Folder changed by a failure at " + where + ": " +
                              QStringList(after.keys()).join(", ")),
                   __FILE__, __LINE__);
      return -1;
    }
    return 1;
  }

  static QString logText(ObservedLog& log)
  {
    QStringList texts;
    for (const TraceLine& line : log.lines())
      texts << line.first;
    return texts.join(" | ");
  }

  static QString kindName(IoFault::Kind kind)
  {
    return kind == IoFault::Kind::Eio       ? "EIO"
           : kind == IoFault::Kind::NoSpace ? "ENOSPC"
                                            : "short write";
  }
};

#endif
