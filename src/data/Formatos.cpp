/*
 * Turns numbers, money, dates and logical values into display text for grids and reports. A format
 * string is split at ';' outside quotes into positive, negative and zero sections. Each section is
 * parsed into a Seccion: prefix, suffix, digit counts and a grouping flag. numero chooses a
 * section from the value, and aplica renders it through cifras, which rounds as Dinero does and
 * uses the regional separators. textoCampo sends a schema field's value to these helpers by the
 * field's type; its table-and-name form first looks the field up among list-query columns, then in
 * the schema.
 */
#include "data/Formatos.h"

#include "core/Dinero.h"
#include "core/Regional.h"

#include <QStringList>
#include <cmath>

namespace formatos {

namespace {

// Splits a format into its sections at ';' outside quotes.
QStringList secciones(const QString& formato)
{
    QStringList r;
    QString actual;
    QChar comilla;
    for (QChar ch : formato) {
        // While inside quotes a ';' is kept as text. The quote closes only on the same character
        // that opened it, so a ' inside double quotes stays literal.
        if (!comilla.isNull()) {
            if (ch == comilla)
                comilla = QChar();
            actual += ch;
        } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            comilla = ch;
            actual += ch;
        } else if (ch == QLatin1Char(';')) {
            r << actual;
            actual.clear();
        } else {
            actual += ch;
        }
    }
    // The last section is always appended, so "0;" gives two sections (the second empty), and an
    // empty format gives one empty section.
    r << actual;
    return r;
}

// One section parsed: literal text around one run of digit placeholders.
struct Seccion {
    QString prefijo, sufijo;
    int enterosMin = 0;     // '0' before the point
    int decimalesMin = 0;   // '0' after the point
    int decimalesMax = 0;   // '0' and '#' after the point
    bool miles = false;
    bool hayDigitos = false;
};

bool esMarcador(QChar ch)
{
    return ch == QLatin1Char('#') || ch == QLatin1Char('0') || ch == QLatin1Char(',') || ch == QLatin1Char('.');
}

Seccion analiza(const QString& s)
{
    Seccion r;
    // Antes collects prefix text until the first '#' or '0'. Numero takes placeholders, including
    // ',' and '.'. Any other character moves to Despues, after which placeholders count as suffix
    // text. Example "#,##0.00 €": prefix "", enterosMin 1, decimalesMin 2, decimalesMax 2, miles
    // true, suffix " €".
    enum { Antes, Numero, Despues } fase = Antes;
    bool trasPunto = false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar ch = s[i];
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            // An unclosed quote takes the rest of the section as literal, and setting i to the
            // size ends the loop.
            const int fin = s.indexOf(ch, i + 1);
            const QString lit = s.mid(i + 1, (fin < 0 ? s.size() : fin) - i - 1);
            if (fase == Antes) r.prefijo += lit; else { r.sufijo += lit; fase = Despues; }
            i = fin < 0 ? s.size() : fin;
            continue;
        }
        // Only '#' or '0' can open the number, so a leading ',' or '.' is prefix text.
        if (fase != Despues && esMarcador(ch)
            && (fase == Numero || ch == QLatin1Char('#') || ch == QLatin1Char('0'))) {
            fase = Numero;
            r.hayDigitos = true;
            if (ch == QLatin1Char(',')) r.miles = true;
            else if (ch == QLatin1Char('.')) trasPunto = true;
            else if (trasPunto) { ++r.decimalesMax; if (ch == QLatin1Char('0')) r.decimalesMin = r.decimalesMax; }
            else if (ch == QLatin1Char('0')) ++r.enterosMin;
            continue;
        }
        if (fase == Antes) r.prefijo += ch;
        else { r.sufijo += ch; fase = Despues; }
    }
    return r;
}

QString agrupa(const QString& enteros)
{
    QString r;
    const QChar sep = regional::separadorMiles();
    const int n = enteros.size();
    for (int i = 0; i < n; ++i) {
        // A separator goes before each digit whose remaining count is a multiple of 3. For
        // "1234567" (n=7) that is i=1 (6 left) and i=4 (3 left), giving 1,234,567 in the regional
        // separator. Callers pass digits only, never a sign.
        if (i > 0 && (n - i) % 3 == 0)
            r += sep;
        r += enteros[i];
    }
    return r;
}

