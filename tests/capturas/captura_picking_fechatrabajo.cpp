// Capture of the working date window.
#include "Capturas.h"
#include "core/Regional.h"
#include "picking/UnidadFechaTrabajo.h"

namespace {
RegistroCaptura r1("fecha-trabajo", [] {
    regional::inicializar();
    return new TFormFechaTrabajo;
}, {196, 134});
} // namespace
