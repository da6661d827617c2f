// Captures of the report window in its three sizes: a plain list, the
// expenses (dates beside the representatives) and the sales (every filter).
#include "EmpresaCaptura.h"
#include "reports/UnidadImprimir.h"

namespace {
QWidget* imprimir(int modo)
{
    crearEmpresaCaptura();
    Estado().FechaTrabajo = QDate(2026, 12, 12);
    auto* w = new TFormImprimir;
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->Tag = modo;
    return w;
}
RegistroCaptura r1("imprimir-clientes", [] { return imprimir(50); });
RegistroCaptura r2("imprimir-cobros", [] { return imprimir(60); });
RegistroCaptura r3("imprimir-ventas", [] { return imprimir(80); });
RegistroCaptura r4("imprimir-facturas", [] { return imprimir(110); });
} // namespace
