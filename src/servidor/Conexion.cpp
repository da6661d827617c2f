/*
 * Wraps a libpq connection: it checks connection strings, connects with timeouts and keepalives as
 * defaults, and runs statements. Valores turns their parameters into libpq's arrays: text, except
 * bytea in binary. Every failing call goes through falla, which always throws an ErrorServidor and
 * tells a lost connection from a plain server error. Results come back as Resultado, which owns
 * the pg_result and reads values in text form. COPY runs as comienzaCopia, any number of
 * enviaCopia, then terminaCopia, with valorCopia escaping each field; huella64 gives the hash the
 * lock keys use.
 */
#include "servidor/Conexion.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include "servidor/Pq.h"

#include <vector>

namespace servidor {

namespace {

// A null pointer yields an empty string; trimming drops the trailing newline of libpq's messages.
QString textoDe(const char* s) { return s ? QString::fromUtf8(s).trimmed() : QString(); }

// libpq's parsed form of a string (URI or key=value): key -> value.
QList<QPair<QString, QString>> analiza(const QString& cadena, QString* error = nullptr)
{
    QList<QPair<QString, QString>> r;
    char* err = nullptr;
    PQconninfoOption* o = PQconninfoParse(cadena.toUtf8().constData(), &err);
    if (!o) {
        // When libpq gives no message, the generic text is used.
        if (error)
            *error = err ? textoDe(err) : QStringLiteral("cadena de conexión no válida");
        PQfreemem(err);
        return r;
    }
    // The option array ends at an entry with a null keyword. Unset options are skipped, so the
    // list holds only what the string sets.
    for (PQconninfoOption* p = o; p->keyword; ++p)
        if (p->val && *p->val)
            r << qMakePair(QString::fromUtf8(p->keyword), QString::fromUtf8(p->val));
    PQconninfoFree(o);
    return r;
}

QString mensajeContrasena(const QString& servidor)
{
    return QStringLiteral("La cadena de conexión con el servidor «%1» lleva la contraseña. Quítela de la cadena y "
                          "póngala en el fichero de contraseñas de PostgreSQL (~/.pgpass) o en el de servicios.")
        .arg(servidor);
}

struct ContrasenaRecordada {
    QString cadena;
    QByteArray contrasena;
};

// One slot for the whole process, created on first use.
ContrasenaRecordada& recordada()
{
    static ContrasenaRecordada r;
    return r;
}

} // namespace

Resultado::~Resultado() { PQclear(m_r); }

Resultado& Resultado::operator=(Resultado&& o) noexcept
{
    // Self-assignment is skipped; otherwise the result would be cleared and then kept.
    if (this != &o) {
        PQclear(m_r);
        m_r = o.m_r;
        o.m_r = nullptr;
    }
    return *this;
}

// Only these two accept an empty Resultado; the readers below expect a real result and a valid row
// and column.
int Resultado::filas() const { return m_r ? PQntuples(m_r) : 0; }
int Resultado::columnas() const { return m_r ? PQnfields(m_r) : 0; }
bool Resultado::esNulo(int f, int c) const { return PQgetisnull(m_r, f, c) != 0; }
QString Resultado::texto(int f, int c) const
{
    // The length comes from PQgetlength, so the value is taken exactly as sent.
    return QString::fromUtf8(PQgetvalue(m_r, f, c), PQgetlength(m_r, f, c));
}
QString Resultado::nombreColumna(int columna) const { return QString::fromUtf8(PQfname(m_r, columna)); }

QByteArray Resultado::bytes(int f, int c) const { return QByteArray(PQgetvalue(m_r, f, c), PQgetlength(m_r, f, c)); }
// Results come in text form, so the number is parsed from its digits; text that is not a number
// gives 0.
qint64 Resultado::entero(int f, int c) const { return QByteArray(PQgetvalue(m_r, f, c)).toLongLong(); }
// Text booleans arrive as "t" or "f".
bool Resultado::logico(int f, int c) const { return PQgetvalue(m_r, f, c)[0] == 't'; }
// PQcmdTuples gives an empty string for commands without a count, which reads as 0.
int Resultado::filasAfectadas() const { return QByteArray(PQcmdTuples(m_r)).toInt(); }

QString Conexion::servidorDe(const QString& cadena)
{
    // host or hostaddr wins over service. "service=provenda" gives "servicio provenda", and a
    // string naming neither gives "localhost".
    for (const auto& [k, v] : analiza(cadena))
        if (k == QLatin1String("host") || k == QLatin1String("hostaddr"))
            return v;
    for (const auto& [k, v] : analiza(cadena))
        if (k == QLatin1String("service"))
            return QStringLiteral("servicio %1").arg(v);
    return QStringLiteral("localhost");
}

bool Conexion::esCadenaConexion(const QString& texto)
{
    const QString t = texto.trimmed();
    return t.startsWith(QLatin1String("postgresql://")) || t.startsWith(QLatin1String("postgres://"))
        || (t.contains(QLatin1Char('=')) && !analiza(t).isEmpty());
}

QString Conexion::problemaCadena(const QString& texto)
{
    const QString t = texto.trimmed();
    // Checks run in order: shape, then parse error, then a password in the string. An empty answer
    // means the string can be used.
    if (!esCadenaConexion(t))
        return QStringLiteral("«%1» no es una cadena de conexión con el servidor. Escriba una dirección como "
                              "postgresql://servidor/provenda o un servicio como service=provenda.")
            .arg(t);
    QString error;
    const auto partes = analiza(t, &error);
    if (!error.isEmpty())
        return QStringLiteral("La cadena de conexión con el servidor no es válida: %1").arg(error);
    for (const auto& [k, v] : partes)
        if (k == QLatin1String("password"))
            return mensajeContrasena(servidorDe(t));
    return {};
}

void Conexion::recordarContrasena(const QString& cadena, const QString& contrasena)
{
    ContrasenaRecordada& r = recordada();
    // The old password's bytes are overwritten with zeros before being replaced.
    r.contrasena.fill('\0');
    // An empty password also empties the string, so no connection matches it and none is sent.
    r.cadena = contrasena.isEmpty() ? QString() : cadena.trimmed();
    r.contrasena = contrasena.toUtf8();
}

Conexion::Conexion(const QString& cadena, const Plazos& plazos)
{
    // Computed before parsing so that even a parse error can name the server.
    m_servidor = servidorDe(cadena);
    QString error;
    const auto partes = analiza(cadena, &error);
    if (!error.isEmpty())
        throw ErrorServidor(QStringLiteral("La cadena de conexión con el servidor no es válida: %1").arg(error));
    for (const auto& [k, v] : partes)
        if (k == QLatin1String("password"))
            throw ErrorServidor(mensajeContrasena(m_servidor));
    // Defaults first: what the string itself sets (expanded from dbname) wins.
    const QByteArray timeout = QByteArray::number(plazos.conexionSegundos);
    const QByteArray idle = QByteArray::number(plazos.keepalivesInactivo);
    const QByteArray intervalo = QByteArray::number(plazos.keepalivesIntervalo);
    const QByteArray cuenta = QByteArray::number(plazos.keepalivesCuenta);
    // The whole string goes in as dbname, with expand_dbname set by the last argument of
    // PQconnectdbParams, so libpq parses it in place and its settings replace the defaults listed
    // before it.
    const QByteArray dbname = cadena.toUtf8();
    // tcp_user_timeout bounds a write to a peer that vanished (keepalives
    // only probe an idle connection).
    const QByteArray usuarioTcp = QByteArray::number(plazos.tcpMs);
    const ContrasenaRecordada& r = recordada();
    // The remembered password is used only for the exact trimmed string it was given for.
    const bool conContrasena = !r.contrasena.isEmpty() && r.cadena == cadena.trimmed();
    // The remembered password goes last: nothing in the string may replace it.
    const char* claves[] = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                            "keepalives_count", "tcp_user_timeout", "application_name", "dbname",
                            conContrasena ? "password" : nullptr, nullptr};
    // When no password applies, its slot is null, which ends both arrays there just as the final
    // null does.
    const char* valores[] = {timeout.constData(), "1", idle.constData(), intervalo.constData(), cuenta.constData(),
                             usuarioTcp.constData(), "provenda", dbname.constData(),
                             conContrasena ? r.contrasena.constData() : nullptr, nullptr};
    m_c = PQconnectdbParams(claves, valores, 1);
    // PQconnectdbParams returns null only when it cannot allocate, hence the "sin memoria" cause.
    if (!m_c || PQstatus(m_c) != CONNECTION_OK) {
        const QString h = m_c && PQhost(m_c) && *PQhost(m_c) ? QString::fromUtf8(PQhost(m_c)) : m_servidor;
        const QString causa = m_c ? textoDe(PQerrorMessage(m_c)) : QStringLiteral("sin memoria");
        // Asked before PQfinish frees the connection; the FaltaContrasena state tells the caller
        // that a password is needed.
        const bool faltaContrasena = m_c && PQconnectionNeedsPassword(m_c);
        // The failed connection is freed and m_c cleared before throwing.
        PQfinish(m_c);
        m_c = nullptr;
        throw ErrorServidor(QStringLiteral("No se puede conectar con el servidor «%1»: %2\nCompruebe que el servidor "
                                           "está en marcha y la cadena de conexión de la configuración.")
                                .arg(h, causa),
                            faltaContrasena ? FaltaContrasena : QString());
    }
    // The host actually reached replaces the name taken from the string, for instance one that
    // came from a service file.
    if (PQhost(m_c) && *PQhost(m_c))
        m_servidor = QString::fromUtf8(PQhost(m_c));
    // Every reader decodes with fromUtf8, so the client encoding must be UTF8.
    PQsetClientEncoding(m_c, "UTF8");
    // The server's notices ("already exists, skipping") are no news to a user.
    PQsetNoticeProcessor(m_c, [](void*, const char*) {}, nullptr);
    // Both settings last for the session: the statement timeout in milliseconds, and dates as
    // year-month-day text.
    ejecuta(QStringLiteral("SELECT set_config('statement_timeout', $1, false), set_config('DateStyle', 'ISO, YMD', false)"),
            {QString::number(plazos.sentenciaMs)});
}

