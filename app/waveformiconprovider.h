#ifndef WAVEFORMICONPROVIDER_H
#define WAVEFORMICONPROVIDER_H

#include <QCoreApplication>
#include <QFileIconProvider>

// Types for the local panes: a ".wv" file is a waveform, not the desktop's
// unrelated audio format of the same extension.
class WaveformIconProvider : public QFileIconProvider
{
  Q_DECLARE_TR_FUNCTIONS(WaveformIconProvider)

public:
  QString type(const QFileInfo& info) const override;
};

#endif
