#include "dlgrescale.h"

DlgRescale::DlgRescale(QWidget* parent)
  : DlgBase(parent)
{
  setWindowTitle(title());
}

QString DlgRescale::title()
{
  return "Level";
}

QString DlgRescale::menuPath()
{
  return "/Edit/Level";
}

bool DlgRescale::isAvailable(bool local)
{
  return local;
}

bool DlgRescale::acceptsSelection(bool isFile)
{
  return isFile;
}

bool DlgRescale::acceptsType(QString type)
{
  return type == "WV";
}

void DlgRescale::writeSettings(QSettings& settings)
{
  settings.beginGroup("Rescale");
  settings.endGroup();
}

void DlgRescale::readSettings(QSettings& settings)
{
  settings.beginGroup("Rescale");
  settings.endGroup();
}
