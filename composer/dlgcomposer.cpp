#include "dlgcomposer.h"

DlgComposer::DlgComposer(QWidget* parent)
  : DlgBase(parent)
{
  setWindowTitle(title());
}

QString DlgComposer::title()
{
  return "Composer";
}

QString DlgComposer::menuPath()
{
  return "/Edit/Composer";
}

bool DlgComposer::isAvailable(bool local)
{
  return local;
}

bool DlgComposer::acceptsSelection(bool isFile)
{
  Q_UNUSED(isFile);
  return true;
}

bool DlgComposer::acceptsType(QString type)
{
  return type == "CMS";
}

void DlgComposer::writeSettings(QSettings& settings)
{
  settings.beginGroup("Composer");
  settings.endGroup();
}

void DlgComposer::readSettings(QSettings& settings)
{
  settings.beginGroup("Composer");
  settings.endGroup();
}
