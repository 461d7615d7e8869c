/*
 * Only passes the parent on; the class adds nothing to QLabel.
 */
#include "frame/qtcustomlabel.h"

QtCustomLabel::QtCustomLabel(QWidget* parent)
    : QLabel(parent)
{
}

QtCustomLabel::~QtCustomLabel() = default;
