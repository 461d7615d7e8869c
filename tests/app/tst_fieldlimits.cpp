// Every numeric field a tool hands to its output, given a value at each of
// its limits, one step beyond each, and one with more digits than the field
// shows, typed as a user types it and carried through the dialog to what
// the tool writes. Each row expects the output to hold the value, or the
// user to be told in the dialog, with the value, before anything is
// written (or the run to be refused with its reason).

#include "composer/composersegment.h"
#include "composer/composertarget.h"
#include "composer/cwidgettrackedit.h"
#include "composer/dlgcomposer.h"
#include "composer/dlgwvedit.h"
#include "composer/dlgwvsettings.h"
#include "core/createsignal.h"
#include "core/vhfileio.h"
#include "frame/qtnumericedit.h"
#include "import/dlgspaimport.h"
#include "import/dlgwvfromdata.h"
#include "import/dlgwvfromwav.h"
#include "tests/core/tracecapture.h"
#include "tests/core/wvreadback.h"
#include "tests/import/filebytes.h"
#include "tests/support/formlookup.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testmain.h"
#include "tests/tools/signalparameters.h"
#include "tools/dlgfilter.h"
#include "tools/dlgpolar.h"
#include "tools/dlgresample.h"
#include "tools/dlgwraparound.h"
#include "tools/dlgwvcreate.h"
#include "viewers/dlgmarker.h"
#include "viewers/dlgrescale.h"
#include "widgets/colorset.h"
#include "widgets/dlgcolors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>

namespace {

const double Pi = 3.14159265358979323846;
const double SourceClock = 1e6;

enum Case { AtLeast, AtMost, StepBelow, StepAbove, MoreDigits };
const char* const CaseNames[] = {"at its least", "at its most", "a step below", "a step above",
                                 "with more digits"};

enum Outcome { Kept, Told, Refused, Changed };
const char* const OutcomeNames[] = {"kept", "told", "refused with its reason", "CHANGED"};

// A waveform of `samples` samples at `clock`: a complex tone at half full
// scale, or magnitudes from 0 to full scale where `ramp` is set.
bool writeSource(const QString& path, int samples, double clock = SourceClock, bool ramp = false)
{
  WaveformParams params;
  params.dClock = clock;
  params.dMarkerClock = clock;
  params.lSamples = samples;
  for (int n = 0; n < samples; ++n) {
    const double magnitude = ramp ? double(n % 5) / 4.0 : 0.5;
    const std::complex<double> x = std::polar(magnitude, 2.0 * Pi * 0.0123 * n);
    params.listI << float(x.real());
    params.listQ << float(x.imag());
  }
  VhFileIO io;
  return io.createWaveform(&params, path, nullptr, nullptr, nullptr);
}

double clockOf(const QString& file)
{
  WvInfo info;
  return VhFileIO::readInformation(file, &info) ? info.dClock : std::nan("");
}

double samplesOf(const QString& file)
{
  WvInfo info;
  return VhFileIO::readInformation(file, &info) ? double(info.llSamples) : std::nan("");
}

QString plain(const QString& html)
{
  return QTextDocumentFragment::fromHtml(html).toPlainText().replace(QChar::LineSeparator, ' ');
}

double settingsValue(DlgBase& tool, const QString& key)
{
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Varnholt", "FieldLimits");
  settings.clear();
  tool.writeSettings(settings);
  return settings.value(key, std::nan("")).toDouble();
}

// One tool's way from its fields to what it writes.
class Road
{
public:
  explicit Road(const QString& folder)
      : m_folder(folder)
  {
  }
  virtual ~Road() = default;
  // Opens the tool on its fixture with the field's page shown.
  virtual void open(const QString& field) = 0;
  virtual QWidget* dialog() const = 0;
  // The file the run writes; empty where the dialog's result is a record.
  virtual QString output() const { return QString(); }
  // Runs to the output and reads back what it holds for the field: not a
  // number when nothing was written.
  virtual double run(const QString& field) = 0;
  // What the page shows the user beside the prompts (a note, a reason).
  virtual QStringList notes() const { return {}; }
  // The output the field's value asks for is too large for a test to write.
  virtual bool tooLong(const QString&) const { return false; }
  // How near the value read back must lie to the value given.
  virtual double tolerance(const QString&, double value) const
  {
    return 4.0 * std::numeric_limits<double>::epsilon() * std::fabs(value);
  }

  // The clock of the sources the tool reads.
  double sourceClock = SourceClock;

protected:
  QString path(const QString& name) const { return m_folder + "/" + name; }
  // Writes the road's source of `samples` samples and opens the tool on it.
  template <class Tool> bool openOn(std::unique_ptr<Tool>& tool, int samples, bool ramp = false)
  {
    tool = std::make_unique<Tool>();
    return writeSource(path("source.wv"), samples, sourceClock, ramp) &&
           tool->init(path("source.wv"));
  }

  QString m_folder;
};

// Create Signal: every field of every kind reaches the engine's record;
// the run writes the signal made from it.
class CreateRoad : public Road
{
public:
  using Road::Road;
  QWidget* dialog() const override { return m_dlg.get(); }
  QString output() const override { return path("signal.wv"); }

  struct Place
  {
    int kind;
    int sub;
    std::function<double(const CreateSignal&)> reached;
  };

