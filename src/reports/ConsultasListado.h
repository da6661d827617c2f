#pragma once
// The query behind each listing of the report window, built from the filter
// boxes' texts. Every bound travels as a typed parameter, never as SQL text,
// so a quote typed in a range box is just a character of the bound.
#include "core/Errores.h"
#include "engine/Motor.h"
#include "reports/CargaListado.h"
#include "reports/Exportar.h"
#include "reports/Listados.h"

#include <QStringList>
#include <QVariantMap>
#include <functional>

class QObject;

namespace informes {

// A filter box whose text does not convert to the bound it gives (an integer
// code, a date). The message is the one the report window shows; caja() tells
// which box to put the focus in.
class EFiltroListado : public Excepcion {
public:
    enum Caja { Desde, Hasta, DesdeFecha, HastaFecha };
    EFiltroListado(Caja caja, QString mensaje) : Excepcion(std::move(mensaje)), m_caja(caja) {}
    QString clase() const override { return QStringLiteral("EFiltroListado"); }
    Caja caja() const { return m_caja; }
private:
    Caja m_caja;
};

// A listing's statement before it meets a database.
struct ConsultaListado {
    motor::ListQuery consulta;
    QStringList sql() const { return consulta.sql(); }
    QVariantMap parametros;
    bool maestra = false;       // users and companies: the master folder's tables
    QString etiquetaOrden;      // the order option's label, for the title
    // Joined listings: the same rows by the detail table alone and the
    // masters joined in memory (cargarListado); empty for the others.
    CargaDefinida carga;
};

// The statement of a listing: orden is the index of the order option
// (ordenes(modo)). Throws EFiltroListado for a bound that does not convert and
// Excepcion for an unknown mode or order.
ConsultaListado consultaListado(int modo, int orden, const Rangos& r, bool cobradas, bool noCobradas);

// Points q at the listing's database (the open company, or the master folder
// for users and companies) and gives it the statement and its parameters;
// q is left closed.
void prepararConsulta(motor::Query* q, const ConsultaListado& c);

// A new query owned by dueno, prepared and open. The throws of
// consultaListado, and the engine's own when it refuses the statement.
motor::Query* abrirConsulta(int modo, int orden, const Rangos& r, bool cobradas, bool noCobradas,
                            QObject* dueno);

// The listing loaded whole for the report engine and the exports, open and
// owned by dueno: the same rows, columns, values and order as its statement.
// A joined listing reads its detail table alone and joins the masters' names
// in memory by code, sorting by their ranks (SQLite would compare the names
// row by row with the collation); the others run their statement. On the open
// company (or the master folder), or on a folder given.
motor::Dataset* cargarListado(const ConsultaListado& c, QObject* dueno);
motor::Dataset* cargarListado(const ConsultaListado& c, const QString& carpeta, QObject* dueno);

// The spreadsheet columns of a listing: every field its detail band prints,
// in the band's order, headed by the column caption at the same place of the
// column-header band; amounts as numbers with the mask's decimals, dates as
// dates, logicals as Sí/No; the fields the summary adds up get a totals row.
// A password column is never exported. A real-number column with no mask
// shows decimals unless every value is whole: todoEntero tells for a field
// when the dataset cannot be read through (a forward-only query); without it
// the dataset's rows are read.
exportar::Exportacion exportacionListado(const informe::Informe& listado, const motor::Dataset& datos,
                                         const std::function<bool(const QString& campo)>& todoEntero = {});

} // namespace informes
