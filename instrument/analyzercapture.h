#ifndef ANALYZERCAPTURE_H
#define ANALYZERCAPTURE_H

#include <QCoreApplication>
#include <QString>

#include <functional>

class VisaDevice;

// One I/Q capture of a signal analyzer, as a conversation in steps: the
// analyzer is set up for its I/Q trace, one sweep is started and waited
// for, its samples are read as a binary block, and it is set back to its
// continuous sweep. The caller tells the user what happens between the
// steps; a step that fails has logged why.
class AnalyzerCapture
{
  Q_DECLARE_TR_FUNCTIONS(AnalyzerCapture)

public:
  // What the capture asks the analyzer for.
  struct Settings
  {
    int input = 0; // 0 RF, 1 analog I/Q, 2 digital I/Q
    double sampleRate = 0.0;
    qint64 samples = 0;
    double rbw = 0.0;
    qint64 pretrigger = 0;
    int triggerSource = 0; // immediate, external, IF power
    int triggerSlope = 0;  // positive, negative
    double triggerLevel = 0.0;
  };
  // What the analyzer reports during one capture. An I/Q input is not
  // asked for the centre, attenuation and reference level: they stay 0.
  struct Reported
  {
    double sampleRate = 0.0;
    double centre = 0.0;
    double attenuation = 0.0;
    double refLevel = 0.0;
    // The analyzer takes its RF input only; the capture goes on with it.
    bool rfInputOnly = false;
  };
  // Takes count I/Q pairs of floats in the host's order; false stops the read.
  using PairSink = std::function<bool(const float* pairs, qint64 count)>;

  AnalyzerCapture(VisaDevice& device, const Settings& settings)
      : m_device(device)
      , m_settings(settings)
  {
  }

  // Empties the error queue, then sets the analyzer up and asks what it
  // reports.
  bool configure(Reported& reported);
  bool startSweep();
  // Until the sweep's operation-complete bit; aborted, asked every few
  // milliseconds in between, lets events run and tells whether the user
  // broke off: then "ABORT" is sent, and the result is whether it was taken.
  bool waitForSweep(const std::function<bool()>& aborted);
  // The sample count asked for, in whole pairs; a block holding fewer fails.
  bool readData(const PairSink& sink);
  // The error queue once the data are read and taken.
  bool checkError();
  // I/Q trace off, continuous sweep on.
  bool restore();

  // Turns 32-bit words sent least significant byte first into host order.
  static void littleEndianToHost(char* bytes, qint64 words);

private:
  bool selectInput(Reported& reported);
  bool queryNumber(const QString& command, double& value);

  VisaDevice& m_device;
  const Settings m_settings;
};

#endif