  static const std::map<QString, Place>& places()
  {
    using CS = CreateSignal;
    auto record = [](ReachedParameter parameter) {
      return [parameter](const CreateSignal& engine) { return parameter(engine.lastSetup()); };
    };
    static const std::map<QString, Place> table = {
        {"le_maxclock", {0, 0, [](const CreateSignal& e) { return e.clockMax(); }}},
        {"le_minclock", {0, 0, [](const CreateSignal& e) { return e.clockMin(); }}},
        {"le_freq", {0, 0, record(reached(&CS::FunctionSetup::frequency))}},
        {"le_ampi", {0, 0, record(reached(&CS::FunctionSetup::ampI))}},
        {"le_ampq", {0, 0, record(reached(&CS::FunctionSetup::ampQ))}},
        {"le_ofsi", {0, 0, record(reached(&CS::FunctionSetup::offsetI))}},
        {"le_ofsq", {0, 0, record(reached(&CS::FunctionSetup::offsetQ))}},
        {"le_phaseq", {0, 0, record(reached(&CS::FunctionSetup::phaseQ))}},
        {"le_over", {0, 0, record(reached(&CS::FunctionSetup::oversampling))}},
        {"le_ammodfreq", {1, 6, record(reached(&CS::AmSetup::modFrequency))}},
        {"le_amdepth", {1, 6, record(reached(&CS::AmSetup::depth))}},
        {"le_ammodfreq_2", {1, 6, record(reached(&CS::AmSetup::modFrequency2))}},
        {"le_amdepth_2", {1, 6, record(reached(&CS::AmSetup::depth2))}},
        {"le_pmmodfreq", {2, 0, record(reached(&CS::PmSetup::modFrequency))}},
        {"le_pmdev", {2, 0, record(reached(&CS::PmSetup::deviation))}},
        {"le_modfreq", {3, 1, record(reached(&CS::FmSetup::modFrequency))}},
        {"le_dev", {3, 1, record(reached(&CS::FmSetup::deviation))}},
        {"le_modfreq_2", {3, 1, record(reached(&CS::FmSetup::modFrequency2))}},
        {"le_dev_2", {3, 1, record(reached(&CS::FmSetup::deviation2))}},
        {"le_sweepdev", {4, 0, record(reached(&CS::SweepSetup::deviation))}},
        {"le_sweeptime", {4, 0, record(reached(&CS::SweepSetup::time))}},
        {"le_startphase", {4, 0, record(reached(&CS::SweepSetup::startPhase))}},
        {"le_stopphase", {4, 0, record(reached(&CS::SweepSetup::stopPhase))}},
        {"le_spacing", {5, 0, record(reached(&CS::MultiCarrierSetup::spacing))}},
        {"le_carriers", {5, 0, record(reached(&CS::MultiCarrierSetup::carriers))}},
        {"le_ioffset", {5, 0, record(reached(&CS::MultiCarrierSetup::iOffset))}},
        {"le_pulseresolution", {6, 0, record(reached(&CS::PulseSetup::resolution))}},
        {"le_ton", {6, 0, record(reached(&CS::PulseSetup::on))}},
        {"le_tblank", {6, 0, record(reached(&CS::PulseSetup::blank))}},
        {"le_trise", {6, 0, record(reached(&CS::PulseSetup::rise))}},
        {"le_tfall", {6, 0, record(reached(&CS::PulseSetup::fall))}},
        {"le_pulseresolution_2", {6, 1, record(reached(&CS::PulseSetup::resolution))}},
        {"le_chirprange", {6, 1, record(reached(&CS::PulseSetup::chirpRange))}},
        {"le_ton_2", {6, 1, record(reached(&CS::PulseSetup::on))}},
        {"le_tblank_2", {6, 1, record(reached(&CS::PulseSetup::blank))}},
        {"le_trise_2", {6, 1, record(reached(&CS::PulseSetup::rise))}},
        {"le_tfall_2", {6, 1, record(reached(&CS::PulseSetup::fall))}},
        {"le_noisebw", {7, 0, record(reached(&CS::NoiseSetup::bandwidth))}},
        {"le_noiseduration", {7, 0, record(reached(&CS::NoiseSetup::duration))}},
    };
    return table;
  }

  void open(const QString& field) override
  {
    m_dlg = std::make_unique<DlgWvCreate>();
    m_dlg->init(output());
    child<QLineEdit>(m_dlg.get(), "le_outfile")->setText(output());
    const Place& place = places().at(field);
    child<QComboBox>(m_dlg.get(), "cb_waveform")->setCurrentIndex(place.kind);
    child<QComboBox>(m_dlg.get(), "cb_wtype")->setCurrentIndex(place.sub);
    child<QCheckBox>(m_dlg.get(), "cb_over")->setChecked(field == "le_over");
    if (field != "le_maxclock" && field != "le_minclock")
      click(m_dlg.get(), "pb_next_1");
  }

  double run(const QString& field) override
  {
    if (pageName(m_dlg.get()) == "page_start")
      click(m_dlg.get(), "pb_next_1");
    const CreateSignal* engine = m_dlg->findChild<CreateSignal*>();
    click(m_dlg.get(), nextOn(pageName(m_dlg.get())));
    if (pageName(m_dlg.get()) != "page_scaling")
      return std::nan("");
    // A value the engine makes otherwise than the record states (a tone at
    // whole hertz) is not what the output holds.
    if (!engine->changes().isEmpty())
      return std::nan("");
    click(m_dlg.get(), "pb_next_3");
    click(m_dlg.get(), "pb_create");
    return QFile::exists(output()) ? places().at(field).reached(*engine) : std::nan("");
  }

  bool tooLong(const QString& field) const override
  {
    const double noise = ::field(m_dlg.get(), "le_noiseduration")->value() *
                         CreateSignal::noiseClock(::field(m_dlg.get(), "le_noisebw")->value());
    return field == "le_noiseduration" && noise > MostNoiseSamples;
  }

