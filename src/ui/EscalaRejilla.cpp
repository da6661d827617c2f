/*
 * Scales grid widths by the font's average character width over the design face's 5. A 6-pixel
 * average gives 1.2, so 100 design pixels show as 120.
 */
#include "ui/EscalaRejilla.h"

#include <QFontMetrics>
#include <cmath>

namespace escala {

double factor(const QFont& letra)
{
    const int medio = QFontMetrics(letra).averageCharWidth();
    return medio > 0 ? double(medio) / AnchoMedioDisenio : 1.0;
}

int aPantalla(int disenio, double f)
{
    return int(std::lround(disenio * f));
}

int aDisenio(int pantalla, double f)
{
    return f > 0 ? int(std::lround(pantalla / f)) : pantalla;
}

QSize aPantalla(const QSize& disenio, double f)
{
    return {aPantalla(disenio.width(), f), aPantalla(disenio.height(), f)};
}

} // namespace escala
