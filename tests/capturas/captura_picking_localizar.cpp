// Capture of the locate window over the clients list, with a name typed.
#include "Capturas.h"
#include "data/UnidadDatos.h"
#include "picking/UnidadLocalizar.h"

#include <QLineEdit>
#include <QTimer>

namespace capturas_picking {
void empresaPicking();
}

namespace {
RegistroCaptura r1("localizar-clientes", [] {
    capturas_picking::empresaPicking();
    Datos()->TCCliente->open();
    auto* w = new TFormLocalizar;
    w->Tag = 50;
    QTimer::singleShot(0, w, [w] { w->TxtBuscar->setText(QStringLiteral("Peñ")); });
    return w;
}, {280, 110});
RegistroCaptura r2("localizar-ventas", [] {
    capturas_picking::empresaPicking();
    Datos()->TCVenta->open();
    auto* w = new TFormLocalizar;
    w->Tag = 80;
    return w;
}, {280, 110});
} // namespace