  // A noise at its longest has 2^31 samples, too many for a test to make.
  static constexpr double MostNoiseSamples = 1e7;

private:
  std::unique_ptr<DlgWvCreate> m_dlg;
};

class ResampleRoad : public Road
{
public:
  using Road::Road;
  QWidget* dialog() const override { return m_dlg.get(); }
  QString output() const override { return path("source_resample.wv"); }

  void open(const QString& field) override
  {
    QVERIFY(openOn(m_dlg, 1000));
    click(m_dlg.get(), field == "le_target_samples" ? "rb_samples" : "rb_clock");
    if (field == "le_clockrate")
      click(m_dlg.get(), "pb_next_1");
  }

  QStringList notes() const override { return {plain(text(m_dlg.get(), "l_limit"))}; }

  double run(const QString& field) override
  {
    click(m_dlg.get(), "pb_create");
    if (field == "le_target_samples")
      return samplesOf(output());
    return clockOf(output());
  }

private:
  std::unique_ptr<DlgResample> m_dlg;
};

// The amplitude file holds o - a for magnitude 0 and o + a for magnitude 1.
class PolarRoad : public Road
{
public:
  using Road::Road;
  QWidget* dialog() const override { return m_dlg.get(); }
  QString output() const override { return path("source_phase.wv"); }

  void open(const QString& field) override
  {
    QVERIFY(openOn(m_dlg, 10, true));
    click(m_dlg.get(), "pb_next_1");
    if (field == "le_clockrate")
      click(m_dlg.get(), "pb_next_2");
  }

  double run(const QString& field) override
  {
    click(m_dlg.get(), "pb_create");
    if (field == "le_clockrate")
      return clockOf(output()) == clockOf(path("source_amplitude.wv")) ? clockOf(output())
                                                                       : std::nan("");
    auto amplitude = readWv(path("source_amplitude.wv"));
    if (!amplitude->ok)
      return std::nan("");
    const double none = amplitude->samples[0].real();
    const double full = amplitude->samples[4].real();
    return field == "le_am_offset" ? (full + none) / 2.0 : (full - none) / 2.0;
  }

  // The file holds 16-bit words: the value lies within a word of each end.
  double tolerance(const QString& field, double value) const override
  {
    return field == "le_clockrate" ? Road::tolerance(field, value) : 2.0 / 32767.0;
  }

private:
  std::unique_ptr<DlgPolar> m_dlg;
};

class FilterRoad : public Road
{
public:
  using Road::Road;
  QWidget* dialog() const override { return m_dlg.get(); }
  QString output() const override { return path("source_filter.wv"); }

  void open(const QString& field) override
  {
    QVERIFY(openOn(m_dlg, 4096));
    click(m_dlg.get(), "pb_next_1");
    // The roll-off of the cosine kernel.
    if (field == "le_filterparam")
      child<QComboBox>(m_dlg.get(), "cb_filtertype")->setCurrentIndex(1);
    if (field == "le_clockrate")
      click(m_dlg.get(), "pb_next_2");
  }

  double run(const QString& field) override
  {
    click(m_dlg.get(), "pb_create");
    if (!QFile::exists(output()))
      return std::nan("");
    if (field == "le_clockrate")
      return clockOf(output());
    static const std::map<QString, QString> keys = {{"le_filterfreq", "Filter/filterfreq"},
                                                    {"le_filterlength", "Filter/filterlength"},
                                                    {"le_filterparam", "Filter/filterparam"}};
    return settingsValue(*m_dlg, keys.at(field));
  }

private:
  std::unique_ptr<DlgFilter> m_dlg;
};

// The written loop runs from the first to the last sample.
class WrapRoad : public Road
{
public:
  using Road::Road;
  QWidget* dialog() const override { return m_dlg.get(); }
  QString output() const override { return path("source_wrap.wv"); }

  void open(const QString& field) override
  {
    QVERIFY(openOn(m_dlg, 8192));
    click(m_dlg.get(), "pb_next_1");
    if (field == "le_clockrate")
      click(m_dlg.get(), "pb_next_2");
  }

  QStringList notes() const override { return {plain(text(m_dlg.get(), "l_status"))}; }

  double run(const QString& field) override
  {
    const double first = ::field(m_dlg.get(), "le_sample_start")->value();
    const double last = ::field(m_dlg.get(), "le_sample_end")->value();
    click(m_dlg.get(), "pb_create");
    if (!QFile::exists(output()))
      return std::nan("");
    const double count = samplesOf(output());
    if (field == "le_sample_start")
      return last - count + 1.0;
    if (field == "le_sample_end")
      return first + count - 1.0;
    if (field == "le_clockrate")
      return clockOf(output());
    return settingsValue(*m_dlg,
                         field == "le_filterrange" ? "WrapAround/range" : "WrapAround/filter");
  }

private:
  std::unique_ptr<DlgWrapAround> m_dlg;
};

// Level: the targets reach the level tag; the cursors the range measured.
class LevelRoad : public Road
{
public:
  using Road::Road;
  QWidget* dialog() const override { return m_dlg.get(); }
  QString output() const override { return path("source_rescale.wv"); }

  void open(const QString&) override { QVERIFY(openOn(m_dlg, 1000)); }

