#ifndef STYLESHEET_H
#define STYLESHEET_H

#include <QColor>
#include <QString>

// The style of a colour swatch frame in the colours dialog.
QString swatchStyleSheet(const QColor& colour);

#endif
