#include "base/storedvalue.h"
#include "tests/core/tracecapture.h"
#include "tests/support/testmain.h"

#include <QTemporaryDir>

// A stored value the form cannot show must not run unseen: it reads back as
// the default, with a warning that names it.
class TestStoredValue : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;

  QSettings stored(const QString& text)
  {
    QSettings settings(m_dir.filePath("s.ini"), QSettings::IniFormat);
    settings.clear();
    settings.beginGroup("Filter");
    if (!text.isNull())
      settings.setValue("k", text);
    return {m_dir.filePath("s.ini"), QSettings::IniFormat};
  }

private slots:
  void boundsWhatItReads_data()
  {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("integer");
    QTest::addColumn<double>("number");
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("told");
    // Range [5, 201] and [0.5, 2], codes {0, 2, 3}; defaults 21, 1.0 and 3.
    QTest::newRow("missing") << QString() << 21 << 1.0 << 3 << false;
    QTest::newRow("inside") << "2" << 21 << 2.0 << 2 << true;
    QTest::newRow("low edge") << "5" << 5 << 1.0 << 3 << true;
    QTest::newRow("high edge") << "201" << 201 << 1.0 << 3 << true;
    QTest::newRow("above") << "500" << 21 << 1.0 << 3 << true;
    QTest::newRow("below") << "-1" << 21 << 1.0 << 3 << true;
    QTest::newRow("fraction") << "7.5" << 21 << 1.0 << 3 << true;
    QTest::newRow("no number") << "abc" << 21 << 1.0 << 3 << true;
    QTest::newRow("not finite") << "nan" << 21 << 1.0 << 3 << true;
    QTest::newRow("listed") << "0" << 21 << 1.0 << 0 << true;
    // A whole number no int holds (a damaged or hand-written file).
    QTest::newRow("beyond int") << "0002147483648" << 21 << 1.0 << 3 << true;
    QTest::newRow("far beyond int") << "-1e300" << 21 << 1.0 << 3 << true;
  }

  void boundsWhatItReads()
  {
    QFETCH(QString, text);
    QFETCH(int, integer);
    QFETCH(double, number);
    QFETCH(int, choice);
    QFETCH(bool, told);
    TraceCapture capture;
    QSettings settings = stored(text);
    settings.beginGroup("Filter");
    QCOMPARE(StoredValue::integer(settings, "k", 21, 5, 201), integer);
    QCOMPARE(StoredValue::number(settings, "k", 1.0, 0.5, 2.0), number);
    QCOMPARE(StoredValue::choice(settings, "k", 3, {0, 2, 3}), choice);
    // Each read that fell back names the key and what it held.
    const QStringList warnings = capture.texts(TraceWarning);
    QCOMPARE(!warnings.isEmpty(), told);
    for (const QString& line : warnings)
      QVERIFY2(line.contains("Filter/k=" + text), qPrintable(line));
  }

  // A window's place is a point, or the default with a warning.
  void typedReadsItsType()
  {
    QSettings settings(m_dir.filePath("t.ini"), QSettings::IniFormat);
    settings.clear();
    settings.setValue("pos", QPoint(3, 4));
    settings.setValue("size", "abc");
    TraceCapture capture;
    QCOMPARE(StoredValue::typed(settings, "pos", QPoint(100, 100)).toPoint(), QPoint(3, 4));
    QCOMPARE(StoredValue::typed(settings, "gone", QPoint(100, 100)).toPoint(), QPoint(100, 100));
    QVERIFY(capture.texts(TraceWarning).isEmpty());
    QCOMPARE(StoredValue::typed(settings, "size", QSize(550, 500)).toSize(), QSize(550, 500));
    QCOMPARE(capture.texts(TraceWarning),
             QStringList{"The stored setting size=abc is outside what its form takes: 550 x 500 "
                         "is used."});
  }
};

ZINTARA_TEST_MAIN(TestStoredValue)
#include "tst_storedvalue.moc"
