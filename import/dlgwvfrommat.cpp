#include "dlgwvfrommat.h"

DlgWvFromMat::DlgWvFromMat(QWidget* parent)
  : DlgBase(parent)
{
  setWindowTitle(title());
}

QString DlgWvFromMat::title()
{
  return "Import MATLAB";
}

QString DlgWvFromMat::menuPath()
{
  return "/Import/From MATLAB";
}

bool DlgWvFromMat::isAvailable(bool local)
{
  return local;
}

bool DlgWvFromMat::acceptsSelection(bool isFile)
{
  return isFile;
}

bool DlgWvFromMat::acceptsType(QString type)
{
  return type == "MAT";
}

void DlgWvFromMat::writeSettings(QSettings& settings)
{
  settings.beginGroup("Mat2Wv");
  settings.endGroup();
}

void DlgWvFromMat::readSettings(QSettings& settings)
{
  settings.beginGroup("Mat2Wv");
  settings.endGroup();
}