  double run(const QString& field) override
  {
    TraceCapture log;
    if (field.startsWith("le_mkrpos"))
      click(m_dlg.get(), "pb_calculate");
    click(m_dlg.get(), "pb_create");
    WvInfo info;
    if (!VhFileIO::readInformation(output(), &info))
      return std::nan("");
    if (field == "le_peak")
      return -info.dPeakOffs;
    if (field == "le_pkrms")
      return info.dRmsOffs - info.dPeakOffs;
    // The range the level was measured over, as the tool states it.
    static const QRegularExpression range("Rescaling from pos\\. (\\d+) to pos (\\d+)\\.");
    for (const QString& line : log.texts()) {
      const QRegularExpressionMatch m = range.match(line);
      if (m.hasMatch())
        return m.captured(field == "le_mkrpos_1" ? 1 : 2).toDouble();
    }
    return std::nan("");
  }

  // The tag holds its levels with the writer's decimals.
  double tolerance(const QString& field, double value) const override
  {
    return field.startsWith("le_mkrpos") ? 0.0 : std::max(1e-6, 1e-9 * std::fabs(value));
  }

private:
  std::unique_ptr<DlgRescale> m_dlg;
};

// Edit Markers: marker 1 set from one cursor to the other.
class MarkerRoad : public Road
{
public:
  using Road::Road;
  QWidget* dialog() const override { return m_dlg.get(); }
  QString output() const override { return path("source_mkr.wv"); }

  void open(const QString& field) override
  {
    QVERIFY(openOn(m_dlg, 1000));
    // The other cursor stands in the middle.
    const bool first = field.endsWith("_1");
    ::field(m_dlg.get(), first ? "le_mkrpos_2" : "le_mkrpos_1")->setVal(500.0);
    m_other = 500;
  }

  double run(const QString& field) override
  {
    child<QComboBox>(m_dlg.get(), "cb_maction")->setCurrentIndex(0);
    click(m_dlg.get(), "pb_mapply");
    ScriptedPrompts::current()->answer(output());
    click(m_dlg.get(), "pb_create");
    auto back = readWv(output());
    if (!back->ok)
      return std::nan("");
    const char* bytes = back->markers.constData();
    const auto set = [](char b) { return b != 0; };
    const qint64 count = back->markers.size();
    const qint64 lo = std::find_if(bytes, bytes + count, set) - bytes;
    if (lo == count)
      return std::nan("");
    const qint64 hi = count - 1 -
                      (std::find_if(std::make_reverse_iterator(bytes + count),
                                    std::make_reverse_iterator(bytes), set) -
                       std::make_reverse_iterator(bytes + count));
    const double end = double(lo == m_other ? hi : lo);
    return field.contains("time") ? end / SourceClock : end;
  }

  // A cursor stands on a sample: a time names the one it lies nearest.
  double tolerance(const QString& field, double value) const override
  {
    return field.contains("time") ? 0.5 / SourceClock : Road::tolerance(field, value);
  }

private:
  std::unique_ptr<DlgMarker> m_dlg;
  int m_other = 0;
};

// Import Data and Import WAV: the clock of the output page is the file's.
class ImportRoad : public Road
{
public:
  ImportRoad(const QString& folder, bool wav)
      : Road(folder)
      , m_wav(wav)
  {
  }
  QWidget* dialog() const override { return m_dlg.get(); }
  QString output() const override { return path("source.wv"); }

  void open(const QString&) override
  {
    const QString source = path(m_wav ? "source.wav" : "source.txt");
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    if (m_wav) {
      QByteArray frames;
      for (int k = 0; k < 100; ++k)
        frames += le16(quint16(8192 * (k % 3))) + le16(quint16(-4096));
      const QByteArray fmt = le16(1) + le16(2) + le32(48000) + le32(48000 * 4) + le16(4) + le16(16);
      QVERIFY(file.write(riff(chunk("fmt ", fmt) + chunk("data", frames))) > 0);
      m_dlg = std::make_unique<DlgWvFromWav>();
    } else {
      const QByteArray clock = QByteArray::number(sourceClock, 'g', 17);
      QVERIFY(file.write("!CLOCKRATE=" + clock + "\n" + QByteArray("0.5 -0.25\n").repeated(100)) >
              0);
      m_dlg = std::make_unique<DlgWvFromData>();
    }
    file.close();
    m_dlg->init(source);
    for (const char* next : {"pb_next_1", "pb_next_2", "pb_next_3"})
      click(m_dlg.get(), next);
    child<QLineEdit>(m_dlg.get(), "le_outfile")->setText(output());
  }

  double run(const QString&) override
  {
    click(m_dlg.get(), "pb_create");
    return clockOf(output());
  }

private:
  bool m_wav;
  std::unique_ptr<DlgBase> m_dlg;
};

// The composer's target dialog: its result is the target record.
class TargetRoad : public Road
{
public:
  using Road::Road;
  QWidget* dialog() const override { return m_dlg.get(); }

  void open(const QString& field) override
  {
    ComposerTarget target;
    target.iLenMode = 2;
    target.bSamples = field == "le_targetsamples";
    target.lSamples = 1000;
    target.dTime = 1e-3;
    target.bClk = false;
    m_dlg = std::make_unique<DlgWvSettings>(&target);
  }

  double run(const QString& field) override
  {
    ComposerTarget out;
    m_dlg->getTarget(&out);
    if (field == "le_clockrate")
      return out.dUsrClk;
    return field == "le_targetsamples" ? double(out.lSamples) : out.dTime;
  }

private:
  std::unique_ptr<DlgWvSettings> m_dlg;
};

// The composer's segment dialog: its result is the segment record.
class SegmentRoad : public Road
{
public:
  using Road::Road;
  QWidget* dialog() const override { return m_dlg.get(); }

