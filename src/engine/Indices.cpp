#include "engine/Indices.h"

#include "engine/Interno.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

namespace motor {

using namespace interno;

namespace {

// Rows ANALYZE reads per index when it runs while a company is opened (other
// seats may be waiting): an estimate is enough for the planner's choices.
constexpr int kMuestraApertura = 2000;
// Statistics this many times off the table's size are taken again, once
// either count reaches kFilasMinimas. A table without any gets them as soon
// as it has rows: the planner assumes every table without statistics is
// large, and then sorts a list by a master's name instead of walking its index.
constexpr qint64 kDesfase = 4;
constexpr qint64 kFilasMinimas = 100;
// How long an open waits for another seat's write before leaving the file as it is.
constexpr int kEsperaApertura = 250;

// The table files' format: 2 since the sort keys (no COLLATE ES).
constexpr int kVersionClaves = 2;

struct Registro {
    QMutex cerrojo;
    QHash<QString, TableDef> tablas;   // lower-case table name
    QSet<QString> vistos;              // files checked by this process
    QHash<QString, ClavesTabla> claves;   // lower-case table name
    // Every registered field's name by its lower case; empty where two
    // tables spell it differently.
    QHash<QString, QString> campos;
};
Registro& registro()
{
    static Registro r;
    return r;
}

QString texto(sqlite3_stmt* st, int i)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
}

QString nombreTabla(sqlite3* db)
{
    Sentencia s(db, QStringLiteral("SELECT nombre FROM _tabla"));
    return s.paso() ? texto(s, 0) : QString();
}

QSet<QString> indicesExistentes(sqlite3* db)
{
    QSet<QString> r;
    Sentencia s(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"));
    while (s.paso())
        r.insert(texto(s, 0).toLower());
    return r;
}

QSet<QString> columnas(sqlite3* db, const QString& tabla)
{
    QSet<QString> r;
    Sentencia s(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    enlaza(s, 1, tabla);
    while (s.paso())
        r.insert(texto(s, 0).toLower());
    return r;
}

// Rows of the table as its rowids count them (no scan), and as its
// statistics last counted them (-1 when it has none).
qint64 filas(sqlite3* db, const QString& tabla)
{
    Sentencia s(db, QStringLiteral("SELECT coalesce(max(rowid), 0) FROM %1").arg(ident(tabla)));
    return s.paso() ? sqlite3_column_int64(s, 0) : 0;
}

qint64 filasEstadistica(sqlite3* db, const QString& tabla)
{
    {
        Sentencia s(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_stat1'"));
        if (!s.paso())
            return -1;
    }
    Sentencia s(db, QStringLiteral("SELECT stat FROM sqlite_stat1 WHERE tbl = ? COLLATE NOCASE"));
    enlaza(s, 1, tabla);
    qint64 r = -1;
    while (s.paso())
        r = std::max(r, texto(s, 0).section(QLatin1Char(' '), 0, 0).toLongLong());
    return r;
}

void analiza(sqlite3* db, const QString& tabla, int muestra)
{
    ejecuta(db, QStringLiteral("PRAGMA analysis_limit=%1; ANALYZE %2").arg(muestra).arg(ident(tabla)));
}

// Creates each missing index in a write transaction of its own, so another
// seat waits for one index at most; indexes over fields an older file lacks
// are left out. The number created.
int creaFaltan(sqlite3* db, const TableDef& def)
{
    const QSet<QString> hay = indicesExistentes(db);
    const QSet<QString> cols = columnas(db, def.name);
    int creados = 0;
    for (const IndexDef& i : def.indexes) {
        if (hay.contains(i.name.toLower()))
            continue;
        if (std::any_of(i.fields.cbegin(), i.fields.cend(), [&](const QString& f) { return !cols.contains(f.toLower()); }))
            continue;
        ejecuta(db, QStringLiteral("BEGIN IMMEDIATE"));
        try {
            ejecuta(db, sqlIndice(def, i));
            ejecuta(db, QStringLiteral("COMMIT"));
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        ++creados;
    }
    return creados;
}

// Adds the kept row count to a file made without it (or whose triggers
// were dropped), counting the rows in the same write transaction.
void completaCuenta(sqlite3* db, const QString& tabla)
{
    if (filasGuardadas(db, QStringLiteral("main"), tabla) >= 0)
        return;
    ejecuta(db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        if (filasGuardadas(db, QStringLiteral("main"), tabla) < 0)   // another seat may have added it meanwhile
            creaCuenta(db, tabla);
        ejecuta(db, QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

int versionFichero(sqlite3* db)
{
    Sentencia s(db, QStringLiteral("SELECT version FROM _tabla"));
    return s.paso() ? sqlite3_column_int(s, 0) : 0;
}

// The text columns of the file's own key field and one-field indexes.
QStringList clavesDelFichero(sqlite3* db, const QString& tabla)
{
    const ClavesTabla c = leeClaves(db, QStringLiteral("main"), tabla);
    QStringList r;
    QString clave;
    {
        Sentencia s(db, QStringLiteral("SELECT clave FROM _tabla"));
        if (s.paso())
            clave = texto(s, 0);
    }
    if (c.textos.contains(clave.toLower()))
        r << clave;
    Sentencia s(db, QStringLiteral("SELECT il.name FROM pragma_index_list(?1) l, pragma_index_info(l.name) il"
                                   " WHERE (SELECT count(*) FROM pragma_index_info(l.name)) = 1"));
    enlaza(s, 1, tabla);
    while (s.paso()) {
        const QString n = texto(s, 0);
        if (c.textos.contains(n.toLower()) && !r.contains(n, Qt::CaseInsensitive))
            r << n;
    }
    return r;
}

// Converts a file made before the sort keys, in one write transaction:
// the table is rebuilt without COLLATE ES (rowids, rows, indexes, triggers
// and the AUTOINCREMENT counter kept), its key columns added and filled
// (those of camposDef, and of the file's own key and one-field indexes but
// the join codes sinClave), and the version mark set. The same transaction
// rebuilds every index, ordered now byte-wise, so no index is ever read in
// the old order.
void convierte(sqlite3* db, const QString& tabla, const QStringList& camposDef, const QStringList& sinClave = {})
{
    if (versionFichero(db) >= kVersionClaves)
        return;
    ejecuta(db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        if (versionFichero(db) >= kVersionClaves) {   // another seat did it meanwhile
            ejecuta(db, QStringLiteral("COMMIT"));
            return;
        }
        static const QRegularExpression colacion(QStringLiteral(R"(\s+COLLATE\s+(?:"ES"|'ES'|\[ES\]|`ES`|ES)(?![\w]))"),
                                                 QRegularExpression::CaseInsensitiveOption);
        QString sqlTabla;
        QStringList otros;   // its indexes and triggers
        {
            Sentencia s(db, QStringLiteral("SELECT type, sql FROM sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE"
                                           " AND sql IS NOT NULL ORDER BY type = 'trigger'"));
            enlaza(s, 1, tabla);
            while (s.paso()) {
                QString sql = texto(s, 1);
                sql.replace(colacion, QString());
                if (texto(s, 0) == QLatin1String("table"))
                    sqlTabla = sql;
                else
                    otros << sql;
            }
        }
        const int abre = int(sqlTabla.indexOf(QLatin1Char('(')));
        if (abre < 0)
            throw EDBEngineError(EDBEngineError::Generico, QStringLiteral("'%1' no es una tabla.").arg(tabla));
        QStringList columnas;
        bool aliasFila = false;   // an INTEGER PRIMARY KEY column is the rowid itself
        {
            Sentencia s(db, QStringLiteral("SELECT name, upper(type), pk FROM pragma_table_info(?1)"));
            enlaza(s, 1, tabla);
            while (s.paso()) {
                columnas << ident(texto(s, 0));
                aliasFila = aliasFila || (sqlite3_column_int(s, 2) == 1 && texto(s, 1) == QLatin1String("INTEGER"));
            }
        }
        qint64 secuencia = -1;
        {
            Sentencia s(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'"));
            if (s.paso()) {
                Sentencia q(db, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?1 COLLATE NOCASE"));
                enlaza(q, 1, tabla);
                if (q.paso())
                    secuencia = sqlite3_column_int64(q, 0);
            }
        }
        const QString nueva = ident(tabla + QStringLiteral("__nueva"));
        const QString t = ident(tabla);
        const QString cols = columnas.join(QStringLiteral(", "));
        ejecuta(db, QStringLiteral("CREATE TABLE %1 %2").arg(nueva, sqlTabla.mid(abre)));
        const QString fila = aliasFila ? QString() : QStringLiteral("rowid, ");
        ejecuta(db, QStringLiteral("INSERT INTO %1 (%4%2) SELECT %4%2 FROM %3 ORDER BY rowid").arg(nueva, cols, t, fila));
        ejecuta(db, QStringLiteral("DROP TABLE %1").arg(t));
        ejecuta(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(nueva, t));
        for (const QString& sql : std::as_const(otros))
            ejecuta(db, sql);
        if (secuencia >= 0) {
            Sentencia s(db, QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?1) WHERE name = ?2"));
            sqlite3_bind_int64(s, 1, secuencia);
            enlaza(s, 2, tabla);
            s.paso();
        }
        QStringList campos = camposDef;
        for (const QString& c : clavesDelFichero(db, tabla))
            if (!campos.contains(c, Qt::CaseInsensitive) && !sinClave.contains(c, Qt::CaseInsensitive))
                campos << c;
        creaClaves(db, tabla, campos);
        {
            Sentencia s(db, QStringLiteral("UPDATE _tabla SET version = ?1"));
            sqlite3_bind_int(s, 1, kVersionClaves);
            s.paso();
        }
        ejecuta(db, QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Adds the key columns and indexes a file of today's format lacks (a field
// that gained an index, an index dropped by hand), in one write transaction.
void completaClaves(sqlite3* db, const QString& tabla, const QStringList& campos)
{
    const QSet<QString> hay = indicesExistentes(db);
    const QSet<QString> cols = columnas(db, tabla);
    const QSet<QString> textos = leeClaves(db, QStringLiteral("main"), tabla).textos;
    bool falta = false;
    for (const QString& c : campos)
        falta = falta || (textos.contains(c.toLower())
                          && (!cols.contains(columnaClave(c).toLower())
                              || !hay.contains((tabla + QLatin1Char('_') + columnaClave(c)).toLower())));
    if (!falta)
        return;
    ejecuta(db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        creaClaves(db, tabla, campos);
        ejecuta(db, QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Fills the keys another program left null, in one write transaction, only
// when there are some (each found by its key index).
void rellenaClaves(sqlite3* db, const QString& tabla)
{
    const ClavesTabla c = leeClaves(db, QStringLiteral("main"), tabla);
    QStringList faltan;
    QStringList columnas;
    {
        Sentencia s(db, QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
        enlaza(s, 1, tabla);
        while (s.paso())
            columnas << texto(s, 0);
    }
    for (const QString& col : std::as_const(columnas)) {
        if (!c.claves.contains(col.toLower()))
            continue;
        Sentencia s(db, QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NULL LIMIT 1").arg(ident(tabla), ident(columnaClave(col))));
        if (s.paso())
            faltan << col;
    }
    if (faltan.isEmpty())
        return;
    ejecuta(db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        for (const QString& col : std::as_const(faltan))
            ejecuta(db, QStringLiteral("UPDATE %1 SET %2 = clave_es(%3) WHERE %2 IS NULL")
                            .arg(ident(tabla), ident(columnaClave(col)), ident(col)));
        ejecuta(db, QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// The row count, indexes, then statistics when they were added or no longer match.
void completa(sqlite3* db, const TableDef& def, int muestra)
{
    QStringList sinClave;
    for (const FieldDef& f : def.fields)
        if (f.joinOnly)
            sinClave << f.name;
    convierte(db, def.name, camposConClave(def), sinClave);
    completaClaves(db, def.name, camposConClave(def));
    rellenaClaves(db, def.name);
    completaCuenta(db, def.name);
    const int creados = creaFaltan(db, def);
    const qint64 n = filas(db, def.name);
    const qint64 e = filasEstadistica(db, def.name);
    const bool desfasada = e >= 0 ? std::max(n, e) >= kFilasMinimas && (n > e * kDesfase || e > n * kDesfase)
                                  : n > 0;
    if (creados > 0 || desfasada)
        analiza(db, def.name, muestra);
}

sqlite3* abreFichero(const QString& ruta)
{
    sqlite3* db = abre(ruta, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    try {
        // Rollback journal and fsync on commit, as every writer of the engine.
        ejecuta(db, QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL"));
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    return db;
}

} // namespace

namespace interno {

QString sqlIndice(const TableDef& def, const IndexDef& indice)
{
    QStringList campos;
    for (const QString& f : indice.fields)
        campos << ident(f);
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
        .arg(ident(indice.name), ident(def.name), campos.join(QStringLiteral(", ")));
}

void creaIndices(sqlite3* db, const TableDef& def)
{
    for (const IndexDef& i : def.indexes)
        ejecuta(db, sqlIndice(def, i));
}

QString columnaClave(const QString& campo) { return campo + QStringLiteral("__k"); }

QStringList camposConClave(const TableDef& def)
{
    QStringList r;
    for (const FieldDef& f : def.fields) {
        const bool clave = f.name.compare(def.keyField, Qt::CaseInsensitive) == 0;
        if (f.type != FieldType::String || (f.joinOnly && !clave))
            continue;
        bool ordena = clave;
        for (const IndexDef& i : def.indexes)
            ordena = ordena || (i.fields.size() == 1 && i.fields.front().compare(f.name, Qt::CaseInsensitive) == 0);
        if (ordena)
            r << f.name;
    }
    return r;
}

void creaClaves(sqlite3* db, const QString& tabla, const QStringList& campos)
{
    const QSet<QString> hay = columnas(db, tabla);
    const QSet<QString> textos = leeClaves(db, QStringLiteral("main"), tabla).textos;
    const QString t = ident(tabla);
    for (const QString& c : campos) {
        const QString k = ident(columnaClave(c));
        if (!textos.contains(c.toLower()))
            continue;   // a field this file lacks, or holds as no text
        if (!hay.contains(columnaClave(c).toLower()))
            ejecuta(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 BLOB").arg(t, k));
        // Plain SQL, so any tool that changes the text runs it: the key it
        // leaves stale becomes null, to be filled by the program.
        ejecuta(db, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2 ON %3"
                                   " WHEN new.%2 IS NOT old.%2 BEGIN UPDATE %3 SET %4 = NULL WHERE rowid = new.rowid; END")
                        .arg(ident(QStringLiteral("_clave_") + c), ident(c), t, k));
        ejecuta(db, QStringLiteral("UPDATE %1 SET %2 = clave_es(%3) WHERE %2 IS NULL").arg(t, k, ident(c)));
        ejecuta(db, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                        .arg(ident(tabla + QLatin1Char('_') + columnaClave(c)), t, k));
    }
}

ClavesTabla leeClaves(sqlite3* db, const QString& esquema, const QString& tabla)
{
    ClavesTabla r;
    const QString e = ident(esquema);
    {
        Sentencia s(db, QStringLiteral("SELECT version FROM %1._tabla").arg(e));
        r.nueva = s.paso() && sqlite3_column_int(s, 0) >= kVersionClaves;
    }
    QSet<QString> cols;
    Sentencia s(db, QStringLiteral("SELECT name, upper(type) FROM pragma_table_info(?1, ?2)"));
    enlaza(s, 1, tabla);
    enlaza(s, 2, esquema);
    while (s.paso()) {
        const QString n = texto(s, 0).toLower();
        const QString tipo = texto(s, 1);
        cols.insert(n);
        r.columnas << texto(s, 0);
        if (tipo.startsWith(QLatin1String("VARCHAR")) || tipo.startsWith(QLatin1String("CHAR")) || tipo.contains(QLatin1String("TEXT")))
            r.textos.insert(n);
    }
    for (const QString& c : std::as_const(cols))
        if (c.endsWith(QLatin1String("__k")) && cols.contains(c.chopped(3)))
            r.claves.insert(c.chopped(3));
    r.columnas.removeIf([&](const QString& c) {
        return c.endsWith(QLatin1String("__k"), Qt::CaseInsensitive) && r.claves.contains(c.toLower().chopped(3));
    });
    return r;
}

void apuntaClaves(const QString& tabla, const ClavesTabla& c)
{
    Registro& r = registro();
    QMutexLocker l(&r.cerrojo);
    r.claves.insert(tabla.toLower(), c);
}

void activaClaves(sqlite3* db, const QString& esquema, const QString& tabla, const ClavesTabla& c)
{
    desactivaClaves(db, esquema);
    for (const QString& col : c.claves) {
        const QString k = ident(columnaClave(col));
        const QString sobre = ident(esquema) + QLatin1Char('.') + ident(tabla);
        const QString cuerpo = QStringLiteral(" WHEN new.%1 IS NULL BEGIN UPDATE %2 SET %1 = clave_es(new.%3)"
                                              " WHERE rowid = new.rowid; END")
                                   .arg(k, ident(tabla), ident(col));
        const QString prefijo = QStringLiteral("_k_") + esquema + QLatin1Char('_') + col;
        ejecuta(db, QStringLiteral("CREATE TEMP TRIGGER %1 AFTER INSERT ON %2").arg(ident(prefijo + QStringLiteral("_alta")), sobre)
                        + cuerpo);
        ejecuta(db, QStringLiteral("CREATE TEMP TRIGGER %1 AFTER UPDATE OF %2 ON %3")
                        .arg(ident(prefijo + QStringLiteral("_cambio")), k, sobre) + cuerpo);
    }
}

void desactivaClaves(sqlite3* db, const QString& esquema)
{
    QStringList nombres;
    {
        Sentencia s(db, QStringLiteral("SELECT name FROM temp.sqlite_master WHERE type = 'trigger' AND substr(name, 1, ?1) = ?2"));
        const QString prefijo = QStringLiteral("_k_") + esquema + QLatin1Char('_');
        sqlite3_bind_int(s, 1, int(prefijo.size()));
        enlaza(s, 2, prefijo);
        while (s.paso())
            nombres << texto(s, 0);
    }
    for (const QString& n : std::as_const(nombres))
        ejecuta(db, QStringLiteral("DROP TRIGGER temp.%1").arg(ident(n)));
}

QStringList columnasSinClaves(const QString& tabla)
{
    Registro& r = registro();
    QMutexLocker l(&r.cerrojo);
    const auto it = r.claves.constFind(tabla.toLower());
    return it == r.claves.cend() || it->claves.isEmpty() ? QStringList() : it->columnas;
}

OrdenColumna ordenDe(const QString& tabla, const QString& columna)
{
    Registro& r = registro();
    QMutexLocker l(&r.cerrojo);
    const auto it = r.claves.constFind(tabla.toLower());
    if (it == r.claves.cend() || !it->nueva)
        return OrdenColumna::Propio;
    const QString c = columna.toLower();
    return it->claves.contains(c) ? OrdenColumna::Clave : it->textos.contains(c) ? OrdenColumna::Icu : OrdenColumna::Propio;
}

void creaCuenta(sqlite3* db, const QString& tabla)
{
    const QString t = ident(tabla);
    ejecuta(db, QStringLiteral("DROP TRIGGER IF EXISTS _filas_alta; DROP TRIGGER IF EXISTS _filas_baja;"
                               " CREATE TABLE IF NOT EXISTS _filas(n INTEGER NOT NULL); DELETE FROM _filas;"
                               " INSERT INTO _filas SELECT count(*) FROM %1;"
                               " CREATE TRIGGER _filas_alta AFTER INSERT ON %1 BEGIN UPDATE _filas SET n = n + 1; END;"
                               " CREATE TRIGGER _filas_baja AFTER DELETE ON %1 BEGIN UPDATE _filas SET n = n - 1; END;")
                    .arg(t));
}

qint64 filasGuardadas(sqlite3* db, const QString& esquema, const QString& tabla)
{
    const QString e = ident(esquema);
    {
        // Both triggers on this very table: without either the count is stale.
        Sentencia s(db, QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE (type = 'table' AND name = '_filas')"
                                       " OR (type = 'trigger' AND name IN ('_filas_alta', '_filas_baja')"
                                       " AND tbl_name = ? COLLATE NOCASE)").arg(e));
        enlaza(s, 1, tabla);
        if (!s.paso() || sqlite3_column_int(s, 0) != 3)
            return -1;
    }
    Sentencia s(db, QStringLiteral("SELECT min(n), count(*) FROM %1._filas").arg(e));
    if (!s.paso() || sqlite3_column_int64(s, 1) != 1 || sqlite3_column_type(s, 0) != SQLITE_INTEGER)
        return -1;
    const qint64 n = sqlite3_column_int64(s, 0);
    return n >= 0 ? n : -1;
}

namespace {

// What the first-open work was done for: the table's definition, the file
// format and this work's own version (raise it when the work changes).
constexpr int kVersionTrabajo = 1;
quint64 huellaDefinicion(const TableDef* def)
{
    QByteArray b = "claves " + QByteArray::number(kVersionClaves) + " trabajo " + QByteArray::number(kVersionTrabajo);
    b += '|' + def->name.toLower().toUtf8() + '|' + def->keyField.toUtf8();
    for (const FieldDef& f : def->fields)
        b += '|' + f.name.toUtf8() + ':' + QByteArray::number(int(f.type)) + ':' + QByteArray::number(f.size)
             + (f.required ? ":r" : "") + (f.joinOnly ? ":u" : "");
    for (const IndexDef& i : def->indexes)
        b += "|i:" + i.name.toUtf8() + ':' + i.fields.join(QLatin1Char(',')).toUtf8();
    quint64 h = 1469598103934665603ull;   // FNV-1a
    for (const char c : std::as_const(b))
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

// The "up to date" record of db's file now, read under a shared lock so no
// writer commits between the header's counter and the file's times.
QByteArray marcaLeida(sqlite3* db, const QString& ruta, quint64 para)
{
    QByteArray marca;
    ejecuta(db, QStringLiteral("BEGIN"));
    try {
        Sentencia s(db, QStringLiteral("PRAGMA schema_version"));   // takes the lock; parses no schema
        s.paso();
        marca = marcaAlDia(db, ruta, para);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    ejecuta(db, QStringLiteral("COMMIT"));
    return marca;
}

} // namespace

void completaIndices(const QString& ruta)
{
    Registro& r = registro();
    {
        QMutexLocker l(&r.cerrojo);
        if (r.vistos.contains(ruta))
            return;
        r.vistos.insert(ruta);   // one try per process: a busy file opens as it is
    }
    sqlite3* db = nullptr;
    try {
        db = abreFichero(ruta);
        sqlite3_busy_timeout(db, kEsperaApertura);
        // Files are named after their table: the definition the work is
        // for is known before the file's schema is read.
        TableDef def;
        const auto busca = [&r, &def](const QString& tabla) {
            QMutexLocker l(&r.cerrojo);
            auto it = r.tablas.constFind(tabla.toLower());
            if (it == r.tablas.cend())
                return false;
            def = *it;
            return true;
        };
        bool registrada = busca(QFileInfo(ruta).completeBaseName());
        const quint64 para = huellaDefinicion(&def);
        if (registrada && estaAlDia(ruta, marcaLeida(db, ruta, para))) {
            sqlite3_close_v2(db);
            return;
        }
        const QString nombre = nombreTabla(db);
        // A table in a file not named after it is done as before, unrecorded.
        const bool anotable = registrada && nombre.compare(def.name, Qt::CaseInsensitive) == 0;
        if (!anotable)
            registrada = busca(nombre);
        def.name = nombre;   // as the file spells it
        if (registrada)
            completa(db, def, kMuestraApertura);
        else if (!nombre.isEmpty()) {
            convierte(db, nombre, {});
            rellenaClaves(db, nombre);
            completaCuenta(db, nombre);
        }
        if (anotable)
            ponAlDia(ruta, marcaLeida(db, ruta, para));
    } catch (const Excepcion&) {
        // read-only folder, another seat writing: the count and indexes come
        // another time (until then a list counts the rows itself). A file
        // still to be converted is tried again at its next open.
        bool convertida = true;
        try {
            convertida = db && versionFichero(db) >= kVersionClaves;
        } catch (const Excepcion&) {
        }
        if (!convertida) {
            QMutexLocker l(&r.cerrojo);
            r.vistos.remove(ruta);
        }
    }
    sqlite3_close_v2(db);
}

} // namespace interno

void registerIndexes(const TableDef& def)
{
    Registro& r = registro();
    QMutexLocker l(&r.cerrojo);
    r.tablas.insert(def.name.toLower(), def);
    for (const FieldDef& f : def.fields) {
        auto it = r.campos.find(f.name.toLower());
        if (it == r.campos.end())
            r.campos.insert(f.name.toLower(), f.name);
        else if (*it != f.name)
            it->clear();
    }
    // Until a file of it is read, the table is taken as made today.
    if (!r.claves.contains(def.name.toLower())) {
        ClavesTabla c;
        c.nueva = true;
        for (const QString& f : camposConClave(def))
            c.claves.insert(f.toLower());
        for (const FieldDef& f : def.fields) {
            if (f.type == FieldType::String || f.type == FieldType::Memo)
                c.textos.insert(f.name.toLower());
            c.columnas << f.name;
        }
        r.claves.insert(def.name.toLower(), c);
    }
}

bool ensureIndexes(const QString& tableFile, const TableDef& def)
{
    sqlite3* db = nullptr;
    try {
        db = abreFichero(tableFile);
        completa(db, def, kMuestraApertura);
    } catch (const Excepcion&) {
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_close_v2(db);
    return true;
}

void analyze(const QString& tableFile)
{
    sqlite3* db = abreFichero(tableFile);
    try {
        const QString nombre = nombreTabla(db);
        if (nombre.isEmpty())
            throw EDBEngineError(EDBEngineError::Generico, QStringLiteral("'%1' no es una tabla.").arg(tableFile));
        analiza(db, nombre, 0);
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    sqlite3_close_v2(db);
}

namespace interno {
QString campoRegistrado(const QString& minusculas)
{
    Registro& r = registro();
    QMutexLocker l(&r.cerrojo);
    return r.campos.value(minusculas);
}

bool definicionRegistrada(const QString& tabla, TableDef* def)
{
    Registro& r = registro();
    QMutexLocker l(&r.cerrojo);
    auto it = r.tablas.constFind(tabla.toLower());
    if (it == r.tablas.cend())
        return false;
    *def = *it;
    return true;
}
} // namespace interno

} // namespace motor
