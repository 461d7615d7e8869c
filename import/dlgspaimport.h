#ifndef DLGSPAIMPORT_H
#define DLGSPAIMPORT_H

#include "dlgbase.h"

class DlgSpaImport : public DlgBase
{
  Q_OBJECT
public:
  explicit DlgSpaImport(QWidget* parent = nullptr);

  QString title() override;
  QString menuPath() override;
  bool isAvailable(bool local) override;
  bool acceptsSelection(bool isFile) override;
  bool acceptsType(QString type) override;
  void setInstrumentList(const QList<InstrRecord*>& list) override;

public slots:
  void writeSettings(QSettings& settings) override;
  void readSettings(QSettings& settings) override;

private:
  QList<InstrRecord*> m_instruments;
};

#endif
