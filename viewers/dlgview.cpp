#include "dlgview.h"

DlgView::DlgView(QWidget* parent)
  : DlgBase(parent)
{
  setWindowTitle(title());
}

QString DlgView::title()
{
  return "View";
}

QString DlgView::menuPath()
{
  return "/Analyze/View Content";
}

bool DlgView::isAvailable(bool local)
{
  return local;
}

bool DlgView::acceptsSelection(bool isFile)
{
  return isFile;
}

bool DlgView::acceptsType(QString type)
{
  return type == "WV";
}

void DlgView::writeSettings(QSettings& settings)
{
  settings.beginGroup("View");
  settings.endGroup();
}

void DlgView::readSettings(QSettings& settings)
{
  settings.beginGroup("View");
  settings.endGroup();
}
