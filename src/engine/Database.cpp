#include "engine/Interno.h"
#include "engine/Indices.h"
#include "engine/Servidor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPointer>
#include <QThread>
#include <QSet>
#include <QUuid>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>

namespace motor {

using namespace interno;

namespace {

bool esSqlite(const QString& ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

bool candidato(const QString& f)
{
    return !f.endsWith(QLatin1String("-journal"), Qt::CaseInsensitive) && !f.startsWith(QLatin1Char('.'));
}

struct Adjunto {
    QString alias;     // schema name
    QString tabla;     // table inside the file
    QString ruta;      // canonical path
    quint64 uso = 0;   // last use, for choosing which one to detach
    ClavesTabla claves;
    bool conDisparadores = false;   // its sort-key TEMP triggers exist
};

// SQLite allows 10 attached files per connection. A query over a company
// needs at most a handful at once: attach on demand, keep up to kEnUso, and
// detach the least recently used beyond that. The rest of the limit stays
// free (VACUUM of an attached file takes one slot of its own).
constexpr int kEnUso = 8;

// Identifier-like words of a statement (string literals skipped), lower case.
QSet<QString> palabras(const QString& sql)
{
    QSet<QString> r;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'')) {
            for (++i; i < n; ++i) {
                if (sql.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < n && sql.at(i + 1) == QLatin1Char('\'')) {
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
            }
        } else if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            const qsizetype ini = i;
            while (i < n && (sql.at(i).isLetterOrNumber() || sql.at(i) == QLatin1Char('_')))
                ++i;
            r.insert(sql.mid(ini, i - ini).toLower());
        } else {
            ++i;
        }
    }
    return r;
}

// The main database of a folder's connection: an empty file in the folder
// itself, shared by every seat. SQLite commits the attached table files of
// one transaction atomically only when the main database is a file (and no
// journal is WAL): the super-journal that decides, after a crash, whether
// the transaction committed is written beside it, in the folder that every
// seat reaches, so whichever seat next opens a table file rolls back or keeps
// every file alike. A folder that cannot be written gets an in-memory main
// database: nothing can be written there anyway.
sqlite3* abreTransacciones(const QString& carpeta)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    const QString ruta = QDir(carpeta).filePath(NombreTransacciones);
    sqlite3* db = nullptr;
    try {
        db = abre(ruta, flags | SQLITE_OPEN_CREATE);
        if (sqlite3_db_readonly(db, "main") != 1) {
            ejecuta(db, QStringLiteral("PRAGMA main.journal_mode=DELETE; PRAGMA main.synchronous=FULL"));
            return db;
        }
    } catch (const EDBEngineError&) {
    }
    sqlite3_close_v2(db);
    return abre(QStringLiteral(":memory:"), flags | SQLITE_OPEN_CREATE);
}

} // namespace

namespace {
std::mutex mPausaPreparacion;
std::function<void(int, const QString&)> pausaPrep;

void pausaPreparacion(int punto, const QString& ruta)
{
    std::function<void(int, const QString&)> f;
    {
        std::lock_guard<std::mutex> l(mPausaPreparacion);
        f = pausaPrep;
    }
    if (f)
        f(punto, ruta);
}
} // namespace

void interno::ponPausaPreparacion(std::function<void(int, const QString&)> pausa)
{
    std::lock_guard<std::mutex> l(mPausaPreparacion);
    pausaPrep = std::move(pausa);
}

// The files prepareFiles() readies: a thread does each file's first-attach
// work (path-based, on connections of its own), the caller's thread attaches.
// Each file is readied by one of them only: the caller's attach of a file
// waits while the thread has it in hand, and takes a file the thread has not
// reached, which the thread then skips. The thread converting a file the
// caller reads would keep its write lock past the read's time-out, reported
// as another seat that does not finish.
struct Preparacion {
    QStringList ficheros;   // file names of the folder, in order
    QStringList rutas;      // their canonical paths
    std::mutex m;
    std::condition_variable cv;
    int hechas = 0;         // files the thread is done with (ok or not)
    QString enCurso;        // the path it works on now
    QSet<QString> tomadas;  // paths the caller's thread readies itself
    bool parar = false;
    int adjuntadas = 0;     // files the caller's thread has taken
    std::thread hilo;

