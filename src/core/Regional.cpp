#include "core/Regional.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace regional {

void inicializar()
{
    // The program is Spanish; formats below are ours, this sets the names of
    // days and months that Qt's own widgets (calendars, date boxes) show.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
}

QChar separadorDecimal() { return QLatin1Char(','); }
QChar separadorMiles() { return QLatin1Char('.'); }

QDate expandeAnio(int dia, int mes, int anio)
{
    // Years 0..49 become 2000..2049 and 50..99 become 1950..1999, so 26 gives 2026 and 75 gives
    // 1975. Years of three or four digits are kept as they are.
    if (anio < 0)
        return QDate();
    if (anio < 100)
        anio += anio < 50 ? 2000 : 1900;
    return QDate(anio, mes, dia); // invalid when impossible
}

QString fechaCorta(const QDate& fecha)
{
    // Years outside 1..9999 fall back to QDate::toString. An invalid date gives an empty string.
    if (!fecha.isValid() || fecha.year() < 1 || fecha.year() > 9999)
        return fecha.isValid() ? fecha.toString(QStringLiteral("dd/MM/yy")) : QString();
    // Built by hand: QDate::toString parses its format on every call, and a
    // listing formats a date per row.
    int d = 0, m = 0, a = 0;
    fecha.getDate(&a, &m, &d);
    // Only the last two digits of the year are kept: 15 March 2026 gives "15/03/26".
    a = ((a % 100) + 100) % 100;
    const char16_t t[8] = {char16_t(u'0' + d / 10), char16_t(u'0' + d % 10), u'/', char16_t(u'0' + m / 10),
                           char16_t(u'0' + m % 10), u'/', char16_t(u'0' + a / 10), char16_t(u'0' + a % 10)};
    return QString(reinterpret_cast<const QChar*>(t), 8);
}

std::optional<QDate> leeFecha(const QString& texto)
{
    // Day and month take one or two digits and the year one, two or four, separated by '/', '.' or
    // '-', with blanks allowed around them. "1-3-26" is 1 March 2026; a three-digit year does not
    // match.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2})\\s*[/.-]\\s*(\\d{1,2})\\s*[/.-]\\s*(\\d{1,2}|\\d{4})\\s*$"));
    const auto m = re.match(texto);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate f = expandeAnio(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!f.isValid())
        return std::nullopt;
    return f;
}

std::optional<QDate> leeFechaCaja(const QString& textoMostrado)
{
    // Blanks shown by the mask ('_' or ' ') are dropped from each part before the length check.
    // "1_/03/26" therefore reads as day 1, while a year left with one or three digits is refused.
    const QStringList partes = textoMostrado.trimmed().split(QLatin1Char('/'));
    if (partes.size() != 3)
        return std::nullopt;
    int valores[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        QString p = partes[i];
        p.remove(QLatin1Char('_')).remove(QLatin1Char(' '));
        const bool largo = i < 2 ? (p.size() >= 1 && p.size() <= 2) : (p.size() == 2 || p.size() == 4);
        if (!largo)
            return std::nullopt;
        for (QChar c : p)
            if (c.unicode() < '0' || c.unicode() > '9')
                return std::nullopt;
        valores[i] = p.toInt();
    }
    const QDate f = expandeAnio(valores[0], valores[1], valores[2]);
    if (!f.isValid())
        return std::nullopt;
    return f;
}

QString hora(const QTime& h)
{
    if (!h.isValid())
        return QString();
    return h.toString(QStringLiteral("hh:mm:ss"));
}

std::optional<QTime> leeHora(const QString& texto)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*$"));
    const auto m = re.match(texto);
    if (!m.hasMatch())
        return std::nullopt;
    // QTime rejects out-of-range parts, so "24:00" gives nullopt. Missing seconds count as 0:
    // "9:5" is 09:05:00.
    const QTime h(m.captured(1).toInt(), m.captured(2).toInt(),
                  m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
    if (!h.isValid())
        return std::nullopt;
    return h;
}

