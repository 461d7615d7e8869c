#ifndef JOBMATCH_H
#define JOBMATCH_H

#include "core/vhfileio.h"
#include "core/waveformsource.h"
#include "tests/core/wvfixtures.h"

#include <QString>
#include <QTest>

// A tool's dialog runs its job: what the dialog wrote and what the job
// wrote alone with the same settings are the same bytes but for the time of
// writing. Fails the test otherwise.
inline void compareWritten(const QString& fromDialog, const QString& fromJob)
{
  const QByteArray dialog = WvFixtures::readAll(fromDialog);
  QVERIFY2(!dialog.isEmpty(), qPrintable(fromDialog + " was not written"));
  QCOMPARE(WvFixtures::dateMasked(WvFixtures::readAll(fromJob)), WvFixtures::dateMasked(dialog));
}

// The source a job runs on, opened with its further tags kept and, where
// the tool measures it at its load, its levels measured.
inline bool openSource(WaveformSource* source, const QString& path, bool measured = false)
{
  VhFileIO io;
  return measured ? io.openMeasured(source, path, true) : io.openWaveform(source, path, true);
}

#endif
