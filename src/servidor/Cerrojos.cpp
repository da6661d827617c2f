/*
 * Keeps a seat's locks as PostgreSQL session-level advisory locks over its Conexion. It also
 * mirrors what it holds in two local tables, so a repeated take needs no round trip and nested
 * table opens are counted. Keys come from huella64 over the lower-cased schema and table (plus the
 * record key), so every seat computes the same numbers. abre registers the seat and names the
 * session in application_name; conectados and otrosConTabla read pg_locks joined to
 * pg_stat_activity and turn those names back into user and machine. cierra drops everything in one
 * statement.
 */
#include "servidor/Cerrojos.h"

#include "servidor/Conexion.h"

namespace servidor {

Puesto::Puesto(Conexion& c) : m_c(c) {}

Puesto::~Puesto()
{
    // Without a live connection the server has already dropped every advisory lock, so there is
    // nothing to release and no statement to send.
    if (!m_c.conectada())
        return;
    try {
        // Any error is swallowed because a destructor must not throw.
        cierra();
    } catch (...) {
        // The connection's end releases them anyway.
    }
}

qint64 Puesto::clave64(const QString& esquema, const QString& tabla, const QString& clave)
{
    // The 0x1f separator keeps table and key apart: table "ab" with key "c" and table "a" with key
    // "bc" hash different texts. Schema and table are lower-cased but the key is not, so its case
    // counts.
    return huella64((esquema.toLower() + QLatin1Char('.') + tabla.toLower() + QChar(0x1f) + clave).toUtf8());
}

int Puesto::clave32(const QString& esquema, const QString& tabla)
{
    // Only the low 32 bits of the hash survive the casts, so a hash ending in 0xFFFFFFFF becomes
    // the int -1.
    return int(quint32(quint64(huella64((esquema.toLower() + QLatin1Char('.') + tabla.toLower()).toUtf8()))));
}

namespace {
// application_name holds at most 63 bytes: the user first, cut as the
// folder mode's list cuts it.
QString nombreDePuesto(const QString& usuario, const QString& equipo)
{
    // Example: user "ANA" on machine "PC1" gives "provenda:ANA@PC1". A 20-character user keeps its
    // first 14, and the whole name is cut to 60 characters.
    return (QStringLiteral("provenda:") + usuario.left(14) + QLatin1Char('@') + equipo).left(60);
}

Puesto::Info infoDe(QString n, int pid)
{
    // Reverses nombreDePuesto: "provenda:ANA@PC1" gives user "ANA" and machine "PC1". Splitting at
    // the last '@' lets a user name hold '@'; a name without '@' is all user, with an empty
    // machine.
    if (n.startsWith(QLatin1String("provenda:")))
        n = n.mid(9);
    const int a = n.lastIndexOf(QLatin1Char('@'));
    return Puesto::Info{a < 0 ? n : n.left(a), a < 0 ? QString() : n.mid(a + 1), pid};
}
} // namespace

void Puesto::renombra(const QString& usuario, const QString& equipo)
{
    // The false argument makes the name last for the session, not just the current transaction.
    m_c.ejecuta(QStringLiteral("SELECT set_config('application_name', $1, false)"), {nombreDePuesto(usuario, equipo)});
}

void Puesto::abre(const QString& usuario, const QString& equipo)
{
    if (m_abierto)
        return;
    const QString nombre = nombreDePuesto(usuario, equipo);
    // The seat's lock takes this session's pid as its second key, which is what conectados matches
    // with l.objid = l.pid. pg_advisory_lock waits rather than failing.
    m_c.ejecuta(QStringLiteral("SELECT set_config('application_name', $1, false), pg_advisory_lock($2::int, "
                               "pg_backend_pid())"),
                {nombre, ClasePuesto});
    m_abierto = true;
}

void Puesto::cierra()
{
    // When nothing is held, no statement is sent.
    if (!m_abierto && m_registros.isEmpty() && m_tablas.isEmpty())
        return;
    // Everything this session holds, in one statement.
    m_c.ejecuta(QStringLiteral("SELECT pg_advisory_unlock_all()"));
    // The local tables are cleared only after the statement succeeds; if ejecuta throws, they are
    // kept.
    m_registros.clear();
    m_tablas.clear();
    m_abierto = false;
}

QList<Puesto::Info> Puesto::conectados()
{
    // A two-int key shows as classid and objid, so objid equal to the holder's pid picks out seat
    // locks. The database filter keeps seats of other databases out of the list.
    const Resultado r = m_c.ejecuta(
        QStringLiteral("SELECT a.application_name, a.pid FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                       "WHERE l.locktype = 'advisory' AND l.objsubid = 2 AND l.classid = $1::bigint::oid "
                       "AND l.objid = l.pid AND l.granted AND l.database = "
                       "(SELECT oid FROM pg_database WHERE datname = current_database()) "
                       "ORDER BY a.backend_start, a.pid"),
        {ClasePuesto});
    QList<Info> lista;
    for (int i = 0; i < r.filas(); ++i)
        lista << infoDe(r.texto(i, 0), int(r.entero(i, 1)));
    return lista;
}

bool Puesto::tomaRegistro(const QString& esquema, const QString& tabla, const QString& clave)
{
    const qint64 k = clave64(esquema, tabla, clave);
    if (m_registros.contains(k))
        return true;   // held by this seat: never stacked on the server
    // pg_try_advisory_lock answers at once; on false nothing is recorded, so a later
    // sueltaRegistro for that key sends nothing.
    if (!m_c.ejecuta(QStringLiteral("SELECT pg_try_advisory_lock($1::bigint)"), {k}).logico(0, 0))
        return false;
    m_registros.insert(k, 1);
    return true;
}

void Puesto::sueltaRegistro(const QString& esquema, const QString& tabla, const QString& clave)
{
    const qint64 k = clave64(esquema, tabla, clave);
    // Only a key this seat recorded is unlocked on the server, so releasing one never taken costs
    // no statement.
    if (!m_registros.remove(k))
        return;
    m_c.ejecuta(QStringLiteral("SELECT pg_advisory_unlock($1::bigint)"), {k});
}

bool Puesto::abreTabla(const QString& esquema, const QString& tabla, bool exclusiva)
{
    // Shared and exclusive opens of one table are separate entries, each with its own count and
    // its own server lock.
    const QPair<int, bool> k{clave32(esquema, tabla), exclusiva};
    // operator[] inserts a zero count for an unseen key. A positive count means this seat already
    // holds that mode, so only the count grows.
    if (int& n = m_tablas[k]; n > 0) {
        ++n;
        return true;
    }
    const QString sql = exclusiva ? QStringLiteral("SELECT pg_try_advisory_lock($1::int, $2::int)")
                                  : QStringLiteral("SELECT pg_try_advisory_lock_shared($1::int, $2::int)");
    if (!m_c.ejecuta(sql, {ClaseTabla, k.first}).logico(0, 0)) {
        // Removes the zero entry inserted above, so a failed open leaves no trace.
        m_tablas.remove(k);
        return false;
    }
    m_tablas[k] = 1;
    return true;
}

void Puesto::cierraTabla(const QString& esquema, const QString& tabla, bool exclusiva)
{
    const QPair<int, bool> k{clave32(esquema, tabla), exclusiva};
    auto it = m_tablas.find(k);
    if (it == m_tablas.end())
        return;
    // Only the last close of a nesting releases the server lock: two abreTabla calls need two
    // cierraTabla calls.
    if (--it.value() > 0)
        return;
    m_tablas.erase(it);
    m_c.ejecuta(exclusiva ? QStringLiteral("SELECT pg_advisory_unlock($1::int, $2::int)")
                          : QStringLiteral("SELECT pg_advisory_unlock_shared($1::int, $2::int)"),
                {ClaseTabla, k.first});
}

QList<Puesto::Info> Puesto::otrosConTabla(const QString& esquema, const QString& tabla)
{
    // A two-int advisory key shows as classid = first, objid = second (as an
    // unsigned 32-bit oid), objsubid = 2.
    const Resultado r = m_c.ejecuta(
        QStringLiteral("SELECT DISTINCT a.application_name, a.pid, a.backend_start FROM pg_locks l "
                       "JOIN pg_stat_activity a ON a.pid = l.pid "
                       "WHERE l.locktype = 'advisory' AND l.objsubid = 2 AND l.classid = $1::bigint::oid "
                       "AND l.objid = $2::bigint::oid AND l.granted AND l.pid <> pg_backend_pid() AND l.database = "
                       "(SELECT oid FROM pg_database WHERE datname = current_database()) "
                       "ORDER BY a.backend_start, a.pid"),
        {ClaseTabla, qint64(quint32(clave32(esquema, tabla)))});
    QList<Info> lista;
    for (int i = 0; i < r.filas(); ++i)
        lista << infoDe(r.texto(i, 0), int(r.entero(i, 1)));
    return lista;
}

} // namespace servidor
