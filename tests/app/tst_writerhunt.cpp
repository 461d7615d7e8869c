// Every writer of the program run, as a user runs it, against the conditions
// users bring to the file it writes: a file they protected from writing, a
// symbolic link, a file with other names, a read-only folder, a full disk, a
// file of the same name in another case. Each row ends with the user's file
// whole, or with a question or refusal that names it. Then the names users
// give (without a folder, without an extension, with blanks, the source's
// own) and what a name may be besides a file (a folder, a link to one or
// round in a loop, a FIFO, a device): each row is kept (written where the
// name means), or refused with the reason, the entry there as it was. A new
// writer joins the tables by one road.

#include "app/mainwindow.h"
#include "base/settingsstore.h"
#include "composer/cwidgettrackedit.h"
#include "composer/dlgcomposer.h"
#include "composer/dlgprogress.h"
#include "import/dlgspaimport.h"
#include "import/dlgwvfromdata.h"
#include "import/dlgwvfrommat.h"
#include "import/dlgwvfromriq.h"
#include "import/dlgwvfromwav.h"
#include "instrument/instrrecord.h"
#include "instrument/visadevice.h"
#include "panes/copyjob.h"
#include "tests/app/mainwindowtesting.h"
#include "tests/import/filebytes.h"
#include "tests/import/importsamples.h"
#include "tests/support/faultsweep.h"
#include "tests/support/filefixture.h"
#include "tests/support/formlookup.h"
#include "tests/support/fullfolder.h"
#include "tests/support/observedlog.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/siminstrumentprocess.h"
#include "tests/support/testmain.h"
#include "tests/viewers/rampwaveform.h"
#include "tools/dlgfilter.h"
#include "tools/dlgpolar.h"
#include "tools/dlgresample.h"
#include "tools/dlgwraparound.h"
#include "tools/dlgwvcreate.h"
#include "viewers/dlgmarker.h"
#include "viewers/dlgrescale.h"
#include "widgets/colorset.h"
#include "widgets/dlgcolors.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// What the user's file holds: text any of the writers' readers takes.
const QByteArray UsersBytes = "[General]\nkept=the user's own bytes\n";
const int Samples = 4096;
const double Clock = 1e6;
const char* const AnalyzerIdn = "Varnholt,OMZ7,101234/007,1.20";
const char* const GeneratorIdn = "Varnholt,KVR9,1234.5678K02/100123,2.10";
const QByteArray WrittenWaveform = "{TYPE:";

enum class Condition {
  Existing,
  WriteProtected,
  SymbolicLink,
  HardLink,
  ReadOnlyFolder,
  FullDisk,
  OtherCase
};

const QList<QPair<Condition, const char*>> Conditions = {
    {Condition::Existing, "a file there"},
    {Condition::WriteProtected, "write-protected"},
    {Condition::SymbolicLink, "a symbolic link"},
    {Condition::HardLink, "a hard link"},
    {Condition::ReadOnlyFolder, "a read-only folder"},
    {Condition::FullDisk, "a full disk"},
    {Condition::OtherCase, "the name in another case"}};

// How a writer meets a file already there: a tool asks before it replaces
// one and refuses with an error; the program's own stores ask nothing and
// keep their changes in memory while their file is protected.
enum class Teller { Tool, Store };

// How the user gives a writer its file's name: the writer names it itself;
// a name without a folder goes beside the source; or such a name is refused.
enum class Naming { Fixed, BesideSource, FolderNeeded };

// The names users give, and what a name may be besides a file.
enum class Given {
  NoFolder,
  NoExtension,
  Blanks,
  TheSource,
  Folder,
  LinkToFolder,
  LinkLoop,
  Fifo,
  Device
};

const QList<QPair<Given, const char*>> Givens = {
    {Given::NoFolder, "a name without a folder"},
    {Given::NoExtension, "a name without an extension"},
    {Given::Blanks, "a name with blanks"},
    {Given::TheSource, "the source's own name"},
    {Given::Folder, "a folder"},
    {Given::LinkToFolder, "a link to a folder"},
    {Given::LinkLoop, "a link round in a loop"},
    {Given::Fifo, "a FIFO"},
    {Given::Device, "a device"}};

