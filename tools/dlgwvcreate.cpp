#include "dlgwvcreate.h"

DlgWvCreate::DlgWvCreate(QWidget* parent)
  : DlgBase(parent)
{
  setWindowTitle(title());
}

QString DlgWvCreate::title()
{
  return "Create Signal";
}

QString DlgWvCreate::menuPath()
{
  return "/File/Create";
}

bool DlgWvCreate::isAvailable(bool local)
{
  return local;
}

bool DlgWvCreate::acceptsSelection(bool isFile)
{
  Q_UNUSED(isFile);
  return true;
}

bool DlgWvCreate::acceptsType(QString type)
{
  Q_UNUSED(type);
  return true;
}

void DlgWvCreate::writeSettings(QSettings& settings)
{
  settings.beginGroup("WvCreate");
  settings.endGroup();
}

void DlgWvCreate::readSettings(QSettings& settings)
{
  settings.beginGroup("WvCreate");
  settings.endGroup();
}
