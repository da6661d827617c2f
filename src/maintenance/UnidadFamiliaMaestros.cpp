/*
 * Supplies the list and edit descriptions for clients, devices, bonus types and users, each filled
 * in field by field for the shared list and edit windows. The list descriptions carry grid
 * columns, blocking references and switchable amount columns. The edit descriptions carry titles
 * and the messages for an empty or duplicate code, name and NIF. conEdicion attaches an
 * edit-dialog factory to a list description, since none of the list builders here sets one.
 */
#include "maintenance/UnidadFamiliaMaestros.h"
#include "data/Modos.h"

#include "data/UnidadDatos.h"

namespace familia {
namespace {
// For quien "Cliente" this gives "Atención, el Cliente actual no tiene código, elimínelo antes de
// continuar."
QString sinCodigo(const QString& quien)
{
    return QStringLiteral("Atención, el %1 actual no tiene código, elimínelo antes de continuar.").arg(quien);
}
QString referencia(const QString& quien, const QString& que)
{
    // %1 takes quien and %2 takes que; "Cliente" with "Ventas" gives "No se puede eliminar el
    // Cliente ya que existen Ventas a su nombre."
    return QStringLiteral("No se puede eliminar el %1 ya que existen %2 a su nombre.").arg(quien, que);
}
} // namespace

// The description arrives as a copy and the changed copy is returned, so the caller's own
// description keeps whatever edit factory it had.
DescripcionLista conEdicion(DescripcionLista d, std::function<QDialog*(QWidget*)> fabrica)
{
    d.ventanaEdicion = std::move(fabrica);
    return d;
}

DescripcionLista listaClientes()
{
    DescripcionLista d;
    d.titulo = QStringLiteral("Clientes");
    d.tamano = QSize(632, 266);
    // Both tables are looked up each time the lambda runs and are null when the data module does
    // not exist.
    d.consulta = [] { return Datos() ? Datos()->TCCliente : nullptr; };
    d.tabla = [] { return Datos() ? Datos()->TCliente : nullptr; };
    d.lista.table = QStringLiteral("Cliente");
    d.tablaEsquema = QStringLiteral("Cliente");
    d.seccion = QStringLiteral("Tabla Clientes");
    d.prefijoTitulo = QStringLiteral("Clientes (ordenado por ");
    d.pistaCerrar = QStringLiteral("Cerrar Clientes");
    d.codigoModo = modos::Clientes;
    // Each column gives the field, the heading shown and a width.
    d.columnas = {{QStringLiteral("Codigo"), QStringLiteral("Código"), 41},
                  {QStringLiteral("NIF"), QStringLiteral("NIF/CIF"), 72},
                  {QStringLiteral("Nombre"), QStringLiteral("Nombre"), 160},
                  {QStringLiteral("Telefono1"), QStringLiteral("Teléfono 1"), 74},
                  {QStringLiteral("Telefono2"), QStringLiteral("Teléfono 2"), 63},
                  {QStringLiteral("Direccion"), QStringLiteral("Dirección"), 80},
                  {QStringLiteral("Poblacion"), QStringLiteral("Población"), 63},
                  {QStringLiteral("Provincia"), QStringLiteral("Provincia"), 51}};
    // Both references use the same key field, once in Venta and once in Cobro.
    const QString c = QStringLiteral("CodigoCliente");
    d.referencias = {{c, QStringLiteral("Venta"), referencia(QStringLiteral("Cliente"), QStringLiteral("Ventas"))},
                     {c, QStringLiteral("Cobro"), referencia(QStringLiteral("Cliente"), QStringLiteral("Cobros"))}};
    d.preguntaEliminar = QStringLiteral("¿Está seguro que desea eliminar el Cliente : ");
    d.tituloEliminar = QStringLiteral("Eliminar Cliente...");
    d.mensajeSinCodigo = sinCodigo(QStringLiteral("Cliente"));
    return d;
}

DescripcionLista listaAparatos()
{
    DescripcionLista d;
    d.titulo = QStringLiteral("Aparatos");
    d.tamano = QSize(604, 277);
    d.consulta = [] { return Datos() ? Datos()->TCAparato : nullptr; };
    d.tabla = [] { return Datos() ? Datos()->TAparato : nullptr; };
    d.lista.table = QStringLiteral("Aparato");
    d.tablaEsquema = QStringLiteral("Aparato");
    d.seccion = QStringLiteral("Tabla Aparatos");
    d.prefijoTitulo = QStringLiteral("Aparatos (ordenado por ");
    d.pistaCerrar = QStringLiteral("Cerrar Aparatos");
    d.codigoModo = modos::Aparatos;
    // Amount columns take the label of the field they show.
    d.columnas = {{QStringLiteral("Codigo"), QStringLiteral("Código"), 48},
                  {QStringLiteral("Nombre"), QStringLiteral("Descripción"), 219},
                  {QStringLiteral("ImporteComision"), QString(), 95},
                  {QStringLiteral("Plus"), QStringLiteral("Plus"), 28},
                  {QStringLiteral("ImporteVenta"), QString(), 84},
                  {QStringLiteral("ImporteCompra"), QString(), 93}};
    // Only sales block deleting a device.
    d.referencias = {{QStringLiteral("CodigoAparato"), QStringLiteral("Venta"),
                      referencia(QStringLiteral("Aparato"), QStringLiteral("Ventas"))}};
    d.preguntaEliminar = QStringLiteral("¿Está seguro que desea eliminar el Aparato: ");
    d.tituloEliminar = QStringLiteral("Eliminar Aparato...");
    d.mensajeSinCodigo = sinCodigo(QStringLiteral("Aparato"));
    // Each entry ties a column index, counted from zero, to its plain field and its E field.
    // Indices 2, 4 and 5 are the ImporteComision, ImporteVenta and ImporteCompra columns above.
    d.importes = {{2, QStringLiteral("ImporteComision"), QStringLiteral("ImporteComisionE")},
                  {4, QStringLiteral("ImporteVenta"), QStringLiteral("ImporteVentaE")},
                  {5, QStringLiteral("ImporteCompra"), QStringLiteral("ImporteCompraE")}};
    // These are the hover texts of the two amount views; the bonus list words them differently and
    // also sets eurosAntesQuePesetas.
    d.pistaPesetas = QStringLiteral("Importes en pesetas");
    d.pistaEuros = QStringLiteral("Importes en euros");
    return d;
}

DescripcionLista listaPlus()
{
    DescripcionLista d;
    d.titulo = QStringLiteral("Plus");
    d.tamano = QSize(503, 266);
    d.consulta = [] { return Datos() ? Datos()->TCPlus : nullptr; };
    d.tabla = [] { return Datos() ? Datos()->TPlus : nullptr; };
    d.lista.table = QStringLiteral("Plus");
    d.tablaEsquema = QStringLiteral("Plus");
    d.seccion = QStringLiteral("Tabla Plus");
    d.prefijoTitulo = QStringLiteral("Plus (ordenado por ");
    d.pistaCerrar = QStringLiteral("Cerrar Plus");
    d.codigoModo = modos::Plus;
    // Importe is column 4, the one the amount entry below refers to; its heading is left empty
    // like the device amounts.
    d.columnas = {{QStringLiteral("Codigo"), QStringLiteral("Código"), 41},
                  {QStringLiteral("Nombre"), QStringLiteral("Descripción"), 168},
                  {QStringLiteral("NVentasD"), QStringLiteral("Desde nº ventas"), 87},
                  {QStringLiteral("NVentasH"), QStringLiteral("Hasta nº ventas"), 82},
                  {QStringLiteral("Importe"), QString(), 96}};
    // No record table names a bonus type: deleted without reference checks.
    d.preguntaEliminar = QStringLiteral("¿Está seguro que desea eliminar el Plus : ");
    d.tituloEliminar = QStringLiteral("Eliminar Plus...");
    d.mensajeSinCodigo = sinCodigo(QStringLiteral("Plus"));
    // Index 4 is the fifth column, Importe.
    d.importes = {{4, QStringLiteral("Importe"), QStringLiteral("ImporteE")}};
    d.pistaPesetas = QStringLiteral("Muestra los importes en pesetas");
    d.pistaEuros = QStringLiteral("Muestra los importes en euros");
    d.eurosAntesQuePesetas = true;
    return d;
}

DescripcionLista listaUsuarios()
{
    DescripcionLista d;
    d.titulo = QStringLiteral("Gestión de usuarios");
    d.tamano = QSize(364, 212);
    d.consulta = [] { return Datos() ? Datos()->TCUsuario : nullptr; };
    d.tabla = [] { return Datos() ? Datos()->TUsuario : nullptr; };
    d.lista.table = QStringLiteral("Usuario");
    d.tablaEsquema = QStringLiteral("TCUsuario");
    d.seccion = QStringLiteral("Tabla Usuarios");
    d.prefijoTitulo = QStringLiteral("Usuarios (ordenado por ");
    d.pistaCerrar = QStringLiteral("Cerrar Usuarios");
    d.codigoModo = modos::Usuarios;
    d.columnas = {{QStringLiteral("Codigo"), QStringLiteral("Código"), 41},
                  {QStringLiteral("Nombre"), QStringLiteral("Nombre"), 206},
                  {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 90}};
    // The user and company lists are the only two here that turn the zoom off.
    d.conZoom = false;
    // Chosen: a user without a code is refused as the other lists refuse one.
    d.mensajeSinCodigo = sinCodigo(QStringLiteral("Usuario"));
    // Takes Ctrl+Delete away from the grid; does nothing.
    AccionExtra contrl;
    contrl.nombre = QStringLiteral("ActControlarSuprimir");
    contrl.texto = QStringLiteral("contrl");
    contrl.ejecutar = [] {};
    contrl.atajo = QKeySequence(Qt::CTRL | Qt::Key_Delete);
    contrl.alPrincipio = true;
    d.extras = {contrl};
    // The same layout as the company list, without Seleccionar and the separator after it.
    d.disposicion = {QStringLiteral("ActNuevo"), QStringLiteral("ActModificar"), QStringLiteral("ActEliminar"),
                     QStringLiteral("ActBuscar"), QStringLiteral("-"), QStringLiteral("ActRefrescar"),
                     QStringLiteral("ActImprimir"), QStringLiteral("-"), QStringLiteral("ActCerrar")};
    return d;
}

DescripcionEdicion edicionCliente()
{
    DescripcionEdicion d;
    d.titulo = QStringLiteral("Alta/Modificación cliente");
    d.tamano = QSize(388, 328);
    d.tabla = [] { return Datos() ? Datos()->TCliente : nullptr; };
    d.tablaEsquema = QStringLiteral("Cliente");
    d.tituloNuevo = QStringLiteral("Nuevo Cliente...");
    d.tituloModificar = QStringLiteral("Modificar Cliente...");
    d.tituloZoom = QStringLiteral("Visualizar Cliente...");
    // Only the client edit sets the NIF messages; the device, bonus and user edits leave them at
    // their defaults.
    d.codigoDuplicado = QStringLiteral("Ya existe un Cliente con este código.");
    d.nombreVacio = QStringLiteral("El nombre debe contener un valor.");
    d.nombreDuplicado = QStringLiteral("Ya existe un Cliente con este nombre.");
    d.nifVacio = QStringLiteral("El NIF debe contener un valor.");
    d.nifDuplicado = QStringLiteral("Ya existe un Cliente con este NIF.");
    // tagSeleccion repeats the list's mode code and is set only for clients and devices.
    d.tagSeleccion = modos::Clientes;
    return d;
}

DescripcionEdicion edicionAparato()
{
    DescripcionEdicion d;
    d.titulo = QStringLiteral("Alta/Modificación aparato");
    d.tamano = QSize(392, 282);
    d.tabla = [] { return Datos() ? Datos()->TAparato : nullptr; };
    d.tablaEsquema = QStringLiteral("Aparato");
    d.tituloNuevo = QStringLiteral("Nuevo Aparato...");
    d.tituloModificar = QStringLiteral("Modificar Aparato...");
    d.tituloZoom = QStringLiteral("Visualizar Aparato...");
    // abrirSiempre is set for devices, bonus types and users, but not for clients.
    d.abrirSiempre = true;
    d.codigoDuplicado = QStringLiteral("Ya existe un Aparato con este código.");
    d.nombreVacio = QStringLiteral("La descripción debe contener un valor.");
    d.nombreDuplicado = QStringLiteral("Ya existe un Aparato con esta descripción.");
    d.tagSeleccion = modos::Aparatos;
    return d;
}

DescripcionEdicion edicionPlus()
{
    DescripcionEdicion d;
    d.titulo = QStringLiteral("Alta/Modificación plus");
    d.tamano = QSize(358, 164);
    d.tabla = [] { return Datos() ? Datos()->TPlus : nullptr; };
    d.tablaEsquema = QStringLiteral("Plus");
    d.tituloNuevo = QStringLiteral("Nuevo Plus...");
    d.tituloModificar = QStringLiteral("Modificar Plus...");
    d.tituloZoom = QStringLiteral("Visualizar Plus...");
    d.abrirSiempre = true;
    d.codigoDuplicado = QStringLiteral("Ya existe un Plus con este código.");
    // Chosen: the description box is checked like the other windows' name box.
    d.nombreVacio = QStringLiteral("La descripción debe contener un valor.");
    d.nombreDuplicado = QStringLiteral("Ya existe un Plus con esta descripción.");
    // Only the bonus edit sets tragarMas.
    d.tragarMas = true;
    return d;
}

DescripcionEdicion edicionUsuario()
{
    DescripcionEdicion d;
    d.titulo = QStringLiteral("Alta/Modificación usuarios...");
    d.tamano = QSize(294, 142);
    d.tabla = [] { return Datos() ? Datos()->TUsuario : nullptr; };
    d.tablaEsquema = QStringLiteral("Usuario");
    d.tituloNuevo = QStringLiteral("Nuevo Usuario...");
    d.tituloModificar = QStringLiteral("Modificar Usuario...");
    d.tituloZoom = QStringLiteral("Visualizar Usuario...");
    d.abrirSiempre = true;
    // cerrarTC is turned off only for users; every other description here keeps its default.
    d.cerrarTC = false;
    // The empty-code message is cleared, and the user edit sets no name or duplicate messages
    // either, so those keep their defaults.
    d.codigoVacio.clear();
    return d;
}

} // namespace familia
