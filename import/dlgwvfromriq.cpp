#include "dlgwvfromriq.h"

DlgWvFromRiq::DlgWvFromRiq(QWidget* parent)
  : DlgBase(parent)
{
  setWindowTitle(title());
}

QString DlgWvFromRiq::title()
{
  return "Import RIQ";
}

QString DlgWvFromRiq::menuPath()
{
  return "/Import/From RIQ";
}

bool DlgWvFromRiq::isAvailable(bool local)
{
  return local;
}

bool DlgWvFromRiq::acceptsSelection(bool isFile)
{
  return isFile;
}

bool DlgWvFromRiq::acceptsType(QString type)
{
  return type == "RIQ";
}

void DlgWvFromRiq::writeSettings(QSettings& settings)
{
  settings.beginGroup("Riq2Wv");
  settings.endGroup();
}

void DlgWvFromRiq::readSettings(QSettings& settings)
{
  settings.beginGroup("Riq2Wv");
  settings.endGroup();
}