// The digits of a non-negative value in a section (literals excluded).
QString cifras(double absoluto, const Seccion& s)
{
    // Rounded once, half away from zero, as money is (core/Dinero), so a
    // value shows as it is stored and summed; beyond that range as printf does.
    QString t;
    // The rounded result is used as a whole count of 10^decimalesMax units. With two decimals,
    // 0.05 gives 5, which is padded to "005" and pointed as "0.05".
    if (absoluto * std::pow(10.0, s.decimalesMax) < 1e17) {
        t = QString::number(Dinero::redondea(absoluto, s.decimalesMax));
        if (s.decimalesMax > 0) {
            t = t.rightJustified(s.decimalesMax + 1, QLatin1Char('0'));
            t.insert(t.size() - s.decimalesMax, QLatin1Char('.'));
        }
    } else {
        t = QString::number(absoluto, 'f', s.decimalesMax);
    }
    // t always uses '.' here; the regional decimal separator is put in only at the end.
    QString enteros = t, decimales;
    const int punto = t.indexOf(QLatin1Char('.'));
    if (punto >= 0) {
        enteros = t.left(punto);
        decimales = t.mid(punto + 1);
    }
    // Trailing zeros are dropped down to decimalesMin: 3.20 under "0.0#" shows 3.2, and 3.00 under
    // "#.##" keeps no decimals and so shows no separator.
    while (decimales.size() > s.decimalesMin && decimales.endsWith(QLatin1Char('0')))
        decimales.chop(1);
    // An integer part of only '#' hides a lone 0: 0.5 under "#.##" shows the decimal separator
    // followed by 5.
    if (enteros == QLatin1String("0") && s.enterosMin == 0)
        enteros.clear();
    while (enteros.size() < s.enterosMin)
        enteros.prepend(QLatin1Char('0'));
    if (s.miles)
        enteros = agrupa(enteros);
    return decimales.isEmpty() ? enteros : enteros + regional::separadorDecimal() + decimales;
}

QString aplica(const Seccion& s, double absoluto)
{
    return s.prefijo + (s.hayDigitos ? cifras(absoluto, s) : QString()) + s.sufijo;
}

// Zero once rounded to the decimals shown.
bool esCeroA(double valor, int decimales)
{
    // 0.004 at 2 decimals scales to 0.4 < 0.5, so it is zero.
    return std::fabs(valor) * std::pow(10.0, decimales) < 0.5;
}

} // namespace

QString numero(double valor, const QString& formato)
{
    if (formato.isEmpty())
        return regional::real(valor);
    if (!std::isfinite(valor))
        return regional::real(valor);
    const QStringList sec = secciones(formato);
    const Seccion positiva = analiza(sec.value(0));
    // The test uses the positive section's decimals, so a tiny negative value never shows as
    // "-0.00". It takes the zero section, or the positive one at 0.
    if (esCeroA(valor, positiva.decimalesMax)) {
        if (sec.size() >= 3 && !sec[2].isEmpty())
            return aplica(analiza(sec[2]), 0.0);
        return aplica(positiva, 0.0);
    }
    if (valor < 0) {
        // An empty negative section, as in "0;;Nada", falls back to '-' before the positive form.
        if (sec.size() >= 2 && !sec[1].isEmpty())
            return aplica(analiza(sec[1]), -valor);
        return QLatin1Char('-') + aplica(positiva, -valor);
    }
    return aplica(positiva, valor);
}

QString euros(double valor) { return numero(valor, esquema::FormatoEuros); }
QString unidades(double valor) { return numero(valor, esquema::FormatoUnidades); }

QString pesetas(double valor)
{
    return unidades(valor) + QLatin1Char(' ') + SimboloPesetas;
}

QString dinero(const Dinero& d)
{
    return d.moneda() == Moneda::Euros ? euros(d.real()) : pesetas(d.real());
}