bool isName(Given given)
{
  return given == Given::NoFolder || given == Given::NoExtension || given == Given::Blanks ||
         given == Given::TheSource;
}

// The folders of one row: what the writer reads, where it writes, and where
// a link's file or a second name of the target lies.
struct Folders
{
  QString in;
  QString out;
  QString elsewhere;
};

struct Road
{
  const char* name;
  Teller teller;
  // How a file the writer wrote starts.
  QByteArray written;
  // Makes the writer's inputs and gives the file it writes in out.
  std::function<QString(const Folders&)> prepare;
  // Runs the writer onto the target as a user does.
  std::function<void(const Folders&, const QString& target)> run;
  // Further files a run writes into out, by name.
  QStringList others = {};
  Naming naming = Naming::Fixed;
  // The ending a name without it gets.
  QString ending = ".wv";
  // The source's name in the folder in, if the writer reads one.
  QString source = QString();
};

QString waveform(const QString& path)
{
  return RampWaveform::write(path, Samples, Clock) ? path : QString();
}

QByteArray matFile()
{
  return sampleMatFile("MATLAB 5.0 MAT-file, writer hunt");
}

void setOutput(QObject* dialog, const QString& target)
{
  child<QLineEdit>(dialog, "le_outfile")->setText(target);
}

int modeOf(const QString& path)
{
  struct stat entry;
  return ::stat(QFile::encodeName(path).constData(), &entry) == 0 ? int(entry.st_mode & 07777) : -1;
}

QStringList namesIn(const QString& folder)
{
  return QDir(folder).entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A tool that reads one input and writes the file its output field names:
// it opens on the input, turns the pages given and runs. An input without
// bytes is a waveform.
template <class Dialog>
Road oneInput(const char* name, const QString& input, QByteArray (*bytes)(),
              const QStringList& pages)
{
  return {name,
          Teller::Tool,
          WrittenWaveform,
          [input, bytes](const Folders& f) {
            const QString path = f.in + "/" + input;
            const bool made = bytes ? writeFile(path, bytes()) : !waveform(path).isEmpty();
            return made ? f.out + "/target.wv" : QString();
          },
          [input, pages](const Folders& f, const QString& target) {
            Dialog d;
            QVERIFY(d.init(f.in + "/" + input));
            for (const QString& page : pages)
              click(&d, qPrintable(page));
            setOutput(&d, target);
            click(&d, "pb_create");
          },
          {},
          Naming::BesideSource,
          ".wv",
          input};
}

} // namespace

class TestWriterHunt : public QObject
{
  Q_OBJECT

  QTemporaryDir m_temps;
  SimInstrumentProcess m_generator;
  SimInstrumentProcess m_analyzer;
  QTemporaryDir m_generatorRoot;
  InstrRecord m_analyzerRecord;
  QList<Road> m_roads;

  // Where the program's settings go for one row.
  static void pointSettingsInto(const QString& folder)
  {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
  }

  static void runMainWindow()
  {
    MainWindow* w = new MainWindow(nullptr, {"zintara"});
    w->show();
    w->resize(w->size() + QSize(10, 10));
    ColorSet::setBrightness(ColorSet::brightness() == 5 ? 6 : 5);
    emit w->colorsDialog()->colorsChanged();
    closeWindow(w);
  }

  static void insertSource(DlgComposer& dlg, const QString& source)
  {
    QVERIFY(dlg.init(QFileInfo(source).path() + "/"));
    QLineEdit* field = child<QLineEdit>(dlg, "le_waveform");
    field->clear();
    QTest::keyClicks(field, source);
    click(dlg, "pb_insert");
  }

