#include "dlgresample.h"

DlgResample::DlgResample(QWidget* parent)
  : DlgBase(parent)
{
  setWindowTitle(title());
}

QString DlgResample::title()
{
  return "Resample";
}

QString DlgResample::menuPath()
{
  return "/Edit/Resample";
}

bool DlgResample::isAvailable(bool local)
{
  return local;
}

bool DlgResample::acceptsSelection(bool isFile)
{
  return isFile;
}

bool DlgResample::acceptsType(QString type)
{
  return type == "WV";
}

void DlgResample::writeSettings(QSettings& settings)
{
  settings.beginGroup("Resample");
  settings.endGroup();
}

void DlgResample::readSettings(QSettings& settings)
{
  settings.beginGroup("Resample");
  settings.endGroup();
}
