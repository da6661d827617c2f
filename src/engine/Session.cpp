#include "engine/Interno.h"
#include "engine/Servidor.h"
#include "platform/Cerrojos.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>

namespace motor {

using namespace interno;

namespace {
QList<Session*>& sesiones()
{
    static QList<Session*> s;   // alive sessions, oldest first (default session)
    return s;
}
Session*& sesionElegida()
{
    static Session* s = nullptr;
    return s;
}

// Version of the lock area's layout; another version is rebuilt (it holds
// only what the live seats re-create).
constexpr int kVersionBloqueos = 2;

const char* kEsquemaBloqueos =
    "CREATE TABLE IF NOT EXISTS puestos(id INTEGER PRIMARY KEY AUTOINCREMENT, usuario TEXT,"
    " equipo TEXT, proceso INTEGER, ficha TEXT, desde INTEGER, latido INTEGER);"
    "CREATE TABLE IF NOT EXISTS bloqueos(fichero TEXT, clave TEXT, puesto INTEGER,"
    " PRIMARY KEY(fichero, clave));"
    "CREATE TABLE IF NOT EXISTS abiertas(fichero TEXT, puesto INTEGER, cuenta INTEGER,"
    " exclusivas INTEGER, PRIMARY KEY(fichero, puesto));"
    // Folders a seat has open (a company with only a list open counts), by
    // the identities of their table files; a table of its own, so a lock area
    // of this version's layout gains it without being rebuilt.
    "CREATE TABLE IF NOT EXISTS carpetas(fichero TEXT, puesto INTEGER, cuenta INTEGER,"
    " PRIMARY KEY(fichero, puesto));";

const QString kExtensionFicha = QStringLiteral(".pst");
} // namespace

// The lock area: PROVENDA.NET in NET, shared by every seat. A seat is alive
// while it holds the OS lock on its own file NET/<ficha>.pst; the system
// releases that lock when the process dies, so no seat's liveness ever
// depends on another machine's clock. Tables are named by the identity
// stored in each table file, the same on every seat whatever path reaches it.
struct Session::Impl {
    QString name;
    QString privado;
    QString net;
    QStringList claves;
    QString usuario;
    QStringList ficherosTabla;
    int intervalo = 5000;
    qint64 desfase = 0;      // tests: this seat's clock shift (only shown, never compared)
    sqlite3* db = nullptr;   // lock area
    qint64 puesto = 0;
    QString ficha;
    plataforma::CerrojoFichero vida;
    QString aviso;
    // The NET folder's file system ignores locks (a share mounted without
    // them): another seat's unlocked file then proves nothing, so no seat is
    // ever taken for dead from here.
    bool sinCerrojos = false;
    QTimer timer;
    QHash<QString, QPointer<Database>> carpetas;
    std::unique_ptr<SesionServidor> srv;   // server mode

    // Server mode: the schema and table of a lock-area identity ("emp0001.venta").
    static std::pair<QString, QString> partes(const QString& id)
    {
        const qsizetype p = id.indexOf(QLatin1Char('.'));
        return {id.left(p), p < 0 ? QString() : id.mid(p + 1)};
    }
    // Whether the server's connection of this seat is up (open() connects it).
    bool activa() const { return srv ? srv->conectada() : db != nullptr; }

    qint64 ahora() const { return QDateTime::currentMSecsSinceEpoch() + desfase; }
    QString rutaFicha(const QString& f) const { return QDir(net).filePath(f + kExtensionFicha); }
    QString nombreVisible() const { return usuario.isEmpty() ? name : usuario; }

