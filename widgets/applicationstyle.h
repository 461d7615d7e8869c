#ifndef APPLICATIONSTYLE_H
#define APPLICATIONSTYLE_H

#include <QProxyStyle>

// The application's look: the platform style under the style sheet of the
// current colour set, with disabled icons drawn so that they show on light
// sets as on dark ones.
class ApplicationStyle : public QProxyStyle
{
  Q_OBJECT
public:
  ApplicationStyle();

  // Puts the style in place (once) and the style sheet of the current set.
  static void apply();

  QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap,
                              const QStyleOption* option) const override;
};

#endif