    void trabaja()
    {
        for (int i = 0; i < rutas.size(); ++i) {
            {
                std::lock_guard<std::mutex> l(m);
                if (parar)
                    break;
                if (tomadas.contains(rutas.at(i))) {
                    hechas = i + 1;
                    cv.notify_all();
                    continue;
                }
                enCurso = rutas.at(i);
            }
            pausaPreparacion(1, rutas.at(i));
            try {
                verificaIntegridad(rutas.at(i));
                completaIndices(rutas.at(i));
            } catch (...) {
                // unchecked: its attach checks it again and says why it fails
            }
            pausaPreparacion(2, rutas.at(i));
            std::lock_guard<std::mutex> l(m);
            enCurso.clear();
            hechas = i + 1;
            cv.notify_all();
        }
        {
            std::lock_guard<std::mutex> l(m);
            enCurso.clear();
            cv.notify_all();
        }
        pausaPreparacion(4, QString());
    }

    // An attach of ruta waits for the thread's work on it, not to repeat it,
    // and keeps the thread off it from then on.
    void espera(const QString& ruta)
    {
        {
            std::unique_lock<std::mutex> l(m);
            cv.wait(l, [&] { return enCurso != ruta; });
            tomadas.insert(ruta);
        }
        pausaPreparacion(3, ruta);
    }

    ~Preparacion()
    {
        {
            std::lock_guard<std::mutex> l(m);
            parar = true;
        }
        if (hilo.joinable())
            hilo.join();   // at most the file in hand
    }
};

struct Database::Impl {
    std::unique_ptr<Preparacion> preparacion;
    QPointer<Session> session;   // may go before the database (sibling objects)
    QString name;
    QString path;
    sqlite3* db = nullptr;
    QMap<QString, Adjunto> adjuntos;      // lower-case file name -> attachment
    QMap<QString, QString> catalogo;      // lower-case table name -> file name of the folder
    QList<QPointer<Dataset>> datasets;
    quint64 reloj = 0;
    QStringList registrada;   // this folder's names in the lock area while open
    std::unique_ptr<BaseServidor> srv;   // server mode: the schema's connection
    // Until the connection first writes, attached files get no sort-key
    // triggers (a read-only process never creates them); from then on each
    // attach creates its own at once.
    bool escribe = false;

    void activaEscritura()
    {
        // Inside a transaction (a deferred one: a write transaction begins
        // IMMEDIATE, which activates before it) a rollback would drop them:
        // made for this write, and again at the next.
        const bool fuera = sqlite3_get_autocommit(db) != 0;
        for (Adjunto& a : adjuntos)
            if (!a.conDisparadores) {
                activaClaves(db, a.alias, a.tabla, a.claves);
                a.conDisparadores = fuera;
            }
        if (fuera)
            escribe = true;
        else
            esperaEscritura();
    }
    void esperaEscritura()
    {
        if (!escribe)
            enEsperaDeEscritura(db, [this] { activaEscritura(); });
    }