    // Runs f inside BEGIN IMMEDIATE ... COMMIT (rolled back on a throw).
    template <class F>
    auto transaccion(F&& f)
    {
        ejecuta(db, QStringLiteral("BEGIN IMMEDIATE"));
        try {
            if constexpr (std::is_void_v<decltype(f())>) {
                f();
                ejecuta(db, QStringLiteral("COMMIT"));
            } else {
                auto r = f();
                ejecuta(db, QStringLiteral("COMMIT"));
                return r;
            }
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    bool vivo(qint64 id, const QString& suFicha) const
    {
        if (id == puesto)
            return true;
        if (suFicha.isEmpty())
            return false;
        if (sinCerrojos)
            return true;
        // An unreadable probe (an I/O error on the share) keeps the seat:
        // dropping a live seat's locks is the one mistake that loses writes.
        return plataforma::probarCerrojo(rutaFicha(suFicha)) != plataforma::EstadoCerrojo::Libre;
    }

    void borraPuesto(qint64 id, const QString& suFicha)
    {
        for (const char* sql : {"DELETE FROM bloqueos WHERE puesto = ?", "DELETE FROM abiertas WHERE puesto = ?",
                                "DELETE FROM carpetas WHERE puesto = ?", "DELETE FROM puestos WHERE id = ?"}) {
            Sentencia d(db, QString::fromLatin1(sql));
            sqlite3_bind_int64(d, 1, id);
            d.paso();
        }
        if (!suFicha.isEmpty() && id != puesto)
            QFile::remove(rutaFicha(suFicha));
    }

    // Removes dead seats with their locks and open tables. In a transaction.
    void purga()
    {
        Sentencia s(db, QStringLiteral("SELECT id, ficha FROM puestos WHERE id <> ?"));
        sqlite3_bind_int64(s, 1, puesto);
        QList<QPair<qint64, QString>> muertos;
        while (s.paso()) {
            const qint64 id = sqlite3_column_int64(s, 0);
            const QString f = columna(s, 1, FieldType::String).toString();
            if (!vivo(id, f))
                muertos.append({id, f});
        }
        s.libera();
        for (const auto& m : std::as_const(muertos))
            borraPuesto(m.first, m.second);
    }

    // The seat holding a record lock, when it is alive; 0 when the lock is
    // free (a dead holder's locks are dropped here). In a transaction.
    qint64 titular(const QString& fichero, const QString& clave)
    {
        Sentencia s(db, QStringLiteral("SELECT b.puesto, p.ficha FROM bloqueos b LEFT JOIN puestos p ON p.id = b.puesto"
                                       " WHERE b.fichero = ? AND b.clave = ?"));
        enlaza(s, 1, fichero);
        enlaza(s, 2, clave);
        if (!s.paso())
            return 0;
        const qint64 id = sqlite3_column_int64(s, 0);
        const QString f = columna(s, 1, FieldType::String).toString();
        s.libera();
        if (vivo(id, f))
            return id;
        borraPuesto(id, f);
        return 0;
    }

    void registraPuesto()
    {
        Sentencia s(db, QStringLiteral("INSERT OR REPLACE INTO puestos(id, usuario, equipo, proceso, ficha, desde, latido)"
                                       " VALUES (?, ?, ?, ?, ?, ?, ?)"));
        if (puesto)
            sqlite3_bind_int64(s, 1, puesto);
        enlaza(s, 2, nombreVisible());
        enlaza(s, 3, QSysInfo::machineHostName());
        sqlite3_bind_int64(s, 4, QCoreApplication::applicationPid());
        enlaza(s, 5, ficha);
        sqlite3_bind_int64(s, 6, ahora());
        sqlite3_bind_int64(s, 7, ahora());
        s.paso();
        puesto = sqlite3_last_insert_rowid(db);
    }

    // Files of seats that died before registering (or whose row is gone).
    void limpiaFichas()
    {
        QSet<QString> conocidas;
        Sentencia s(db, QStringLiteral("SELECT ficha FROM puestos"));
        while (s.paso())
            conocidas.insert(columna(s, 0, FieldType::String).toString());
        const QStringList todas = QDir(net).entryList({QLatin1Char('*') + kExtensionFicha}, QDir::Files);
        for (const QString& f : todas) {
            const QString base = f.chopped(kExtensionFicha.size());
            if (!conocidas.contains(base) && base != ficha
                && plataforma::probarCerrojo(rutaFicha(base)) == plataforma::EstadoCerrojo::Libre)
                QFile::remove(QDir(net).filePath(f));
        }
    }

    // Layout check and creation; a lock area of another version starts anew.
    void preparaEsquema()
    {
        transaccion([&] {
            Sentencia v(db, QStringLiteral("PRAGMA user_version"));
            const int version = v.paso() ? sqlite3_column_int(v, 0) : 0;
            v.libera();
            if (version != kVersionBloqueos) {
                ejecuta(db, QStringLiteral("DROP TABLE IF EXISTS puestos; DROP TABLE IF EXISTS bloqueos;"
                                           " DROP TABLE IF EXISTS abiertas;"));
                ejecuta(db, QStringLiteral("PRAGMA user_version = %1").arg(kVersionBloqueos));
            }
            ejecuta(db, QString::fromLatin1(kEsquemaBloqueos));
        });
    }

    // Opens the lock area. A damaged file holds only what the live seats
    // re-create, so it is emptied in place (the seats that still have it open
    // see the same file) and the fact is kept for the caller to report.
    void abreArea(const QString& ruta)
    {
        db = abre(ruta, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
        auto preparar = [&] {
            // Durable: a power cut on one seat must not leave a file that
            // stops every seat from starting.
            ejecuta(db, QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL"));
            // Checked at every start, unlike a table file: it is a few pages
            // (seats and locks), every seat rewrites it at each beat, and a
            // damaged one is rebuilt here instead of stopping every seat.
            Sentencia c(db, QStringLiteral("PRAGMA quick_check"));
            const QString r = c.paso() ? columna(c, 0, FieldType::String).toString() : QString();
            c.libera();
            if (r != QLatin1String("ok"))
                throw EDBEngineError(EDBEngineError::Generico, QStringLiteral("quick_check: ") + r);
            preparaEsquema();
        };
        try {
            preparar();
            return;
        } catch (const EDBEngineError& e) {
            // A full disk or a folder that refuses writes is not damage:
            // rebuilding would not help, and the message says what to do.
            if (e.codigo() == DiscoLleno || e.codigo() == SoloLectura || e.codigo() == NoSeAbre)
                throw;
            aviso = QStringLiteral("El fichero de bloqueos '%1' estaba dañado (%2) y se ha reconstruido.")
                        .arg(QDir::toNativeSeparators(ruta), e.mensaje());
        }
        // Empty it in place; when even that fails, put it aside and start a new one.
        int vacio = 0;
        sqlite3_db_config(db, SQLITE_DBCONFIG_RESET_DATABASE, 1, &vacio);
        const int rc = sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_RESET_DATABASE, 0, &vacio);
        if (rc != SQLITE_OK) {
            sqlite3_close_v2(db);
            db = nullptr;
            const QString aparte = ruta + QStringLiteral(".dañado");
            QFile::remove(aparte);
            if (!QFile::rename(ruta, aparte))
                QFile::remove(ruta);
            QFile::remove(ruta + QStringLiteral("-journal"));
            db = abre(ruta, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
        }
        try {
            preparar();
        } catch (...) {
            sqlite3_close_v2(db);
            db = nullptr;
            throw;
        }
    }

    void requiereActiva(Session* q)
    {
        if (!activa())
            q->open();
    }
};

Session::Session(const QString& name, QObject* parent) : QObject(parent), d(new Impl)
{
    d->name = name;
    setObjectName(name);
    sesiones().append(this);
    d->timer.setInterval(d->intervalo);
    connect(&d->timer, &QTimer::timeout, this, [this] {
        try {
            beat();
        } catch (const Excepcion&) {
            // A lost NET folder must not end the event loop; the next beat retries.
        }
    });
}

Session::~Session()
{
    try {
        close();
    } catch (const Excepcion&) {
    }
    for (const auto& db : std::as_const(d->carpetas))
        delete db.data();
    sesiones().removeAll(this);
    if (sesionElegida() == this)
        sesionElegida() = nullptr;
}

QString Session::name() const { return d->name; }
void Session::setPrivateDir(const QString& dir) { d->privado = dir; }
QString Session::privateDir() const { return d->privado; }
void Session::setNetDir(const QString& dir) { d->net = dir; }
QString Session::netDir() const { return d->net; }
void Session::addPassword(const QString& password) { d->claves << password; }
void Session::setUserName(const QString& user)
{
    d->usuario = user;
    if (d->db || d->srv) {
        try {
            beat();   // others see the new name at once
        } catch (const Excepcion&) {
        }
    }
}
QString Session::userName() const { return d->usuario; }
bool Session::isActive() const { return d->activa(); }
interno::SesionServidor* interno::Acceso::servidor(const Session& s) { return s.d->srv.get(); }

void Session::setServer(const QString& conexion, const QString& raiz)
{
    if (d->activa())
        close();
    if (conexion.trimmed().isEmpty()) {
        d->srv.reset();
        return;
    }
    d->srv = std::make_unique<SesionServidor>();
    d->srv->cadena = conexion;
    d->srv->raiz = raiz;
}

QString Session::server() const { return d->srv ? d->srv->cadena : QString(); }
void Session::setTableFiles(const QStringList& files) { d->ficherosTabla = files; }
QStringList Session::tableFiles() const { return d->ficherosTabla; }
QString Session::takeRecoveryNotice() { return std::exchange(d->aviso, QString()); }
void Session::setClockSkew(qint64 ms) { d->desfase = ms; }

Session* Session::defaultSession()
{
    if (sesionElegida())
        return sesionElegida();
    return sesiones().isEmpty() ? nullptr : sesiones().first();
}

void Session::setDefaultSession(Session* session) { sesionElegida() = session; }

void Session::open()
{
    if (d->srv) {
        d->srv->abre(d->nombreVisible());
        return;
    }
    if (d->db)
        return;
    QString ruta = QStringLiteral(":memory:");   // no NET: a single seat
    if (!d->net.isEmpty()) {
        if (!QDir().mkpath(d->net))
            throw EDBEngineError(EDBEngineError::Generico,
                                 QStringLiteral("No se puede crear la carpeta de control de red '%1'.").arg(d->net));
        ruta = QDir(d->net).filePath(QStringLiteral("PROVENDA.NET"));
        // The seat's own life file, locked before the seat is listed: from
        // the first moment others see the row, they see it alive.
        d->ficha = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!d->vida.tomar(d->rutaFicha(d->ficha)))
            throw EDBEngineError(EDBEngineError::Generico,
                                 QStringLiteral("No se puede crear el fichero de puesto en la carpeta de control de red '%1'.")
                                     .arg(d->net));
        d->sinCerrojos = plataforma::probarCerrojo(d->rutaFicha(d->ficha)) == plataforma::EstadoCerrojo::Libre;
    }
    try {
        d->abreArea(ruta);
        if (d->sinCerrojos)
            d->aviso += (d->aviso.isEmpty() ? QString() : QStringLiteral(" "))
                + QStringLiteral("La carpeta de control de red '%1' no admite bloqueos de ficheros: los registros "
                                 "que bloquee un puesto que termine mal no se liberarán hasta que se borre '%2'.")
                      .arg(QDir::toNativeSeparators(d->net), QStringLiteral("PROVENDA.NET"));
        d->transaccion([&] {
            d->puesto = 0;
            d->registraPuesto();
            d->purga();
            if (!d->net.isEmpty())
                d->limpiaFichas();
        });
    } catch (...) {
        if (d->db)
            sqlite3_close_v2(d->db);
        d->db = nullptr;
        d->vida.soltar();
        if (!d->ficha.isEmpty())
            QFile::remove(d->rutaFicha(d->ficha));
        d->ficha.clear();
        throw;
    }
    if (d->intervalo > 0) {
        d->timer.setInterval(d->intervalo);
        d->timer.start();
    }
}

void Session::close()
{
    d->timer.stop();
    if (d->srv) {
        for (const auto& db : std::as_const(d->carpetas))
            if (db)
                db->close();
        d->srv->cierra();
        return;
    }
    if (!d->db)
        return;
    for (const auto& db : std::as_const(d->carpetas))
        if (db)
            db->close();
    try {
        d->transaccion([&] { d->borraPuesto(d->puesto, QString()); });
    } catch (const Excepcion&) {
        // the others drop the seat when they find its life file unlocked
    }
    sqlite3_close_v2(d->db);
    d->db = nullptr;
    d->puesto = 0;
    d->vida.soltar();
    if (!d->ficha.isEmpty())
        QFile::remove(d->rutaFicha(d->ficha));
    d->ficha.clear();
}

QList<Session::SeatInfo> Session::connectedSeats() const
{
    if (d->srv) {
        if (!d->srv->conectada())
            return {};
        QList<SeatInfo> r;
        for (const servidor::Puesto::Info& p : d->srv->puesto->conectados())
            r << SeatInfo{p.usuario, p.equipo};
        return r;
    }
    if (!d->db)
        return {};
    return d->transaccion([&] {
        d->purga();
        Sentencia s(d->db, QStringLiteral("SELECT usuario, equipo FROM puestos ORDER BY id"));
        QList<SeatInfo> r;
        while (s.paso())
            r << SeatInfo{columna(s, 0, FieldType::String).toString(), columna(s, 1, FieldType::String).toString()};
        return r;
    });
}

QStringList Session::connectedUsers() const
{
    QStringList r;
    for (const SeatInfo& p : connectedSeats())
        r << p.usuario.left(14);
    return r;
}

void Session::setHeartbeat(int intervalMs)
{
    d->intervalo = intervalMs;
    if (d->db && !d->srv) {
        if (intervalMs > 0) {
            d->timer.setInterval(intervalMs);
            d->timer.start();
        } else {
            d->timer.stop();
        }
        beat();
    }
}

void Session::beat()
{
    if (d->srv) {
        if (d->srv->conectada())
            d->srv->puesto->renombra(d->nombreVisible(), QSysInfo::machineHostName());
        return;
    }
    if (!d->db)
        return;
    if (!d->vida.tomado() && !d->ficha.isEmpty())
        d->vida.tomar(d->rutaFicha(d->ficha));
    d->transaccion([&] {
        Sentencia s(d->db, QStringLiteral("UPDATE puestos SET latido = ?, usuario = ? WHERE id = ?"));
        sqlite3_bind_int64(s, 1, d->ahora());
        enlaza(s, 2, d->nombreVisible());
        sqlite3_bind_int64(s, 3, d->puesto);
        s.paso();
        // Taken for dead (its life file was found unlocked): come back without
        // the locks it had; its pending posts are then refused.
        if (sqlite3_changes(d->db) == 0)
            d->registraPuesto();
    });
}

bool Session::tryLock(const QString& tableId, const QString& key)
{
    d->requiereActiva(this);
    if (d->srv) {
        const auto [esquema, tabla] = Impl::partes(tableId);
        return d->srv->puesto->tomaRegistro(esquema, tabla, key);
    }
    return d->transaccion([&] {
        const qint64 t = d->titular(tableId, key);
        if (t)
            return t == d->puesto;
        Sentencia i(d->db, QStringLiteral("INSERT INTO bloqueos(fichero, clave, puesto) VALUES (?, ?, ?)"));
        enlaza(i, 1, tableId);
        enlaza(i, 2, key);
        sqlite3_bind_int64(i, 3, d->puesto);
        i.paso();
        return true;
    });
}

void Session::unlock(const QString& tableId, const QString& key)
{
    if (d->srv) {
        if (d->srv->conectada()) {
            const auto [esquema, tabla] = Impl::partes(tableId);
            d->srv->puesto->sueltaRegistro(esquema, tabla, key);
        }
        return;
    }
    if (!d->db)
        return;
    Sentencia s(d->db, QStringLiteral("DELETE FROM bloqueos WHERE fichero = ? AND clave = ? AND puesto = ?"));
    enlaza(s, 1, tableId);
    enlaza(s, 2, key);
    sqlite3_bind_int64(s, 3, d->puesto);
    s.paso();
}

void Session::writeUnderLock(const QString& tableId, const QString& key, bool release,
                             const std::function<void()>& write)
{
    d->requiereActiva(this);
    // The lock area is not held while the table is written: a seat that
    // freezes here must hold up nothing but its own record. The write checks
    // the lock while it holds the table's write lock (holdsLock), so a seat
    // that lost its lock finds out before anything is written, and the seat
    // that took it cannot write the table until this commit ends (and then
    // finds the row changed).
    pausaGrabacion(1);
    write();
    pausaGrabacion(2);
    if (release) {
        try {
            unlock(tableId, key);
        } catch (const Excepcion&) {
            // Written and committed; the lock goes with the next unlock or the seat.
        }
    }
}

bool Session::holdsLock(const QString& tableId, const QString& key)
{
    if (d->srv) {
        // A lost connection lost its locks with it: the post is refused.
        const auto [esquema, tabla] = Impl::partes(tableId);
        return d->srv->puesto && d->srv->puesto->tiene(esquema, tabla, key) && sesionViva(*d->srv);
    }
    d->requiereActiva(this);
    Sentencia s(d->db, QStringLiteral("SELECT 1 FROM bloqueos WHERE fichero = ? AND clave = ? AND puesto = ?"));
    enlaza(s, 1, tableId);
    enlaza(s, 2, key);
    sqlite3_bind_int64(s, 3, d->puesto);
    return s.paso();
}

void Session::registerOpen(const QString& tableId, bool exclusive, const QString& label)
{
    d->requiereActiva(this);
    if (d->srv) {
        const auto [esquema, tabla] = Impl::partes(tableId);
        if (!d->srv->puesto->abreTabla(esquema, tabla, exclusive))
            throw EDBEngineError(TablaEnUso, QStringLiteral("La tabla '%1' está en uso por otro usuario.").arg(label));
        return;
    }
    d->transaccion([&] {
        d->purga();
        Sentencia s(d->db, QStringLiteral("SELECT exclusivas FROM abiertas WHERE fichero = ? AND puesto <> ?"));
        enlaza(s, 1, tableId);
        sqlite3_bind_int64(s, 2, d->puesto);
        while (s.paso()) {
            if (exclusive || sqlite3_column_int64(s, 0) > 0)
                throw EDBEngineError(TablaEnUso, QStringLiteral("La tabla '%1' está en uso por otro usuario.").arg(label));
        }
        s.libera();
        Sentencia u(d->db, QStringLiteral(
            "INSERT INTO abiertas(fichero, puesto, cuenta, exclusivas) VALUES (?, ?, 1, ?)"
            " ON CONFLICT(fichero, puesto) DO UPDATE SET cuenta = cuenta + 1, exclusivas = exclusivas + excluded.exclusivas"));
        enlaza(u, 1, tableId);
        sqlite3_bind_int64(u, 2, d->puesto);
        sqlite3_bind_int(u, 3, exclusive ? 1 : 0);
        u.paso();
    });
}

void Session::unregisterOpen(const QString& tableId, bool exclusive)
{
    if (d->srv) {
        if (d->srv->conectada()) {
            const auto [esquema, tabla] = Impl::partes(tableId);
            d->srv->puesto->cierraTabla(esquema, tabla, exclusive);
        }
        return;
    }
    if (!d->db)
        return;
    d->transaccion([&] {
        Sentencia u(d->db, QStringLiteral("UPDATE abiertas SET cuenta = cuenta - 1, exclusivas = max(0, exclusivas - ?)"
                                          " WHERE fichero = ? AND puesto = ?"));
        sqlite3_bind_int(u, 1, exclusive ? 1 : 0);
        enlaza(u, 2, tableId);
        sqlite3_bind_int64(u, 3, d->puesto);
        u.paso();
        Sentencia b(d->db, QStringLiteral("DELETE FROM abiertas WHERE cuenta <= 0"));
        b.paso();
    });
}

bool Session::openElsewhere(const QString& tableId) const
{
    if (d->srv) {
        if (!d->srv->conectada())
            return false;
        const auto [esquema, tabla] = Impl::partes(tableId);
        return !d->srv->puesto->otrosConTabla(esquema, tabla).isEmpty();
    }
    if (!d->db)
        return false;
    return d->transaccion([&] {
        d->purga();
        Sentencia s(d->db, QStringLiteral("SELECT 1 FROM abiertas WHERE fichero = ? AND puesto <> ?"));
        enlaza(s, 1, tableId);
        sqlite3_bind_int64(s, 2, d->puesto);
        return s.paso();
    });
}

namespace {
// The names a folder is known by in the lock area: the identity stored in
// each of its table files (the same on every seat, whatever path reaches the
// folder) and, for a folder with no table file yet, its resolved path.
QStringList identidadesCarpeta(const QString& carpeta)
{
    QStringList r;
    const QDir dir(carpeta);
    const QStringList ficheros = dir.entryList(QDir::Files, QDir::Name);
    for (const QString& f : ficheros) {
        if (f.startsWith(QLatin1Char('.')) || f.endsWith(QLatin1String("-journal"), Qt::CaseInsensitive))
            continue;
        const QString ruta = dir.filePath(f);
        {
            QFile cab(ruta);
            if (!cab.open(QIODevice::ReadOnly) || cab.read(16) != QByteArray("SQLite format 3\0", 16))
                continue;
        }
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(ruta.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
            == SQLITE_OK) {
            sqlite3_busy_timeout(db, 2000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT uid FROM _tabla", -1, &st, nullptr) == SQLITE_OK
                && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_TEXT)
                r << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
        }
        sqlite3_close_v2(db);
    }
    const QString canonica = QFileInfo(carpeta).canonicalFilePath();
    r << QStringLiteral("carpeta:") + (canonica.isEmpty() ? QFileInfo(carpeta).absoluteFilePath() : canonica);
    r.removeDuplicates();
    return r;
}
} // namespace

QStringList Session::registerFolder(const QString& folder)
{
    if (d->srv) {
        // The company's schema, shared, for as long as the folder is open.
        const QString esquema = d->srv->esquemaDe(folder);
        d->requiereActiva(this);
        d->srv->puesto->abreTabla(esquema, QString(), false);
        ++d->srv->esquemas[esquema];
        return {esquema + QLatin1Char('.')};
    }
    if (!d->db)
        return {};
    const QStringList ids = identidadesCarpeta(folder);
    d->transaccion([&] {
        Sentencia u(d->db, QStringLiteral("INSERT INTO carpetas(fichero, puesto, cuenta) VALUES (?, ?, 1)"
                                          " ON CONFLICT(fichero, puesto) DO UPDATE SET cuenta = cuenta + 1"));
        for (const QString& id : ids) {
            u.reinicia();
            enlaza(u, 1, id);
            sqlite3_bind_int64(u, 2, d->puesto);
            u.paso();
        }
    });
    return ids;
}

void Session::unregisterFolder(const QStringList& ids)
{
    if (d->srv) {
        for (const QString& id : ids) {
            const QString esquema = Impl::partes(id).first;
            if (auto it = d->srv->esquemas.find(esquema); it != d->srv->esquemas.end() && --it.value() <= 0)
                d->srv->esquemas.erase(it);
            if (d->srv->conectada())
                d->srv->puesto->cierraTabla(esquema, QString(), false);
        }
        return;
    }
    if (!d->db || ids.isEmpty())
        return;
    d->transaccion([&] {
        Sentencia u(d->db, QStringLiteral("UPDATE carpetas SET cuenta = cuenta - 1 WHERE fichero = ? AND puesto = ?"));
        for (const QString& id : ids) {
            u.reinicia();
            enlaza(u, 1, id);
            sqlite3_bind_int64(u, 2, d->puesto);
            u.paso();
        }
        Sentencia b(d->db, QStringLiteral("DELETE FROM carpetas WHERE cuenta <= 0"));
        b.paso();
    });
}

bool Session::storeExists(const QString& carpeta)
{
    if (!d->srv)
        return QFileInfo(carpeta).isDir();
    d->requiereActiva(this);
    return ejecutaServidor(*d->srv->con, QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = $1"),
                           {d->srv->esquemaDe(carpeta)})
               .filas() > 0;
}

QStringList Session::otrosPuestosConEmpresa(const QString& carpeta)
{
    d->requiereActiva(this);
    if (d->srv) {
        QStringList r;
        for (const servidor::Puesto::Info& p : d->srv->puesto->otrosConTabla(d->srv->esquemaDe(carpeta), QString()))
            r << (p.equipo.isEmpty() ? p.usuario.left(14) : p.usuario.left(14) + QStringLiteral(" (") + p.equipo + QLatin1Char(')'));
        return r;
    }
    const QStringList ids = identidadesCarpeta(carpeta);
    return d->transaccion([&] {
        d->purga();
        // A seat counts when it has the folder open or any of its tables (an
        // exclusive open, a table reached through another folder object).
        QString marcas;
        for (qsizetype i = 0; i < ids.size(); ++i)
            marcas += i ? QStringLiteral(", ?") : QStringLiteral("?");
        Sentencia s(d->db, QStringLiteral("SELECT usuario, equipo FROM puestos WHERE id <> ? AND id IN"
                                          " (SELECT puesto FROM carpetas WHERE fichero IN (%1)"
                                          " UNION SELECT puesto FROM abiertas WHERE fichero IN (%1)) ORDER BY id")
                                .arg(marcas));
        sqlite3_bind_int64(s, 1, d->puesto);
        for (qsizetype i = 0; i < ids.size(); ++i) {
            enlaza(s, int(2 + i), ids[i]);
            enlaza(s, int(2 + ids.size() + i), ids[i]);
        }
        QStringList r;
        while (s.paso()) {
            // As the connected-users list shows a seat: its user and, in brackets, its machine.
            const QString usuario = columna(s, 0, FieldType::String).toString().left(14);
            const QString equipo = columna(s, 1, FieldType::String).toString();
            r << (equipo.isEmpty() ? usuario : usuario + QStringLiteral(" (") + equipo + QLatin1Char(')'));
        }
        return r;
    });
}

void Session::simulateLostLiveness()
{
    d->vida.soltar();
}

Database* Session::folderDatabase(const QString& folder)
{
    const QString clave = QFileInfo(folder).absoluteFilePath();
    QPointer<Database>& db = d->carpetas[clave];
    if (!db) {
        db = new Database(this, QStringLiteral("carpeta:") + clave);
        db->setPath(folder);
    }
    return db;
}

} // namespace motor
