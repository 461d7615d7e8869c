/*
 * Maps a scheme index and a position onto a colour by linear interpolation between five RGB stops
 * per scheme. Out-of-range schemes and positions are clamped before use.
 */
#include "widgets/densitycolors.h"

#include <QtGlobal>

namespace {

struct Stop
{
  int r, g, b;
};

const Stop kStops[DensityColors::kSchemeCount][5] = {
    {{0, 0, 64}, {0, 0, 144}, {192, 0, 0}, {208, 80, 0}, {255, 255, 0}},
    {{240, 240, 240}, {160, 160, 160}, {96, 96, 96}, {32, 32, 32}, {16, 16, 16}},
    {{0, 0, 0}, {16, 16, 64}, {48, 48, 96}, {80, 80, 128}, {112, 112, 192}},
    {{0, 0, 0}, {160, 160, 240}, {112, 112, 192}, {48, 48, 96}, {16, 16, 64}},
};

} // namespace

QString DensityColors::schemeName(int scheme)
{
  static const char* const names[kSchemeCount] = {"Rainbow", "Black/White", "Blue", "Noise (Blue)"};
  return QString::fromLatin1(names[qBound(0, scheme, kSchemeCount - 1)]);
}

QColor DensityColors::at(int scheme, double position)
{
  const Stop* stops = kStops[qBound(0, scheme, kSchemeCount - 1)];
  position = qBound(0.0, position, 4.0);
  const int k = int(position);
  const double f = position - k;
  // At position 4.0, k is 4 and k2 stays 4, so no stop past the fifth is read. Example: position
  // 2.5 in scheme 0 is halfway between (192,0,0) and (208,80,0), which gives (200,40,0).
  const int k2 = k + 1 < 5 ? k + 1 : k;
  return QColor(int(stops[k].r * (1.0 - f) + stops[k2].r * f),
                int(stops[k].g * (1.0 - f) + stops[k2].g * f),
                int(stops[k].b * (1.0 - f) + stops[k2].b * f), 255);
}