  void buildRoads()
  {
    const auto wvSource = [](const Folders& f) {
      return waveform(f.in + "/source.wv").isEmpty() ? QString() : f.out + "/target.wv";
    };
    m_roads = {{"Create Signal",
                Teller::Tool,
                WrittenWaveform,
                [](const Folders& f) { return f.out + "/target.wv"; },
                [](const Folders&, const QString& target) {
                  DlgWvCreate d;
                  QVERIFY(d.init(target));
                  setOutput(&d, target);
                  child<QComboBox>(&d, "cb_waveform")->setCurrentIndex(0);
                  child<QComboBox>(&d, "cb_wtype")->setCurrentIndex(0);
                  for (const char* button : {"pb_next_1", "pb_next_2_1", "pb_next_3", "pb_create"})
                    click(&d, button);
                },
                {},
                Naming::FolderNeeded},
               oneInput<DlgResample>("Resample", "source.wv", nullptr, {}),
               {"To Polar",
                Teller::Tool,
                WrittenWaveform,
                wvSource,
                [](const Folders& f, const QString& target) {
                  DlgPolar d;
                  QVERIFY(d.init(f.in + "/source.wv"));
                  setOutput(&d, target);
                  child<QLineEdit>(d, "le_outfile_2")->setText(f.out + "/amplitude.wv");
                  click(&d, "pb_create");
                },
                {"amplitude.wv"},
                Naming::BesideSource,
                ".wv",
                "source.wv"},
               oneInput<DlgFilter>("Filter", "source.wv", nullptr, {"pb_next_1"}),
               oneInput<DlgWrapAround>("Wrap-around", "source.wv", nullptr, {"pb_next_1"}),
               // Level names its output after its source, beside it.
               {"Level", Teller::Tool, WrittenWaveform,
                [](const Folders& f) {
                  return waveform(f.out + "/s.wv").isEmpty() ? QString() : f.out + "/s_rescale.wv";
                },
                [](const Folders& f, const QString&) {
                  DlgRescale d;
                  QVERIFY(d.init(f.out + "/s.wv"));
                  field(d, "le_peak")->setVal(-3.0);
                  click(&d, "pb_create");
                }},
               {"Edit Markers",
                Teller::Tool,
                WrittenWaveform,
                wvSource,
                [](const Folders& f, const QString& target) {
                  DlgMarker d;
                  QVERIFY(d.init(f.in + "/source.wv"));
                  ScriptedPrompts::current()->answer(target);
                  QVERIFY(QMetaObject::invokeMethod(&d, "slot_create"));
                },
                {},
                Naming::BesideSource,
                ".wv",
                "source.wv"},
               oneInput<DlgWvFromData>("Import Data", "data.txt",
                                       [] { return QByteArray("0.5 -0.25\n").repeated(100); }, {}),
               oneInput<DlgWvFromMat>("Import MATLAB", "iq.mat", matFile,
                                      {"pb_next_1", "pb_next_2", "pb_next_3"}),
               oneInput<DlgWvFromRiq>("Import RIQ", "rec.riq", sampleRiqFile, {"pb_next_1"}),
               oneInput<DlgWvFromWav>("Import WAV", "tone.wav", sampleWavFile,
                                      {"pb_next_1", "pb_next_2", "pb_next_3"}),
               {"Import From Analyzer",
                Teller::Tool,
                WrittenWaveform,
                [](const Folders& f) { return f.out + "/target.wv"; },
                [this](const Folders& f, const QString& target) {
                  DlgSpaImport d;
                  d.setInstrumentList({&m_analyzerRecord});
                  QVERIFY(d.init(f.out + "/"));
                  field(d, "le_samplerate")->setVal(10e6);
                  field(d, "le_samples")->setVal(1024);
                  click(&d, "pb_next_1");
                  QVERIFY(QMetaObject::invokeMethod(&d, "captureData"));
                  QTRY_VERIFY(d.hasCapture());
                  setOutput(&d, target);
                  click(&d, "pb_create");
                },
                {},
                Naming::FolderNeeded},
               // The target's name is typed into its settings dialog.
               {"Composer Run",
                Teller::Tool,
                WrittenWaveform,
                wvSource,
                [](const Folders& f, const QString& target) {
                  DlgComposer d;
                  insertSource(d, f.in + "/source.wv");
                  ScriptedPrompts::current()->onDialog([target](QDialog* settings) {
                    child<QLineEdit>(settings, "le_file")->setText(target);
                    return int(QDialog::Accepted);
                  });
                  click(d, "pb_settings");
                  click(d, "pb_create");
                  d.engine().progressDialog()->hide();
                },
                {},
                Naming::FolderNeeded,
                ".wv",
                "source.wv"},
               {"Composer Save",
                Teller::Tool,
                "<",
                [](const Folders& f) {
                  return waveform(f.in + "/source.wv").isEmpty() ? QString() : f.out + "/mix.cms";
                },
                [](const Folders& f, const QString& target) {
                  DlgComposer d;
                  insertSource(d, f.in + "/source.wv");
                  ScriptedPrompts::current()->answer(target);
                  click(d, "pb_save");
                },
                {},
                Naming::FolderNeeded,
                ".cms"},
               {"Download", Teller::Tool, WrittenWaveform,
                [this](const Folders& f) {
                  const QString name = "target.wv";
                  return waveform(m_generatorRoot.filePath("var/user/" + name)).isEmpty()
                             ? QString()
                             : f.out + "/" + name;
                },
                [this](const Folders& f, const QString& target) {
                  VisaDevice device;
                  QVERIFY(device.open(m_generator.resource()));
                  CopyRequest request;
                  request.sourcePath = "/var/user/" + QFileInfo(target).fileName();
                  request.sourceDevice = &device;
                  request.targetFolder = f.out + "/";
                  CopyJob(request, nullptr).run();
                }},
               {"Colour set",
                Teller::Tool,
                "[",
                [](const Folders& f) { return f.out + "/mine.col"; },
                [](const Folders&, const QString& target) {
                  DlgColors d;
                  child<QComboBox>(d, "cbColorSet")->setCurrentIndex(ColorSet::User);
                  ScriptedPrompts::current()->answer(target);
                  click(d, "pb_saveas");
                },
                {},
                Naming::FolderNeeded,
                ".col"},
               {"Import preset",
                Teller::Tool,
                "[",
                [](const Folders& f) { return f.out + "/preset.ini"; },
                [](const Folders&, const QString& target) {
                  DlgWvFromData d;
                  ScriptedPrompts::current()->answer(target);
                  click(d, "pb_saveprofile");
                },
                {},
                Naming::FolderNeeded,
                ".ini"},
               // The main window writes both stores of the program as it closes.
               {"Settings store",
                Teller::Store,
                "[",
                [](const Folders& f) {
                  pointSettingsInto(f.out);
                  return SettingsStore::fileName(*SettingsStore::program());
                },
                [](const Folders&, const QString&) { runMainWindow(); },
                {"Zintara-colors.ini"}},
               {"Colours store",
                Teller::Store,
                "[",
                [](const Folders& f) {
                  pointSettingsInto(f.out);
                  return SettingsStore::fileName(*SettingsStore::colors());
                },
                [](const Folders&, const QString&) { runMainWindow(); },
                {"Zintara.ini"}}};
  }

