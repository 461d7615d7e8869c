#include "dlgspaimport.h"

DlgSpaImport::DlgSpaImport(QWidget* parent)
  : DlgBase(parent)
{
  setWindowTitle(title());
}

QString DlgSpaImport::title()
{
  return "Import From Analyzer";
}

QString DlgSpaImport::menuPath()
{
  return "/Import/From Analyzer";
}

bool DlgSpaImport::isAvailable(bool local)
{
  return local;
}

bool DlgSpaImport::acceptsSelection(bool isFile)
{
  Q_UNUSED(isFile);
  return true;
}

bool DlgSpaImport::acceptsType(QString type)
{
  Q_UNUSED(type);
  return true;
}

void DlgSpaImport::setInstrumentList(const QList<InstrRecord*>& list)
{
  m_instruments = list;
}

void DlgSpaImport::writeSettings(QSettings& settings)
{
  settings.beginGroup("SpaImport");
  settings.endGroup();
}

void DlgSpaImport::readSettings(QSettings& settings)
{
  settings.beginGroup("SpaImport");
  settings.endGroup();
}
