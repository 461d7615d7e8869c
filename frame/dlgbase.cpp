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

bool DlgBase::isAvailable(bool local) const
{
  return local && m_descriptor.selection != ToolDescriptor::NoSelection;
}

bool DlgBase::acceptsSelection(bool isFile) const
{
  switch (m_descriptor.selection) {
  case ToolDescriptor::Files:
    return isFile;
  case ToolDescriptor::FilesAndFolders:
    return true;
  case ToolDescriptor::NoSelection:
    break;
  }
  return false;
}

bool DlgBase::acceptsType(const QString& type) const
{
  if (m_descriptor.selection == ToolDescriptor::NoSelection)
    return false;
  return m_descriptor.type.isEmpty() || type == m_descriptor.type;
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