  void open(const QString&) override
  {
    ComposerSegment segment;
    segment.sName = path("missing.wv");
    segment.lSamples = 10000;
    segment.dSrcClk = SourceClock;
    segment.lStart = 100;
    segment.lUsed = 5000;
    segment.lTarget = 2000;
    segment.dLOfs = 3.0;
    segment.dFOfs = 1e3;
    segment.dFadeIn = 1e-4;
    segment.dFadeOut = 1e-4;
    m_dlg = std::make_unique<DlgWvEdit>(SourceClock, 0, -1, &segment);
  }

  double run(const QString& field) override
  {
    ComposerSegment out;
    m_dlg->getSegment(&out);
    static const std::map<QString, std::function<double(const ComposerSegment&)>> parts = {
        {"le_levoffset", [](const ComposerSegment& s) { return s.dLOfs; }},
        {"le_freqoffset", [](const ComposerSegment& s) { return s.dFOfs; }},
        {"le_fofsdev", [](const ComposerSegment& s) { return s.dAdjLim; }},
        {"le_startsample", [](const ComposerSegment& s) { return double(s.lStart); }},
        {"le_usedsamples", [](const ComposerSegment& s) { return double(s.lUsed); }},
        {"le_pos_sample", [](const ComposerSegment& s) { return double(s.lTarget); }},
        {"le_pos_time", [](const ComposerSegment& s) { return double(s.lTarget) / SourceClock; }},
        {"le_fadein", [](const ComposerSegment& s) { return s.dFadeIn; }},
        {"le_fadeout", [](const ComposerSegment& s) { return s.dFadeOut; }},
    };
    return parts.at(field)(out);
  }

  // A position stands on a sample: a time names the one it lies nearest.
  double tolerance(const QString& field, double value) const override
  {
    return field == "le_pos_time" ? 0.5 / SourceClock : Road::tolerance(field, value);
  }

private:
  std::unique_ptr<DlgWvEdit> m_dlg;
};

// The composer's cursor readout: the editor's cursor is its result.
class CursorRoad : public Road
{
public:
  using Road::Road;
  QWidget* dialog() const override { return m_dlg.get(); }

  void open(const QString&) override
  {
    QVERIFY(writeSource(path("source.wv"), 1000));
    m_dlg = std::make_unique<DlgComposer>();
    QVERIFY(m_dlg->init(path("")));
    child<QLineEdit>(m_dlg.get(), "le_waveform")->setText(path("source.wv"));
    click(m_dlg.get(), "pb_insert");
  }

  double run(const QString& field) override
  {
    const CWidgetTrackEdit* edit = m_dlg->trackEdit();
    return field == "le_mkrpos_1" ? double(edit->cursor())
                                  : edit->composition().sampleToTime(edit->cursor());
  }

  // The cursor stands on a sample: a time names the one before it.
  double tolerance(const QString& field, double value) const override
  {
    return field == "le_mkrpos_1" ? Road::tolerance(field, value) : 1.0 / SourceClock;
  }

private:
  std::unique_ptr<DlgComposer> m_dlg;
};

// The colour dialog's scheme controls: the colour scheme is their result.
class ColorsRoad : public Road
{
public:
  using Road::Road;
  QWidget* dialog() const override { return m_dlg.get(); }
  void open(const QString&) override { m_dlg = std::make_unique<DlgColors>(); }
  double run(const QString& field) override
  {
    return field == "le_brightness" ? double(ColorSet::brightness())
                                    : std::round(ColorSet::contrast() * 100.0);
  }

private:
  std::unique_ptr<DlgColors> m_dlg;
};

// Import From Analyzer: the capture's settings are what it stores.
class AnalyzerRoad : public Road
{
public:
  using Road::Road;
  QWidget* dialog() const override { return m_dlg.get(); }

  void open(const QString& field) override
  {
    m_dlg = std::make_unique<DlgSpaImport>();
    m_dlg->init(path("capture.wv"));
    child<QRadioButton>(m_dlg.get(), field == "le_time" ? "rb_time" : "rb_samples")->click();
  }

  double run(const QString& field) override
  {
    static const std::map<QString, QString> keys = {{"le_samplerate", "samplerate"},
                                                    {"le_samples", "samples"},
                                                    {"le_rbw", "rbw"},
                                                    {"le_pretrigger", "pretrigger"},
                                                    {"le_triggerlevel", "trglevel"}};
    if (field == "le_time")
      return settingsValue(*m_dlg, "SpaImport/samples") /
             settingsValue(*m_dlg, "SpaImport/samplerate");
    return settingsValue(*m_dlg, "SpaImport/" + keys.at(field));
  }

