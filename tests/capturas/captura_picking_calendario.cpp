// Captures of the calendar window, with and without its tool bar.
#include "Capturas.h"
#include "core/EstadoAplicacion.h"
#include "core/Regional.h"
#include "picking/UnidadCalendario.h"

namespace {
TFormCalendario* calendario(bool barra)
{
    regional::inicializar();
    Estado().MostrarBotonesVentanas = barra;
    Estado().BotonesPlanos = true;
    auto* w = new TFormCalendario;
    w->ponerFecha(QDate(2026, 2, 23));
    return w;
}
RegistroCaptura r1("calendario", [] { return calendario(true); }, {224, 170});
RegistroCaptura r2("calendario-sin-barra", [] { return calendario(false); }, {224, 170});
} // namespace
