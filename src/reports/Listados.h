#pragma once
// The listings of the report window as layouts: four banded layouts and what
// each of the eleven listings changes in them (slots, captions, band heights,
// titles). The report window fills ParametrosListado from its boxes and
// prepares the result over its query.
#include "data/Modos.h"
#include "report/Informe.h"
#include "report/Preparacion.h"

#include <QDate>
#include <QList>
#include <QString>

namespace informes {

// Mode codes of the listings (the list windows' codes).
enum Modo : int {
    Comerciales = modos::Comerciales, Usuarios = modos::Usuarios, Aparatos = modos::Aparatos,
    Empresas = modos::Empresas, Clientes = modos::Clientes, Cobros = modos::Cobros, Plus = modos::Plus,
    Ventas = modos::Ventas, Gastos = modos::Gastos, Extras = modos::Extras, Facturas = modos::Facturas
};
bool modoValido(int modo);

// One order option of a listing: the radio caption, the sort terms (result
// names) and the label the title carries.
struct OpcionOrden {
    QString opcion;     // "N&ombre"
    QStringList orden;  // {"Provincia", "Poblacion", "Nombre"}
    QString etiqueta;   // "Nombre"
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