  // The time is held as a count of samples at the rate.
  double tolerance(const QString& field, double value) const override
  {
    return field == "le_time" ? 1.0 / ::field(m_dlg.get(), "le_samplerate")->value()
                              : Road::tolerance(field, value);
  }

private:
  std::unique_ptr<DlgSpaImport> m_dlg;
};

struct Tool
{
  const char* name;
  std::function<std::unique_ptr<Road>(const QString&)> make;
  // The fields a user types into; whole-number fields after a '#'.
  QStringList fields;
};

template <class R> std::function<std::unique_ptr<Road>(const QString&)> maker()
{
  return [](const QString& folder) { return std::make_unique<R>(folder); };
}

const QList<Tool>& tools()
{
  static const QList<Tool> list = {
      {"Create Signal",
       maker<CreateRoad>(),
       {"le_maxclock",
        "le_minclock",
        "le_freq",
        "le_ampi",
        "le_ampq",
        "le_ofsi",
        "le_ofsq",
        "le_phaseq",
        "#le_over",
        "le_ammodfreq",
        "le_amdepth",
        "le_ammodfreq_2",
        "le_amdepth_2",
        "le_pmmodfreq",
        "le_pmdev",
        "le_modfreq",
        "le_dev",
        "le_modfreq_2",
        "le_dev_2",
        "le_sweepdev",
        "le_sweeptime",
        "le_startphase",
        "le_stopphase",
        "le_spacing",
        "#le_carriers",
        "le_ioffset",
        "le_pulseresolution",
        "le_ton",
        "le_tblank",
        "le_trise",
        "le_tfall",
        "le_pulseresolution_2",
        "le_chirprange",
        "le_ton_2",
        "le_tblank_2",
        "le_trise_2",
        "le_tfall_2",
        "le_noisebw",
        "le_noiseduration"}},
      {"Resample",
       maker<ResampleRoad>(),
       {"le_target_clock", "#le_target_samples", "le_clockrate"}},
      {"To Polar", maker<PolarRoad>(), {"le_am_offset", "le_am_amplitude", "le_clockrate"}},
      {"Filter",
       maker<FilterRoad>(),
       {"le_filterfreq", "#le_filterlength", "le_filterparam", "le_clockrate"}},
      {"Wrap-around",
       maker<WrapRoad>(),
       {"#le_sample_start", "#le_sample_end", "le_filterfreq", "#le_filterrange", "le_clockrate"}},
      {"Level", maker<LevelRoad>(), {"le_peak", "le_pkrms", "#le_mkrpos_1", "#le_mkrpos_2"}},
      {"Edit Markers",
       maker<MarkerRoad>(),
       {"#le_mkrpos_1", "#le_mkrpos_2", "le_mkrpostime_1", "le_mkrpostime_2"}},
      {"Import Data",
       [](const QString& folder) { return std::make_unique<ImportRoad>(folder, false); },
       {"le_clockrate"}},
      {"Import WAV",
       [](const QString& folder) { return std::make_unique<ImportRoad>(folder, true); },
       {"le_clockrate"}},
      {"Composer target",
       maker<TargetRoad>(),
       {"le_clockrate", "#le_targetsamples", "le_playtime"}},
      {"Composer segment",
       maker<SegmentRoad>(),
       {"le_levoffset", "le_freqoffset", "le_fofsdev", "#le_startsample", "#le_usedsamples",
        "#le_pos_sample", "le_pos_time", "le_fadein", "le_fadeout"}},
      {"Composer cursor", maker<CursorRoad>(), {"#le_mkrpos_1", "le_mkrpostime_1"}},
      {"Colors", maker<ColorsRoad>(), {"#le_brightness", "#le_contrast"}},
      {"Import From Analyzer",
       maker<AnalyzerRoad>(),
       {"le_samplerate", "#le_samples", "le_time", "le_rbw", "#le_pretrigger", "le_triggerlevel"}},
  };
  return list;
}

struct Given
{
  QString text;
  double value;
};

// The value a row types: a limit as its shortest digits, a step beyond it,
// or an inner value with more digits than any field shows.
Given given(const QtNumericEdit& field, Case c, bool whole)
{
  const double least = field.minimum();
  const double most = field.maximum();
  auto beyond = [&](double limit, double sign) {
    const double step = whole ? 1.0 : (limit != 0.0 ? std::fabs(limit) : most - least) * 1e-3;
    return limit + sign * step;
  };
  double value = 0.0;
  switch (c) {
  case AtLeast:
    value = least;
    break;
  case AtMost:
    value = most;
    break;
  case StepBelow:
    value = beyond(least, -1.0);
    break;
  case StepAbove:
    value = beyond(most, 1.0);
    break;
  case MoreDigits: {
    const double inner = field.value() > least && field.value() < most && field.value() != 0.0
                             ? field.value()
                             : least + (most - least) * 0.37;
    if (whole)
      value = std::round(inner) + 0.4;
    else
      value = inner * (1.0 + Pi * 1e-9);
    return {QString::number(value, 'g', 17), QString::number(value, 'g', 17).toDouble()};
  }
  }
  return {QString::number(value, 'g', QLocale::FloatingPointShortest), value};
}

// Whether a text names the value: a number in it, with an SI prefix where it
// has one, lies within a millionth of it.
bool namesValue(const QString& text, double value)
{
  static const QRegularExpression number("(-?\\d+(?:[.,]\\d+)?(?:[eE][-+]?\\d+)?)\\s?([GMkmunp]?)");
  static const std::map<QString, double> scale = {{"", 1.0},   {"G", 1e9},  {"M", 1e6},
                                                  {"k", 1e3},  {"m", 1e-3}, {"u", 1e-6},
                                                  {"n", 1e-9}, {"p", 1e-12}};
  auto it = number.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    const double read = m.captured(1).replace(',', '.').toDouble() * scale.at(m.captured(2));
    if (std::fabs(read - value) <= 1e-6 * std::max(std::fabs(value), 1e-12))
      return true;
  }
  return false;
}

// A number in a form users type it in, and what they mean by it in a field
// of the given unit: not a number where no value is meant (the field must
// refuse it and say so).
struct TypedForm
{
  const char* name;
  QString text;
  std::function<double(const QString& unit, bool whole)> meant;
};