std::optional<Moneda> moneda(const esquema::Campo& campo)
{
    // Currency fields are pesetas whatever their format. Float fields count as euros only when
    // their format equals FormatoEuros exactly.
    if (campo.tipo == motor::FieldType::Currency)
        return Moneda::Pesetas;
    if (campo.tipo == motor::FieldType::Float && campo.formato == esquema::FormatoEuros)
        return Moneda::Euros;
    return std::nullopt;
}

std::optional<Moneda> moneda(const QString& tabla, const QString& campo)
{
    const esquema::Campo* c = esquema::campoConsulta(tabla, campo);
    if (!c)
        c = esquema::campo(tabla, campo);
    return c ? moneda(*c) : std::nullopt;
}

QVariant redondeaDinero(const QVariant& valor, Moneda m)
{
    if (valor.isNull() || !valor.isValid())
        return valor;
    bool ok = false;
    const double x = valor.toDouble(&ok);
    // Non-numbers, infinities and magnitudes of 1e15 or more come back untouched. Anything else is
    // rounded through Dinero in currency m.
    if (!ok || !std::isfinite(x) || std::fabs(x) >= 1e15)
        return valor;
    return Dinero::deReal(x, m).real();
}

QString fechaCorta(const QDate& fecha)
{
    return fecha.isValid() ? regional::fechaCorta(fecha) : QString();
}

QString booleano(bool valor, const QString& textos)
{
    const QString t = textos.isEmpty() ? esquema::TextosSiNo : textos;
    const int p = t.indexOf(QLatin1Char(';'));
    // A text without ';' shows in full for true and as empty for false.
    if (p < 0)
        return valor ? t : QString();
    return valor ? t.left(p) : t.mid(p + 1);
}

namespace {
QDate comoFecha(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    const QString s = v.toString();
    // The first ten characters are tried as an ISO date, which also accepts a timestamp text. Only
    // then is the regional reader used.
    QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    if (!d.isValid())
        if (auto r = regional::leeFecha(s))
            d = *r;
    return d;
}

bool comoBooleano(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        // After trimming and lowering, "No" and "FALSE" are false, while any other nonempty text,
        // "Sí" included, is true.
        return !(s.isEmpty() || s == QLatin1String("0") || s == QLatin1String("false") || s == QLatin1String("no"));
    }
    return v.toBool();
}
} // namespace

QString textoCampo(const esquema::Campo& campo, const QVariant& valor)
{
    using motor::FieldType;
    if (valor.isNull() || !valor.isValid())
        return {};
    switch (campo.tipo) {
    case FieldType::Boolean:
        return booleano(comoBooleano(valor), campo.textosBool);
    case FieldType::Date:
        return fechaCorta(comoFecha(valor));
    case FieldType::Currency:
        return campo.formato.isEmpty() ? pesetas(valor.toDouble()) : numero(valor.toDouble(), campo.formato);
    case FieldType::Float:
        return numero(valor.toDouble(), campo.formato);
    case FieldType::Integer:
    case FieldType::AutoInc:
        // Without a format an integer shows as a plain whole number with no grouping.
        return campo.formato.isEmpty() ? QString::number(valor.toLongLong())
                                       : numero(valor.toDouble(), campo.formato);
    case FieldType::Graphic:
        return {};
    case FieldType::String:
    case FieldType::Memo:
        break;
    }
    // A text that holds a number (a lookup of a numeric field) keeps its format.
    if (!campo.formato.isEmpty()) {
        bool ok = false;
        const double n = valor.toString().trimmed().toDouble(&ok);
        if (ok)
            return numero(n, campo.formato);
    }
    return valor.toString();
}

QString textoCampo(const QString& tabla, const QString& campo, const QVariant& valor)
{
    const esquema::Campo* c = esquema::campoConsulta(tabla, campo);
    if (!c)
        c = esquema::campo(tabla, campo);
    if (!c)
        return valor.isNull() ? QString() : valor.toString();
    return textoCampo(*c, valor);
}

} // namespace formatos