QString fechaHora(const QDateTime& fh)
{
    if (!fh.isValid())
        return QString();
    return fh.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

std::optional<QDateTime> leeFechaHora(const QString& texto)
{
    const QString t = texto.trimmed();
    // The text is split at its first space. With no space it is a date alone, read as midnight;
    // with a space, both halves must parse.
    const qsizetype espacio = t.indexOf(QLatin1Char(' '));
    if (espacio < 0) {
        const auto f = leeFecha(t);
        if (!f)
            return std::nullopt;
        return QDateTime(*f, QTime(0, 0));
    }
    const auto f = leeFecha(t.left(espacio));
    const auto h = leeHora(t.mid(espacio + 1));
    if (!f || !h)
        return std::nullopt;
    return QDateTime(*f, *h);
}

QString real(double valor)
{
    // Zero (including -0), NaN and infinity all print as "0".
    if (valor == 0 || !std::isfinite(valor))
        return QStringLiteral("0");
    // Gives fifteen significant digits, fixed or exponent form, with the dot swapped for the
    // comma: 2.5 gives "2,5".
    QString s = QString::number(valor, 'g', 15);
    s.replace(QLatin1Char('.'), separadorDecimal());
    return s;
}

namespace {
// Digits with optional thousands dots in groups of three ("1.234.567").
bool parteEntera(const QString& s, QString& digitos)
{
    // An empty integer part counts as 0, so ",5" reads as 0.5.
    if (s.isEmpty()) {
        digitos = QStringLiteral("0");
        return true;
    }
    const QStringList grupos = s.split(QLatin1Char('.'));
    for (int i = 0; i < grupos.size(); ++i) {
        const QString& g = grupos[i];
        // Ungrouped digits may run to 400. Once grouped, the first group has one to three digits
        // and each later one exactly three: "1.234.567" passes and "12.34" fails.
        if (g.isEmpty() || g.size() > (i == 0 ? (grupos.size() > 1 ? 3 : 400) : 3)
            || (i > 0 && g.size() != 3))
            return false;
        for (QChar c : g)
            if (!c.isDigit() || c.unicode() > 127)
                return false;
    }
    digitos = grupos.join(QString());
    return true;
}

bool soloDigitos(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    return true;
}
} // namespace

std::optional<double> leeReal(const QString& texto)
{
    QString t = texto.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QString signo;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        signo = t.left(1);
        t = t.mid(1).trimmed();
    }
    // A digit must come before any exponent mark, so "e5", "-" and "," are refused.
    if (!t.contains(QRegularExpression(QStringLiteral("^[^eE]*[0-9]"))))
        return std::nullopt;
    // Optional exponent: "1,5E3".
    QString exponente;
    // The exponent must be digits after an optional sign. It is appended as typed to the rebuilt
    // string.
    const qsizetype e = t.indexOf(QRegularExpression(QStringLiteral("[eE]")));
    if (e >= 0) {
        exponente = t.mid(e + 1);
        t = t.left(e);
        QString ex = exponente;
        if (ex.startsWith(QLatin1Char('-')) || ex.startsWith(QLatin1Char('+')))
            ex = ex.mid(1);
        if (ex.isEmpty() || !soloDigitos(ex))
            return std::nullopt;
    }
    QString entera, fraccion;
    const qsizetype coma = t.indexOf(separadorDecimal());
    if (coma >= 0) {
        // A second comma means this is not a number.
        if (t.indexOf(separadorDecimal(), coma + 1) >= 0)
            return std::nullopt;
        fraccion = t.mid(coma + 1);
        if (!parteEntera(t.left(coma), entera))
            return std::nullopt;
    } else if (t.count(QLatin1Char('.')) == 1) {
        // A single dot and no comma: a decimal point ("1234.5", "7.25").
        const qsizetype punto = t.indexOf(QLatin1Char('.'));
        // A single dot with no comma is a decimal point. "1234.5" is 1234.5, ".5" is 0.5 and
        // "1.234" is 1.234.
        entera = t.left(punto).isEmpty() ? QStringLiteral("0") : t.left(punto);
        fraccion = t.mid(punto + 1);
        if (!soloDigitos(entera))
            return std::nullopt;
    } else if (!parteEntera(t, entera)) {
        return std::nullopt;
    }
    if (!soloDigitos(fraccion))
        return std::nullopt;
    // The rebuilt text always uses '.' and 'e', so "-1.234,5E3" becomes "-1234.5e3".
    QString c = signo + entera;
    if (!fraccion.isEmpty())
        c += QLatin1Char('.') + fraccion;
    if (!exponente.isEmpty())
        c += QLatin1Char('e') + exponente;
    bool ok = false;
    const double v = c.toDouble(&ok); // C locale form built above
    // Either a failed conversion or a non-finite result gives nullopt.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<double> leeNumeroCaja(const QString& texto)
{
    const QString t = texto.trimmed();
    // Any dot means grouped thousands. "1.500" matches and goes to leeReal as "1500", while
    // "12.50" does not match and is refused.
    if (t.contains(QLatin1Char('.'))) {
        // Pasted: dots are thousands separators, in groups of three.
        static const QRegularExpression agrupado(QStringLiteral("^[+-]?\\d{1,3}(\\.\\d{3})+(,\\d*)?$"));
        if (!agrupado.match(t).hasMatch())
            return std::nullopt;
        return leeReal(QString(t).remove(QLatin1Char('.')));
    }
    // Several commas: all but the last group thousands. "1,500,00" splits into "1,500" and "00"
    // and is read as "1500,00". A last group of exactly three digits, as in "1,234,567", is
    // refused.
    if (t.count(separadorDecimal()) > 1) {
        // Typed with the "." key: the commas but the last group thousands.
        static const QRegularExpression tecleado(QStringLiteral("^([+-]?\\d{1,3}(?:,\\d{3})+),(\\d*)$"));
        const auto m = tecleado.match(t);
        if (!m.hasMatch() || m.captured(2).size() == 3)
            return std::nullopt;
        return leeReal(m.captured(1).remove(separadorDecimal()) + separadorDecimal() + m.captured(2));
    }
    // At most one comma and no dot: leeReal reads the text directly.
    return leeReal(t);
}

} // namespace regional