Conexion::~Conexion() { PQfinish(m_c); }

QString Conexion::servidor() const { return m_servidor; }
int Conexion::pidServidor() const { return PQbackendPID(m_c); }
bool Conexion::conectada() const
{
    if (!m_c)
        return false;
    // A connection the server ended (a restart, a terminated session) is only
    // seen as such once its input is read: reading what is there never waits.
    // (The server's last word, a FATAL message, comes before the end of the
    // stream: parse it, then read again to reach the end.)
    for (int i = 0; i < 2 && PQstatus(m_c) == CONNECTION_OK && PQtransactionStatus(m_c) == PQTRANS_IDLE; ++i) {
        if (!PQconsumeInput(m_c))
            break;
        // PQisBusy makes libpq parse the input just consumed, which is when a closed stream turns
        // the status bad.
        PQisBusy(m_c);
    }
    return PQstatus(m_c) == CONNECTION_OK;
}

// Always throws. The SQL state, when the server gave one, travels with the error so callers can
// tell causes apart; the result is freed before the throw.
void Conexion::falla(const QString& que, pg_result* r)
{
    QString estado;
    QString causa;
    if (r) {
        estado = textoDe(PQresultErrorField(r, PG_DIAG_SQLSTATE));
        causa = textoDe(PQresultErrorMessage(r));
        PQclear(r);
    }
    if (causa.isEmpty())
        causa = textoDe(PQerrorMessage(m_c));
    // A connection gone bad gets the lost-connection message, which tells the user the work in
    // progress was not saved.
    if (PQstatus(m_c) != CONNECTION_OK)
        throw ErrorServidor(QStringLiteral("Se ha perdido la conexión con el servidor «%1» (%2): %3\nNo se ha "
                                           "guardado lo que estaba en curso; vuelva a conectar.")
                                .arg(m_servidor, que, causa),
                            estado);
    throw ErrorServidor(QStringLiteral("Error del servidor «%1» (%2): %3").arg(m_servidor, que, causa), estado);
}

