#include "dlgpolar.h"

DlgPolar::DlgPolar(QWidget* parent)
  : DlgBase(parent)
{
  setWindowTitle(title());
}

QString DlgPolar::title()
{
  return "To Polar";
}

QString DlgPolar::menuPath()
{
  return "/Edit/To Polar";
}

bool DlgPolar::isAvailable(bool local)
{
  return local;
}

bool DlgPolar::acceptsSelection(bool isFile)
{
  return isFile;
}

bool DlgPolar::acceptsType(QString type)
{
  return type == "WV";
}

void DlgPolar::writeSettings(QSettings& settings)
{
  settings.beginGroup("Polar");
  settings.endGroup();
}

void DlgPolar::readSettings(QSettings& settings)
{
  settings.beginGroup("Polar");
  settings.endGroup();
}
