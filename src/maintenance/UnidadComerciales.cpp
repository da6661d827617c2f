/*
 * Describes the sales-agent list window as a DescripcionLista handed to the shared TFormLista. It
 * sets the agent tables, grid columns and edit dialog, and lists the record tables whose rows
 * block a deletion. The constructor passes the description to the base class, then names the
 * window and sets the help topic of the new-record action.
 */
#include "maintenance/UnidadComerciales.h"
#include "data/Modos.h"

#include "data/UnidadDatos.h"
#include "maintenance/UnidadGComerial.h"

DescripcionLista TFormComercial::descripcionComerciales()
{
    DescripcionLista d;
    d.titulo = QStringLiteral("Comerciales");
    d.tamano = QSize(632, 266);
    d.ayuda = 1010;
    // Both tables are looked up each time the lambda runs and are null when the data module does
    // not exist.
    d.consulta = [] { return Datos() ? Datos()->TCComercial : nullptr; };
    d.tabla = [] { return Datos() ? Datos()->TComercial : nullptr; };
    d.lista.table = QStringLiteral("Comercial");
    d.tablaEsquema = QStringLiteral("Comercial");
    // The dialog is created anew each time with the parent it is given.
    d.ventanaEdicion = [](QWidget* padre) -> QDialog* { return new TFormComercialG(padre); };
    d.seccion = QStringLiteral("Tabla Comerciales");
    d.prefijoTitulo = QStringLiteral("Comerciales (ordenado por ");
    d.pistaCerrar = QStringLiteral("Cerrar Comerciales");
    d.codigoModo = modos::Comerciales;
    // Each column gives a field, a heading (empty for every column here) and a width.
    d.columnas = {
        {QStringLiteral("Codigo"), QString(), 41},
        {QStringLiteral("Nombre"), QString(), 154},
        {QStringLiteral("NIF"), QString(), 68},
        {QStringLiteral("Tipo"), QString(), 74},
        {QStringLiteral("IVA"), QString(), 36},
        {QStringLiteral("Telefono"), QString(), 66},
        {QStringLiteral("Poblacion"), QString(), 91},
        {QStringLiteral("Provincia"), QString(), 75},
    };
    const QString c = QStringLiteral("CodigoComercial");
    // Each entry pairs the agent's key field in another table with the message that table's rows
    // give when they still name the agent being deleted.
    d.referencias = {
        {c, QStringLiteral("Venta"), QStringLiteral("No se puede eliminar el Comercial ya que existen Ventas a su nombre.")},
        {c, QStringLiteral("Cobro"), QStringLiteral("No se puede eliminar el Comercial ya que existen Cobros a su nombre.")},
        {c, QStringLiteral("Gasto"), QStringLiteral("No se puede eliminar el Comercial ya que existen Gastos a su nombre.")},
        {c, QStringLiteral("Extra"), QStringLiteral("No se puede eliminar el Comercial ya que existen Extras a su nombre.")},
        {c, QStringLiteral("Factura"), QStringLiteral("No se puede eliminar el Comercial ya que existen Facturas a su nombre.")},
    };
    d.preguntaEliminar = QStringLiteral("¿Está seguro que desea eliminar el Comercial : ");
    d.tituloEliminar = QStringLiteral("Eliminar Comercial...");
    d.mensajeSinCodigo = QStringLiteral(
        "Atención, el Comercial actual no tiene código, elimínelo antes de continuar.");
    return d;
}

TFormComercial::TFormComercial(QWidget* parent) : TFormLista(descripcionComerciales(), parent)
{
    setObjectName(QStringLiteral("FormComercial"));
    // The action is looked up by name, so this has to run after the base constructor has built the
    // actions from the description.
    accion(QStringLiteral("ActNuevo"))->setProperty("ayuda", 1011);   // help topic
}
