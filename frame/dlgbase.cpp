#include "dlgbase.h"

DlgBase::DlgBase(QWidget* parent)
  : QDialog(parent)
{
}

DlgBase::~DlgBase() = default;

bool DlgBase::init(const QString&)
{
  return false;
}

QString DlgBase::title()
{
  return QString();
}

QString DlgBase::menuPath()
{
  return QString();
}

bool DlgBase::isAvailable(bool)
{
  return false;
}

bool DlgBase::acceptsSelection(bool)
{
  return false;
}

bool DlgBase::acceptsType(QString)
{
  return false;
}

void DlgBase::setInstrumentList(const QList<InstrRecord*>&)
{
}

void DlgBase::writeSettings(QSettings&)
{
}

void DlgBase::readSettings(QSettings&)
{
}
