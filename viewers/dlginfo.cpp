#include "dlginfo.h"

DlgInfo::DlgInfo(QWidget* parent)
  : DlgBase(parent)
{
  setWindowTitle(title());
}

QString DlgInfo::title()
{
  return "Waveform Info";
}

QString DlgInfo::menuPath()
{
  return "/Analyze/File Info";
}

bool DlgInfo::isAvailable(bool local)
{
  return local;
}

bool DlgInfo::acceptsSelection(bool isFile)
{
  return isFile;
}

bool DlgInfo::acceptsType(QString type)
{
  return type == "WV";
}
