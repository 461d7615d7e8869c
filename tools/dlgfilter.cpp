#include "dlgfilter.h"

DlgFilter::DlgFilter(QWidget* parent)
  : DlgBase(parent)
{
  setWindowTitle(title());
}

QString DlgFilter::title()
{
  return "Filter";
}

QString DlgFilter::menuPath()
{
  return "/Edit/Filter";
}

bool DlgFilter::isAvailable(bool local)
{
  return local;
}

bool DlgFilter::acceptsSelection(bool isFile)
{
  return isFile;
}

bool DlgFilter::acceptsType(QString type)
{
  return type == "WV";
}

void DlgFilter::writeSettings(QSettings& settings)
{
  settings.beginGroup("Filter");
  settings.endGroup();
}

void DlgFilter::readSettings(QSettings& settings)
{
  settings.beginGroup("Filter");
  settings.endGroup();
}