    // The tables of the schema, each by its own name (the session's list of
    // table files names them); how many.
    int leeTablasServidor(BaseServidor& b)
    {
        const servidor::Resultado r = ejecutaServidor(
            *b.con, QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = $1 "
                                   "AND table_name NOT LIKE '\\_%'"),
            {b.esquema});
        QHash<QString, QString> nombres;
        if (session)
            for (const QString& f : session->tableFiles())
                nombres.insert(QFileInfo(f).completeBaseName().toLower(), QFileInfo(f).completeBaseName());
        b.tablas.clear();
        for (int i = 0; i < r.filas(); ++i) {
            const QString t = r.texto(i, 0);
            QString propio = nombres.value(t);
            if (propio.isEmpty())
                propio = t.left(1).toUpper() + t.mid(1);
            b.tablas.insert(t, propio);
        }
        return r.filas();
    }

    // Server mode: connects to the schema the folder stands for.
    void abreServidor(SesionServidor& ss)
    {
        auto b = std::make_unique<BaseServidor>();
        b->esquema = ss.esquemaDe(path);
        b->con = std::make_unique<servidor::Conexion>(ss.cadena);
        if (leeTablasServidor(*b) == 0)
            throw EDBEngineError(EDBEngineError::Generico,
                                 QStringLiteral("No existen en el servidor «%1» los datos de '%2' (esquema %3).")
                                     .arg(b->con->servidor(), path, b->esquema));
        ejecutaTextoServidor(*b->con, QStringLiteral("SET search_path TO %1").arg(ident(b->esquema)));
        srv = std::move(b);
    }

    // A file the folder may attach: a table file named by the session's list,
    // or, with no list, any table file (its own table name is checked on attach).
    bool permitido(const QString& fichero) const
    {
        if (!session || session->tableFiles().isEmpty())
            return true;
        for (const QString& f : session->tableFiles())
            if (f.compare(fichero, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    // Table files of the folder by table name (the file's base name). When
    // two files differ only in case, the one spelled as the list spells it wins.
    void leeCatalogo()
    {
        catalogo.clear();
        const QDir dir(path);
        const QStringList ficheros = dir.entryList(QDir::Files, QDir::Name);
        for (const QString& f : ficheros) {
            // An empty table file stays in: attaching it then says it is
            // empty, rather than "no such table".
            const QFileInfo fi(dir.filePath(f));
            const bool vacia = fi.size() == 0 && fi.suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) == 0;
            if (!candidato(f) || !permitido(f) || !(vacia || esSqlite(fi.filePath())))
                continue;
            const QString clave = QFileInfo(f).completeBaseName().toLower();
            if (!catalogo.contains(clave) || (session && session->tableFiles().contains(f)))
                catalogo.insert(clave, f);
        }
    }

    void desadjunta(const QString& fichero)
    {
        auto it = adjuntos.find(fichero);
        if (it == adjuntos.end())
            return;
        if (it->conDisparadores)
            desactivaClaves(db, it->alias);   // a TEMP trigger would outlive its schema
        Sentencia s(db, QStringLiteral("DETACH DATABASE ") + ident(it->alias));
        s.paso();
        adjuntos.erase(it);
    }

    // Room for n more attachments, detaching the least recently used ones
    // that are not in keep.
    void haceSitio(int n, const QSet<QString>& keep)
    {
        while (adjuntos.size() + n > kEnUso) {
            QString viejo;
            quint64 menor = std::numeric_limits<quint64>::max();
            for (auto it = adjuntos.cbegin(); it != adjuntos.cend(); ++it)
                if (!keep.contains(it.key()) && it->uso < menor) {
                    menor = it->uso;
                    viejo = it.key();
                }
            if (viejo.isEmpty())
                throw EDBEngineError(EDBEngineError::Generico,
                                     QStringLiteral("Una consulta no puede usar más de %1 tablas a la vez.").arg(kEnUso));
            desadjunta(viejo);
        }
    }

    // Attaches one table file of the folder. A file whose stored table name
    // is not its own name (a copy such as "Venta - copia.db") is refused, so
    // it can never stand in for the real table.
    const Adjunto* adjunta(const QString& fichero, const QSet<QString>& keep)
    {
        const QString clave = fichero.toLower();
        auto it = adjuntos.find(clave);
        if (it != adjuntos.end()) {
            it->uso = ++reloj;
            return &*it;
        }
        if (sqlite3_get_autocommit(db) == 0)
            throw EDBEngineError(EDBEngineError::Generico,
                                 QStringLiteral("No se puede abrir la tabla '%1' dentro de una transacción.").arg(fichero));
        QSet<QString> conservar = keep;
        conservar.insert(clave);
        haceSitio(1, conservar);
        const QFileInfo fi(QDir(path).filePath(fichero));
        const QString ruta = fi.canonicalFilePath();
        if (preparacion)
            preparacion->espera(ruta);
        verificaIntegridad(ruta);
        completaIndices(ruta);
        QString alias = fi.completeBaseName();
        for (int n = 2; std::any_of(adjuntos.cbegin(), adjuntos.cend(),
                                    [&](const Adjunto& a) { return a.alias.compare(alias, Qt::CaseInsensitive) == 0; });
             ++n)
            alias = fi.completeBaseName() + QString::number(n);
        {
            Sentencia s(db, QStringLiteral("ATTACH DATABASE ? AS ") + ident(alias));
            enlaza(s, 1, ruta);
            s.paso();
        }
        // Only a file without the engine's metadata is "not this table". A
        // busy or unreadable file is an error to report: taking it for a
        // missing table would tell the user the table does not exist.
        QString tabla;
        int rc = SQLITE_OK;
        {
            const QByteArray sql = QStringLiteral("SELECT nombre FROM %1._tabla").arg(ident(alias)).toUtf8();
            sqlite3_stmt* st = nullptr;
            rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
            if (rc == SQLITE_OK) {
                rc = sqlite3_step(st);
                if (rc == SQLITE_ROW)
                    tabla = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                rc = (rc == SQLITE_ROW || rc == SQLITE_DONE) ? SQLITE_OK : rc;
            }
            sqlite3_finalize(st);
        }
        if (rc != SQLITE_OK && rc != SQLITE_ERROR) {
            const QString causa = QString::fromUtf8(sqlite3_errstr(rc));
            Sentencia s(db, QStringLiteral("DETACH DATABASE ") + ident(alias));
            s.paso();
            throw EDBEngineError(EDBEngineError::Generico,
                                 QStringLiteral("No se puede leer la tabla '%1' (%2). Inténtelo de nuevo.")
                                     .arg(fi.completeBaseName(), causa));
        }
        if (tabla.isEmpty() || tabla.compare(fi.completeBaseName(), Qt::CaseInsensitive) != 0) {
            Sentencia s(db, QStringLiteral("DETACH DATABASE ") + ident(alias));
            s.paso();
            return nullptr;
        }
        // Rollback journal (WAL is unsafe on network shares), fsync on commit;
        // a page cache that holds a large table (it only grows when used).
        ejecuta(db, QStringLiteral("PRAGMA %1.journal_mode=DELETE; PRAGMA %1.synchronous=FULL;"
                                   " PRAGMA %1.cache_size=-16000").arg(ident(alias)));
        const ClavesTabla claves = leeClaves(db, alias, tabla);
        apuntaClaves(tabla, claves);
        if (escribe)
            activaClaves(db, alias, tabla, claves);
        return &*adjuntos.insert(clave, Adjunto{alias, tabla, ruta, ++reloj, claves, escribe});
    }

    // The file of the folder named fileName, matched case-insensitively.
    QString busca(const QString& fileName) const
    {
        const QDir dir(path);
        const QString directo = dir.filePath(fileName);
        if (QFileInfo::exists(directo))
            return directo;
        const QStringList todos = dir.entryList(QDir::Files);
        for (const QString& f : todos)
            if (f.compare(fileName, Qt::CaseInsensitive) == 0)
                return dir.filePath(f);
        return {};
    }
};

Database::Database(Session* session, const QString& name, QObject* parent) : QObject(parent), d(new Impl)
{
    d->session = session;
    d->name = name;
    setObjectName(name);
}

Database::~Database()
{
    close();
}

QString Database::name() const { return d->name; }
Session* Database::session() const { return d->session.data(); }

void Database::setPath(const QString& folder)
{
    if (isOpen() && QFileInfo(folder) != QFileInfo(d->path))
        close();
    d->path = folder;
}

QString Database::path() const { return d->path; }
bool Database::isOpen() const { return d->db != nullptr || d->srv != nullptr; }
interno::BaseServidor* interno::Acceso::servidor(const Database& db) { return db.d->srv.get(); }
sqlite3* interno::Acceso::conexion(const Database& db) { return db.d->db; }
void interno::Acceso::esperaPreparacion(const Database& db, const QString& ruta)
{
    if (db.d->preparacion)
        db.d->preparacion->espera(ruta);
}

void Database::open()
{
    // Server mode: a connection that was lost (the server restarted, the
    // network dropped) is opened anew, its datasets closed first, so nothing
    // half-read survives; what was committed is on the server.
    if (d->srv && !d->srv->enTransaccion && !d->srv->con->conectada())
        close();
    if (isOpen())
        return;
    if (SesionServidor* ss = d->session ? servidorDe(*d->session) : nullptr) {
        if (!d->session->isActive())
            d->session->open();
        d->abreServidor(*ss);
        try {
            d->registrada = d->session->registerFolder(d->path);
        } catch (...) {
            d->srv.reset();
            throw;
        }
        return;
    }
    if (d->path.isEmpty() || !QFileInfo(d->path).isDir())
        throw EDBEngineError(EDBEngineError::Generico,
                             QStringLiteral("La carpeta de datos '%1' no existe.").arg(d->path));
    if (d->session && !d->session->isActive())
        d->session->open();
    d->db = abreTransacciones(d->path);
    d->escribe = false;
    d->esperaEscritura();
    d->leeCatalogo();
    // Other seats see the folder open (a restore waits for it), lists included.
    if (d->session) {
        try {
            d->registrada = d->session->registerFolder(d->path);
        } catch (...) {
            olvidaEsperaDeEscritura(d->db);
            sqlite3_close_v2(d->db);
            d->db = nullptr;
            d->catalogo.clear();
            throw;
        }
    }
}

int Database::attachNew()
{
    if (!d->db)
        return 0;   // the server's tables are all in reach
    const int antes = int(d->catalogo.size());
    d->leeCatalogo();
    return int(d->catalogo.size()) - antes;
}

void Database::attachFor(const QString& sql)
{
    open();
    if (d->srv)
        return;
    QSet<QString> necesarios;
    const QSet<QString> ps = palabras(sql);
    for (const QString& p : ps) {
        auto it = d->catalogo.constFind(p);
        if (it != d->catalogo.cend())
            necesarios.insert(it->toLower());
    }
    if (necesarios.size() > kEnUso)
        throw EDBEngineError(EDBEngineError::Generico,
                             QStringLiteral("Una consulta no puede usar más de %1 tablas a la vez.").arg(kEnUso));
    for (const QString& f : std::as_const(necesarios))
        d->adjunta(d->catalogo.value(QFileInfo(f).completeBaseName()), necesarios);
}

qint64 Database::storedRowCount(const QString& table) const
{
    if (!d->db)
        return -1;
    for (const Adjunto& a : std::as_const(d->adjuntos)) {
        if (a.tabla.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        try {
            return filasGuardadas(d->db, a.alias, a.tabla);
        } catch (const EDBEngineError&) {
            return -1;
        }
    }
    return -1;
}

void Database::closeDatasets()
{
    const auto lista = d->datasets;
    for (const auto& ds : lista)
        if (ds)
            ds->close();
}

void Database::close()
{
    d->preparacion.reset();
    if (!isOpen())
        return;
    emit closing();
    closeDatasets();
    if (d->srv) {
        d->srv.reset();
        if (d->session) {
            try {
                d->session->unregisterFolder(std::exchange(d->registrada, {}));
            } catch (const Excepcion&) {
            }
        }
        return;
    }
    olvidaEsperaDeEscritura(d->db);
    sqlite3_close_v2(d->db);
    d->db = nullptr;
    d->adjuntos.clear();
    d->catalogo.clear();
    if (d->session) {
        try {
            d->session->unregisterFolder(std::exchange(d->registrada, {}));
        } catch (const Excepcion&) {
            // the row goes with the seat when it closes or dies
        }
    }
}

void Database::registerDataset(Dataset* ds)
{
    if (!d->datasets.contains(ds))
        d->datasets.append(ds);
}

void Database::unregisterDataset(Dataset* ds) { d->datasets.removeAll(ds); }

Database::Preparation Database::prepareFiles(const QStringList& tables)
{
    if (!d->db)
        return Preparation::Done;
    if (!d->preparacion) {
        auto p = std::make_unique<Preparacion>();
        const qsizetype sitio = kEnUso - d->adjuntos.size();   // never detaches a file in use
        for (const QString& t : tables) {
            if (p->ficheros.size() >= sitio)
                break;
            const QString f = d->catalogo.value(t.toLower());
            if (f.isEmpty() || d->adjuntos.contains(f.toLower()) || p->ficheros.contains(f))
                continue;
            const QString ruta = QFileInfo(QDir(d->path).filePath(f)).canonicalFilePath();
            if (ruta.isEmpty())
                continue;
            p->ficheros << f;
            p->rutas << ruta;
        }
        Preparacion* q = p.get();
        p->hilo = std::thread([q] { q->trabaja(); });
        d->preparacion = std::move(p);
    }
    Preparacion& p = *d->preparacion;
    if (p.adjuntadas >= p.ficheros.size())
        return Preparation::Done;
    {
        std::lock_guard<std::mutex> l(p.m);
        if (p.hechas <= p.adjuntadas)
            return Preparation::Waiting;
    }
    if (sqlite3_get_autocommit(d->db) == 0)
        return Preparation::Waiting;   // not inside the caller's transaction
    const QString f = p.ficheros.at(p.adjuntadas++);
    if (d->adjuntos.size() >= kEnUso && !d->adjuntos.contains(f.toLower()))
        return Preparation::Done;   // queries took the room meanwhile
    try {
        d->adjunta(f, {});
    } catch (const Excepcion&) {
        // a damaged or busy file: the query that needs it says so
    }
    return Preparation::Attached;
}

QStringList Database::tableNames() const
{
    QStringList r;
    if (d->srv) {
        // Read again, as a folder's files are: a table made since the open is
        // listed (what was read stands when the server does not answer).
        if (!d->srv->enTransaccion)
            try {
                d->leeTablasServidor(*d->srv);
            } catch (const Excepcion&) {
            }
        r = d->srv->tablas.values();
        r.sort(Qt::CaseInsensitive);
        return r;
    }
    const QDir dir(d->path);
    for (const QString& f : dir.entryList(QDir::Files, QDir::Name)) {
        const QString ruta = dir.filePath(f);
        if (!candidato(f) || !d->permitido(f) || !esSqlite(ruta))
            continue;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(ruta.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT nombre FROM _tabla", -1, &st, nullptr) == SQLITE_OK
                && sqlite3_step(st) == SQLITE_ROW) {
                const QString nombre = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                if (nombre.compare(QFileInfo(f).completeBaseName(), Qt::CaseInsensitive) == 0
                    && !r.contains(nombre, Qt::CaseInsensitive))
                    r << nombre;
            }
            sqlite3_finalize(st);
        }
        sqlite3_close_v2(db);
    }
    r.sort(Qt::CaseInsensitive);
    return r;
}

QString Database::qualifiedTable(const QString& fileName)
{
    open();
    if (d->srv) {
        const QString tabla = QFileInfo(fileName).completeBaseName().toLower();
        if (!d->srv->tablas.contains(tabla) && !d->srv->enTransaccion)
            d->leeTablasServidor(*d->srv);   // one made since the open, as a new file is found
        if (!d->srv->tablas.contains(tabla))
            throw EDBEngineError(EDBEngineError::Generico,
                                 QStringLiteral("No se encuentra la tabla '%1' en el servidor (esquema %2).")
                                     .arg(fileName, d->srv->esquema));
        return tablaServidor(*d->srv, fileName);
    }
    QString fichero = d->busca(fileName);
    if (fichero.isEmpty() || !esSqlite(fichero) || !d->permitido(QFileInfo(fichero).fileName()))
        throw EDBEngineError(EDBEngineError::Generico,
                             QStringLiteral("No se encuentra la tabla '%1' en '%2'.").arg(fileName, d->path));
    fichero = QFileInfo(fichero).fileName();
    d->catalogo.insert(QFileInfo(fichero).completeBaseName().toLower(), fichero);
    const Adjunto* a = d->adjunta(fichero, {});
    if (!a)
        throw EDBEngineError(EDBEngineError::Generico,
                             QStringLiteral("El fichero '%1' no es la tabla que su nombre indica.").arg(fichero));
    return ident(a->alias) + QLatin1Char('.') + ident(a->tabla);
}

QString Database::schemaName(const QString& fileName)
{
    if (d->srv)
        return d->srv->esquema;
    qualifiedTable(fileName);
    return d->adjuntos.value(QFileInfo(d->busca(fileName)).fileName().toLower()).alias;
}

QString Database::tableFilePath(const QString& fileName) const
{
    const QString ruta = d->busca(fileName);
    if (ruta.isEmpty() || !d->permitido(QFileInfo(ruta).fileName()))
        return {};
    return QFileInfo(ruta).canonicalFilePath();
}

void Database::createTable(const QString& folder, const TableDef& def)
{
    const QString ruta = QDir(folder).filePath(def.fileName);
    if (QFileInfo::exists(ruta))
        throw EDBEngineError(EDBEngineError::Generico, QStringLiteral("La tabla '%1' ya existe.").arg(ruta));
    if (!QDir().mkpath(folder))
        throw EDBEngineError(EDBEngineError::Generico, QStringLiteral("No se puede crear la carpeta '%1'.").arg(folder));
    bool hayClave = false;
    QStringList columnas;
    for (const FieldDef& f : def.fields) {
        QString c = ident(f.name) + QLatin1Char(' ');
        const bool clave = f.name.compare(def.keyField, Qt::CaseInsensitive) == 0;
        hayClave |= clave;
        if (clave && f.type == FieldType::AutoInc)
            c += QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        else
            c += tipoSql(f) + (clave ? QStringLiteral(" UNIQUE") : QString());
        columnas << c;
    }
    if (!hayClave || def.name.isEmpty() || def.name.startsWith(QLatin1Char('_')))
        throw EDatabaseError(QStringLiteral("Definición de tabla no válida: '%1' (clave '%2').").arg(def.name, def.keyField));
    sqlite3* db = abre(ruta, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    try {
        ejecuta(db, QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; BEGIN"));
        ejecuta(db, QStringLiteral("CREATE TABLE _tabla(nombre TEXT, clave TEXT, version INTEGER, uid TEXT);"
                                   "CREATE TABLE _campos(orden INTEGER PRIMARY KEY, nombre TEXT, tipo TEXT,"
                                   " tamano INTEGER, requerido INTEGER);"));
        ejecuta(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(ident(def.name), columnas.join(QStringLiteral(", "))));
        creaIndices(db, def);
        creaClaves(db, def.name, camposConClave(def));
        creaCuenta(db, def.name);
        {
            Sentencia s(db, QStringLiteral("INSERT INTO _tabla VALUES (?, ?, 2, ?)"));
            enlaza(s, 1, def.name);
            enlaza(s, 2, def.keyField);
            enlaza(s, 3, nuevaIdentidad());
            s.paso();
        }
        Sentencia s(db, QStringLiteral("INSERT INTO _campos VALUES (?, ?, ?, ?, ?)"));
        int orden = 0;
        for (const FieldDef& f : def.fields) {
            s.reinicia();
            sqlite3_bind_int(s, 1, orden++);
            enlaza(s, 2, f.name);
            enlaza(s, 3, nombreTipo(f.type));
            sqlite3_bind_int(s, 4, f.type == FieldType::String && f.size <= 0 ? 20 : f.size);
            sqlite3_bind_int(s, 5, f.required ? 1 : 0);
            s.paso();
        }
        s.libera();
        ejecuta(db, QStringLiteral("COMMIT"));
        apuntaClaves(def.name, leeClaves(db, QStringLiteral("main"), def.name));
    } catch (...) {
        sqlite3_close_v2(db);
        QFile::remove(ruta);
        throw;
    }
    sqlite3_close_v2(db);
}

// Key field and field definitions of an open table file.
QList<FieldDef> interno::leeDefiniciones(sqlite3* db, const QString& esquema, QString* clave)
{
    const QString pre = esquema.isEmpty() ? QString() : ident(esquema) + QLatin1Char('.');
    if (clave) {
        Sentencia s(db, QStringLiteral("SELECT clave FROM %1_tabla").arg(pre));
        if (s.paso())
            *clave = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    }
    QList<FieldDef> r;
    Sentencia s(db, QStringLiteral("SELECT nombre, tipo, tamano, requerido FROM %1_campos ORDER BY orden").arg(pre));
    while (s.paso()) {
        FieldDef f;
        f.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        f.type = tipoDeNombre(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))));
        f.size = sqlite3_column_int(s, 2);
        f.required = sqlite3_column_int(s, 3) != 0;
        r << f;
    }
    return r;
}

