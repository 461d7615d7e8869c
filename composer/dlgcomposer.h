#ifndef DLGCOMPOSER_H
#define DLGCOMPOSER_H

#include "dlgbase.h"

class DlgComposer : public DlgBase
{
  Q_OBJECT
public:
  explicit DlgComposer(QWidget* parent = nullptr);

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
