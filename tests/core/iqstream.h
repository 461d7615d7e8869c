#ifndef IQSTREAM_H
#define IQSTREAM_H

#include "bufferedio.h"

#include <QBuffer>
#include <QVector>

#include <complex>
#include <cstring>

typedef std::complex<double> Iq;

// An in-memory temporary store, as the tools keep their samples in.
class IqStream
{
public:
  IqStream() { m_ok = io.initBuf(&device, BufferedIO::ReadWrite); }

  // A store of plain bytes (a marker stream), rewound.
  static IqStream* withBytes(const QByteArray& data)
  {
    IqStream* s = new IqStream;
    s->io.writeBytes(data.size(), data.constData());
    s->io.restartAtBeginning();
    return s;
  }

  // A store holding "IQF" (or another tag) and the samples, rewound.
  static IqStream* withSamples(const QVector<Iq>& samples, const char* tag = "IQF")
  {
    IqStream* s = new IqStream;
    s->io.writeBytes(3, tag);
    for (const Iq& x : samples)
      s->writeSample(x);
    s->io.restartAtBeginning();
    return s;
  }

  void writeSample(const Iq& x)
  {
    const float pair[2] = {float(x.real()), float(x.imag())};
    io.writeBytes(8, reinterpret_cast<const char*>(pair));
  }

  // Every sample after the tag; empty when the tag is not "IQF".
  QVector<Iq> samples()
  {
    QVector<Iq> out;
    if (!io.checkTag("IQF"))
      return out;
    float pair[2];
    while (io.readBytes(8, reinterpret_cast<char*>(pair)))
      out << Iq(pair[0], pair[1]);
    return out;
  }

  QByteArray bytes()
  {
    io.restartAtBeginning();
    return device.data();
  }

  bool ok() const { return m_ok; }

  // The device outlives the store, which writes out on destruction.
  QBuffer device;
  BufferedIO io;

private:
  bool m_ok = false;
};

#endif
