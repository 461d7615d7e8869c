#include "dlgmarker.h"

DlgMarker::DlgMarker(QWidget* parent)
  : DlgBase(parent)
{
  setWindowTitle(title());
}

QString DlgMarker::title()
{
  return "Edit Markers";
}

QString DlgMarker::menuPath()
{
  return "/Edit/Markers";
}

bool DlgMarker::isAvailable(bool local)
{
  return local;
}

bool DlgMarker::acceptsSelection(bool isFile)
{
  return isFile;
}

bool DlgMarker::acceptsType(QString type)
{
  return type == "WV";
}

void DlgMarker::writeSettings(QSettings& settings)
{
  settings.beginGroup("Marker");
  settings.endGroup();
}

void DlgMarker::readSettings(QSettings& settings)
{
  settings.beginGroup("Marker");
  settings.endGroup();
}
