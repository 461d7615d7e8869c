#include "dlgwvfromwav.h"

DlgWvFromWav::DlgWvFromWav(QWidget* parent)
  : DlgBase(parent)
{
  setWindowTitle(title());
}

QString DlgWvFromWav::title()
{
  return "Import WAV";
}

QString DlgWvFromWav::menuPath()
{
  return "/Import/From WAV";
}

bool DlgWvFromWav::isAvailable(bool local)
{
  return local;
}

bool DlgWvFromWav::acceptsSelection(bool isFile)
{
  return isFile;
}

bool DlgWvFromWav::acceptsType(QString type)
{
  return type == "WAV";
}

void DlgWvFromWav::writeSettings(QSettings& settings)
{
  settings.beginGroup("Wav2Wv");
  settings.endGroup();
}

void DlgWvFromWav::readSettings(QSettings& settings)
{
  settings.beginGroup("Wav2Wv");
  settings.endGroup();
}
