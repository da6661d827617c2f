#pragma once
// The figures behind the charts, as plain data: sums and counts per month (or
// settlement period) read from indexed aggregate queries, never by loading the
// rows. Amounts are exact, in whole pesetas or euro cents of the currency asked
// for: the stored column of that currency, or the other converted at the fixed
// rate where an older row lacks it. QtCore only (provenda-datos and the window).
#include "core/Dinero.h"

#include <QDate>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace motor {
class Session;
}

namespace graficos {

enum class Tipo { Ventas, Cobros, Comisiones, Aparatos };
// "ventas", "cobros", "comisiones", "aparatos" (the command line's --tipo).
QString nombreTipo(Tipo t);
std::optional<Tipo> leeTipo(const QString& texto);
// The chart's title: "Ventas por mes", ...
QString tituloTipo(Tipo t);

// Representatives drawn apart in the sales chart; the rest are "Otros".
inline constexpr int ComercialesAparte = 8;
// Devices in the devices chart.
inline constexpr int AparatosPrimeros = 10;
// The longest range drawn, in months (a bar per month must stay readable).
inline constexpr int MesesMaximos = 120;

struct Origen {
    QString carpetaMaestra;            // holds Empresa.db
    int empresa = 0;
    motor::Session* sesion = nullptr;  // nullptr: the default session
};

struct Filtro {
    QDate desde, hasta;                // both days included
    QString comercial;                 // empty: every representative
    Moneda moneda = Moneda::Euros;
};

// The first day of each month the range touches, in order.
QList<QDate> mesesDe(const QDate& desde, const QDate& hasta);
// "ene 04": the axis label of a month.
QString nombreMes(const QDate& mes);
// What is wrong with a range (empty text: nothing): dates missing or reversed,
// or longer than MesesMaximos.
QString compruebaRango(const QDate& desde, const QDate& hasta);

struct Serie {
    QString codigo;                    // representative; empty for "Otros"
    QString nombre;
    QList<qint64> importe;             // per month, in the unit of the currency
    QList<qint64> numero;              // sales per month
};

struct DatosVentas {
    QList<QDate> meses;
    QList<Serie> comerciales;          // the first by amount, then "Otros" when any remain
    QList<qint64> importe;             // every sale of the month
    QList<qint64> numero;
    Moneda moneda = Moneda::Euros;
};

struct DatosCobros {
    QList<QDate> meses;
    QList<qint64> ventas;
    QList<qint64> cobros;
    // Sales less collections since the company's first record, at the end of each month.
    QList<qint64> pendiente;
    Moneda moneda = Moneda::Euros;
};

struct PeriodoLiquidado {
    QDate desde, hasta;
    int liquidaciones = 0;             // confirmed settlements of the period
    qint64 comision = 0, plus = 0, extras = 0, iva = 0, retencion = 0;
};
// "mar 04", "1.er trim. 04", or the two dates for any other period.
QString nombrePeriodo(const PeriodoLiquidado& p);

struct DatosComisiones {
    QList<PeriodoLiquidado> periodos;  // confirmed settlements whose period meets the range
    Moneda moneda = Moneda::Euros;
};

struct AparatoVendido {
    QString codigo, nombre;
    bool plus = false;                 // its sales count for the bonus
    qint64 numero = 0;
    qint64 importe = 0;
};

struct DatosAparatos {
    QList<AparatoVendido> primeros;    // by amount, at most AparatosPrimeros
    qint64 ventas = 0, ventasPlus = 0; // sales, and those of bonus devices
    qint64 importe = 0, importePlus = 0;
    Moneda moneda = Moneda::Euros;
};

// A company opened for its charts: one connection, reused by each chart.
class Fuente {
public:
    // Throws EInOutError / EDatabaseError when the folder or company is missing.
    explicit Fuente(const Origen& origen);
    ~Fuente();
    Fuente(const Fuente&) = delete;
    Fuente& operator=(const Fuente&) = delete;

    int codigoEmpresa() const;
    QString nombreEmpresa() const;
    Moneda monedaEmpresa() const;
    // The name of a representative; nullopt when there is none with that code.
    std::optional<QString> nombreComercial(const QString& codigo);

    // The last 12 complete months (before hoy's month) up to the last one
    // with sales; the 12 months before hoy's month when there are none.
    std::pair<QDate, QDate> rangoPorOmision(const QDate& hoy);

    DatosVentas ventas(const Filtro& f);
    DatosCobros cobros(const Filtro& f);
    DatosComisiones comisiones(const Filtro& f);
    DatosAparatos aparatos(const Filtro& f);

    // The planner's choice for each statement run so far (benchmarks, checks):
    // the statement, then one line per step of its plan.
    QStringList planes();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace graficos
