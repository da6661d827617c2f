#include "engine/Indices.h"

#include "engine/Interno.h"

#include <QHash>
#include <QMutex>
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

struct Registro {
    QMutex cerrojo;
    QHash<QString, TableDef> tablas;   // lower-case table name
    QSet<QString> vistos;              // files checked by this process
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

// The row count, indexes, then statistics when they were added or no longer match.
void completa(sqlite3* db, const TableDef& def, int muestra)
{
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
        const QString nombre = nombreTabla(db);
        TableDef def;
        bool registrada = false;
        {
            QMutexLocker l(&r.cerrojo);
            auto it = r.tablas.constFind(nombre.toLower());
            if (it != r.tablas.cend()) {
                def = *it;
                registrada = true;
            }
        }
        def.name = nombre;   // as the file spells it
        if (registrada)
            completa(db, def, kMuestraApertura);
        else if (!nombre.isEmpty())
            completaCuenta(db, nombre);
    } catch (const Excepcion&) {
        // read-only folder, another seat writing: the count and indexes come
        // another time (until then a list counts the rows itself)
    }
    sqlite3_close_v2(db);
}

} // namespace interno

void registerIndexes(const TableDef& def)
{
    Registro& r = registro();
    QMutexLocker l(&r.cerrojo);
    r.tablas.insert(def.name.toLower(), def);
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

} // namespace motor
