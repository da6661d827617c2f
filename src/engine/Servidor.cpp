// Server mode: the PostgreSQL side of sessions, databases and statements.
#include "engine/Servidor.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include "servidor/Pq.h"

#include <algorithm>
#include <cmath>

namespace motor::interno {

namespace {
// Type oids of the built-in types the layout uses.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700,
              kFloat8 = 701, kVarchar = 1043, kDate = 1082, kNumeric = 1700;

// Gives a folder a form that compares equal however it was written: the canonical path if the
// folder exists (links resolved), else the absolute path, both cleaned, so "raiz/", "raiz/." and
// "x/../raiz" come out the same.
QString mismaCarpeta(const QString& ruta)
{
    const QFileInfo f(ruta);
    const QString c = f.canonicalFilePath();
    return QDir::cleanPath(c.isEmpty() ? f.absoluteFilePath() : c);
}
} // namespace

// Reconnects only when the probe fails; a connection that still answers is kept with its seat
// registration. Each reopen bumps epoca, and a schema counted n times in esquemas is registered n
// times again on the new seat.
void SesionServidor::abre(const QString& usuario)
{
    // A connection the server ended (a restart) looks connected until used.
    if (sesionViva(*this))
        return;
    // The old seat goes first: it was built on *con, so it must not outlive the connection that is
    // replaced next.
    puesto.reset();
    con = std::make_unique<servidor::Conexion>(cadena);
    puesto = std::make_unique<servidor::Puesto>(*con);
    puesto->abre(usuario, QSysInfo::machineHostName());
    // The open companies stay named to the other seats. A table's own
    // registration is taken again by the table itself (Table, epoca).
    for (auto it = esquemas.cbegin(); it != esquemas.cend(); ++it)
        for (int i = 0; i < it.value(); ++i)
            puesto->abreTabla(it.key(), QString(), false);
    ++epoca;
}

void SesionServidor::cierra()
{
    // The seat's registrations are released on the server only while the connection is up; the
    // seat is then destroyed before the connection it was built on.
    if (puesto && conectada()) {
        try {
            puesto->cierra();
        } catch (const Excepcion&) {
            // the connection's end releases them anyway
        }
    }
    puesto.reset();
    con.reset();
}

// Maps a folder to its schema: empty or the root folder gives the master schema. Example:
// "Datos/Emp1" gives the name "emp1", the digits "1", read as 1 and padded to four, so "emp0001";
// "Emp0001" gives the same. At most nine digits, so toInt stays in range. Any other folder is its
// lower-cased name.
QString SesionServidor::esquemaDe(const QString& carpeta) const
{
    if (carpeta.isEmpty() || mismaCarpeta(carpeta) == mismaCarpeta(raiz))
        return EsquemaMaestroServidor;
    const QString nombre = QFileInfo(QDir::cleanPath(carpeta)).fileName().toLower();
    // A company's folder ("Emp1", "Emp0001") stands for its schema "emp0001".
    static const QRegularExpression empresa(QStringLiteral("^emp(\\d{1,9})$"));
    if (const auto m = empresa.match(nombre); m.hasMatch())
        return QStringLiteral("emp%1").arg(m.captured(1).toInt(), 4, 10, QLatin1Char('0'));
    return nombre;
}

// Unquoted "schema.table" from a file's base name, lower-cased. Example: schema "emp0001" and
// "Clientes.dat" give "emp0001.clientes"; the transaction splits this at its first dot to key the
// table's lock.
QString identidadServidor(const BaseServidor& b, const QString& tabla)
{
    return b.esquema + QLatin1Char('.') + QFileInfo(tabla).completeBaseName().toLower();
}

// Same name as identidadServidor, but each part passed through ident, for use inside SQL text.
QString tablaServidor(const BaseServidor& b, const QString& ficheroOTabla)
{
    return ident(b.esquema) + QLatin1Char('.') + ident(QFileInfo(ficheroOTabla).completeBaseName().toLower());
}

namespace {
// SQLite-only words of statements written for the files, in their server
// form: the Spanish collations go (every text column of the layout declares
// it, and "ORDER BY 1 COLLATE x" would collate the number 1), SQLite's index
// hints (NOT INDEXED, a unary + that keeps a column off its index) too. A
// text's sort-key column ("Nombre__k"), and a value's key (clave_es(:v)),
// are the text itself on the server, whose collation is that order; a row
// id is the table's key, as in a list (SqlListaServidor); char(n), a
// character by its code, is chr(n); LIKE, which folds case in the files
// (accents still count), is ILIKE.
QString reescribeTrozo(QString t)
{
    static const QRegularExpression caracter(QStringLiteral("(?<![Aa][Ss]\\s)\\bchar\\s*\\("),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression claveDe(QStringLiteral("\\bclave_es\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression filaId(QStringLiteral("\\browid\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression claveOrden(QStringLiteral("\\b([A-Za-z_][A-Za-z0-9_]*)__k\\b"));
    static const QRegularExpression colacion(QStringLiteral("\\s+COLLATE\\s+(ICU_ES|ES)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression como(QStringLiteral("\\bLIKE\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression sinIndice(QStringLiteral("\\s+NOT\\s+INDEXED\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression unario(
        QStringLiteral("((?:\\b(?:WHERE|AND|OR|NOT|ON|SELECT|WHEN|THEN|ELSE|BY)|[(,=<>])\\s*)\\+(?=\\s*[A-Za-z_])"),
        QRegularExpression::CaseInsensitiveOption);
    static const QLatin1String marcas[] = {QLatin1String("+"), QLatin1String("COLLATE"), QLatin1String("INDEXED"),
                                           QLatin1String("__k"), QLatin1String("clave_es"), QLatin1String("rowid"),
                                           QLatin1String("char"), QLatin1String("like")};
    // A cheap test first: a piece holding none of these words cannot match any pattern below, so
    // it is returned without running the regular expressions.
    if (std::none_of(std::begin(marcas), std::end(marcas), [&](QLatin1String m) { return t.contains(m, Qt::CaseInsensitive); }))
        return t;
    // The lookbehind spares "AS char(" (a cast's type), so only a call char(n) becomes chr(n).
    // clave_es( becomes a bare "(" so clave_es(:v) is left as (:v).
    t.replace(caracter, QStringLiteral("chr("));
    t.replace(filaId, QStringLiteral("codigo"));
    t.replace(claveOrden, QStringLiteral("\\1"));
    t.replace(claveDe, QStringLiteral("("));
    t.replace(colacion, QString());
    t.replace(sinIndice, QString());
    t.replace(como, QStringLiteral("ILIKE"));
    // A + that follows a keyword, a bracket, a comma or a comparison and comes before a name is
    // dropped, keeping what came before it: "WHERE +Nombre = :n" becomes "WHERE Nombre = :n". "a +
    // b" is untouched, since a name precedes the +.
    t.replace(unario, QStringLiteral("\\1"));
    return t;
}

// Rewrites only the text outside quotes: each '...' or "..." piece is copied as it is, so a
// literal 'rowid' or a quoted column name survives. An unclosed quote copies the rest of the text
// unchanged.
QString reescribe(const QString& sql)
{
    QString r;
    qsizetype desde = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c != QLatin1Char('\'') && c != QLatin1Char('"'))
            continue;
        r += reescribeTrozo(sql.mid(desde, i - desde));
        qsizetype j = i + 1;
        while (j < sql.size() && sql.at(j) != c)
            ++j;   // a doubled quote is two quoted pieces side by side
        r += QStringView(sql).mid(i, j + 1 - i);
        i = j;
        desde = j + 1;
    }
    if (desde < sql.size())
        r += reescribeTrozo(sql.mid(desde));
    return r;
}
} // namespace

// After the rewrite, each :name outside quotes becomes $k, k being its 1-based place in nombres; a
// name seen again keeps its number. Example: "a = :x OR b = :y OR c = :x" gives "a = $1 OR b = $2
// OR c = $1" and nombres ["x", "y"]. nombres is dereferenced, so it must not be null when the text
// has a named parameter.
QString sqlServidor(const QString& texto, QStringList* nombres)
{
    const QString sql = reescribe(texto);
    QString r;
    r.reserve(sql.size() + 8);
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype ini = i;
            for (++i; i < n; ++i) {
                if (sql.at(i) == c) {
                    // A doubled quote inside a quoted piece is part of it, not its end: 'it''s' is
                    // copied as one piece.
                    if (i + 1 < n && sql.at(i + 1) == c) {
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
            }
            r += QStringView(sql).mid(ini, i - ini);
        } else if (c == QLatin1Char(':') && i + 1 < n && sql.at(i + 1) == QLatin1Char(':')) {
            r += QStringLiteral("::");
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_'))) {
            qsizetype j = i + 1;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')))
                ++j;
            const QString nombre = sql.mid(i + 1, j - i - 1);
            qsizetype k = nombres->indexOf(nombre);
            if (k < 0) {
                nombres->append(nombre);
                k = nombres->size() - 1;
            }
            r += QLatin1Char('$') + QString::number(k + 1);
            i = j;
        } else {
            r += c;
            ++i;
        }
    }
    return r;
}

namespace {
// Turns a server error into the engine's errors by its SQLSTATE, in Spanish where a user can act
// on it; any state not listed keeps the server's message as a generic error.
[[noreturn]] void comoMotor(const servidor::ErrorServidor& e, const servidor::Conexion& c)
{
    const QString estado = e.sqlState();
    // A table the schema lacks, named as the folder mode names a missing
    // table file (the server's message names it in quotes of its language).
    if (estado == QLatin1String("42P01")) {
        static const QRegularExpression nombre(QStringLiteral("[\"«]([^\"»]+)[\"»]"));
        // The text after the first "):" of the message, or empty if it has none, in which case no
        // table name is searched for.
        const QString msg = e.mensaje().section(QStringLiteral("):"), 1);
        if (const auto m = nombre.match(msg); m.hasMatch())
            throw EDBEngineError(EDBEngineError::Generico, QStringLiteral("No se encuentra la tabla '%1' en el servidor «%2».")
                                                               .arg(m.captured(1), c.servidor()));
    }
    // A value the column cannot hold (a table file would keep it): refused in
    // Spanish, saying what to do; the server's message, which names no
    // field, stays as the cause.
    const QString detalle = e.mensaje().section(QStringLiteral("):"), 1).trimmed();
    const QString causa = QStringLiteral(" (causa: %1)").arg(detalle.isEmpty() ? e.mensaje() : detalle);
    if (estado == QLatin1String("22001")) {
        // The size is the "(n)" at the message's very end, e.g. a message ending "character
        // varying(40)" gives 40; without it the message names no size.
        static const QRegularExpression tamano(QStringLiteral("\\((\\d+)\\)\\s*$"));
        const auto m = tamano.match(e.mensaje());
        throw EDBEngineError(EDBEngineError::Generico,
                             (m.hasMatch() ? QStringLiteral("Un texto tiene más de %1 caracteres, los que admite su campo.")
                                                 .arg(m.captured(1))
                                           : QStringLiteral("Un texto es más largo de lo que admite su campo."))
                                 + QStringLiteral(" Acórtelo y vuelva a intentarlo.") + causa);
    }
    if (estado == QLatin1String("22003"))
        throw EDBEngineError(EDBEngineError::Generico,
                             QStringLiteral("Un número es mayor de lo que admite su campo. Corríjalo y vuelva a intentarlo.")
                                 + causa);
    // A duplicate key has its own kind, so callers can tell it from other failures; the whole
    // server message is kept.
    if (estado == QLatin1String("23505"))
        throw EDBEngineError(EDBEngineError::ClaveDuplicada,
                             QStringLiteral("Violación de clave: ya existe un registro con esa clave (%1).").arg(e.mensaje()));
    // A wait for another seat's transaction that ran out (statement time-out, lock time-out, deadlock).
    if (estado == QLatin1String("57014") || estado == QLatin1String("55P03") || estado == QLatin1String("40P01"))
        throw EDBEngineError(TablaOcupada,
                             QStringLiteral("Otro puesto está grabando en la misma tabla y no termina: puede haberse "
                                            "quedado detenido. La operación no se ha hecho. Espere unos segundos y "
                                            "vuelva a intentarlo.\n%1")
                                 .arg(e.mensaje()));
    throw EDBEngineError(EDBEngineError::Generico, e.mensaje());
}
} // namespace

// comoMotor never returns, so the catch needs no return. Only server errors are translated; other
// exceptions pass through as they are.
servidor::Resultado ejecutaServidor(servidor::Conexion& c, const QString& sql, const QList<QVariant>& params)
{
    try {
        return c.ejecuta(sql, params);
    } catch (const servidor::ErrorServidor& e) {
        comoMotor(e, c);
    }
}

servidor::Resultado ejecutaPreparadaServidor(servidor::Conexion& c, const QString& sql, const QList<QVariant>& params)
{
    try {
        return c.ejecutaPreparada(sql, params);
    } catch (const servidor::ErrorServidor& e) {
        comoMotor(e, c);
    }
}

void ejecutaTextoServidor(servidor::Conexion& c, const QString& sql)
{
    try {
        c.ejecutaTexto(sql);
    } catch (const servidor::ErrorServidor& e) {
        comoMotor(e, c);
    }
}

// Chooses by the column's type oid; text, varchar and any oid not listed read as String.
FieldType tipoColumnaServidor(const servidor::Resultado& r, int col)
{
    switch (PQftype(r.get(), col)) {
    case kBool: return FieldType::Boolean;
    case kBytea: return FieldType::Graphic;
    case kInt2: case kInt4: case kInt8: return FieldType::Integer;
    case kFloat4: case kFloat8: case kNumeric: return FieldType::Float;
    case kDate: return FieldType::Date;
    default: return FieldType::String;
    }
}

namespace {
// Gives 0 when the text starts with no number.
double numero(const char* s) { return std::strtod(s, nullptr); }
}

// Reads a value sent as text as the asked type. Integers are rounded from a double, so "3.6" gives
// 4, and a boolean gives 1 or 0; a value that fits in int is an int, else qint64 (3000000000 stays
// qint64). A boolean read as text is "1" or "0", as the files keep it.
QVariant valorServidor(const servidor::Resultado& r, int fila, int col, FieldType t)
{
    pg_result* p = r.get();
    if (PQgetisnull(p, fila, col))
        return {};
    const char* s = PQgetvalue(p, fila, col);
    const int n = PQgetlength(p, fila, col);
    const Oid tipo = PQftype(p, col);
    switch (t) {
    case FieldType::Boolean:
        return tipo == kBool ? QVariant(s[0] == 't') : QVariant(numero(s) != 0);
    case FieldType::Integer:
    case FieldType::AutoInc: {
        const qint64 v = tipo == kBool ? (s[0] == 't') : qint64(std::llround(numero(s)));
        return v >= INT_MIN && v <= INT_MAX ? QVariant(int(v)) : QVariant(v);
    }
    case FieldType::Float:
    case FieldType::Currency:
        return numero(s);
    case FieldType::Date:
        return QDate::fromString(QString::fromLatin1(s, qMin(n, 10)), Qt::ISODate);
    case FieldType::Graphic: {
        size_t largo = 0;
        // The unescaped bytes are allocated by the library: they are copied into the array and
        // then freed with PQfreemem.
        unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(s), &largo);
        QByteArray a(reinterpret_cast<const char*>(b), qsizetype(largo));
        PQfreemem(b);
        return a;
    }
    case FieldType::String:
    case FieldType::Memo:
        if (tipo == kBool)
            return QString::fromLatin1(s[0] == 't' ? "1" : "0");
        return QString::fromUtf8(s, n);
    }
    // Any other field type comes back as UTF-8 text.
    return QString::fromUtf8(s, n);
}

namespace {
// Fills a store cell by the server column's own type; the asked type t counts only for text
// columns. The cell is emptied first, so a NULL leaves it empty. Integers go through strtoll,
// exact over the whole int8 range.
void llena(Almacen& a, Celda& c, const servidor::Resultado& r, int fila, int col, FieldType t)
{
    pg_result* p = r.get();
    c = Celda();
    if (PQgetisnull(p, fila, col))
        return;
    const char* s = PQgetvalue(p, fila, col);
    const int n = PQgetlength(p, fila, col);
    switch (PQftype(p, col)) {
    case kBool:
        c.tipo = Celda::Entero;
        c.i = s[0] == 't';
        return;
    case kInt2: case kInt4: case kInt8:
        c.tipo = Celda::Entero;
        c.i = std::strtoll(s, nullptr, 10);
        return;
    case kFloat4: case kFloat8: case kNumeric:
        c.tipo = Celda::Real;
        c.d = numero(s);
        return;
    case kBytea:
        a.ponBlob(c, valorServidor(r, fila, col, FieldType::Graphic).toByteArray());
        return;
    case kDate:
        a.ponTexto(c, s, n, FieldType::Date);
        return;
    default:
        a.ponTexto(c, s, n, t);
        return;
    }
}
} // namespace

// Appends a store row from result row fila: store column c takes result column desde + c, and
// tipos is indexed by store column, so it needs one entry per store column. The row is marked
// ready only once every cell is filled.
int agregaServidor(Almacen& a, const servidor::Resultado& r, int fila, const std::vector<FieldType>& tipos, int desde)
{
    const int f = a.agregaFila();
    for (int c = 0; c < a.columnas(); ++c)
        llena(a, a.celdaEditable(f, c), r, fila, desde + c, tipos[size_t(c)]);
    a.filaLista(f);
    return f;
}

// Same as agregaServidor, overwriting an existing store row in place.
void reemplazaServidor(Almacen& a, int filaAlmacen, const servidor::Resultado& r, int fila,
                       const std::vector<FieldType>& tipos, int desde)
{
    for (int c = 0; c < a.columnas(); ++c)
        llena(a, a.celdaEditable(filaAlmacen, c), r, fila, desde + c, tipos[size_t(c)]);
    a.filaLista(filaAlmacen);
}

// Being marked connected is not enough; one round trip decides, and any engine error counts as a
// dead session.
bool sesionViva(SesionServidor& s)
{
    if (!s.conectada())
        return false;
    try {
        s.con->ejecutaTexto(QStringLiteral("SELECT 1"));
        return true;
    } catch (const Excepcion&) {
        return false;
    }
}

// Forgets the transaction before anything else, so no later rollback is sent for it. The commit is
// refused when no transaction was begun, the connection was replaced or lost, or the server no
// longer holds an open block (a failed statement leaves it aborted); then the remains are rolled
// back on that same connection while it is up.
void confirmaServidor(BaseServidor& b)
{
    servidor::Conexion* c = b.enTransaccion;
    b.enTransaccion = nullptr;
    if (!c || c != b.con.get() || !c->conectada() || PQtransactionStatus(c->get()) != PQTRANS_INTRANS) {
        if (c == b.con.get() && c && c->conectada()) {
            try {
                c->ejecutaTexto(QStringLiteral("ROLLBACK"));
            } catch (const Excepcion&) {
            }
        }
        throw EDBEngineError(EDBEngineError::Generico,
                             QStringLiteral("La operación no se ha grabado: el servidor «%1» la deshizo entera (se "
                                            "perdió la conexión o falló una de sus partes). Los datos del servidor "
                                            "están como antes; vuelva a intentarlo.")
                                 .arg(b.con ? b.con->servidor() : QString()));
    }
    ejecutaTextoServidor(*c, QStringLiteral("COMMIT"));
}

void aseguraBase(SesionServidor& s, BaseServidor& b)
{
    // A dead connection is never replaced under a transaction.
    if (b.enTransaccion)
        return;   // never under a transaction: its statements fail with the lost connection
    if (b.con && b.con->conectada()) {
        try {
            b.con->ejecutaTexto(QStringLiteral("SELECT 1"));
            return;
        } catch (const Excepcion&) {
            // A probe that failed on a connection still up is a real error and is thrown again;
            // only a lost connection is replaced.
            if (b.con->conectada())
                throw;
        }
    }
    auto c = std::make_unique<servidor::Conexion>(s.cadena);
    // The new connection gets the schema's search path before it replaces the old one, so a
    // failure here leaves b.con as it was.
    ejecutaTextoServidor(*c, QStringLiteral("SET search_path TO %1").arg(ident(b.esquema)));
    b.con = std::move(c);
}

} // namespace motor::interno
