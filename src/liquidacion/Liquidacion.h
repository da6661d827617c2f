#pragma once
// Commission settlements without widgets: what each representative earns in a
// period, line by line with its explanation, and the ledger of confirmed
// settlements with their invoices. Used by the window, the command line and
// the tests. Every failure throws ELiquidacion (or an engine error) with a
// Spanish message; nothing is stored by calcular().
#include "core/Dinero.h"
#include "core/Errores.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace motor {
class Session;
}

namespace liquidacion {

class ELiquidacion : public Excepcion {
public:
    using Excepcion::Excepcion;
    QString clase() const override { return QStringLiteral("ELiquidacion"); }
};

// When a sale has earned its commission.
enum class Devengo { Fecha, FechaInstalacion, Cobrada };
// The period over which bonuses count sales.
enum class Periodo { Mes, Trimestre };

// The company's commission policy, kept in a company table (shared by every
// seat). A company without one reads the defaults: sale date, quarter, and the
// VAT and withholding percentages of the settings file.
struct Politica {
    Devengo devengo = Devengo::Fecha;
    Periodo periodo = Periodo::Trimestre;
    double porcentajeIVA = 14;
    double porcentajeIRPF = 2.5;
    bool operator==(const Politica&) const = default;
};
QString nombreDevengo(Devengo d);   // "Fecha de venta", "Fecha de instalación", "Cobrada"
QString nombrePeriodo(Periodo p);   // "Mes", "Trimestre"

// Where the data is: a master folder and the code of one of its companies.
struct Contexto {
    QString carpetaMaestra;            // holds Empresa.db
    int empresa = 0;                   // company code; its folder is carpetaEmpresaEn()
    motor::Session* sesion = nullptr;  // the seat; nullptr: the default session
    QString carpetaEmpresa() const;
};
// The program's open company (Datos(), Estado()).
Contexto contextoActual();

Politica leePolitica(const Contexto& c);
void guardaPolitica(const Contexto& c, const Politica& p);

// The month or quarter of the policy that holds a date, and its name
// ("marzo 2026", "1.er trimestre 2026").
struct Intervalo {
    QDate desde, hasta;
};
Intervalo periodoDe(Periodo p, const QDate& fecha);
QString nombreIntervalo(Periodo p, const QDate& fecha);

// An amount in both currencies (pesetas, euros). The company's currency is the
// one computed and rounded; the other is derived at the company's rate.
struct Importe {
    double pts = 0;
    double eur = 0;
    bool esCero() const { return pts == 0 && eur == 0; }
};

enum class TipoLinea { Venta, Plus, Extra, Gasto, Correccion, Arrastre, Cobro };
// "Venta", "Plus", "Extra", "Gasto", "Corrección", "Arrastre", "Cobro"
QString nombreTipo(TipoLinea t);

struct Linea {
    TipoLinea tipo = TipoLinea::Venta;
    QString comercial;
    QString tablaOrigen;       // "Venta", "Plus", "Extra", "Gasto", "Cobro"; empty for a carry
    QString codigoOrigen;      // the source record's code
    QDate fecha;               // the date it counts (a sale's by the policy; a bonus's period end)
    QDate fechaVenta, fechaInstalacion;
    QString codigoCliente, cliente;
    QString codigoAparato, aparato;
    // Signed, as it adds up: sale, bonus, extra, correction and carry lines
    // make the invoice base; expenses (negative) the net payable after taxes;
    // collections are for information and add to nothing.
    Importe importe;
    QString explicacion;       // plain Spanish: why and how much
    // Bonus lines: the period counted and its sales with Plus.
    Intervalo periodo;
    int ventasPeriodo = 0;
    // Sale lines (and corrections of a sale): what the representative holds
    // paid for the sale after this line, kept in the ledger to detect changes.
    bool pagada = false;
    QString aparatoPagado;
    Importe pagado;
    QDate devengo;
    bool enBase() const { return tipo != TipoLinea::Gasto && tipo != TipoLinea::Cobro; }
};

namespace interno {
struct Diccionario;
inline constexpr qint32 SinFecha = -2147483647 - 1;
// A line as a calculation holds it: numbers only. Dates are Julian days,
// amounts whole pesetas and euro cents, names indexes into the calculation's
// shared dictionary; the explanation is written from these when asked.
struct LineaCompacta {
    qint64 codigo = 0;         // source record's number; carry in: the previous settlement; given line: its index
    qint64 pts = 0, cts = 0;   // the amount: whole pesetas, euro cents
    qint32 fecha = SinFecha, fechaVenta = SinFecha, fechaInstalacion = SinFecha;   // Julian days; SinFecha: none
    qint32 cliente = -1, aparato = -1;   // dictionary indexes (-1: none)
    qint32 dato = -1;          // dictionary index: a record's name, or a bonus's or correction's details
    TipoLinea tipo = TipoLinea::Venta;
    quint8 clase = 0;          // which explanation (and fields) the line has
    bool pagada = false;
    bool atrasada = false;     // from before the period, settled late
};
} // namespace interno

// The lines of one settlement, held compactly: a calculation of a year for
// every representative holds millions of them. A Linea (names, explanation)
// is built when one is read; lines appended whole (a settlement read back
// from the ledger, or built by hand) are kept as given. Copies share the
// lines until one of them changes.
class Lineas {
public:
    Lineas() = default;
    Lineas(std::initializer_list<Linea> l);

