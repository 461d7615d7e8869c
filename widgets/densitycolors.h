#ifndef DENSITYCOLORS_H
#define DENSITYCOLORS_H

#include <QColor>
#include <QString>

// The four colour schemes of the density and spectrogram maps, five stops
// each. Position 0.0 is the first stop (lowest density or level), 4.0 the last.
namespace DensityColors {

const int kSchemeCount = 4;

// Context-menu text of a scheme.
QString schemeName(int scheme);
// The colour at a position 0..4 between the stops, channels truncated.
QColor at(int scheme, double position);

} // namespace DensityColors

#endif
