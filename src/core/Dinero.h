#pragma once
// Money as an exact count of its smallest unit: whole pesetas, or euro cents.
// A double only comes in (a REAL read from an older file, a number typed in a
// box) or goes out (a REAL column, a spreadsheet cell); everything between is
// integer arithmetic, so sums are exact and what is shown is what is stored.
#include <QtGlobal>

#include <compare>

enum class Moneda { Pesetas, Euros };

// The fixed conversion rate: pesetas per euro.
inline constexpr double PesetasPorEuro = 166.386;

class QString;
// A company's currency from its "Moneda" text: pesetas when the text names
// them ("pta", "Pts.", "Pesetas"), euros otherwise, as a new company is.
Moneda monedaDeTexto(const QString& texto);

class Dinero {
public:
    constexpr Dinero() = default;
    constexpr Dinero(qint64 unidades, Moneda moneda) : m_unidades(unidades), m_moneda(moneda) {}
    static constexpr Dinero pesetas(qint64 n) { return {n, Moneda::Pesetas}; }
    static constexpr Dinero centimos(qint64 n) { return {n, Moneda::Euros}; }

    // A decimal amount (pesetas or euros) rounded once to the currency's unit,
    // half away from zero. The double is read as the shortest decimal that
    // gives it back, so 2.675 € (held as 2.67499999...) is 2,68 € as written.
    // Throws std::overflow_error beyond ±10^15 units or for NaN/infinity.
    static Dinero deReal(double valor, Moneda moneda);
    // The same rounding of a plain number to a given count of decimals.
    static qint64 redondea(double valor, int decimales);

    constexpr qint64 unidades() const { return m_unidades; }
    constexpr Moneda moneda() const { return m_moneda; }
    constexpr bool esCero() const { return m_unidades == 0; }
    // Units per peseta or euro: 1 or 100.
    static constexpr int escala(Moneda m) { return m == Moneda::Euros ? 100 : 1; }
    static constexpr int decimales(Moneda m) { return m == Moneda::Euros ? 2 : 0; }
    // The amount in pesetas or euros (for a REAL column or a spreadsheet cell).
    double real() const { return double(m_unidades) / escala(m_moneda); }

    // The same amount in the other currency at cambio pesetas per euro (up to
    // six decimals are honoured), rounded once, half up (away from zero for a
    // negative amount). Same currency: unchanged. Throws std::domain_error
    // for a rate that is not above zero.
    Dinero en(Moneda destino, double cambio) const;
    // pct % of the amount (16 means 16 %, up to four decimals honoured), rounded
    // once, half away from zero.
    Dinero porcentaje(double pct) const;

    // Sums of one currency; mixing currencies throws std::invalid_argument.
    Dinero operator+(const Dinero& o) const;
    Dinero operator-(const Dinero& o) const;
    Dinero& operator+=(const Dinero& o) { return *this = *this + o; }
    Dinero& operator-=(const Dinero& o) { return *this = *this - o; }
    constexpr Dinero operator-() const { return {-m_unidades, m_moneda}; }
    constexpr bool operator==(const Dinero&) const = default;

private:
    qint64 m_unidades = 0;
    Moneda m_moneda = Moneda::Pesetas;
};
