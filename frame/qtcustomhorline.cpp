/*
 * Only passes the parent on; the class adds nothing to QFrame.
 */
#include "frame/qtcustomhorline.h"

QtCustomHorLine::QtCustomHorLine(QWidget* parent)
    : QFrame(parent)
{
}

QtCustomHorLine::~QtCustomHorLine() = default;