const QList<TypedForm>& typedForms()
{
  const double none = std::nan("");
  auto always = [](double v) { return [v](const QString&, bool) { return v; }; };
  auto inHz = [none](double v) {
    return [v, none](const QString& unit, bool) { return unit == "Hz" ? v : none; };
  };
  static const QList<TypedForm> forms = {
      {"blank groups", "1 000", always(1000.0)},
      {"comma: one or a thousand", "1,000", always(none)},
      {"point", "1.000", [none](const QString&, bool whole) { return whole ? none : 1.0; }},
      {"comma groups", "1,000,000", always(1e6)},
      {"point groups", "1.000.000", always(1e6)},
      {"blank groups, millions", "2 500 000", always(2.5e6)},
      {"apostrophe groups", "1'000", always(1000.0)},
      {"decimal comma with unit", "2,5 MHz", inHz(2.5e6)},
      {"milli with unit", "5 mHz", inHz(0.005)},
      {"prefix for the point", "1k5", always(1500.0)},
      {"letters after digits", "12abc", always(none)},
      {"full-width digits", QString::fromUtf8("\uFF11\uFF10\uFF10\uFF10"), always(1000.0)},
      {"infinity", "inf", always(none)},
      {"hexadecimal", "0x10", always(none)},
  };
  return forms;
}

} // namespace

class TestFieldLimits : public QObject
{
  Q_OBJECT

private slots:
  void init() { ScriptedPrompts::current()->clear(); }

  // A file's clock with more digits than the clock fields show goes into
  // the output as the file states it, through every tool that keeps the
  // source's clock and through an import that reads it from the file.
  void aFilesClockReachesTheOutput_data()
  {
    QTest::addColumn<int>("tool");
    QTest::addColumn<double>("clock");
    for (int t = 0; t < tools().size(); ++t) {
      const QString name = tools()[t].name;
      // Only tools that read a source file's clock.
      if (name == "Create Signal" || name.startsWith("Composer") || name == "Import WAV" ||
          name == "Colors" || name == "Import From Analyzer")
        continue;
      QTest::newRow(tools()[t].name) << t << 1234567.891;
    }
  }

  void aFilesClockReachesTheOutput()
  {
    QFETCH(int, tool);
    QFETCH(double, clock);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    std::unique_ptr<Road> road = tools()[tool].make(folder.path());
    road->sourceClock = clock;
    const QString first = QString(tools()[tool].fields.first()).remove(QLatin1Char('#'));
    road->open(first);
    if (QTest::currentTestFailed())
      return;
    road->run(first);
    QCOMPARE(clockOf(road->output()), clock);
    for (const ScriptedPrompts::Asked& asked : ScriptedPrompts::current()->asked)
      QVERIFY2(asked.kind != "message", qPrintable(asked.text));
  }

  // A file's clock the import keeps in its settings comes back at the next
  // start as it was stored, not rounded to the clock field's decimals.
  void aStoredClockComesBackAsStored()
  {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ImportRoad road(folder.path(), false);
    road.sourceClock = 1234567.891;
    road.open("le_clockrate");
    if (QTest::currentTestFailed())
      return;
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Varnholt", "FieldLimits");
    settings.clear();
    static_cast<DlgBase*>(road.dialog())->writeSettings(settings);
    DlgWvFromData again;
    again.readSettings(settings);
    QCOMPARE(field(&again, "le_clockrate")->value(), 1234567.891);
  }

  void everyFieldAtItsLimits_data()
  {
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<int>("given");
    for (int t = 0; t < tools().size(); ++t)
      for (QString field : tools()[t].fields) {
        const bool whole = field.startsWith('#');
        if (whole)
          field.remove(0, 1);
        for (int c = AtLeast; c <= MoreDigits; ++c)
          QTest::addRow("%s %s %s", tools()[t].name, qPrintable(field), CaseNames[c])
              << t << field << whole << c;
      }
  }

  void everyFieldAtItsLimits()
  {
    QFETCH(int, tool);
    QFETCH(QString, field);
    QFETCH(bool, whole);
    QFETCH(int, given);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::unique_ptr<Road> road = openRoad(tool, field, folder.path());
    if (!road)
      return;
    QtNumericEdit* edit = child<QtNumericEdit>(road->dialog(), qPrintable(field));
    QVERIFY2(edit->isEnabled() && !edit->isReadOnly(), "the field takes no input");
    tryTyped(road.get(), field, edit, ::given(*edit, Case(given), whole));
  }
  // Every field against the forms users type numbers in: what is meant is
  // read (and reaches the output, or the user is told it changed), what
  // reads as no number or as two is refused where the user looks, and the
  // field keeps its value.
  void everyFieldReadsWhatIsTyped_data()
  {
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<int>("form");
    for (int t = 0; t < tools().size(); ++t)
      for (QString field : tools()[t].fields) {
        const bool whole = field.startsWith('#');
        if (whole)
          field.remove(0, 1);
        for (int f = 0; f < typedForms().size(); ++f)
          QTest::addRow("%s %s %s", tools()[t].name, qPrintable(field), typedForms()[f].name)
              << t << field << whole << f;
      }
  }

