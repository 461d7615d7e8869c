// The signal analyzer's I/Q capture: the trace set-up, one sweep that ends
// after a set time (its end sets the operation-complete bit that "*OPC" armed
// and "*ESR?" reports), and the recorded samples as a block of little-endian
// float32 I/Q pairs of a known tone:
//
//   I(k) = A cos(2 pi f k), Q(k) = A sin(2 pi f k), each rounded to float,
//
// with A and f (cycles per sample) set by ":SIM:ANA:TONE A,f". ":SIM:ANA"
// commands set the sweep time, an RF-only input, extra samples beyond the
// requested count, a sample that is not a number, an error code for every
// input selection, a block that stops after some bytes and an answer of its
// own to the sample rate's query; ":SIM:ANA:RESET" brings back the defaults.

#include "tests/siminstr/simcommandtable.h"
#include "tests/siminstr/siminstrument.h"

#include <QElapsedTimer>
#include <QSharedPointer>
#include <QtEndian>

#include <cmath>
#include <limits>

namespace {

const double TwoPi = 6.283185307179586;

struct AnalyzerState
{
  bool rfOnly = false;
  int sweepMs = 0;     // negative: the sweep never ends
  QElapsedTimer sweep; // running since INIT:IMM, invalid when none runs
  bool iqOn = false;
  QString input = "RF";
  double rbw = 10e6;
  double sampleRate = 1e6;
  qint64 samples = 1024;
  double centre = 1e9;
  double attenuation = 10.0;
  double refLevel = -10.0;
  double triggerLevel = 0.0;
  bool continuous = true;
  qint64 extraSamples = 0; // sent beyond the requested count
  qint64 nanAt = -1;       // the sample whose I is not a number
  qint64 stallAfter = -1;  // block bytes sent before the instrument stops
  int inputError = 0;      // queued by every input selection
  double amplitude = 0.5;
  double cycles = 1.0 / 64.0;
  QByteArray rateAnswer; // given to "TRACE:IQ:SRATE?" in place of the rate
};

AnalyzerState& analyzer()
{
  static AnalyzerState state;
  return state;
}

bool sweepDone()
{
  const AnalyzerState& a = analyzer();
  return a.sweep.isValid() && a.sweepMs >= 0 && a.sweep.elapsed() >= a.sweepMs;
}

bool toDouble(QByteArrayView param, double& value)
{
  QString text = SimCommand::text(param).trimmed();
  if (text.endsWith("HZ", Qt::CaseInsensitive))
    text.chop(2);
  bool ok = false;
  value = text.toDouble(&ok);
  return ok;
}

void illegal(SimInstrument& i)
{
  i.pushError(-224, "Illegal parameter value");
}

// "NORM,<rbw>Hz,<rate>,<IMM|EXT|IFP>,<POS|NEG>,<pretrigger>,<samples>"
void setTrace(SimInstrument& i, const SimCommand& c, SimReply&)
{
  const QList<QByteArrayView> p = c.params();
  static const QStringList sources = {"IMM", "EXT", "IFP"};
  static const QStringList slopes = {"POS", "NEG"};
  double rbw = 0.0;
  double rate = 0.0;
  bool pretrigOk = false;
  bool samplesOk = false;
  if (p.size() != 7 || SimCommand::text(p[0]).toUpper() != "NORM" || !toDouble(p[1], rbw) ||
      !toDouble(p[2], rate) || !sources.contains(SimCommand::text(p[3]).toUpper()) ||
      !slopes.contains(SimCommand::text(p[4]).toUpper())) {
    illegal(i);
    return;
  }
  SimCommand::text(p[5]).toLongLong(&pretrigOk);
  const qint64 samples = SimCommand::text(p[6]).toLongLong(&samplesOk);
  if (!pretrigOk || !samplesOk || samples <= 0 || rate <= 0.0) {
    illegal(i);
    return;
  }
  analyzer().rbw = rbw;
  analyzer().sampleRate = rate;
  analyzer().samples = samples;
}

void selectInput(SimInstrument& i, const SimCommand& c, SimReply&)
{
  const QString input = SimCommand::text(c.args).toUpper();
  if (input != "RF" && input != "AIQ" && input != "DIQ") {
    illegal(i);
    return;
  }
  if (analyzer().inputError != 0) {
    i.pushError(analyzer().inputError, "Execution error");
    return;
  }
  if (input != "RF" && analyzer().rfOnly) {
    i.pushError(-200, "Execution error");
    return;
  }
  analyzer().input = input;
}

bool onOff(SimInstrument& i, const SimCommand& c, bool& state)
{
  const QString v = SimCommand::text(c.args).toUpper();
  if (v == "ON" || v == "1")
    state = true;
  else if (v == "OFF" || v == "0")
    state = false;
  else {
    illegal(i);
    return false;
  }
  return true;
}

void replyNumber(SimReply& out, double value)
{
  out.reply(QByteArray::number(value, 'g', 12));
}

// The recorded samples as they would come from the instrument's memory.
void serveIq(SimInstrument& i, const SimCommand&, SimReply& out)
{
  const AnalyzerState& a = analyzer();
  if (!a.iqOn) {
    i.pushError(-221, "Settings conflict");
    out.reply(QByteArray());
    return;
  }
  if (a.stallAfter >= 0)
    i.fault = {SimInstrument::Stall, a.stallAfter};
  const qint64 count = a.samples + a.extraSamples;
  const double amplitude = a.amplitude;
  const double step = TwoPi * a.cycles;
  const qint64 nanAt = a.nanAt;
  auto next = QSharedPointer<qint64>::create(0);
  out.replyStream(
      SimCommand::blockHeader(count * 8), count * 8,
      [next, amplitude, step, nanAt](char* to, qint64 max) {
        const qint64 n = max / 8;
        for (qint64 s = 0; s < n; ++s, ++*next) {
          const double phase = step * double(*next);
          float iq[2] = {float(amplitude * std::cos(phase)), float(amplitude * std::sin(phase))};
          if (*next == nanAt)
            iq[0] = std::numeric_limits<float>::quiet_NaN();
          qToLittleEndian<float>(iq[0], to + 8 * s);
          qToLittleEndian<float>(iq[1], to + 8 * s + 4);
        }
        return n * 8;
      });
}

void addAnalyzerCommands(SimCommandTable& t)
{
  t.add("INSTrument[:SELect]", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    if (SimCommand::text(c.args).toUpper() != "SAN")
      illegal(i);
  });
  t.add("TRACe:IQ[:STATe]",
        [](SimInstrument& i, const SimCommand& c, SimReply&) { onOff(i, c, analyzer().iqOn); });
  t.add("INPut:SELect", &selectInput);
  t.add("TRACe:IQ:SET", &setTrace);
  t.add("TRACe:IQ:SRATe?", [](SimInstrument&, const SimCommand&, SimReply& out) {
    if (analyzer().rateAnswer.isEmpty())
      replyNumber(out, analyzer().sampleRate);
    else
      out.reply(analyzer().rateAnswer);
  });
  t.add("UNIT:POWer", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    if (SimCommand::text(c.args).toUpper() != "DBM")
      illegal(i);
  });
  t.add("TRIGger[:SEQuence]:LEVel:IFPower", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    if (!toDouble(c.args, analyzer().triggerLevel))
      illegal(i);
  });
  t.add("[SENSe]:FREQuency:CENTer?", [](SimInstrument&, const SimCommand&, SimReply& out) {
    replyNumber(out, analyzer().centre);
  });
  t.add("INPut:ATTenuation?", [](SimInstrument&, const SimCommand&, SimReply& out) {
    replyNumber(out, analyzer().attenuation);
  });
  t.add("DISPlay[:WINDow]:TRACe:Y[:SCALe]:RLEVel?",
        [](SimInstrument&, const SimCommand&, SimReply& out) {
          replyNumber(out, analyzer().refLevel);
        });
  t.add("*ESE", [](SimInstrument&, const SimCommand&, SimReply&) {});
  t.add("INITiate[:IMMediate]",
        [](SimInstrument&, const SimCommand&, SimReply&) { analyzer().sweep.start(); });
  t.add("INITiate:CONTinuous", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    onOff(i, c, analyzer().continuous);
  });
  t.add("ABORt",
        [](SimInstrument&, const SimCommand&, SimReply&) { analyzer().sweep.invalidate(); });
  // Reading the event status register clears it.
  t.add("*ESR?", [](SimInstrument& i, const SimCommand&, SimReply& out) {
    const bool complete = i.opcArmed && sweepDone();
    if (complete)
      i.opcArmed = false;
    out.reply(complete ? "1" : "0");
  });
  t.add("FORMat[:DATA]", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    const QList<QByteArrayView> p = c.params();
    if (p.size() != 2 || SimCommand::text(p[0]).toUpper() != "REAL" ||
        SimCommand::text(p[1]) != "32")
      illegal(i);
  });
  t.add("TRACe:IQ:DATA:FORMat", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    if (SimCommand::text(c.args).toUpper() != "IQP")
      illegal(i);
  });
  t.add("TRACe:IQ:DATA:MEMory?", &serveIq);

  t.add("SIMulator:ANAlyzer:RESet",
        [](SimInstrument&, const SimCommand&, SimReply&) { analyzer() = AnalyzerState(); });
  t.add("SIMulator:ANAlyzer:SWEep", [](SimInstrument&, const SimCommand& c, SimReply&) {
    analyzer().sweepMs = SimCommand::text(c.args).toInt();
  });
  t.add("SIMulator:ANAlyzer:RFONly", [](SimInstrument&, const SimCommand& c, SimReply&) {
    analyzer().rfOnly = SimCommand::text(c.args) == "1";
  });
  t.add("SIMulator:ANAlyzer:EXTRa", [](SimInstrument&, const SimCommand& c, SimReply&) {
    analyzer().extraSamples = SimCommand::text(c.args).toLongLong();
  });
  t.add("SIMulator:ANAlyzer:STALl", [](SimInstrument&, const SimCommand& c, SimReply&) {
    analyzer().stallAfter = SimCommand::text(c.args).toLongLong();
  });
  t.add("SIMulator:ANAlyzer:INPut:ERRor", [](SimInstrument&, const SimCommand& c, SimReply&) {
    analyzer().inputError = SimCommand::text(c.args).toInt();
  });
  t.add("SIMulator:ANAlyzer:SRATe", [](SimInstrument&, const SimCommand& c, SimReply&) {
    analyzer().rateAnswer = SimCommand::text(c.args).toLatin1();
  });
  t.add("SIMulator:ANAlyzer:NAN", [](SimInstrument&, const SimCommand& c, SimReply&) {
    analyzer().nanAt = SimCommand::text(c.args).toLongLong();
  });
  t.add("SIMulator:ANAlyzer:TONE", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    const QList<QByteArrayView> p = c.params();
    if (p.size() != 2 || !toDouble(p[0], analyzer().amplitude) ||
        !toDouble(p[1], analyzer().cycles))
      illegal(i);
  });
  // "<I/Q trace on>,<continuous sweep on>,<input>,<trigger level>"
  t.add("SIMulator:ANAlyzer:STATe?", [](SimInstrument&, const SimCommand&, SimReply& out) {
    const AnalyzerState& a = analyzer();
    out.reply(QByteArray(a.iqOn ? "1," : "0,") + (a.continuous ? "1," : "0,") + a.input.toLatin1() +
              "," + QByteArray::number(a.triggerLevel));
  });
}

SimRegistrar registrar(&addAnalyzerCommands);

} // namespace
