/*
 * Builds the descriptions that configure the shared list and edit windows for sales, collections,
 * expenses, extras and invoices: captions, window sizes, columns, joined queries, edit rows and
 * messages. Small local builders fill the fields every list, row or edit window shares, and each
 * public function adds its own columns, messages and rows on top. Table and query accessors are
 * lambdas that call Datos() only when invoked, so a description can be built before the data
 * module exists and then yields null while it is absent. Expenses and extras share one list
 * builder and one edit builder, switched by a flag.
 */
#include "records/UnidadFamiliaRegistros.h"
#include "data/Modos.h"

#include "data/UnidadDatos.h"

namespace registros {
namespace {
using Tipo = FilaRegistro::Tipo;

// The word is inserted as given, so "Gasto" yields "el Gasto actual" and "Venta" yields "el Venta
// actual".
QString sinCodigo(const QString& quien)
{
    return QStringLiteral("Atención, el %1 actual no tiene código, elimínelo antes de continuar.").arg(quien);
}

// The part every record list shares: captions from its name, the joined
// query ordered second by the joined name, the amount column.
DescripcionLista lista(const QString& titulo, const QString& plural, QSize tamano,
                       std::function<motor::Query*()> consulta, std::function<motor::Table*()> tabla,
                       motor::ListQuery consultaLista, const QString& segundo, const QString& tablaEsquema, int modo)
{
    // Every list built here gets help number 1010 and tablaPorRegistro set; only the values passed
    // in differ between lists.
    DescripcionLista d;
    d.titulo = titulo;
    d.tamano = tamano;
    d.ayuda = 1010;
    d.consulta = std::move(consulta);
    d.tabla = std::move(tabla);
    d.lista = std::move(consultaLista);
    d.tablaPorRegistro = true;
    d.segundoCampo = segundo;
    d.tablaEsquema = tablaEsquema;
    // The three captions derive from plural alone: "Gastos" gives section "Tabla Gastos", title
    // prefix "Gastos (ordenado por " and hint "Cerrar Gastos".
    d.seccion = QStringLiteral("Tabla ") + plural;
    d.prefijoTitulo = plural + QStringLiteral(" (ordenado por ");
    d.pistaCerrar = QStringLiteral("Cerrar ") + plural;
    d.codigoModo = modo;
    return d;
}

// Declares a single amount column whose euro twin is the pesetas field plus 'E', so "TotalFactura"
// pairs with "TotalFacturaE". The position must be that field's index in d.columnas: 4 for gastos,
// extras and facturas, 7 for ventas, 5 for cobros.
void importe(DescripcionLista& d, int posicion, const QString& pesetas, const QString& pistaPts,
             const QString& pistaEuros)
{
    d.importes = {{posicion, pesetas, pesetas + QLatin1Char('E')}};
    d.pistaPesetas = pistaPts;
    d.pistaEuros = pistaEuros;
}


// Expenses and extras are one list on two tables.
DescripcionLista listaGastoOExtra(bool extra)
{
    // The same word feeds the joined query, the delete question, the delete title and the no-code
    // message, so all four name the record alike.
    const QString quien = extra ? QStringLiteral("Extra") : QStringLiteral("Gasto");
    // The two variants differ only in captions, window width (557 or 563), column widths and the
    // table/query pair, e.g. extra reads TCExtra and TExtra, expenses TCComercialGasto and
    // TComercialGasto.
    DescripcionLista d = lista(
        extra ? QStringLiteral("Extras") : QStringLiteral("Gastos de Comerciales"),
        extra ? QStringLiteral("Extras") : QStringLiteral("Gastos"), extra ? QSize(563, 266) : QSize(557, 266),
        [extra] { return Datos() ? (extra ? Datos()->TCExtra : Datos()->TCComercialGasto) : nullptr; },
        [extra] { return Datos() ? (extra ? Datos()->TExtra : Datos()->TComercialGasto) : nullptr; },
        modos::consultaUnida(quien, modos::ConComercial), QStringLiteral("Comercial"),
        extra ? QStringLiteral("TCExtra") : QStringLiteral("TCComercialGasto"), extra ? modos::Extras : modos::Gastos);
    // Only the code column carries a second, accented caption; the other columns leave it empty.
    d.columnas = {{QStringLiteral("Codigo"), QStringLiteral("Código"), 41},
                  {QStringLiteral("Fecha"), QString(), 52},
                  {QStringLiteral("Nombre"), QString(), extra ? 175 : 176},
                  {QStringLiteral("Comercial"), QString(), extra ? 177 : 175},
                  {QStringLiteral("Importe"), QString(), extra ? 83 : 81}};
    // Index 4 is the fifth column, Importe, which is why the column list and this position must
    // change together.
    importe(d, 4, QStringLiteral("Importe"), QStringLiteral("Mostrar importes en pesetas"),
            QStringLiteral("Mostrar importes en euros"));
    // The %1 is filled here with the record word, leaving a question that ends in ": ".
    d.preguntaEliminar = QStringLiteral("¿Está seguro que desea eliminar el %1 : ").arg(quien);
    d.tituloEliminar = QStringLiteral("Eliminar %1...").arg(quien);
    d.mensajeSinCodigo = sinCodigo(quien);
    return d;
}

// Date rows have a fixed width of 72 and name their picker button explicitly, since the button's
// name does not follow from the control's.
FilaRegistro fecha(const QString& control, const QString& campo, const QString& etiqueta, const QString& boton)
{
    FilaRegistro f;
    f.tipo = Tipo::Fecha;
    f.control = control;
    f.campo = campo;
    f.etiqueta = etiqueta;
    f.ancho = 72;
    f.boton = boton;
    return f;
}

// A plain text row: type, width and the other members keep their FilaRegistro defaults.
FilaRegistro texto(const QString& control, const QString& campo, const QString& etiqueta)
{
    FilaRegistro f;
    f.control = control;
    f.campo = campo;
    f.etiqueta = etiqueta;
    return f;
}

// A code box: "Cliente" gives TxtCodigoCliente, BSeleccionarCliente,
// NombreCliente, LBCliente and the message naming "cliente".
FilaRegistro codigo(const QString& quien, const QString& etiqueta, int modo)
{
    FilaRegistro f;
    f.tipo = Tipo::Codigo;
    f.control = QStringLiteral("TxtCodigo") + quien;
    f.campo = QStringLiteral("Codigo") + quien;
    f.etiqueta = etiqueta;
    f.ancho = 48;
    f.boton = QStringLiteral("BSeleccionar") + quien;
    f.modo = modo;
    f.campoNombre = QStringLiteral("Nombre") + quien;
    f.nombreEtiqueta = QStringLiteral("LB") + quien;
    // Only the message lower-cases the word: "Comercial" gives "No existe ningún comercial con el
    // código: ", while control and field names keep the capital.
    f.noExiste = QStringLiteral("No existe ningún %1 con el código: ").arg(quien.toLower());
    return f;
}

// Every amount row binds Importe and its euro twin ImporteE, so any table using it must hold both
// fields.
FilaRegistro importeFila()
{
    FilaRegistro f;
    f.tipo = Tipo::Importe;
    f.control = QStringLiteral("TxtImporte");
    f.campo = QStringLiteral("Importe");
    f.campoEuros = QStringLiteral("ImporteE");
    f.etiqueta = QStringLiteral("Impor&te:");
    f.ancho = 96;
    return f;
}

// Built once at static initialisation and copied into each edit description that starts with a
// date; fecha() touches no data, so this is independent of Datos().
const FilaRegistro FilaFecha = fecha(QStringLiteral("TxtFecha"), QStringLiteral("Fecha"), QStringLiteral("&Fecha:"),
                                     QStringLiteral("BSeleccionarFecha"));

// Titles come from nuevo and quien: "Nueva" with "Venta" gives "Nueva Venta...", "Modificar
// Venta..." and "Visualizar Venta...".
DescripcionEdicion edicion(const QString& titulo, QSize tamano, std::function<motor::Table*()> tabla,
                           const QString& tablaEsquema, const QString& quien, const QString& nuevo)
{
    DescripcionEdicion d;
    d.titulo = titulo;
    d.tamano = tamano;
    d.tabla = std::move(tabla);
    d.tablaEsquema = tablaEsquema;
    d.tituloNuevo = nuevo + QLatin1Char(' ') + quien + QStringLiteral("...");
    d.tituloModificar = QStringLiteral("Modificar ") + quien + QStringLiteral("...");
    d.tituloZoom = QStringLiteral("Visualizar ") + quien + QStringLiteral("...");
    // Left empty by default; edicionFactura sets its own message after calling this.
    d.codigoVacio.clear();
    return d;
}

DescripcionRegistro edicionGastoOExtra(bool extra)
{
    DescripcionRegistro r;
    r.edicion = edicion(extra ? QStringLiteral("Alta/Modificación extra") : QStringLiteral("Alta/Modificación gasto comercial"),
                        QSize(388, 146),
                        [extra] { return Datos() ? (extra ? Datos()->TExtra : Datos()->TComercialGasto) : nullptr; },
                        extra ? QStringLiteral("Extra") : QStringLiteral("Gasto"),
                        extra ? QStringLiteral("Extra") : QStringLiteral("Gasto"), QStringLiteral("Nuevo"));
    // Rows run date, description, representative code, amount; the one code row matches the single
    // lookup table listed next.
    r.filas = {FilaFecha, texto(QStringLiteral("TxtNombre"), QStringLiteral("Nombre"), QStringLiteral("Descripción:")),
               codigo(QStringLiteral("Comercial"), QStringLiteral("Código Come&rcial:"), 10), importeFila()};
    r.tablasBusqueda = {QStringLiteral("Comercial")};
    return r;
}
} // namespace

DescripcionLista listaVentas()
{
    // Sales join representative, client and device, and order second by Cliente.
    DescripcionLista d = lista(
        QStringLiteral("Ventas"), QStringLiteral("Ventas"), QSize(632, 266),
        [] { return Datos() ? Datos()->TCVenta : nullptr; }, [] { return Datos() ? Datos()->TVenta : nullptr; },
        modos::consultaUnida(QStringLiteral("Venta"), modos::ConComercial | modos::ConCliente | modos::ConAparato),
        QStringLiteral("Cliente"), QStringLiteral("TCVenta"), modos::Ventas);
    // Eight columns, so the amount at index 7 is the last one.
    d.columnas = {{QStringLiteral("Codigo"), QStringLiteral("Código"), 42},
                  {QStringLiteral("Fecha"), QString(), 64},
                  {QStringLiteral("FechaInstalacion"), QString(), 74},
                  {QStringLiteral("Cliente"), QString(), 116},
                  {QStringLiteral("Comercial"), QString(), 102},
                  {QStringLiteral("Aparato"), QString(), 103},
                  {QStringLiteral("Cobrada"), QString(), 22},
                  {QStringLiteral("Importe"), QString(), 68}};
    importe(d, 7, QStringLiteral("Importe"), QStringLiteral("Muestra los importes en pesetas"),
            QStringLiteral("Muestra los importes en euros"));
    d.preguntaEliminar = QStringLiteral("¿Está seguro que desea eliminar la Venta de fecha: ");
    d.tituloEliminar = QStringLiteral("Eliminar Venta...");
    d.mensajeSinCodigo = sinCodigo(QStringLiteral("Venta"));
    return d;
}

DescripcionLista listaCobros()
{
    // Collections join representative and client only, with Cliente as the second ordering.
    DescripcionLista d = lista(
        QStringLiteral("Cobros"), QStringLiteral("Cobros"), QSize(625, 266),
        [] { return Datos() ? Datos()->TCCobro : nullptr; }, [] { return Datos() ? Datos()->TCobro : nullptr; },
        modos::consultaUnida(QStringLiteral("cobro"), modos::ConComercial | modos::ConCliente),
        QStringLiteral("Cliente"), QStringLiteral("TCCobro"), modos::Cobros);
    d.columnas = {{QStringLiteral("Codigo"), QStringLiteral("Código"), 42},
                  {QStringLiteral("Fecha"), QString(), 64},
                  {QStringLiteral("TipoCobro"), QString(), 101},
                  {QStringLiteral("Comercial"), QString(), 166},
                  {QStringLiteral("Cliente"), QString(), 138},
                  {QStringLiteral("Importe"), QString(), 86}};
    // Index 5 is Importe, the sixth and last column.
    importe(d, 5, QStringLiteral("Importe"), QStringLiteral("Importes en pesetas"), QStringLiteral("Importes en euros"));
    d.preguntaEliminar = QStringLiteral("¿Está seguro que desea eliminar el Cobro : ");
    d.tituloEliminar = QStringLiteral("Eliminar Cobro...");
    d.mensajeSinCodigo = sinCodigo(QStringLiteral("Cobro"));
    return d;
}

DescripcionLista listaGastos() { return listaGastoOExtra(false); }
DescripcionLista listaExtras() { return listaGastoOExtra(true); }

DescripcionLista listaFacturas()
{
    // Invoices join only the representative and order second by Comercial.
    DescripcionLista d = lista(
        QStringLiteral("Facturas"), QStringLiteral("Facturas"), QSize(561, 308),
        [] { return Datos() ? Datos()->TCFactura : nullptr; }, [] { return Datos() ? Datos()->TFactura : nullptr; },
        modos::consultaUnida(QStringLiteral("Factura"), modos::ConComercial), QStringLiteral("Comercial"),
        QStringLiteral("TCFactura"), modos::Facturas);
    // The invoice's amount column is TotalFactura, so its euro twin is TotalFacturaE rather than
    // ImporteE.
    d.columnas = {{QStringLiteral("Codigo"), QString(), 70},
                  {QStringLiteral("Fecha"), QString(), 56},
                  {QStringLiteral("Comercial"), QString(), 144},
                  {QStringLiteral("Concepto"), QString(), 157},
                  {QStringLiteral("TotalFactura"), QString(), 103}};
    importe(d, 4, QStringLiteral("TotalFactura"), QStringLiteral("Muestra los importes en pesetas"),
            QStringLiteral("Muestra los importes en euros"));
    d.preguntaEliminar = QStringLiteral("¿Está seguro que desea eliminar la Factura nº: ");
    d.tituloEliminar = QStringLiteral("Eliminar Factura...");
    // The invoice number is the key: an invoice always has one.
    d.mensajeSinCodigo.clear();
    // A settlement's invoice stays as the settlement issued it: cancelling the
    // settlement is the way to change or remove it.
    d.referencias = {{QStringLiteral("CodigoFactura"), QStringLiteral("Liquidacion"),
                      QStringLiteral("No se puede eliminar la Factura ya que pertenece a una liquidación de comisiones. "
                                     "Anule la liquidación para eliminarla."),
                      QStringLiteral("No se puede modificar la Factura ya que pertenece a una liquidación de comisiones. "
                                     "Anule la liquidación para modificarla.")}};
    AccionExtra imprimir;
    imprimir.nombre = QStringLiteral("ActImprimirActual");
    imprimir.texto = QStringLiteral("Imprimir actual");
    imprimir.pista = QStringLiteral("Imprime la factura actual para el comercial");
    imprimir.tecla = QLatin1Char('P');
    imprimir.ejecutar = [] {};
    // Ahead of Pesetas, whose key P it takes.
    imprimir.alPrincipio = true;
    d.extras = {imprimir};
    // The layout names ActImprimirActual, the name given to the extra action above, so renaming
    // one needs the other renamed too.
    d.disposicion = {QStringLiteral("ActNuevo"), QStringLiteral("ActModificar"), QStringLiteral("ActEliminar"),
                     QStringLiteral("ActZoom"), QStringLiteral("ActBuscar"), QStringLiteral("-"),
                     QStringLiteral("ActRefrescar"), QStringLiteral("ActImprimir"), QStringLiteral("ActImprimirActual"),
                     QStringLiteral("-"), QStringLiteral("ActPts"), QStringLiteral("ActEuros"), QStringLiteral("-"),
                     QStringLiteral("ActCerrar")};
    return d;
}

DescripcionRegistro edicionVenta()
{
    DescripcionRegistro r;
    r.edicion = edicion(QStringLiteral("Alta/Modificación venta"), QSize(388, 298),
                        [] { return Datos() ? Datos()->TVenta : nullptr; }, QStringLiteral("Venta"),
                        QStringLiteral("Venta"), QStringLiteral("Nueva"));
    // No helper builds a check box row, so it is filled by hand here.
    FilaRegistro cobrada;
    cobrada.tipo = Tipo::Casilla;
    cobrada.control = QStringLiteral("DBCheckBox1");
    cobrada.campo = QStringLiteral("Cobrada");
    cobrada.etiqueta = QStringLiteral("Cobrada");
    cobrada.ancho = 120;
    // Built as a text row and then switched to a memo 46 high.
    FilaRegistro observacion = texto(QStringLiteral("DBMemo1"), QStringLiteral("Observacion"), QStringLiteral("Observación:"));
    observacion.tipo = Tipo::Memo;
    observacion.alto = 46;
    // Nine rows; the three code rows (client, representative, device) match the three lookup
    // tables listed below.
    r.filas = {FilaFecha,
               fecha(QStringLiteral("TxtFechaInstalacion"), QStringLiteral("FechaInstalacion"),
                     QStringLiteral("Fec&ha Instalación:"), QStringLiteral("BSeleccionarFechaInstalacion")),
               codigo(QStringLiteral("Cliente"), QStringLiteral("Código Cli&ente:"), 50),
               codigo(QStringLiteral("Comercial"), QStringLiteral("Código Come&rcial:"), 10),
               codigo(QStringLiteral("Aparato"), QStringLiteral("Código Aparato:"), 30),
               importeFila(),
               cobrada,
               texto(QStringLiteral("DBEdit1"), QStringLiteral("FormaPago"), QStringLiteral("Forma de Pago:")),
               observacion};
    // One lookup table per code row above; the order here differs from the rows' order.
    r.tablasBusqueda = {QStringLiteral("Comercial"), QStringLiteral("Cliente"), QStringLiteral("Aparato")};
    return r;
}

DescripcionRegistro edicionCobro()
{
    DescripcionRegistro r;
    r.edicion = edicion(QStringLiteral("Alta/Modificación cobro"), QSize(388, 168),
                        [] { return Datos() ? Datos()->TCobro : nullptr; }, QStringLiteral("Cobro"),
                        QStringLiteral("Cobro"), QStringLiteral("Nuevo"));
    // Same rows as an expense plus a collection type and a client code.
    r.filas = {FilaFecha, texto(QStringLiteral("DBEdit4"), QStringLiteral("TipoCobro"), QStringLiteral("Tipo C&obro:")),
               codigo(QStringLiteral("Cliente"), QStringLiteral("Código Cli&ente:"), 50),
               codigo(QStringLiteral("Comercial"), QStringLiteral("Código Come&rcial:"), 10), importeFila()};
    r.tablasBusqueda = {QStringLiteral("Comercial"), QStringLiteral("Cliente")};
    // Of the edit descriptions built in this file, only the collection's sets cambioEnfoca to
    // false.
    r.cambioEnfoca = false;
    return r;
}

DescripcionRegistro edicionGasto() { return edicionGastoOExtra(false); }
DescripcionRegistro edicionExtra() { return edicionGastoOExtra(true); }

// No rows are listed: per its declaration this window lays itself out.
DescripcionRegistro edicionFactura()
{
    DescripcionRegistro r;
    DescripcionEdicion& d = r.edicion;
    d = edicion(QStringLiteral("Alta/Modificación factura"), QSize(508, 385),
                                   [] { return Datos() ? Datos()->TFactura : nullptr; }, QStringLiteral("Factura"),
                                   QStringLiteral("Factura"), QStringLiteral("Nueva"));
    // Restores the empty-number message that edicion() cleared, and adds one for a duplicate
    // number, since the number is the invoice's key.
    d.codigoVacio = QStringLiteral("El número debe contener un valor.");
    d.codigoDuplicado = QStringLiteral("Ya existe una Factura con este número.");
    d.tagSeleccion = modos::Facturas;
    // Every lookup of the invoice reads the representatives.
    r.tablasBusqueda = {QStringLiteral("Comercial")};
    return r;
}

} // namespace registros