  void everyFieldReadsWhatIsTyped()
  {
    QFETCH(int, tool);
    QFETCH(QString, field);
    QFETCH(bool, whole);
    QFETCH(int, form);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::unique_ptr<Road> road = openRoad(tool, field, folder.path());
    if (!road)
      return;
    QtNumericEdit* edit = child<QtNumericEdit>(road->dialog(), qPrintable(field));
    QVERIFY2(edit->isEnabled() && !edit->isReadOnly(), "the field takes no input");
    const TypedForm& typed = typedForms()[form];
    const double meant = typed.meant(edit->unit(), whole);
    if (!std::isnan(meant)) {
      tryTyped(road.get(), field, edit, {typed.text, meant});
      return;
    }
    // Refused: the field keeps what it held and says why, naming the text.
    const double before = edit->value();
    const QString shown = edit->text();
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    prompts->clear();
    edit->selectAll();
    keyText(edit, typed.text);
    QTest::keyClick(edit, Qt::Key_Return);
    QStringList told;
    for (const ScriptedPrompts::Asked& asked : prompts->asked)
      if (asked.kind == "message")
        told << asked.text;
    const QString report = QString("%1 | typed %2 | field holds %3 | told: %4")
                               .arg(told.isEmpty() ? "CHANGED" : "refused", typed.text,
                                    QString::number(edit->value(), 'g', 17), told.join(" / "));
    qInfo("%s", qPrintable(report));
    QVERIFY2(edit->value() == before && edit->text() == shown, qPrintable(report));
    QVERIFY2(told.size() == 1 && told.first().contains(typed.text), qPrintable(report));
  }

  // Return in a field commits what was typed and nothing else: no button of
  // the dialog is pressed (an auto-default "<<" went back a page, so the
  // next click on Run landed on ">>"), and the page stays.
  void returnInEveryFieldPressesNoButton_data()
  {
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("field");
    for (int t = 0; t < tools().size(); ++t)
      for (QString field : tools()[t].fields)
        QTest::addRow("%s %s", tools()[t].name, qPrintable(field.remove('#'))) << t << field;
  }

  void returnInEveryFieldPressesNoButton()
  {
    QFETCH(int, tool);
    QFETCH(QString, field);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::unique_ptr<Road> road = openRoad(tool, field, folder.path());
    if (!road)
      return;
    QWidget* dialog = road->dialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QtNumericEdit* edit = child<QtNumericEdit>(dialog, qPrintable(field));
    QStringList pressed;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
      QObject::connect(button, &QAbstractButton::clicked, dialog,
                       [&pressed, button] { pressed << button->objectName(); });
    auto pages = [dialog] {
      QList<int> shown;
      for (const QStackedWidget* stack : dialog->findChildren<QStackedWidget*>())
        shown << stack->currentIndex();
      return shown;
    };
    const QList<int> before = pages();
    edit->setFocus();
    edit->selectAll();
    keyText(edit, edit->text());
    QTest::keyClick(edit, Qt::Key_Return);
    // The text fields beside it (an output name, a comment) take Return alike.
    for (QLineEdit* line : dialog->findChildren<QLineEdit*>()) {
      if (qobject_cast<QtNumericEdit*>(line) || !line->isVisible() || !line->isEnabled() ||
          line->isReadOnly())
        continue;
      line->setFocus();
      QTest::keyClick(line, Qt::Key_Return);
    }
    QVERIFY2(pressed.isEmpty(), qPrintable(pressed.join(", ")));
    QVERIFY(dialog->isVisible());
    QCOMPARE(pages(), before);
  }

private:
  // The tool opened on its fixture with the field's page shown; null when
  // that failed.
  static std::unique_ptr<Road> openRoad(int tool, const QString& field, const QString& folder)
  {
    std::unique_ptr<Road> road = tools()[tool].make(folder);
    road->open(field);
    return QTest::currentTestFailed() ? nullptr : std::move(road);
  }

  // Types a value into the field, presses Return and runs the tool: the
  // output holds the value, or the user was told of it before the output
  // was written, or the run was refused with its reason.
  static void tryTyped(Road* road, const QString& field, QtNumericEdit* edit, const Given& typed)
  {
    // What the user is told, and whether it came before the output was written.
    QStringList toldBefore;
    QStringList toldAfter;
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    prompts->onAsk([&](const ScriptedPrompts::Asked& asked) {
      if (asked.kind != "message")
        return;
      const bool written = !road->output().isEmpty() && QFile::exists(road->output());
      (written ? toldAfter : toldBefore) << asked.text;
    });
    edit->selectAll();
    keyText(edit, typed.text);
    QTest::keyClick(edit, Qt::Key_Return);
    const double held = edit->value();
    for (const QString& note : road->notes())
      if (!note.isEmpty())
        toldBefore << note;
    const bool tooLong = road->tooLong(field);
    if (tooLong && toldBefore.isEmpty() && held == typed.value)
      QSKIP("The field holds the value; the signal it asks for is too long to make in a test.");
    const double written = tooLong ? std::nan("") : road->run(field);
    prompts->onAsk(nullptr);

    // Told: the typed value is named, and the output holds nothing, what
    // the field says it holds, or a value the user was told of.
    auto named = [&](double value) {
      return std::any_of(toldBefore.begin(), toldBefore.end(),
                         [&](const QString& t) { return namesValue(t, value); });
    };
    auto near = [&](double a, double b) { return std::fabs(a - b) <= road->tolerance(field, b); };
    Outcome outcome = Changed;
    if (!std::isnan(written) && near(written, typed.value))
      outcome = Kept;
    else if (named(typed.value) && (std::isnan(written) || near(written, held) || named(written)))
      outcome = Told;
    else if (std::isnan(written) && !toldBefore.isEmpty())
      outcome = Refused;
    const QString report =
        QString("%1 | typed %2 | field holds %3 | output %4 | told: %5")
            .arg(OutcomeNames[outcome], typed.text, QString::number(held, 'g', 17),
                 QString::number(written, 'g', 17), toldBefore.join(" / ").simplified());
    qInfo("%s", qPrintable(report));
    QVERIFY2(outcome != Changed, qPrintable(report));
  }
};

ZINTARA_TEST_MAIN(TestFieldLimits)
#include "tst_fieldlimits.moc"