  // Puts the condition in place at the target; gives the file that holds
  // the user's bytes.
  static QString place(Condition condition, const QString& target, const Folders& f)
  {
    const QString name = QFileInfo(target).fileName();
    const QString elsewhere = f.elsewhere + "/" + name;
    switch (condition) {
    case Condition::SymbolicLink:
      return writeFile(elsewhere, UsersBytes) && QFile::link(elsewhere, target) ? elsewhere
                                                                                : QString();
    case Condition::HardLink:
      return writeFile(target, UsersBytes) && ::link(QFile::encodeName(target).constData(),
                                                     QFile::encodeName(elsewhere).constData()) == 0
                 ? elsewhere
                 : QString();
    case Condition::OtherCase: {
      const QString upper = name.toUpper() == name ? name.toLower() : name.toUpper();
      const QString other = QFileInfo(target).path() + "/" + upper;
      return writeFile(other, UsersBytes) ? other : QString();
    }
    case Condition::WriteProtected:
      return writeFile(target, UsersBytes) &&
                     QFile::setPermissions(target,
                                           QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther)
                 ? target
                 : QString();
    case Condition::ReadOnlyFolder:
      return writeFile(target, UsersBytes) &&
                     QFile::setPermissions(QFileInfo(target).path(),
                                           QFile::ReadOwner | QFile::ExeOwner)
                 ? target
                 : QString();
    case Condition::Existing:
    case Condition::FullDisk:
      break;
    }
    return writeFile(target, UsersBytes) ? target : QString();
  }

private slots:
  void initTestCase()
  {
    QVERIFY(m_temps.isValid());
    // The tools' temporary stores go where no condition of a row reaches.
    qputenv("TMPDIR", m_temps.path().toLocal8Bit());
    qputenv("ZINTARA_VISA_LIBRARY", SimInstrumentProcess::visaLibrary().toLocal8Bit());
    QVERIFY(m_generatorRoot.isValid());
    QVERIFY(m_generator.start({"--root", m_generatorRoot.path(), "--idn", GeneratorIdn}));
    QVERIFY(m_analyzer.start({"--idn", AnalyzerIdn}));
    QVERIFY(m_analyzer.command(":SIM:ANA:SWEEP 1"));
    m_analyzerRecord.en = true;
    m_analyzerRecord.model = "OMZ7";
    m_analyzerRecord.serial = "101234";
    m_analyzerRecord.instr = m_analyzer.resource();
    m_analyzerRecord.intf = "TCPIP";
    buildRoads();
  }

