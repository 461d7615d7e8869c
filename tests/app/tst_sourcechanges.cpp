#include "composer/composerengine.h"
#include "composer/composersetup.h"
#include "composer/dlgprogress.h"
#include "core/sourcestamp.h"
#include "core/vhfileio.h"
#include "core/wvinfo.h"
#include "frame/qtnumericedit.h"
#include "import/dlgwvfromriq.h"
#include "import/dlgwvfromwav.h"
#include "tests/composer/composerfixtures.h"
#include "tests/core/tracecapture.h"
#include "tests/core/wvreadback.h"
#include "tests/import/filebytes.h"
#include "tests/support/formlookup.h"
#include "tests/support/scriptedrewrite.h"
#include "tests/support/testmain.h"
#include "tools/dlgfilter.h"
#include "tools/dlgpolar.h"
#include "tools/dlgresample.h"
#include "tools/dlgwraparound.h"
#include "viewers/dlgmarker.h"
#include "viewers/dlgrescale.h"
#include "viewers/dlgview.h"
#include "viewers/waveformpager.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Every reader that keeps its source between loading it and Run, against a
// script that changes the file in between: rewritten in place (its header
// longer, shorter or as long, within the same tick of the file's time; its
// samples only, with a later time or the time put back), replaced by another
// file, reached through a link that now leads to another file, removed, made
// unreadable, or rewritten while Run reads it. Each row keeps the user's file
// as the script left it, and either refuses with a message that names the
// file, writing nothing, or makes what the file as loaded or as it now is
// gives: never a mix of the two. What leaves the file as it was (touched,
// renamed away and back) is no change: Run makes its result. A new reader
// joins by a road and a line in roads().

