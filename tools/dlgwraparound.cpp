#include "dlgwraparound.h"

DlgWrapAround::DlgWrapAround(QWidget* parent)
  : DlgBase(parent)
{
  setWindowTitle(title());
}

QString DlgWrapAround::title()
{
  return "Analyze Wraparound";
}

QString DlgWrapAround::menuPath()
{
  return "/Analyze/Wrap Around";
}

bool DlgWrapAround::isAvailable(bool local)
{
  return local;
}

bool DlgWrapAround::acceptsSelection(bool isFile)
{
  return isFile;
}

bool DlgWrapAround::acceptsType(QString type)
{
  return type == "WV";
}

void DlgWrapAround::writeSettings(QSettings& settings)
{
  settings.beginGroup("WrapAround");
  settings.endGroup();
}

void DlgWrapAround::readSettings(QSettings& settings)
{
  settings.beginGroup("WrapAround");
  settings.endGroup();
}
