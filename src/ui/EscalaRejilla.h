#pragma once
// Grid column widths are designed, and stored in the settings file, in the
// pixels of the 8-point face they were measured with. That face (the 8-point
// MS Sans Serif of a 96 dpi desktop) averages 5 pixels a character; the face
// in use here is wider (Liberation Sans 8 pt averages 6 at 96 dpi), so values
// that fitted a design width would be cut. Widths are scaled by the ratio of
// the two average character widths on the way to the screen and back, so the
// stored numbers keep their meaning whatever the font and resolution.
#include <QFont>
#include <QSize>

namespace escala {

inline constexpr int AnchoMedioDisenio = 5;   // pixels per character of the design face

// Screen pixels per design pixel for a grid drawn in `letra`.
double factor(const QFont& letra);
int aPantalla(int disenio, double factor);
int aDisenio(int pantalla, double factor);
QSize aPantalla(const QSize& disenio, double factor);

} // namespace escala
