#ifndef DLGMARKER_H
#define DLGMARKER_H

#include "dlgbase.h"

class DlgMarker : public DlgBase
{
  Q_OBJECT
public:
  explicit DlgMarker(QWidget* parent = nullptr);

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
