#ifndef QTCUSTOMLABEL_H
#define QTCUSTOMLABEL_H

#include <QLabel>

// The caption label of the dialog forms. It adds no behaviour: its own class
// name lets the application style sheet give captions their filled look
// apart from plain labels.
class QtCustomLabel : public QLabel
{
  Q_OBJECT
public:
  explicit QtCustomLabel(QWidget* parent = nullptr);
  ~QtCustomLabel() override;
};

#endif