QList<FieldDef> Database::fieldDefs(const QString& tableFile)
{
    if (!esSqlite(tableFile))
        throw EDBEngineError(EDBEngineError::Generico, QStringLiteral("'%1' no es una tabla.").arg(tableFile));
    sqlite3* db = abre(tableFile, SQLITE_OPEN_READONLY);
    try {
        const auto r = leeDefiniciones(db, QString(), nullptr);
        sqlite3_close_v2(db);
        return r;
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
}

void Database::copyFile(const QString& from, const QString& to)
{
    const QFileInfo destino(to);
    const QString temporal = destino.absolutePath() + QStringLiteral("/.") + destino.fileName() + QStringLiteral(".copia");
    QFile::remove(temporal);
    if (!QFileInfo(from).isFile())
        throw EInOutError(QStringLiteral("No se encuentra el fichero '%1'.").arg(from));
    if (esSqlite(from)) {
        sqlite3* origen = nullptr;
        sqlite3* dest = nullptr;
        auto cierra = [&] {
            sqlite3_close_v2(origen);
            sqlite3_close_v2(dest);
        };
        try {
            origen = abre(from, SQLITE_OPEN_READWRITE);   // read-write: a hot journal left by a crash is rolled back
            dest = abre(temporal, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            sqlite3_backup* b = sqlite3_backup_init(dest, "main", origen, "main");
            if (!b)
                lanza(dest, sqlite3_errcode(dest), QStringLiteral("Copia de '%1'").arg(from));
            // One step copies every page under one read lock: a consistent snapshot.
            int rc;
            int intentos = 0;
            while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                if (++intentos > 400)
                    break;
                QThread::msleep(25);
            }
            sqlite3_backup_finish(b);
            if (rc != SQLITE_DONE)
                throw EDBEngineError(EDBEngineError::Generico, QStringLiteral("No se puede copiar '%1': %2")
                                                                    .arg(from, QString::fromUtf8(sqlite3_errstr(rc))));
            ejecuta(dest, QStringLiteral("PRAGMA journal_mode=DELETE"));
            renuevaIdentidad(dest);   // a copy is another table: its locks are its own
            cierra();
            origen = dest = nullptr;
        } catch (...) {
            cierra();
            QFile::remove(temporal);
            throw;
        }
    } else {
        if (!QFile::copy(from, temporal)) {
            QFile::remove(temporal);
            throw EInOutError(QStringLiteral("No se puede copiar '%1' en '%2'.").arg(from, to));
        }
    }
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(temporal.toStdU16String()),
                            std::filesystem::path(destino.absoluteFilePath().toStdU16String()), ec);
    if (ec) {
        QFile::remove(temporal);
        throw EInOutError(QStringLiteral("No se puede reemplazar '%1': %2").arg(to, QString::fromStdString(ec.message())));
    }
}

} // namespace motor