    qsizetype size() const { return m_d ? qsizetype(m_d->l.size()) : 0; }
    bool isEmpty() const { return size() == 0; }
    Linea operator[](qsizetype i) const;
    Linea first() const { return (*this)[0]; }
    Linea last() const { return (*this)[size() - 1]; }
    // Without building the line.
    TipoLinea tipo(qsizetype i) const { return m_d->l[size_t(i)].tipo; }
    Importe importe(qsizetype i) const;

    void append(const Linea& l);
    Lineas& operator<<(const Linea& l)
    {
        append(l);
        return *this;
    }
    void clear() { m_d.reset(); }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Linea;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = Linea;
        const_iterator() = default;
        const_iterator(const Lineas* l, qsizetype i) : m_l(l), m_i(i) {}
        Linea operator*() const { return (*m_l)[m_i]; }
        const_iterator& operator++()
        {
            ++m_i;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator t = *this;
            ++m_i;
            return t;
        }
        bool operator==(const const_iterator& o) const { return m_i == o.m_i; }
        bool operator!=(const const_iterator& o) const { return m_i != o.m_i; }

    private:
        const Lineas* m_l = nullptr;
        qsizetype m_i = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // The calculation's side.
    void ponDiccionario(std::shared_ptr<const interno::Diccionario> d, const QString& comercial);
    void anade(const interno::LineaCompacta& l) { escribe().l.push_back(l); }
    const interno::LineaCompacta& compacta(qsizetype i) const { return m_d->l[size_t(i)]; }
    void ajusta();

private:
    struct Datos {
        std::shared_ptr<const interno::Diccionario> dic;
        QString comercial;
        std::vector<interno::LineaCompacta> l;
        std::vector<Linea> dadas;
    };
    Datos& escribe();
    std::shared_ptr<Datos> m_d;
};

// How the bonus count of the period that holds the end date stands.
struct Progreso {
    Intervalo periodo;
    int ventas = 0;            // sales with Plus that earned in it so far
    QStringList tramos;        // names of the bonus types reached
    QString siguiente;         // name of the next range; empty when none
    int faltan = 0;            // sales missing to reach it
    QString texto;             // "23 ventas → Plus 'Tramo 20-29'. Faltan 7 ventas para 'Tramo 30-39'."
};

// One representative's settlement (calculated, or read from the ledger).
struct Resumen {
    QString comercial, nombre, nif;
    bool conIVA = false;
    int ventas = 0;            // sale lines (commissions earned)
    Importe comision, plus, extras, correcciones;
    Importe arrastre;          // negative base carried in from the previous settlement
    Importe base, iva, retencion, total;
    Importe gastos;            // positive: deducted from the total
    Importe neto;              // total - gastos
    Importe cobros;            // collections credited, for information
    Importe arrastreSiguiente; // negative base carried to the next settlement (<= 0)
    double porcentajeIVA = 0, porcentajeIRPF = 0;
    Lineas lineas;
    Progreso progreso;
    int anterior = 0;          // the representative's last confirmed settlement when read (0: none)
    int numero = 0;            // settlement number once confirmed (0: not confirmed)
    QString factura;           // invoice code once confirmed (empty: none issued)
    bool vacio() const { return lineas.isEmpty(); }
};

struct Resultado {
    QDate desde, hasta;
    Politica politica;
    bool enEuros = true;       // the company's currency
    QString moneda;            // as stored for the company ("Euros", "pta", ...)
    double cambio = PesetasPorEuro;
    QList<Resumen> comerciales;  // by code; representatives with nothing to settle are left out
    Resumen totales;             // sums of the rows (no lines)
    double enMoneda(const Importe& i) const { return enEuros ? i.eur : i.pts; }
    double enOtra(const Importe& i) const { return enEuros ? i.pts : i.eur; }
};

// What a representative (or all, comercial empty) earns from desde to hasta,
// measured against the ledger: settled records are never counted again,
// settled sales changed since are corrected, bonuses paid are corrected by
// difference. Reads only.
Resultado calcular(const Contexto& c, const QDate& desde, const QDate& hasta, const QString& comercial = {});

// Writes each non-empty row of a calculation (settlement, lines and, when the
// base is positive, the invoice) in one transaction. Refused (ELiquidacion,
// nothing written) when another seat confirmed a settlement of one of these
// representatives since the calculation.
struct Confirmada {
    int numero = 0;
    QString comercial;
    QString factura;           // empty when no invoice was due
};
QList<Confirmada> confirmar(const Contexto& c, const Resultado& r, const QString& usuario);

// Cancels a settlement: only the last of its representative. Removes its
// invoice and frees its lines.
void anular(const Contexto& c, int numero);

// The confirmed settlements (one representative or all), newest first.
struct Confirmacion {
    int numero = 0;
    QString comercial, nombre;
    QDate desde, hasta;
    Politica politica;
    QString factura;
    QString usuario;
    QDateTime momento;
    Importe base, total, neto;
    bool ultima = false;       // the last of its representative: the one that may be cancelled
    bool facturaRegistrada = false;   // (the last only) its invoice stays, cancelled by a record
};
QList<Confirmacion> liquidaciones(const Contexto& c, const QString& comercial = {});
// A confirmed settlement with its lines, as a calculation of one row (numero
// and factura set); throws ELiquidacion when it does not exist.
Resultado leeLiquidacion(const Contexto& c, int numero);

// Creates the ledger tables missing from a company folder (an older company).
// The writes above do it themselves; a calculation never does, and reads a
// company without them as one with an empty ledger.
void asegurarTablas(const QString& carpetaEmpresa);

} // namespace liquidacion
