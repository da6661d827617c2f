/*
 * Classifies and normalizes Spanish tax identifiers. Each entry point first reduces the text with
 * compacto(). clasificar() picks the kind from the first character and checks the last one with
 * letraDni() or the CIF rule. normalizar() builds the stored form from clasificar()'s answer.
 */
#include "core/Nif.h"

namespace nif {

namespace {

// Indexed by the number mod 23: 12345678 % 23 = 14 picks 'Z', so "12345678Z" is valid.
const char TablaDni[] = "TRWAGMYFPDXBNJZSQVHLCKE";

bool esDigito(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

bool soloDigitos(QStringView s)
{
    for (QChar c : s)
        if (!esDigito(c))
            return false;
    return true;
}

bool esSeparador(QChar c) { return c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('.'); }

// Control digit of a CIF over its seven digits (0..9).
int digitoCif(QStringView siete)
{
    // Digits in even positions (first, third, …) are doubled and the digits of the product added.
    // For "1234567": 2+2+6+4+1+6+5 = 26, so the control is (10 - 6) % 10 = 4, which is the digit
    // '4' or the letter 'D'.
    int suma = 0;
    for (int i = 0; i < 7; ++i) {
        const int d = siete[i].unicode() - '0';
        if (i % 2 == 0) {
            const int doble = d * 2;
            suma += doble / 10 + doble % 10;
        } else {
            suma += d;
        }
    }
    return (10 - suma % 10) % 10;
}

bool cifValido(const QString& c)
{
    static const QString letras = QStringLiteral("ABCDEFGHJNPQRSUVW");
    // clasificar() only calls this after checking nine characters with digits in positions 1..7,
    // so c[0] and c[8] exist.
    if (!letras.contains(c[0]))
        return false;
    const int digito = digitoCif(QStringView(c).mid(1, 7));
    const QChar control = c[8];
    const bool conDigito = control == QLatin1Char(char('0' + digito));
    const bool conLetra = control == QLatin1Char("JABCDEFGHI"[digito]);
    if (QStringLiteral("ABEH").contains(c[0]))
        return conDigito;
    if (QStringLiteral("NPQRSW").contains(c[0]))
        return conLetra;
    return conDigito || conLetra;
}

} // namespace

QString compacto(const QString& texto)
{
    QString r;
    r.reserve(texto.size());
    for (QChar c : texto)
        if (!esSeparador(c))
            r += c;
    return r.toUpper();
}

QChar letraDni(const QString& digitos)
{
    // The nine-digit limit keeps toLongLong in range. Empty, longer or non-digit input gets ' '.
    if (digitos.isEmpty() || digitos.size() > 9 || !soloDigitos(digitos))
        return QLatin1Char(' ');
    return QLatin1Char(TablaDni[digitos.toLongLong() % 23]);
}

Clase clasificar(const QString& texto)
{
    const QString c = compacto(texto);
    // Every kind has nine characters with seven digits in the middle. This one check therefore
    // rejects every other shape before c[0] and c[8] are read.
    if (c.size() != 9 || !soloDigitos(QStringView(c).mid(1, 7)))
        return Clase::Invalido;
    const QChar primero = c[0];
    const QChar ultimo = c[8];
    if (esDigito(primero))
        return letraDni(c.left(8)) == ultimo ? Clase::Dni : Clase::Invalido;
    // X, Y and Z become the leading digit 0, 1 or 2 of an eight-digit number, which is checked
    // with the DNI table.
    const int nie = QStringLiteral("XYZ").indexOf(primero);
    if (nie >= 0)
        return letraDni(QString::number(nie) + c.mid(1, 7)) == ultimo ? Clase::Nie : Clase::Invalido;
    if (QStringLiteral("KLM").contains(primero))
        return letraDni(c.mid(1, 7)) == ultimo ? Clase::Klm : Clase::Invalido;
    return cifValido(c) ? Clase::Cif : Clase::Invalido;
}

Normalizado normalizar(const QString& texto)
{
    const QString c = compacto(texto);
    // A bare number of one to eight digits. "1234567" is padded to "01234567", and 1234567 % 23 =
    // 19 picks 'L', giving "01234567-L".
    if (!c.isEmpty() && c.size() <= 8 && soloDigitos(c)) {
        const QString ocho = c.rightJustified(8, QLatin1Char('0'));
        return {ocho + QLatin1Char('-') + letraDni(ocho), Clase::Dni};
    }
    const Clase clase = clasificar(c);
    if (clase == Clase::Dni)
        return {c.left(8) + QLatin1Char('-') + c[8], clase};
    if (clase != Clase::Invalido)
        return {c, clase};
    // Not a Spanish identifier: only the case and the whitespace change.
    QString r;
    // Works on the original text, not on c, so hyphens and dots survive here.
    for (QChar ch : texto)
        if (!ch.isSpace())
            r += ch;
    return {r.toUpper(), Clase::Invalido};
}

} // namespace nif
