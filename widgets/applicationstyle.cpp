#include "widgets/applicationstyle.h"

#include "widgets/colorset.h"

#include <QApplication>
#include <QImage>
#include <QPixmapCache>

#include <algorithm>
#include <cstdlib>

namespace {

// How far toward the ground the lightest part of a disabled icon goes.
const double LightestShade = 0.35;

// How far the icon's pixels stand from the ground, weighted by their cover.
double contrastWith(const QImage& image, const QColor& ground)
{
  double weighted = 0.0;
  double cover = 0.0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const double a = qAlpha(line[x]) / 255.0;
      weighted +=
          a * (std::abs(qRed(line[x]) - ground.red()) + std::abs(qGreen(line[x]) - ground.green()) +
               std::abs(qBlue(line[x]) - ground.blue()));
      cover += a;
    }
  }
  return cover > 0.0 ? weighted / cover : 0.0;
}

// An icon stands on a button or on the window: the weaker of the two.
double leastContrast(const QImage& image)
{
  return std::min(contrastWith(image, ColorSet::roleColor(ColorSet::AppBackgroundWindow, true)),
                  contrastWith(image, ColorSet::roleColor(ColorSet::AppButtonBase, true)));
}

// The icon in shades from ink (its darkest parts) toward the ground (its
// lightest, part of the way), so that it keeps its inner lines.
QImage shadedIn(const QImage& icon, const QColor& ink, const QColor& ground)
{
  QImage shaded = icon;
  for (int y = 0; y < shaded.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(shaded.scanLine(y));
    for (int x = 0; x < shaded.width(); ++x) {
      const double k = LightestShade * qGray(line[x]) / 255.0;
      line[x] = qRgba(int(ink.red() + (ground.red() - ink.red()) * k),
                      int(ink.green() + (ground.green() - ink.green()) * k),
                      int(ink.blue() + (ground.blue() - ink.blue()) * k), qAlpha(line[x]));
    }
  }
  return shaded;
}

} // namespace

ApplicationStyle::ApplicationStyle() = default;

void ApplicationStyle::apply()
{
  // The application owns the style once it is set.
  static const bool installed = [] {
    QApplication::setStyle(new ApplicationStyle);
    return true;
  }();
  Q_UNUSED(installed);
  // Icons drawn disabled under the set before are kept in the pixmap cache.
  QPixmapCache::clear();
  qApp->setStyleSheet(ColorSet::styleSheet());
}

QPixmap ApplicationStyle::generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap,
                                              const QStyleOption* option) const
{
  const QPixmap generated = QProxyStyle::generatedIconPixmap(mode, pixmap, option);
  if (mode != QIcon::Disabled)
    return generated;
  // The platform style blends a disabled icon toward a window colour of its
  // own, which on a light set leaves a blank square. The icon shaded from
  // the set's colour of disabled text is taken where it stands out more.
  const QImage blended = generated.toImage().convertToFormat(QImage::Format_ARGB32);
  const QColor text = ColorSet::roleColor(ColorSet::AppText, true);
  const QColor disabledText = ColorSet::roleColor(ColorSet::AppTextDisabled, true);
  const QColor ink((text.red() + disabledText.red()) / 2, (text.green() + disabledText.green()) / 2,
                   (text.blue() + disabledText.blue()) / 2);
  const QImage shape = shadedIn(pixmap.toImage().convertToFormat(QImage::Format_ARGB32), ink,
                                ColorSet::roleColor(ColorSet::AppBackgroundWindow, true));
  if (leastContrast(shape) <= leastContrast(blended))
    return generated;
  QPixmap shown = QPixmap::fromImage(shape);
  shown.setDevicePixelRatio(pixmap.devicePixelRatio());
  return shown;
}