namespace {

const int Samples = 20000;
const int RiqBlocks = 2;

enum class Kind { Wv, Wav, Riq };

// What a script leaves in the source's place.
enum class Change {
  None,
  LongerHeader,
  ShorterHeader,
  SameLengthHeader,
  SamplesOnly,
  SamplesTimePutBack,
  Replaced,
  LinkMoved,
  Removed,
  Unreadable,
  DuringRun,
  OnlyTouched,
  RenamedAwayAndBack,
  CopiedBack
};

// Whether a change leaves the file itself as it was, every byte of it.
bool keepsTheFile(Change change)
{
  return change == Change::None || change == Change::OnlyTouched ||
         change == Change::RenamedAwayAndBack;
}

// The file's bytes: the ones loaded, and those a script writes: other
// samples under a header longer, shorter or as long, or under the same one.
enum class Content { Original, LongerHeader, ShorterHeader, SameLengthHeader, OtherSamples };

qint16 wordI(int k, int sign)
{
  return qint16(sign * ((k * 131) % 16000 - 8000));
}

qint16 wordQ(int k, int sign)
{
  return qint16(sign * ((k * 71) % 12000 - 6000));
}

int signOf(Content c)
{
  return c == Content::Original ? 1 : -1;
}

// The pairs k of [first, first + count) as 16-bit words, little- or big-endian.
QByteArray pairs(int first, int count, int sign, bool bigEndian)
{
  QByteArray b(4 * count, 0);
  for (int k = 0; k < count; ++k) {
    char* at = b.data() + 4 * k;
    if (bigEndian) {
      qToBigEndian<qint16>(wordI(first + k, sign), at);
      qToBigEndian<qint16>(wordQ(first + k, sign), at + 2);
    } else {
      qToLittleEndian<qint16>(wordI(first + k, sign), at);
      qToLittleEndian<qint16>(wordQ(first + k, sign), at + 2);
    }
  }
  return b;
}

// The same clock in 2 characters more, 4 fewer, or another clock in as many.
QByteArray wvBytes(Content c)
{
  const QByteArray clock = c == Content::LongerHeader       ? "1000000.0"
                           : c == Content::ShorterHeader    ? "1e6"
                           : c == Content::SameLengthHeader ? "2000000"
                                                            : "1000000";
  return "{TYPE: KVR-WV,0}{CLOCK: " + clock + "}{SAMPLES: " + QByteArray::number(Samples) +
         "}{WAVEFORM-" + QByteArray::number(4 * Samples + 1) + ": #" +
         pairs(0, Samples, signOf(c), false) + "}";
}

// A format chunk of 18 bytes; one of 20 or 16 for a longer or shorter
// header, and 96 kHz in place of 48 kHz for one as long.
QByteArray wavBytes(Content c)
{
  const quint32 rate = c == Content::SameLengthHeader ? 96000 : 48000;
  QByteArray fmt = le16(1) + le16(2) + le32(rate) + le32(rate * 4) + le16(4) + le16(16);
  if (c == Content::LongerHeader)
    fmt += le16(2) + le16(0);
  else if (c != Content::ShorterHeader)
    fmt += le16(0);
  return riff(chunk("fmt ", fmt) + chunk("data", pairs(0, Samples, signOf(c), false)));
}

QByteArray riqBlock(int first, int count, int optLength, qint32 rate, int sign)
{
  return riqBlockHead(count, optLength, rate, 1000000, 8000000) + pairs(first, count, sign, true);
}

// Optional headers of 58 bytes; 60 or 56 for a longer or shorter header, and
// another rate in the second block's for one as long, which the first
// block's header, where the file's head ends, does not show.
QByteArray riqBytes(Content c)
{
  const int optLength = c == Content::LongerHeader ? 60 : c == Content::ShorterHeader ? 56 : 58;
  const int perBlock = Samples / RiqBlocks;
  QByteArray bytes;
  for (int b = 0; b < RiqBlocks; ++b) {
    const qint32 rate = b > 0 && c == Content::SameLengthHeader ? 20000000 : 10000000;
    bytes += riqBlock(b * perBlock, perBlock, optLength, rate, signOf(c));
  }
  return bytes;
}

QByteArray bytesOf(Kind kind, Content c)
{
  return kind == Kind::Wv ? wvBytes(c) : kind == Kind::Wav ? wavBytes(c) : riqBytes(c);
}

QString suffixOf(Kind kind)
{
  return kind == Kind::Wv ? ".wv" : kind == Kind::Wav ? ".wav" : ".riq";
}

bool writeNew(const QString& path, const QByteArray& bytes)
{
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

QByteArray readAll(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What written files state and hold (clock, level tag, samples), one after
// the other; empty when one is missing.
QByteArray contentsOf(const QStringList& files)
{
  QByteArray all;
  for (const QString& file : files) {
    if (!QFile::exists(file))
      return QByteArray();
    const auto back = readWv(file);
    if (!back->ok)
      return QByteArray();
    const WvReadContext& ctx = back->ctx;
    all += QByteArray::number(ctx.dClock, 'g', 17) + ' ' +
           QByteArray::number(ctx.dTagRmsOffs, 'g', 17) + ' ' +
           QByteArray::number(ctx.dTagPeakOffs, 'g', 17) + ' ' + sampleBytes(*back);
  }
  return all;
}

// A reader as a user drives it: loading shows its figures, Run reads the file again.
class Road
{
public:
  virtual ~Road() = default;
  virtual Kind kind() const { return Kind::Wv; }
  // Opens the tool on the source up to the step before Run; false when it refuses.
  virtual bool load(const QString& source) = 0;
  // Presses Run, answering Yes to any question about replacing an output.
  virtual void run() = 0;
  virtual QStringList outputs() const = 0;
  // What Run made; empty when it made nothing.
  virtual QByteArray result() const { return contentsOf(outputs()); }
  // A change while Run reads: made at the first question Run asks.
  virtual void onRun(std::function<void()> change)
  {
    ScriptedPrompts::current()->onAsk([change](const ScriptedPrompts::Asked&) { change(); });
  }
  // Refuses with messages of its own that name the file.
  virtual bool hasOwnRefusals() const { return false; }

protected:
  static void answerYes(int questions)
  {
    for (int k = 0; k < questions; ++k)
      ScriptedPrompts::current()->answer(int(QMessageBox::Yes));
  }
};

class LevelRoad : public Road
{
  DlgRescale m_dlg;
  QString m_source;

public:
  bool load(const QString& source) override
  {
    m_source = source;
    return m_dlg.init(source);
  }
  void run() override
  {
    answerYes(1);
    click(m_dlg, "pb_create");
  }
  QStringList outputs() const override { return {DlgRescale::outputName(m_source)}; }
};

class MarkerRoad : public Road
{
  DlgMarker m_dlg;
  QString m_output;

public:
  bool load(const QString& source) override
  {
    m_output = QFileInfo(source).dir().filePath("marked.wv");
    return m_dlg.init(source);
  }
  void run() override
  {
    ScriptedPrompts::current()->answer(m_output);
    answerYes(1);
    QMetaObject::invokeMethod(&m_dlg, "slot_create");
  }
  QStringList outputs() const override { return {m_output}; }
};

// View writes nothing: its Run is the next page.
class ViewRoad : public Road
{
  DlgView m_dlg;
  WaveformPager* m_pager = nullptr;
  bool m_shown = false;

public:
  bool load(const QString& source) override
  {
    m_pager = m_dlg.findChild<WaveformPager*>();
    return m_pager && m_dlg.init(source);
  }
  void run() override { m_shown = m_pager->fillDisplay(m_pager->displayPoints()); }
  QStringList outputs() const override { return {}; }
  QByteArray result() const override
  {
    QByteArray all;
    if (m_shown)
      for (const IQData& s : m_pager->page()) {
        const std::complex<float> pair(float(s.i), float(s.q));
        all += QByteArray(reinterpret_cast<const char*>(&pair), sizeof pair);
      }
    return all;
  }
};

// A wizard tool: loading turns its pages up to Run.
template <class Dialog> class WizardRoad : public Road
{
protected:
  Dialog m_dlg;
  QStringList m_pages;
  QStringList m_outputFields{"le_outfile"};
  Kind m_kind = Kind::Wv;

public:
  Kind kind() const override { return m_kind; }
  bool load(const QString& source) override
  {
    if (!m_dlg.init(source))
      return false;
    for (const QString& button : m_pages)
      click(m_dlg, button.toLatin1().constData());
    return true;
  }
  void run() override
  {
    answerYes(m_outputFields.size());
    click(m_dlg, "pb_create");
  }
  QStringList outputs() const override
  {
    QStringList files;
    for (const QString& name : m_outputFields)
      files << child<QLineEdit>(const_cast<Dialog&>(m_dlg), name.toLatin1().constData())->text();
    return files;
  }
};

class ResampleRoad : public WizardRoad<DlgResample>
{
};

class PolarRoad : public WizardRoad<DlgPolar>
{
public:
  PolarRoad() { m_outputFields << "le_outfile_2"; }
};

class FilterRoad : public WizardRoad<DlgFilter>
{
public:
  FilterRoad() { m_pages = {"pb_next_1"}; }
};

class WrapAroundRoad : public WizardRoad<DlgWrapAround>
{
public:
  WrapAroundRoad() { m_pages = {"pb_next_1"}; }
};

class WavRoad : public WizardRoad<DlgWvFromWav>
{
public:
  WavRoad()
  {
    m_kind = Kind::Wav;
    m_pages = {"pb_next_1", "pb_next_2", "pb_next_3"};
  }
};

class RiqRoad : public WizardRoad<DlgWvFromRiq>
{
public:
  RiqRoad()
  {
    m_kind = Kind::Riq;
    m_pages = {"pb_next_1", "pb_next_2", "pb_next_3"};
  }
};

// A composition of the whole source: its clock and length are what the
// editor took from the file when it was inserted.
class ComposerRoad : public Road
{
  ComposerEngine m_engine;
  ComposerSetup m_setup;

public:
  bool load(const QString& source) override
  {
    WvInfo info;
    if (!VhFileIO::readInformation(source, &info))
      return false;
    m_setup = ComposerSetup();
    m_setup.target().sName = QFileInfo(source).dir().filePath("composed.wv");
    m_setup.target().dUsrClk = info.dClock;
    m_setup.target().lSamples = info.llSamples;
    m_setup.addTrack();
    m_setup.track(0)->appendSegment(makeSegment(0, info.llSamples, info.dClock, source));
    return true;
  }
  void run() override
  {
    m_engine.setSetup(m_setup);
    m_engine.run();
  }
  QStringList outputs() const override { return {m_setup.target().sName}; }
  // The sum is made from the sources after their passes have opened them.
  void onRun(std::function<void()> change) override
  {
    QTextEdit* log = m_engine.progressDialog()->findChild<QTextEdit*>("te_messages");
    auto fired = std::make_shared<bool>(false);
    QObject::connect(log, &QTextEdit::textChanged, log, [log, fired, change] {
      if (!*fired && log->toPlainText().contains("Combining Waveforms")) {
        *fired = true;
        change();
      }
    });
  }
  // The file's clock and length are checked against the composition's.
  bool hasOwnRefusals() const override { return true; }
};

using RoadMaker = std::function<std::unique_ptr<Road>()>;

template <class R> RoadMaker maker()
{
  return [] { return std::make_unique<R>(); };
}

const QMap<QString, RoadMaker>& roads()
{
  static const QMap<QString, RoadMaker> all = {
      {"Level", maker<LevelRoad>()},
      {"Edit Markers", maker<MarkerRoad>()},
      {"View", maker<ViewRoad>()},
      {"Resample", maker<ResampleRoad>()},
      {"To Polar", maker<PolarRoad>()},
      {"Filter", maker<FilterRoad>()},
      {"Wrap-around", maker<WrapAroundRoad>()},
      {"Import WAV", maker<WavRoad>()},
      {"Import RIQ", maker<RiqRoad>()},
      {"Composer", maker<ComposerRoad>()},
  };
  return all;
}

const QList<QPair<QString, Change>>& changes()
{
  static const QList<QPair<QString, Change>> all = {
      {"unchanged", Change::None},
      {"header 2 bytes longer", Change::LongerHeader},
      {"header 4 bytes shorter", Change::ShorterHeader},
      {"header as long", Change::SameLengthHeader},
      {"samples only", Change::SamplesOnly},
      {"samples only, time put back", Change::SamplesTimePutBack},
      {"replaced", Change::Replaced},
      {"link moved", Change::LinkMoved},
      {"removed", Change::Removed},
      {"unreadable", Change::Unreadable},
      {"rewritten during Run", Change::DuringRun},
      {"only touched", Change::OnlyTouched},
      {"renamed away and back", Change::RenamedAwayAndBack},
      {"moved away and copied back", Change::CopiedBack},
  };
  return all;
}

Content contentAfter(Change change)
{
  switch (change) {
  case Change::LongerHeader:
  case Change::DuringRun:
    return Content::LongerHeader;
  case Change::ShorterHeader:
    return Content::ShorterHeader;
  case Change::SameLengthHeader:
    return Content::SameLengthHeader;
  case Change::SamplesOnly:
  case Change::SamplesTimePutBack:
  case Change::Replaced:
  case Change::LinkMoved:
    return Content::OtherSamples;
  default:
    return Content::Original;
  }
}

// Makes what a script does to the file at path, which was loaded with the
// bytes original and written at the time written; a moved link then leads
// to linkTo. A change while Run reads is the caller's.
bool makeChange(Change what, const QString& path, const QByteArray& original,
                const QByteArray& changed, timespec written, const QString& linkTo)
{
  const timespec later = ScriptedRewrite::secondsLater(written, 1);
  const QString beside = path + ".new";
  const auto putBeside = [&](const QByteArray& bytes) {
    return writeNew(beside, bytes) && ScriptedRewrite::setModified(beside, written) &&
           ::rename(QFile::encodeName(beside), QFile::encodeName(path)) == 0;
  };
  switch (what) {
  case Change::None:
  case Change::DuringRun:
    return true;
  case Change::LongerHeader:
  case Change::ShorterHeader:
  case Change::SameLengthHeader:
  case Change::SamplesTimePutBack:
    // Within the tick of its last write: the time says nothing.
    return ScriptedRewrite::inPlace(path, changed) && ScriptedRewrite::setModified(path, written);
  case Change::SamplesOnly:
    return ScriptedRewrite::inPlace(path, changed) && ScriptedRewrite::setModified(path, later);
  case Change::Replaced:
    return putBeside(changed);
  case Change::LinkMoved:
    return writeNew(linkTo, changed) && QFile::remove(path) && QFile::link(linkTo, path);
  case Change::Removed:
    return QFile::remove(path);
  case Change::Unreadable:
    return ::chmod(QFile::encodeName(path).constData(), 0) == 0;
  case Change::OnlyTouched:
    return ScriptedRewrite::touch(path, later);
  case Change::RenamedAwayAndBack:
    return QFile::rename(path, path + ".away") && QFile::rename(path + ".away", path);
  case Change::CopiedBack:
    // As a move to another file system and back: another file, the same
    // bytes, the time kept.
    return QFile::remove(path) && putBeside(original);
  }
  return false;
}

// What a road makes of a file of that content loaded and run unchanged.
QByteArray reference(const QString& road, Content content)
{
  static QMap<QPair<QString, int>, QByteArray> made;
  const QPair<QString, int> key(road, int(content));
  if (!made.contains(key)) {
    std::unique_ptr<Road> r = roads().value(road)();
    QTemporaryDir dir;
    const QString path = dir.filePath("source" + suffixOf(r->kind()));
    if (writeNew(path, bytesOf(r->kind(), content)) && r->load(path)) {
      r->run();
      made.insert(key, r->result());
    }
    ScriptedPrompts::current()->clear();
  }
  return made.value(key);
}

QStringList entries(const QString& folder)
{
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class TestSourceChanges : public QObject
{
  Q_OBJECT

private slots:
  void readerKeepsItsSource_data()
  {
    QTest::addColumn<QString>("road");
    QTest::addColumn<int>("change");
    for (const QString& road : roads().keys())
      for (const auto& change : changes())
        QTest::newRow(qPrintable(road + ": " + change.first)) << road << int(change.second);
  }

  void readerKeepsItsSource()
  {
    QFETCH(QString, road);
    QFETCH(int, change);
    const Change what = Change(change);
    const Content after = contentAfter(what);
    ScriptedPrompts::current()->clear();
    std::unique_ptr<Road> r = roads().value(road)();
    const Kind kind = r->kind();
    QTemporaryDir dir;
    const QString path = dir.filePath("source" + suffixOf(kind));
    const QByteArray original = bytesOf(kind, Content::Original);
    // A moved link is loaded through a link; the others are the file itself.
    QStringList present = {path};
    if (what == Change::LinkMoved) {
      present << dir.filePath("loaded" + suffixOf(kind)) << dir.filePath("other" + suffixOf(kind));
      QVERIFY(writeNew(present[1], original) && QFile::link(present[1], path));
    }
    QVERIFY(writeNew(path, original));
    // The file was written a while ago: a later write moves its time.
    const timespec written = ScriptedRewrite::secondsLater(ScriptedRewrite::modified(path), -10);
    QVERIFY(ScriptedRewrite::setModified(path, written));
    QVERIFY(r->load(path));

    const QByteArray changed = bytesOf(kind, after);
    const timespec later = ScriptedRewrite::secondsLater(written, 1);
    QStringList oldOutputs;
    bool changedDuringRun = false;
    if (what == Change::DuringRun) {
      for (const QString& output : r->outputs()) {
        QVERIFY(writeNew(output, "an earlier output"));
        oldOutputs << output;
      }
      r->onRun([&] {
        changedDuringRun =
            ScriptedRewrite::inPlace(path, changed) && ScriptedRewrite::setModified(path, later);
      });
    } else {
      QVERIFY(makeChange(what, path, original, changed, written, present.value(2)));
    }

    TraceCapture log;
    r->run();
    const QByteArray result = r->result();
    const QStringList errors = log.texts(TraceError);
    ScriptedPrompts::current()->clear();
    if (what == Change::Unreadable)
      QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    if (what == Change::DuringRun && !oldOutputs.isEmpty())
      QVERIFY2(changedDuringRun, "Run asked nothing: the file was not changed while it ran");

    // The user's file stays as the script left it.
    if (what == Change::Removed)
      QVERIFY(!QFile::exists(path));
    else
      QCOMPARE(readAll(path), keepsTheFile(what) || what == Change::CopiedBack ||
                                      what == Change::Unreadable ||
                                      (what == Change::DuringRun && !changedDuringRun)
                                  ? original
                                  : changed);

    QString outcome;
    // What leaves the file as it was is kept: Run makes its result.
    if (keepsTheFile(what))
      QVERIFY2(result == reference(road, Content::Original), qPrintable(errors.join('\n')));
    if (!result.isEmpty()) {
      // Made from one file: the one loaded or the one there now.
      if (result == reference(road, Content::Original))
        outcome = "made from the file as loaded";
      else if (result == reference(road, after))
        outcome = "made from the file as it now is";
      QVERIFY2(!outcome.isEmpty(), "the result mixes the file as loaded and as it now is");
      present << r->outputs();
    } else {
      const QString named = QDir::toNativeSeparators(path);
      const bool told =
          errors.contains(SourceStamp::changedText(path)) ||
          (r->hasOwnRefusals() && std::any_of(errors.begin(), errors.end(),
                                              [&](const QString& e) { return e.contains(named); }));
      QVERIFY2(told, qPrintable(errors.join('\n')));
      outcome = "refused: " + errors.filter(named).value(0);
      // An output that was there keeps its bytes; none is written beside it.
      for (const QString& output : oldOutputs)
        QCOMPARE(readAll(output), QByteArray("an earlier output"));
      present << oldOutputs;
    }
    if (what == Change::Removed)
      present.removeAll(path);
    QStringList expected;
    for (const QString& file : present)
      expected << QFileInfo(file).fileName();
    expected.sort();
    expected.removeDuplicates();
    QCOMPARE(entries(dir.path()), expected);
    qInfo("%s | %s", QTest::currentDataTag(), qPrintable(outcome));
  }

  // Marker edits are the user's work: whatever happens to their file, they
  // can still be saved. A file left as it was is kept; one that changed
  // under its name while the window still holds it as loaded is told, and
  // the edits go onto that on the user's word; one rewritten in place is
  // refused, and loading the same file again lays the edits over it as it
  // now is.
  void markerEditsFindAWayOn_data()
  {
    QTest::addColumn<int>("change");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("byClose");
    const QList<QPair<Change, QString>> rows = {
        {Change::OnlyTouched, "kept"},     {Change::RenamedAwayAndBack, "kept"},
        {Change::Replaced, "told"},        {Change::Removed, "told"},
        {Change::LinkMoved, "told"},       {Change::CopiedBack, "told"},
        {Change::SamplesOnly, "refused"},  {Change::SamplesTimePutBack, "refused"},
        {Change::LongerHeader, "refused"}, {Change::ShorterHeader, "refused"}};
    for (const auto& row : rows) {
      QString name;
      for (const auto& c : changes())
        if (c.second == row.first)
          name = c.first;
      for (const bool byClose : {false, true})
        QTest::newRow(qPrintable(name + (byClose ? ", Close > Save" : ", Run")))
            << int(row.first) << row.second << byClose;
    }
  }

  void markerEditsFindAWayOn()
  {
    QFETCH(int, change);
    QFETCH(QString, outcome);
    QFETCH(bool, byClose);
    const Change what = Change(change);
    ScriptedPrompts& prompts = *ScriptedPrompts::current();
    prompts.clear();
    QTemporaryDir dir;
    const QString path = dir.filePath("source.wv");
    const QString loaded = dir.filePath("loaded.wv");
    const QString other = dir.filePath("other.wv");
    const QByteArray original = wvBytes(Content::Original);
    const QByteArray changed = wvBytes(contentAfter(what));
    QVERIFY(writeNew(dir.filePath("reference.wv"), original));
    if (what == Change::LinkMoved)
      QVERIFY(writeNew(loaded, original) && QFile::link(loaded, path));
    else
      QVERIFY(writeNew(path, original));
    const timespec written = ScriptedRewrite::secondsLater(ScriptedRewrite::modified(path), -10);
    QVERIFY(ScriptedRewrite::setModified(path, written));
    DlgMarker dlg;
    QVERIFY(dlg.init(path));
    // Marker 1 high on samples 100 to 199 (the fields count from 0).
    child<QtNumericEdit>(dlg, "le_mkrpos_1")->setVal(100.0);
    child<QtNumericEdit>(dlg, "le_mkrpos_2")->setVal(199.0);
    child<QComboBox>(dlg, "cb_markers")->setCurrentIndex(1);
    child<QComboBox>(dlg, "cb_maction")->setCurrentIndex(0);
    click(dlg, "pb_mapply");
    QVERIFY(dlg.isWindowModified());

    QVERIFY(makeChange(what, path, original, changed, written, other));

    // Run, or Close answered Save, as the user does it: a question is
    // answered Yes, the name asked for is the output.
    const QString output = dir.filePath("marked.wv");
    const QString saveQuestion = "Do you want to save your changes?";
    const auto run = [&] {
      prompts.clear();
      prompts.onAsk([&](const ScriptedPrompts::Asked& asked) {
        prompts.answer(asked.kind == "save"                ? QVariant(output)
                       : asked.text.endsWith(saveQuestion) ? QVariant(int(QMessageBox::Save))
                                                           : QVariant(int(QMessageBox::Yes)));
      });
      if (byClose)
        dlg.close();
      else
        click(dlg, "pb_create");
      QList<ScriptedPrompts::Asked> asked = prompts.asked;
      prompts.clear();
      if (byClose && !asked.isEmpty() && asked.first().text.endsWith(saveQuestion))
        asked.removeFirst();
      return asked;
    };
    TraceCapture log;
    const QList<ScriptedPrompts::Asked> asked = run();
    const bool madeAtOnce = QFile::exists(output);
    QCOMPARE(madeAtOnce, outcome != "refused");
    const QString named = QDir::toNativeSeparators(path);
    if (outcome == "kept") {
      QCOMPARE(asked.size(), 1);
      QCOMPARE(asked[0].kind, QString("save"));
    } else if (outcome == "told") {
      // The question comes before the name is asked and names the file.
      QVERIFY(asked.size() >= 2);
      QCOMPARE(asked[0].title, QString("Edit Markers"));
      QVERIFY2(asked[0].text.startsWith(named + " changed after it was loaded"),
               qPrintable(asked[0].text));
    } else {
      // Refused with the cause, and the way on offered where it is named:
      // answered Yes, the file is loaded again with the edits over it as
      // it now is, unsaved, for the next Run.
      QVERIFY(log.texts(TraceError).contains(SourceStamp::changedText(path)));
      QCOMPARE(asked.size(), 1);
      QVERIFY2(asked[0].text.startsWith(SourceStamp::changedText(path)) &&
                   asked[0].text.endsWith("Load it again now, with the edits laid over it as "
                                          "it now is?"),
               qPrintable(asked[0].text));
      QVERIFY(dlg.isWindowModified());
      QCOMPARE(dlg.windowTitle(), named + "[*] - Edit Markers");
      run();
      QVERIFY(QFile::exists(output));
    }
    QVERIFY(!dlg.isWindowModified());
    const auto back = readWv(output);
    QVERIFY(back->ok);
    const bool fromNow = outcome == "refused";
    QCOMPARE(back->samples.size(), size_t(Samples));
    QCOMPARE(sampleBytes(*back), fromNow ? sampleBytes(*readWv(path))
                                         : sampleBytes(*readWv(dir.filePath("reference.wv"))));
    for (int k = 0; k < Samples; ++k)
      QCOMPARE(back->markers.at(k) & 1, k >= 100 && k < 200 ? 1 : 0);
    qInfo("%s | %s", QTest::currentDataTag(), qPrintable(outcome));
  }
};

ZINTARA_TEST_MAIN(TestSourceChanges)

#include "tst_sourcechanges.moc"
