// Consistent copies of several table files at once, and the checks of a
// table file: what a backup and its verification ask of the engine.
#include "engine/Interno.h"
#include "engine/Servidor.h"

#include <QFile>

#include <cstring>

namespace motor {

using namespace interno;

namespace {

// Every line of a PRAGMA check, "ok" when sound; SQLite's message when the
// check itself cannot run.
QString lineasPragma(sqlite3* db, const QString& sql)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray u = sql.toUtf8();
    if (sqlite3_prepare_v2(db, u.constData(), -1, &st, nullptr) != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(db));
    QStringList lineas;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        lineas << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    if (rc != SQLITE_DONE)
        lineas << QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return lineas.join(QStringLiteral("; "));
}

int comparaBytes(void*, int n1, const void* a, int n2, const void* b)
{
    const int r = std::memcmp(a, b, size_t(qMin(n1, n2)));
    return r != 0 ? r : n1 - n2;
}

} // namespace

struct Snapshot::Impl {
    QList<sqlite3*> con;
    QString fichero;
    QString causa;
};

Snapshot::Snapshot() : d(std::make_unique<Impl>()) {}

Snapshot::~Snapshot() { release(); }

Snapshot::Result Snapshot::take(const QStringList& tableFiles)
{
    release();
    d->fichero.clear();
    d->causa.clear();
    auto falla = [this](Result r, const QString& f, sqlite3* db) {
        d->fichero = f;
        d->causa = QString::fromUtf8(sqlite3_errmsg(db));
        release();
        return r;
    };
    for (const QString& f : tableFiles) {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(f.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        d->con << db;
        if (rc != SQLITE_OK)
            return falla(Result::CannotOpen, f, db);
        sqlite3_busy_timeout(db, 0);
        rc = sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            return falla(Result::Busy, f, db);
        if (rc != SQLITE_OK)
            return falla(Result::CannotRead, f, db);
    }
    return Result::Taken;
}

void Snapshot::release()
{
    for (sqlite3* db : d->con) {
        if (db && !sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
    }
    d->con.clear();
}

QString Snapshot::failedFile() const { return d->fichero; }
QString Snapshot::cause() const { return d->causa; }

void Snapshot::copy(int i, const QString& to) const
{
    QFile::remove(to);
    sqlite3* dest = nullptr;
    int rc = sqlite3_open_v2(to.toUtf8().constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString fallo;
    if (rc == SQLITE_OK) {
        sqlite3_backup* b = sqlite3_backup_init(dest, "main", d->con.at(i), "main");
        if (!b) {
            fallo = QString::fromUtf8(sqlite3_errmsg(dest));
        } else {
            // The source is inside its read transaction: the backup reads
            // that snapshot and no writer can change it meanwhile.
            rc = sqlite3_backup_step(b, -1);
            sqlite3_backup_finish(b);
            if (rc != SQLITE_DONE)
                fallo = QString::fromUtf8(sqlite3_errstr(rc == SQLITE_OK ? sqlite3_errcode(dest) : rc));
        }
    } else {
        fallo = QString::fromUtf8(dest ? sqlite3_errmsg(dest) : sqlite3_errstr(rc));
    }
    if (fallo.isEmpty() && sqlite3_exec(dest, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
        fallo = QString::fromUtf8(sqlite3_errmsg(dest));
    if (sqlite3_close(dest) != SQLITE_OK && fallo.isEmpty())
        fallo = QStringLiteral("no se ha podido cerrar la copia");
    if (!fallo.isEmpty()) {
        QFile::remove(to);
        throw EInOutError(fallo);
    }
}

QString quickCheck(const QString& tableFile)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(tableFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const QString e = QString::fromUtf8(db ? sqlite3_errmsg(db) : "sin memoria");
        sqlite3_close(db);
        return e;
    }
    // The structural check compares no keys: a byte-wise stand-in for the
    // collation ES is enough to prepare it.
    sqlite3_create_collation(db, "ES", SQLITE_UTF8, nullptr, comparaBytes);
    const QString r = lineasPragma(db, QStringLiteral("PRAGMA quick_check"));
    sqlite3_close(db);
    return r;
}

QString Database::integrityCheck(const QString& fileName)
{
    if (interno::servidorDe(*this))
        return QStringLiteral("ok");   // the server keeps its own pages
    // On this connection, which knows the Spanish collation the indexes are
    // ordered by: a byte order would report sound tables as damaged.
    QString esquema = schemaName(fileName);
    if (esquema.isEmpty())
        throw EDBEngineError(EDBEngineError::Generico,
                             QStringLiteral("No se encuentra la tabla '%1' en '%2'.").arg(fileName, path()));
    esquema.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return lineasPragma(conexion(*this), QStringLiteral("PRAGMA \"%1\".integrity_check").arg(esquema));
}

} // namespace motor
