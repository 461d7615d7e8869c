#ifndef RECORDEDPAINT_H
#define RECORDEDPAINT_H

#include <QPicture>
#include <QWidget>

// The bytes of what a widget paints, as a picture records its commands: a
// measure of the drawing work that grows with what is drawn, whatever the
// time it takes on a busy machine.
inline uint recordedPaintBytes(QWidget& widget)
{
  QPicture picture;
  widget.render(&picture);
  return picture.size();
}

#endif