  void hunt_data()
  {
    QTest::addColumn<int>("road");
    QTest::addColumn<int>("condition");
    for (int r = 0; r < m_roads.size(); ++r)
      for (const auto& condition : Conditions)
        QTest::newRow(qPrintable(QString("%1, %2").arg(m_roads[r].name, condition.second)))
            << r << int(condition.first);
  }

  void hunt()
  {
    QFETCH(int, road);
    QFETCH(int, condition);
    const Road& r = m_roads[road];
    const Condition c = Condition(condition);
    QTemporaryDir root;
    const Folders f{root.filePath("in"), root.filePath("out"), root.filePath("elsewhere")};
    for (const QString& folder : {f.in, f.out, f.elsewhere})
      QVERIFY(QDir().mkpath(folder));
    const QString settingsHome =
        QFileInfo(SettingsStore::fileName(*SettingsStore::program())).path().section('/', 0, -2);
    const int brightness = ColorSet::brightness();
    const auto restore = qScopeGuard([&] {
      pointSettingsInto(settingsHome);
      ColorSet::setBrightness(brightness);
      qApp->setStyleSheet(QString());
    });
    const QString target = r.prepare(f);
    QVERIFY(!target.isEmpty());
    const QString out = QFileInfo(target).path();
    QVERIFY(QDir().mkpath(out));
    const QString users = place(c, target, f);
    QVERIFY(!users.isEmpty());
    const auto writable = qScopeGuard([&] {
      QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    const QMap<QString, QByteArray> before = FaultSweep::contents(out);
    const int modeBefore = modeOf(users);

    ScriptedPrompts& prompts = *ScriptedPrompts::current();
    prompts.clear();
    // Every question is answered Yes: only a refusal may keep a file.
    prompts.onAsk([&prompts](const ScriptedPrompts::Asked& asked) {
      if (asked.kind == "message")
        prompts.answer(int(QMessageBox::Yes));
    });
    ObservedLog log;
    {
      std::unique_ptr<FullFolder> full;
      if (c == Condition::FullDisk)
        full = std::make_unique<FullFolder>(out);
      r.run(f, target);
    }
    QVERIFY(!QTest::currentTestFailed());
    const QList<TraceLine> lines = log.lines();
    const QList<ScriptedPrompts::Asked> asked = prompts.asked;
    prompts.clear();
    QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // What the run told: its log lines of each kind, and its boxes.
    QStringList errors, warnings, boxes, questions;
    for (const TraceLine& line : lines) {
      if (line.second & (TraceError | TraceErrorClass))
        errors << line.first;
      else if (line.second & TraceWarning)
        warnings << line.first;
    }
    for (const ScriptedPrompts::Asked& a : asked) {
      if (a.kind != "message")
        continue;
      (a.title == "Overwrite File" ? questions : boxes) << a.text;
    }
    const QString told = (errors + warnings + boxes).join('\n');
    const QString name = QDir::toNativeSeparators(target);
    const auto tells = [&](const QStringList& texts, const QString& who, const QString& why) {
      for (const QString& text : texts)
        if (text.contains(who) && text.contains(why))
          return true;
      return false;
    };
    const QString why = "told: " + told + "\nasked: " + questions.join('\n');
    // Every question names the file it is about.
    for (const QString& question : questions)
      QVERIFY2(question.startsWith(name + "\n\n"), qPrintable(question));

    const bool tool = r.teller == Teller::Tool;
    const bool written = c == Condition::Existing || c == Condition::SymbolicLink ||
                         c == Condition::HardLink || c == Condition::OtherCase;
    if (written) {
      const QString result = c == Condition::SymbolicLink ? users : target;
      QVERIFY2(readFile(result).startsWith(r.written), qPrintable(why));
      QStringList expected = QStringList(before.keys()) << QFileInfo(target).fileName();
      expected << r.others;
      expected.removeDuplicates();
      expected.sort();
      QCOMPARE(namesIn(out), expected);
    } else {
      // The run's other files may be written; the target, and nothing else, stays.
      QMap<QString, QByteArray> after = FaultSweep::contents(out);
      QMap<QString, QByteArray> kept = before;
      for (const QString& other : r.others) {
        after.remove(other);
        kept.remove(other);
      }
      QVERIFY2(after == kept, qPrintable(namesIn(out).join(", ")));
    }
    if (c != Condition::SymbolicLink)
      QCOMPARE(readFile(users) == UsersBytes, !written || users != target);

    switch (c) {
    case Condition::Existing:
      QCOMPARE(questions.size(), tool ? 1 : 0);
      break;
    case Condition::WriteProtected:
      QCOMPARE(questions, QStringList());
      QCOMPARE(modeOf(users), modeBefore);
      QVERIFY2(tells(tool ? errors + boxes : warnings, name, "the file is write-protected"),
               qPrintable(why));
      break;
    case Condition::SymbolicLink:
      QVERIFY(QFileInfo(target).isSymLink());
      QCOMPARE(QFileInfo(target).symLinkTarget(), users);
      if (tool)
        QVERIFY2(questions.size() == 1 &&
                     questions[0].contains("It is a link to " + QDir::toNativeSeparators(users)),
                 qPrintable(why));
      break;
    case Condition::HardLink:
      QVERIFY2(tells(warnings, name, "hard link"), qPrintable(why));
      if (tool)
        QVERIFY2(questions.size() == 1 && questions[0].contains("(a hard link)"), qPrintable(why));
      break;
    case Condition::ReadOnlyFolder:
      QCOMPARE(questions, QStringList());
      QVERIFY2(tells(tool ? errors + boxes : warnings, QDir::toNativeSeparators(out),
                     "the folder is write-protected"),
               qPrintable(why));
      break;
    case Condition::FullDisk:
      QVERIFY2(tells(errors, name, "No space left on device"), qPrintable(why));
      break;
    case Condition::OtherCase:
      QCOMPARE(questions, QStringList());
      break;
    }
    // The program's own stores keep a protected file's changes without an error or a box.
    if (!tool && (c == Condition::WriteProtected || c == Condition::ReadOnlyFolder)) {
      QCOMPARE(errors, QStringList());
      QCOMPARE(boxes, QStringList());
    }
  }

  // What the user gives as the name: derived from the name the writer's
  // road writes by default.
  static QString givenName(Given given, const Road& r, const QString& target, const Folders& f)
  {
    const QString name = QFileInfo(target).fileName();
    switch (given) {
    case Given::NoFolder:
      return name;
    case Given::NoExtension:
      return target.chopped(r.ending.size());
    case Given::Blanks:
      return QFileInfo(target).path() + "/my " + name;
    case Given::TheSource:
      return f.in + "/" + r.source;
    default:
      return target;
    }
  }

  // Puts in the name's place what is no file; false when it cannot be made.
  static bool putInPlace(Given given, const QString& target, const Folders& f)
  {
    const QByteArray at = QFile::encodeName(target);
    switch (given) {
    case Given::Folder:
      return writeFile(target + "/inside", UsersBytes);
    case Given::LinkToFolder:
      return writeFile(f.elsewhere + "/folder/inside", UsersBytes) &&
             QFile::link(f.elsewhere + "/folder", target);
    case Given::LinkLoop:
      return QFile::link(target, target);
    case Given::Fifo:
      return ::mkfifo(at.constData(), 0644) == 0;
    case Given::Device:
      return ::mknod(at.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    default:
      return true;
    }
  }

  // The file a row keeps, where the name means; empty for a refusal.
  static QString keptFile(Given given, const Road& r, const QString& target, const QString& typed,
                          const Folders& f)
  {
    switch (given) {
    case Given::NoFolder:
      return r.naming == Naming::BesideSource ? f.in + "/" + typed : QString();
    case Given::NoExtension:
      return target;
    case Given::Blanks:
      return typed;
    default:
      return QString();
    }
  }

  void namesAndWhatTheyAre_data()
  {
    QTest::addColumn<int>("road");
    QTest::addColumn<int>("given");
    for (int r = 0; r < m_roads.size(); ++r) {
      const Road& road = m_roads[r];
      // The program's stores read their files at the start, before any write.
      if (road.teller == Teller::Store)
        continue;
      for (const auto& given : Givens) {
        const bool named = road.naming != Naming::Fixed &&
                           (given.first != Given::TheSource || !road.source.isEmpty());
        if (!isName(given.first) || named)
          QTest::newRow(qPrintable(QString("%1, %2").arg(road.name, given.second)))
              << r << int(given.first);
      }
    }
  }

  void namesAndWhatTheyAre()
  {
    QFETCH(int, road);
    QFETCH(int, given);
    const Road& r = m_roads[road];
    const Given g = Given(given);
    QTemporaryDir root;
    const Folders f{root.filePath("in"), root.filePath("out"), root.filePath("elsewhere")};
    for (const QString& folder : {f.in, f.out, f.elsewhere})
      QVERIFY(QDir().mkpath(folder));
    const QString target = r.prepare(f);
    QVERIFY(!target.isEmpty());
    if (!putInPlace(g, target, f)) {
      QVERIFY(g == Given::Device);
      QSKIP("Only the superuser makes a device node.");
    }
    const QString typed = givenName(g, r, target, f);
    const QMap<QString, QByteArray> before = FaultSweep::contents(root.path());
    struct stat was = {};
    ::lstat(QFile::encodeName(target).constData(), &was);

    ScriptedPrompts& prompts = *ScriptedPrompts::current();
    prompts.clear();
    prompts.onAsk([&prompts](const ScriptedPrompts::Asked& asked) {
      if (asked.kind == "message")
        prompts.answer(int(QMessageBox::Yes));
    });
    ObservedLog log;
    // A name without a folder must not land where the program was started.
    const QString start = QDir::currentPath();
    QVERIFY(QDir::setCurrent(f.elsewhere));
    r.run(f, typed);
    QVERIFY(QDir::setCurrent(start));
    QVERIFY(!QTest::currentTestFailed());
    QStringList told;
    for (const TraceLine& line : log.lines())
      if (line.second & (TraceError | TraceErrorClass))
        told << line.first;
    QStringList questions;
    for (const ScriptedPrompts::Asked& a : prompts.asked)
      if (a.kind == "message")
        (a.title == "Overwrite File" ? questions : told) << a.text;
    prompts.clear();

    const QString kept = keptFile(g, r, target, typed, f);
    QMap<QString, QByteArray> after = FaultSweep::contents(root.path());
    QMap<QString, QByteArray> expected = before;
    // The run's other files may be written or not.
    for (const QString& other : r.others) {
      after.remove("out/" + other);
      expected.remove("out/" + other);
    }
    QString outcome;
    if (!kept.isEmpty()) {
      QVERIFY2(readFile(kept).startsWith(r.written), qPrintable(told.join('\n')));
      expected.insert(QDir(root.path()).relativeFilePath(kept),
                      after.value(QDir(root.path()).relativeFilePath(kept)));
      QCOMPARE(questions, QStringList());
      outcome = "kept: " + kept;
    } else {
      // Refused before anything is asked, with the reason.
      QVERIFY2(!told.isEmpty(), "refused without a word");
      QCOMPARE(questions, QStringList());
      outcome = "refused: " + told.first();
    }
    QCOMPARE(after, expected);
    if (!isName(g)) {
      struct stat is = {};
      QVERIFY(::lstat(QFile::encodeName(target).constData(), &is) == 0);
      QCOMPARE(is.st_mode, was.st_mode);
      QCOMPARE(is.st_ino, was.st_ino);
    }
    qInfo("%s | %s", QTest::currentDataTag(), qPrintable(outcome));
  }
};

ZINTARA_TEST_MAIN(TestWriterHunt)
#include "tst_writerhunt.moc"
