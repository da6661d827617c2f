/*
 * Converts a field's stored value into text, integer, float, date, boolean or bytes, and moves a
 * dataset's cursor over its rows. The readers answer a null value with an empty or zero result,
 * and they send text values through interno::normaliza for the wanted type. Every cursor move
 * calls beforeMove first, and the moves that go back or jump also call beforeJump. next and last
 * can ask readOn for more rows. Fields are found by name without regard to case.
 */
#include "engine/Interno.h"

#include <algorithm>

namespace motor {

namespace {
// Plain float with a decimal comma and no grouping ("7", "2,5"), as the
// regional short form; the engine keeps its own copy to stay below core.
QString realComa(double d)
{
    // Ten fixed decimals, then trailing zeros and a bare point are trimmed: 2.5 becomes
    // "2.5000000000", then "2.5", then "2,5"; 7.0 becomes "7." and then "7".
    QString s = QString::number(d, 'f', 10);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    // A tiny negative such as -1e-11 prints as "-0.0000000000" and trims to "-0", so it is shown
    // as "0".
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}
} // namespace

QString Field::asString() const
{
    const QVariant v = value();
    if (v.isNull())
        return {};
    switch (type()) {
    case FieldType::Date:
        return v.toDate().toString(QStringLiteral("dd/MM/yy"));
    case FieldType::Float:
    case FieldType::Currency:
        return realComa(v.toDouble());
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
    case FieldType::Graphic:
        return QString::fromLatin1(v.toByteArray().toBase64());
    // Other declared types still format a double or a date value as the branches above do.
    default:
        if (v.typeId() == QMetaType::Double)
            return realComa(v.toDouble());
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().toString(QStringLiteral("dd/MM/yy"));
        return v.toString();
    }
}

int Field::asInteger() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return int(qRound64(v.toDouble()));
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        // Surrounding spaces are allowed, so " 12 " gives 12, while "12,5" throws EConvertError.
        const int i = v.toString().trimmed().toInt(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' no es un número entero válido.").arg(v.toString()));
        return i;
    }
    return v.toInt();
}

double Field::asFloat() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0.0;
    if (v.typeId() == QMetaType::QString) {
        const QVariant d = interno::normaliza(v, FieldType::Float, name());
        // normaliza can answer null for the text, and that reads as 0.0.
        return d.isNull() ? 0.0 : d.toDouble();
    }
    return v.toDouble();
}

QDate Field::asDate() const
{
    const QVariant v = value();
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    return interno::normaliza(v, FieldType::Date, name()).toDate();
}

bool Field::asBoolean() const
{
    const QVariant v = value();
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString)
        return interno::normaliza(v, FieldType::Boolean, name()).toBool();
    return v.toBool();
}

QByteArray Field::asBlob() const
{
    const QVariant v = value();
    // Text held in the field is returned as its UTF-8 bytes.
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

Dataset::Dataset(QObject* parent) : QObject(parent) {}
Dataset::~Dataset() = default;

// --- the cursor ------------------------------------------------------------

void Dataset::placeCursor(int row)
{
    const int n = recordCount();
    // Clamps the row without emitting a signal; an empty dataset gets row -1 with both eof and bof
    // set.
    m_fila = n == 0 ? -1 : std::clamp(row, 0, n - 1);
    m_eof = m_bof = n == 0;
}

void Dataset::moveCursor(int row)
{
    m_fila = row;
    m_eof = m_bof = false;
    emit currentChanged();
}

void Dataset::first()
{
    beforeMove();
    if (m_fila > 0)
        beforeJump();
    placeCursor(0);
    emit currentChanged();
}

void Dataset::last()
{
    beforeMove();
    // Reads every remaining row, so the row it lands on is the true last one.
    while (readOn()) {
    }
    placeCursor(recordCount() - 1);
    // eof is set while the cursor stays on the last row.
    m_eof = true;
    emit currentChanged();
}

void Dataset::next()
{
    beforeMove();
    // Past the loaded rows, readOn is tried for one more row; if none comes, eof is set and the
    // row does not change.
    if (m_fila + 1 < recordCount() || readOn()) {
        ++m_fila;
        m_bof = false;
        emit currentChanged();
    } else {
        m_eof = true;
    }
}

void Dataset::prior()
{
    beforeMove();
    if (m_fila > 0) {
        beforeJump();
        --m_fila;
        m_eof = false;
        emit currentChanged();
    } else {
        m_bof = true;
    }
}

// A dataset clears the cursor when it closes, so closed reads as eof and bof.
bool Dataset::eof() const { return m_eof; }
bool Dataset::bof() const { return m_bof; }
int Dataset::recNo() const { return m_fila; }

void Dataset::setRecNo(int row)
{
    beforeMove();
    const int n = recordCount();
    // On an empty dataset nothing moves, though beforeMove has already run.
    if (n == 0)
        return;
    if (row != m_fila)
        beforeJump();
    // Out-of-range rows are clamped, so row 10 of 3 rows gives row 2.
    m_fila = std::clamp(row, 0, n - 1);
    m_eof = m_bof = false;
    emit currentChanged();
}

int Dataset::fieldIndex(const QString& name) const
{
    const int n = fieldCount();
    for (int i = 0; i < n; ++i)
        if (field(i)->name().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Field* Dataset::findField(const QString& name) const
{
    const int i = fieldIndex(name);
    return i < 0 ? nullptr : field(i);
}

Field* Dataset::fieldByName(const QString& name) const
{
    Field* f = findField(name);
    if (!f)
        throw EDatabaseError(objectName().isEmpty()
                                 ? QStringLiteral("No se encuentra el campo '%1'.").arg(name)
                                 : QStringLiteral("%1: no se encuentra el campo '%2'.").arg(objectName(), name));
    return f;
}

} // namespace motor
