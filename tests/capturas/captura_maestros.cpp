// Captures of the clients, devices, bonus types and users windows over a small company.
#include "EmpresaCaptura.h"
#include "maintenance/UnidadMaestros.h"

namespace {
// Every list and edit capture below calls this first. It adds two clients, two devices (only A01
// Plus), two plus brackets and two users, one of type Administrador and one of type Consulta.
void empresa()
{
    crearEmpresaCaptura();
    TDatos* d = Datos();
    filaCaptura(d->TCliente, {{"Codigo", "K001"}, {"NIF", "48870393-W"}, {"Nombre", "Muñoz Ibáñez, Encarnación"},
                       {"Telefono1", "965550101"}, {"Telefono2", "600123456"}, {"Direccion", "Avda. de la Constitución, 114"},
                       {"Poblacion", "Villajoyosa"}, {"Provincia", "Alicante"}, {"CP", 3570.0}});
    filaCaptura(d->TCliente, {{"Codigo", "K002"}, {"NIF", "B03123456"}, {"Nombre", "Hostal Peñíscola S.L."},
                       {"Telefono1", "964480202"}, {"Direccion", "C/ Mayor, 3"}, {"Poblacion", "Peñíscola"},
                       {"Provincia", "Castellón"}, {"CP", 12598.0}});
    filaCaptura(d->TAparato, {{"Codigo", "A01"}, {"Nombre", "Purificador de agua ósmosis 5 etapas"}, {"ImporteComision", 15000.0},
                       {"ImporteComisionE", 90.15}, {"Plus", true}, {"ImporteVenta", 199000.0}, {"ImporteVentaE", 1196.01},
                       {"ImporteCompra", 80000.0}, {"ImporteCompraE", 480.81}});
    filaCaptura(d->TAparato, {{"Codigo", "A02"}, {"Nombre", "Descalcificador compacto"}, {"ImporteComision", 9000.0},
                       {"ImporteComisionE", 54.09}, {"Plus", false}, {"ImporteVenta", 120000.0}, {"ImporteVentaE", 721.21},
                       {"ImporteCompra", 50000.0}, {"ImporteCompraE", 300.51}});
    // The bracket limits are given as ints here, while the amounts are doubles.
    filaCaptura(d->TPlus, {{"Codigo", "P1"}, {"Nombre", "Tramo 10-19 ventas"}, {"NVentasD", 10}, {"NVentasH", 19},
                    {"Importe", 50000.0}, {"ImporteE", 300.51}});
    filaCaptura(d->TPlus, {{"Codigo", "P2"}, {"Nombre", "Tramo 20-29 ventas"}, {"NVentasD", 20}, {"NVentasH", 29},
                    {"Importe", 100000.0}, {"ImporteE", 601.01}});
    filaCaptura(d->TUsuario, {{"Codigo", "ADM"}, {"Nombre", "Administrador"}, {"Tipo", "Administrador"}});
    filaCaptura(d->TUsuario, {{"Codigo", "CON"}, {"Nombre", "Consulta de oficina"}, {"Tipo", "Consulta"}});
}

// tabla is a plain function pointer, and the captureless lambdas below convert to it. The row is
// located by Codigo and put into edit, and then the mode is set to Modificar in Estado before the
// window G is created. All four edit captures use this path.
template <class G>
QWidget* edicion(motor::Table* (*tabla)(), const QString& codigo)
{
    empresa();
    motor::Table* t = tabla();
    t->locate(QStringLiteral("Codigo"), codigo);
    t->edit();
    Estado().Modo = modo::Modificar;
    Estado().CodigoActual = codigo;
    return new G;
}

// The list windows are registered with explicit sizes, unlike their edit windows.
RegistroCaptura r1("clientes", [] { empresa(); return new TFormCliente; }, {632, 266});
RegistroCaptura r2("cliente-modificar", [] {
    return edicion<TFormClienteG>([] { return Datos()->TCliente; }, QStringLiteral("K001"));
});
RegistroCaptura r3("aparatos", [] { empresa(); return new TFormAparato; }, {604, 277});
RegistroCaptura r4("aparato-modificar", [] {
    return edicion<TFormAparatoG>([] { return Datos()->TAparato; }, QStringLiteral("A01"));
});
RegistroCaptura r5("plus", [] { empresa(); return new TFormPlus; }, {503, 266});
RegistroCaptura r6("plus-modificar", [] {
    return edicion<TFormPlusG>([] { return Datos()->TPlus; }, QStringLiteral("P2"));
});
RegistroCaptura r7("usuarios", [] { empresa(); return new TFormUsuarios; }, {364, 212});
RegistroCaptura r8("usuario-modificar", [] {
    return edicion<TFormUsuarioG>([] { return Datos()->TUsuario; }, QStringLiteral("CON"));
});
} // namespace
