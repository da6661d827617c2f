/*
 * Builds the edit window for one salesperson row. descripcionComercial gives the base edit window
 * its table, schema name, window titles and the messages it shows for an empty or repeated code,
 * name or NIF. The constructor then places boxes bound to that table's fields through
 * DisposicionEdicion. The two hooks set IVA to true on a new row and lock the type list when the
 * row is only viewed.
 */
#include "maintenance/UnidadGComerial.h"
#include "data/Modos.h"

#include "data/Esquema.h"
#include "data/UnidadDatos.h"
#include "ui/DisposicionEdicion.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

DescripcionEdicion TFormComercialG::descripcionComercial()
{
    DescripcionEdicion d;
    d.titulo = QStringLiteral("Alta/Modificación comercial");
    d.tamano = QSize(392, 328);
    // The lambda looks the table up each time it is called, so it gives null while no data module
    // exists.
    d.tabla = [] { return Datos() ? Datos()->TComercial : nullptr; };
    d.tablaEsquema = QStringLiteral("Comercial");
    d.tituloNuevo = QStringLiteral("Nuevo Comercial...");
    d.tituloModificar = QStringLiteral("Modificar Comercial...");
    d.tituloZoom = QStringLiteral("Visualizar Comercial...");
    d.codigoDuplicado = QStringLiteral("Ya existe un Comercial con este código.");
    d.nombreVacio = QStringLiteral("El nombre debe contener un valor.");
    d.nombreDuplicado = QStringLiteral("Ya existe un Comercial con este nombre.");
    d.nifVacio = QStringLiteral("El NIF debe contener un valor.");
    d.nifDuplicado = QStringLiteral("Ya existe un Comercial con este NIF.");
    d.tagSeleccion = modos::Comerciales;
    return d;
}

TFormComercialG::TFormComercialG(QWidget* parent) : TFormEdicion(descripcionComercial(), parent)
{
    setObjectName(QStringLiteral("FormComercialG"));
    motor::Table* t = tabla();

    // xl is the label column and xc the box column. Rows step down 28 pixels each: 12, 40, 68, 96,
    // 124, 152, 180, 208.
    const int xl = 10, xc = 92, h = DisposicionEdicion::Alto;
    DisposicionEdicion d(this, QStringLiteral("Comercial"), xl, xc, 80);

    // Tab order is creation order: Codigo, NIF, Nombre, Tipo, Direccion,
    // Poblacion, Provincia, CP, Telefono, IVA, Observacion, Aceptar, Cancelar.
    TxtCodigo = d.caja(QStringLiteral("TxtCodigo"), QStringLiteral("Codigo"), QStringLiteral("&Códig&o:"), 12, 56, true);
    // The NIF shares the code's row. Its box starts at 256 and its label at 206, so the label is
    // narrowed to the 50 pixels between them.
    TxtNIF = d.caja(QStringLiteral("TxtNIF"), QStringLiteral("NIF"), QStringLiteral("&N.I.F.:"), 12, 126, true, 256, 206);
    TxtNIF->etiqueta()->setFixedWidth(50);
    TxtNombre = d.caja(QStringLiteral("TxtNombre"), QStringLiteral("Nombre"), QStringLiteral("No&mbre:"), 40, 290);

    QLabel* lTipo = d.etiqueta(QStringLiteral("&Tipo:"), xl, 68, 80);
    // The type is a fixed three-item list rather than a text box, so it is built by hand. It is
    // bound to the Tipo field and then given the label made above so the label's mnemonic reaches
    // it.
    TxtTipo = new TDBComboBox(this);
    TxtTipo->setObjectName(QStringLiteral("TxtTipo"));
    TxtTipo->setGeometry(xc, 68, 130, h + 1);
    TxtTipo->ponerElementos({QStringLiteral("Comercial"), QStringLiteral("Jefe"), QStringLiteral("Técnico")});
    TxtTipo->enlazar(t, QStringLiteral("Tipo"));
    TxtTipo->ponerEtiqueta(lTipo);

    DBEdit4 = d.caja(QStringLiteral("DBEdit4"), QStringLiteral("Direccion"), QStringLiteral("&Dirección:"), 96, 290);
    DBEdit5 = d.caja(QStringLiteral("DBEdit5"), QStringLiteral("Poblacion"), QStringLiteral("Po&blación:"), 124, 290);
    DBEdit6 = d.caja(QStringLiteral("DBEdit6"), QStringLiteral("Provincia"), QStringLiteral("Pro&vincia:"), 152, 150);
    // The postal code shares Provincia's row (152), with its box at 326 and its label at 250. Its
    // label is narrowed to 72 so it fits the 76-pixel gap.
    TxtCP = d.caja(QStringLiteral("TxtCP"), QStringLiteral("CP"), QStringLiteral("Cod. &Postal:"), 152, 56, false, 326, 250);
    TxtCP->etiqueta()->setFixedWidth(72);
    TxtCP->ponerFormato(esquema::FormatoCodigoPostal);
    TxtTelefono = d.caja(QStringLiteral("TxtTelefono"), QStringLiteral("Telefono"), QStringLiteral("T&eléfono:"), 180, 110);

    // The IVA check box sits on the telephone's row (180), at the NIF's column (256).
    OpIVA = new TDBCheckBox(QStringLiteral("I.V.A. &Facturas"), this);
    OpIVA->setObjectName(QStringLiteral("OpIVA"));
    OpIVA->setGeometry(256, 180, 126, h);
    OpIVA->enlazar(t, QStringLiteral("IVA"));

    DBMemo1 = d.memo(QStringLiteral("Ob&servación:"), 208, 290, 70);
    d.botones(392, 292, QStringLiteral("Valida las modiciaciones"));
    d.seleccion(12, QStringLiteral("Muestra la lista para seleccionar"));

    focoFallo = TxtNIF;
    // Runs last, once every control above exists.
    terminarConstruccion();
}

void TFormComercialG::alMostrarNuevo()
{
    // A new salesperson starts with the IVA flag on; the user can clear it before accepting.
    tabla()->fieldByName(QStringLiteral("IVA"))->setValue(true);
}

void TFormComercialG::alMostrarZoom()
{
    TxtTipo->setEnabled(false);
}
