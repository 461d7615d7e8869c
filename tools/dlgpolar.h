#ifndef DLGPOLAR_H
#define DLGPOLAR_H

#include "dlgbase.h"

class DlgPolar : public DlgBase
{
  Q_OBJECT
public:
  explicit DlgPolar(QWidget* parent = nullptr);

  QString title() override;
  QString menuPath() override;
  bool isAvailable(bool local) override;
  bool acceptsSelection(bool isFile) override;
  bool acceptsType(QString type) override;

public slots:
  void writeSettings(QSettings& settings) override;
  void readSettings(QSettings& settings) override;
};

#endif