namespace {
// Values as libpq takes them: text, bytea in binary.
struct Valores {
    std::vector<QByteArray> datos;
    std::vector<const char*> valores;
    std::vector<int> longitudes, formatos;
    explicit Valores(const QList<QVariant>& params);
};

Valores::Valores(const QList<QVariant>& params)
{
    // Reserving one slot per parameter keeps datos from reallocating, so the pointers kept in
    // valores stay valid.
    datos.reserve(params.size());
    for (const QVariant& v : params) {
        int formato = 0;
        // A null pointer is how libpq sends SQL NULL.
        if (v.isNull()) {
            datos.emplace_back();
            valores.push_back(nullptr);
            longitudes.push_back(0);
            formatos.push_back(0);
            continue;
        }
        switch (v.typeId()) {
        // bytea goes in binary format (1): raw bytes with their length, without escaping.
        case QMetaType::QByteArray: datos.push_back(v.toByteArray()); formato = 1; break;
        case QMetaType::Bool: datos.push_back(v.toBool() ? "t" : "f"); break;
        // Uses the shortest text that reads back as the same double, e.g. 0.1 as "0.1".
        case QMetaType::Double: datos.push_back(QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest)); break;
        case QMetaType::QDate: datos.push_back(v.toDate().toString(Qt::ISODate).toLatin1()); break;
        case QMetaType::QDateTime: datos.push_back(v.toDateTime().toString(Qt::ISODateWithMs).toLatin1()); break;
        // Integers, strings and other types go as their text.
        default: datos.push_back(v.toString().toUtf8()); break;
        }
        valores.push_back(datos.back().constData());
        longitudes.push_back(int(datos.back().size()));
        formatos.push_back(formato);
    }
}
} // namespace

