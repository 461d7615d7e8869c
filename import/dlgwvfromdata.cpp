#include "dlgwvfromdata.h"

DlgWvFromData::DlgWvFromData(QWidget* parent)
  : DlgBase(parent)
{
  setWindowTitle(title());
}

QString DlgWvFromData::title()
{
  return "Import Data";
}

QString DlgWvFromData::menuPath()
{
  return "/Import/From Data";
}

bool DlgWvFromData::isAvailable(bool local)
{
  return local;
}

bool DlgWvFromData::acceptsSelection(bool isFile)
{
  return isFile;
}

bool DlgWvFromData::acceptsType(QString type)
{
  Q_UNUSED(type);
  return true;
}

void DlgWvFromData::writeSettings(QSettings& settings)
{
  settings.beginGroup("WvImport");
  settings.endGroup();
}

void DlgWvFromData::readSettings(QSettings& settings)
{
  settings.beginGroup("WvImport");
  settings.endGroup();
}
