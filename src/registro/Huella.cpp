// The records' text forms and their hash, as the agency defines them: fields
// joined as campo=valor with '&', values trimmed, nothing escaped; SHA-256 of
// the UTF-8 text in upper-case hex.
#include "registro/Registro.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTimeZone>

namespace registro {

// An invalid date gives an empty string, so a missing date is hashed as an empty value rather than
// failing; valid dates are day-month-year with zero padding.
QString fecha(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd-MM-yyyy")) : QString();
}

// Works on the magnitude so the sign appears once, before the units: 12345 gives 123.45 and -5
// gives -0.05, with the cents always padded to two digits.
QString importe(qint64 centimos)
{
    const qint64 a = centimos < 0 ? -centimos : centimos;
    return QStringLiteral("%1%2.%3")
        .arg(centimos < 0 ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(a % 100, 2, 10, QLatin1Char('0'));
}

// Seconds east of UTC are split into hours and minutes, so 3600 gives +01:00 and -16200 gives
// -04:30; leeMomento parses exactly this shape back.
QString momento(const QDateTime& t)
{
    if (!t.isValid())
        return {};
    const int off = t.offsetFromUtc();
    const int a = off < 0 ? -off : off;
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + QStringLiteral("%1%2:%3")
              .arg(off < 0 ? QLatin1Char('-') : QLatin1Char('+'))
              .arg(a / 3600, 2, 10, QLatin1Char('0'))
              .arg(a % 3600 / 60, 2, 10, QLatin1Char('0'));
}

// Accepts only the exact text momento writes. Any other shape, or a date or time that does not
// exist, gives an invalid QDateTime; the result carries a fixed-offset zone, not a named one.
QDateTime leeMomento(const QString& texto)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})T(\\d{2}:\\d{2}:\\d{2})([+-])(\\d{2}):(\\d{2})$"));
    const auto m = re.match(texto);
    if (!m.hasMatch())
        return {};
    const QDate d = QDate::fromString(m.captured(1), Qt::ISODate);
    const QTime h = QTime::fromString(m.captured(2), QStringLiteral("HH:mm:ss"));
    if (!d.isValid() || !h.isValid())
        return {};
    int off = m.captured(4).toInt() * 3600 + m.captured(5).toInt() * 60;
    if (m.captured(3) == QLatin1String("-"))
        off = -off;
    return QDateTime(d, h, QTimeZone(off));
}

namespace {
// Trims each value but not the names and puts no separator before the first pair; an empty value
// still yields campo= in the text.
QString une(std::initializer_list<std::pair<const char*, QString>> campos)
{
    QString r;
    for (const auto& [campo, valor] : campos) {
        if (!r.isEmpty())
            r += QLatin1Char('&');
        r += QLatin1String(campo) + QLatin1Char('=') + valor.trimmed();
    }
    return r;
}
} // namespace

// A first record hashes an empty Huella field whatever the link holds; amounts are cents, rendered
// by importe.
QString textoHuella(const RegistroAlta& r)
{
    return une({{"IDEmisorFactura", r.Factura.IDEmisorFactura},
                {"NumSerieFactura", r.Factura.NumSerieFactura},
                {"FechaExpedicionFactura", fecha(r.Factura.FechaExpedicionFactura)},
                {"TipoFactura", r.TipoFactura},
                {"CuotaTotal", importe(r.CuotaTotal)},
                {"ImporteTotal", importe(r.ImporteTotal)},
                {"Huella", r.Encadenamiento.PrimerRegistro ? QString() : r.Encadenamiento.Huella},
                {"FechaHoraHusoGenRegistro", momento(r.FechaHoraHusoGenRegistro)}});
}

QString textoHuella(const RegistroAnulacion& r)
{
    return une({{"IDEmisorFacturaAnulada", r.FacturaAnulada.IDEmisorFactura},
                {"NumSerieFacturaAnulada", r.FacturaAnulada.NumSerieFactura},
                {"FechaExpedicionFacturaAnulada", fecha(r.FacturaAnulada.FechaExpedicionFactura)},
                {"Huella", r.Encadenamiento.PrimerRegistro ? QString() : r.Encadenamiento.Huella},
                {"FechaHoraHusoGenRegistro", momento(r.FechaHoraHusoGenRegistro)}});
}

// Hex digits are ASCII, so the Latin-1 conversion loses nothing; the result is always 64
// upper-case characters.
QString huella(const QString& texto)
{
    return QString::fromLatin1(QCryptographicHash::hash(texto.toUtf8(), QCryptographicHash::Sha256).toHex().toUpper());
}

} // namespace registro
