#pragma once
// The listings of the report window as layouts: four banded layouts and what
// each of the eleven listings changes in them (slots, captions, band heights,
// titles). The report window fills ParametrosListado from its boxes and
// prepares the result over its query.
#include "report/Informe.h"
#include "report/Preparacion.h"

#include <QDate>
#include <QList>
#include <QString>

namespace informes {

// Mode codes of the listings (the list windows' codes).
enum Modo : int {
    Comerciales = 10, Usuarios = 20, Aparatos = 30, Empresas = 40, Clientes = 50,
    Cobros = 60, Plus = 70, Ventas = 80, Gastos = 90, Extras = 100, Facturas = 110
};
bool modoValido(int modo);

// One order option of a listing: the radio caption, the ORDER BY line and the
// label the title carries.
struct OpcionOrden {
    QString opcion;    // "N&ombre"
    QString orderBy;   // "ORDER BY Nombre"
    QString etiqueta;  // "Nombre"
};
QList<OpcionOrden> ordenes(int modo);

// The filter boxes' texts as typed.
struct Rangos {
    QString desde, hasta;
    QString desdeComercial, hastaComercial;
    QString desdeCliente, hastaCliente;
    QString desdeFecha, hastaFecha;
    QString desdeAparato, hastaAparato;
};

struct ParametrosListado {
    QString etiquetaOrden;              // the checked option's label
    bool cobradas = true;               // sales: "Cobradas" checked
    bool noCobradas = true;             // sales: "No cobradas" checked
    QString empresa;                    // etiquetaEmpresa()
    Rangos rangos;
    int copias = 1;
};

// "LISTADO DE VENTAS (Ordenado por Fecha, comercial, cliente) cobradas".
QString tituloListado(int modo, const QString& etiquetaOrden, bool cobradas = true, bool noCobradas = true);
// "1 - Nombre [01/01/2026 - 31/12/2026]" for the page footer.
QString etiquetaEmpresa(int codigo, const QString& nombre, const QDate& inicio, const QDate& fin);

// How a listing shows its fields: the display forms of the schema's table
// ("Factura" for the invoice), so postal codes keep their five digits; the
// engine's own forms for columns the schema does not know.
informe::FormatoCampo formatoCampo(const QString& tabla);
// The table a listing reads ("Comercial" for 10, ...).
QString tablaListado(int modo);

// The four layouts as designed.
informe::Informe LImprimir();
informe::Informe LImprimirCobro();
informe::Informe LImprimirVenta();
informe::Informe LImprimirGasto();

// The layout of a listing, adapted and filled in, ready to prepare over the
// listing's query. Throws Excepcion for an unknown mode.
informe::Informe listado(int modo, const ParametrosListado& p);

} // namespace informes
