#ifndef DLGINFO_H
#define DLGINFO_H

#include "dlgbase.h"

class DlgInfo : public DlgBase
{
  Q_OBJECT
public:
  explicit DlgInfo(QWidget* parent = nullptr);

  QString title() override;
  QString menuPath() override;
  bool isAvailable(bool local) override;
  bool acceptsSelection(bool isFile) override;
  bool acceptsType(QString type) override;
};

#endif
