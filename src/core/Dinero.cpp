#include "core/Dinero.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {

constexpr qint64 Limite = 1'000'000'000'000'000LL;   // 10^15 units

// a / b rounded half away from zero (b > 0).
qint64 divide(__int128 a, __int128 b)
{
    const bool negativo = a < 0;
    const __int128 m = negativo ? -a : a;
    __int128 q = m / b;
    if ((m % b) * 2 >= b)
        ++q;
    if (q > Limite)
        throw std::overflow_error("importe fuera de rango");
    return qint64(negativo ? -q : q);
}

} // namespace

qint64 Dinero::redondea(double valor, int decimales)
{
    static constexpr double Potencias[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
    const bool tabla = decimales >= 0 && decimales <= 10;
    const double escala = tabla ? Potencias[decimales] : std::pow(10.0, decimales);
    if (!std::isfinite(valor) || std::fabs(valor) * escala >= 1e17)
        throw std::overflow_error("importe fuera de rango");
    // Fast paths giving what the decimal reading below gives. A whole number
    // under 2^53 is written by to_chars as exactly its digits.
    const double a = std::fabs(valor);
    if (tabla && a < 9007199254740992.0 && a == std::floor(a)) {
        const qint64 n = qint64(a) * qint64(escala);
        return valor < 0 ? -n : n;
    }
    // Scaled below 2^40, the shortest decimal and the double differ by less
    // than 1e-3 of a unit once scaled: unless the scaled value lies that close
    // to a half, both round the same way.
    if (tabla && a * escala < 1099511627776.0) {
        const double y = a * escala;
        const double entero = std::floor(y);
        const double resto = y - entero;
        if (std::fabs(resto - 0.5) > 1e-3) {
            const qint64 n = qint64(entero) + (resto > 0.5 ? 1 : 0);
            return valor < 0 ? -n : n;
        }
    }
    // The shortest decimal that reads back as this double, in fixed notation.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(valor), std::chars_format::fixed);
    const char* fin = r.ptr;
    qint64 n = 0;
    int tras = -1;   // decimals taken so far; -1 before the point
    int siguiente = 0;
    for (const char* p = buf; p != fin; ++p) {
        if (*p == '.') {
            tras = 0;
            continue;
        }
        if (tras >= decimales) {
            siguiente = *p - '0';
            break;
        }
        n = n * 10 + (*p - '0');
        if (tras >= 0)
            ++tras;
    }
    for (int i = tras < 0 ? 0 : tras; i < decimales; ++i)
        n *= 10;
    if (siguiente >= 5)
        ++n;
    return valor < 0 ? -n : n;
}

Dinero Dinero::deReal(double valor, Moneda moneda)
{
    return {redondea(valor, decimales(moneda)), moneda};
}

Dinero Dinero::en(Moneda destino, double cambio) const
{
    if (destino == m_moneda)
        return *this;
    if (!(cambio > 0) || !std::isfinite(cambio))
        throw std::domain_error("cambio no válido");
    // Pesetas per euro in millionths: 166,386 is 166386000 exactly.
    const __int128 millonesimas = redondea(cambio, 6);
    if (millonesimas <= 0)
        throw std::domain_error("cambio no válido");
    if (destino == Moneda::Pesetas)   // cents × rate / 100
        return {divide(__int128(m_unidades) * millonesimas, __int128(100) * 1'000'000), Moneda::Pesetas};
    // pesetas × 100 / rate
    return {divide(__int128(m_unidades) * 100 * 1'000'000, millonesimas), Moneda::Euros};
}

Dinero Dinero::porcentaje(double pct) const
{
    const __int128 diezmilesimas = redondea(pct, 4);
    return {divide(__int128(m_unidades) * diezmilesimas, __int128(100) * 10'000), m_moneda};
}

Dinero Dinero::operator+(const Dinero& o) const
{
    if (o.m_moneda != m_moneda)
        throw std::invalid_argument("suma de pesetas y euros");
    return {m_unidades + o.m_unidades, m_moneda};
}

Dinero Dinero::operator-(const Dinero& o) const
{
    if (o.m_moneda != m_moneda)
        throw std::invalid_argument("resta de pesetas y euros");
    return {m_unidades - o.m_unidades, m_moneda};
}

Moneda monedaDeTexto(const QString& texto)
{
    const QString m = texto.trimmed().toLower();
    return m.startsWith(QLatin1String("pes")) || m.startsWith(QLatin1String("pta")) || m.startsWith(QLatin1String("pts"))
               ? Moneda::Pesetas
               : Moneda::Euros;
}
