#ifndef QTCUSTOMHORLINE_H
#define QTCUSTOMHORLINE_H

#include <QFrame>

// The horizontal separator line of the dialog forms. It adds no behaviour:
// its own class name lets the application style sheet draw it as a fading
// bar instead of a plain frame.
class QtCustomHorLine : public QFrame
{
  Q_OBJECT
public:
  explicit QtCustomHorLine(QWidget* parent = nullptr);
  ~QtCustomHorLine() override;
};

#endif
