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

QString DlgBase::selectionHint() const
{
  const QString type = m_descriptor.type.toLower();
  switch (m_descriptor.selection) {
  case ToolDescriptor::Files:
    return type.isEmpty() ? tr("Select a file in a local pane.")
                          : tr("Select a .%1 file in a local pane.").arg(type);
  case ToolDescriptor::FilesAndFolders:
    return type.isEmpty() ? tr("Select a file or a folder in a local pane.")
                          : tr("Select a folder or a .%1 file in a local pane.").arg(type);
  case ToolDescriptor::NoSelection:
    break;
  }
  return QString();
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