Resultado Conexion::ejecuta(const QString& sql, const QList<QVariant>& params)
{
    const Valores v(params);
    // Null types let the server infer each parameter's type, hence casts such as $1::bigint in the
    // SQL. The final 0 asks for text results, which Resultado's readers assume.
    pg_result* r = PQexecParams(m_c, sql.toUtf8().constData(), int(params.size()), nullptr, v.valores.data(),
                                v.longitudes.data(), v.formatos.data(), 0);
    const ExecStatusType e = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (e != PGRES_COMMAND_OK && e != PGRES_TUPLES_OK)
        falla(sql.section(QLatin1Char(' '), 0, 1), r);
    // A failed status has already thrown, so only successful results get here.
    return Resultado(r);
}

Resultado Conexion::ejecutaPreparada(const QString& sql, const QList<QVariant>& params)
{
    auto it = m_preparadas.constFind(sql);
    if (it == m_preparadas.cend()) {
        // Each new statement takes the number after the cache's size, so the first one is
        // provenda_1.
        const QByteArray nombre = "provenda_" + QByteArray::number(m_preparadas.size() + 1);
        // Prepared once per SQL text on this connection; the parameter count comes from this first
        // call, and the types are left for the server to infer.
        pg_result* p = PQprepare(m_c, nombre.constData(), sql.toUtf8().constData(), int(params.size()), nullptr);
        if (!p || PQresultStatus(p) != PGRES_COMMAND_OK)
            falla(sql.section(QLatin1Char(' '), 0, 1), p);
        PQclear(p);
        it = m_preparadas.insert(sql, nombre);
    }
    const Valores v(params);
    pg_result* r = PQexecPrepared(m_c, it->constData(), int(params.size()), v.valores.data(), v.longitudes.data(),
                                  v.formatos.data(), 0);
    const ExecStatusType e = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (e != PGRES_COMMAND_OK && e != PGRES_TUPLES_OK)
        falla(sql.section(QLatin1Char(' '), 0, 1), r);
    return Resultado(r);
}

void Conexion::ejecutaTexto(const QString& sql)
{
    // PQexec takes no parameters but accepts several statements separated by semicolons in one
    // text.
    pg_result* r = PQexec(m_c, sql.toUtf8().constData());
    const ExecStatusType e = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (e != PGRES_COMMAND_OK && e != PGRES_TUPLES_OK)
        falla(sql.section(QLatin1Char(' '), 0, 1), r);
    PQclear(r);
}

void Conexion::comienzaCopia(const QString& sqlCopy)
{
    pg_result* r = PQexec(m_c, sqlCopy.toUtf8().constData());
    // Either direction is accepted; the connection then stays in COPY state until terminaCopia.
    if (!r || (PQresultStatus(r) != PGRES_COPY_IN && PQresultStatus(r) != PGRES_COPY_OUT))
        falla(QStringLiteral("COPY"), r);
    PQclear(r);
}

void Conexion::enviaCopia(const QByteArray& datos)
{
    // Anything but 1 (queued) counts as failure; with no result here, falla takes the connection's
    // message.
    if (PQputCopyData(m_c, datos.constData(), int(datos.size())) != 1)
        falla(QStringLiteral("COPY"));
}

qint64 Conexion::terminaCopia()
{
    if (PQputCopyEnd(m_c, nullptr) != 1)
        falla(QStringLiteral("COPY"));
    qint64 n = 0;
    // Results are read until null, which brings the connection back to idle. Each one's count is
    // added, so copying 500 rows returns 500.
    while (pg_result* r = PQgetResult(m_c)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            falla(QStringLiteral("COPY"), r);
        n += QByteArray(PQcmdTuples(r)).toLongLong();
        PQclear(r);
    }
    return n;
}

QByteArray valorCopia(const QVariant& v)
{
    // \N is the NULL marker of COPY's text format.
    if (v.isNull())
        return QByteArrayLiteral("\\N");
    switch (v.typeId()) {
    // The backslash is doubled because COPY text unescapes it, so the server receives \x followed
    // by hex, bytea's hex input form.
    case QMetaType::QByteArray: return QByteArrayLiteral("\\\\x") + v.toByteArray().toHex();
    case QMetaType::Bool: return v.toBool() ? QByteArrayLiteral("t") : QByteArrayLiteral("f");
    case QMetaType::Double: return QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate).toLatin1();
    case QMetaType::LongLong: return QByteArray::number(v.toLongLong());
    case QMetaType::Int: return QByteArray::number(v.toInt());
    default: break;
    }
    // The remaining values are text, escaped for COPY: backslash, tab, newline and carriage return
    // become \\, \t, \n and \r. A tab inside a value therefore cannot split a field, nor a newline
    // a row.
    const QByteArray t = v.toString().toUtf8();
    QByteArray r;
    r.reserve(t.size() + 8);
    for (const char c : t) {
        switch (c) {
        case '\\': r += "\\\\"; break;
        case '\t': r += "\\t"; break;
        case '\n': r += "\\n"; break;
        case '\r': r += "\\r"; break;
        default: r += c;
        }
    }
    return r;
}

qint64 huella64(const QByteArray& datos)
{
    // Each byte is xored in, then multiplied by the prime: FNV-1a's order, with its 64-bit offset
    // basis and prime. The result is reinterpreted as signed for a bigint key.
    quint64 h = 14695981039346656037ull;
    for (const char c : datos) {
        // The quint8 cast makes bytes above 0x7F, such as those of accented letters in UTF-8,
        // count as 128 to 255 rather than as negatives.
        h ^= quint8(c);
        h *= 1099511628211ull;
    }
    return qint64(h);
}

} // namespace servidor
