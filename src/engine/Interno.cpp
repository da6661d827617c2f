#include "engine/Interno.h"
#include "engine/ClaveOrden.h"

#include <QChar>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QUuid>
#include <QDate>
#include <QRegularExpression>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <string>
#include <set>
#include <list>
#include <mutex>
#include <cctype>
#include <algorithm>
#include <atomic>
#include <cstddef>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace motor::interno {

// --- file names of another seat ------------------------------------------------
//
// A transaction over several table files leaves, until it commits, a
// super-journal beside the folder's main database, and each table file's
// journal names it by the writer's own path. A seat that reaches the folder
// by another path (another mount point) would not find it and would take an
// interrupted transaction for a committed one, keeping some files' new pages
// and rolling others back. This VFS, the default of the process, looks such
// a name up in the folder of the journal being recovered when it does not
// exist as written: super-journals and journals are found by their file
// name, which is the same on every seat.
namespace {

sqlite3_vfs* base()
{
    static sqlite3_vfs* b = sqlite3_vfs_find(nullptr);
    return b;
}

thread_local std::string carpetaDiario;   // folder of the last journal opened
std::function<void()> pausaSuper;          // tests

bool existe(const char* ruta)
{
    int r = 0;
    return base()->xAccess(base(), ruta, SQLITE_ACCESS_EXISTS, &r) == SQLITE_OK && r;
}

bool esDiario(std::string_view nombre)
{
    if (nombre.size() > 8 && nombre.substr(nombre.size() - 8) == "-journal")
        return true;
    // "-mj" and nine hex digits ("-mj%06X9%02X"); older releases wrote eight.
    const size_t mj = nombre.rfind("-mj");
    if (mj == std::string_view::npos || nombre.size() - mj < 11 || nombre.size() - mj > 12)
        return false;
    return std::all_of(nombre.begin() + std::ptrdiff_t(mj + 3), nombre.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// The path to use for a journal or super-journal named by another seat;
// nullptr when the name exists as written or has no match here. The result
// lives as long as the process (SQLite keeps the pointer of an open file).
const char* traduce(const char* ruta)
{
    if (!ruta || existe(ruta) || carpetaDiario.empty())
        return nullptr;
    const std::string_view r(ruta);
    const size_t barra = r.find_last_of('/');
    const std::string_view nombre = barra == std::string_view::npos ? r : r.substr(barra + 1);
    if (!esDiario(nombre))
        return nullptr;
    // A table's journal has the same name in every company folder: only one
    // named from a folder this seat does not have is another seat's path.
    // Super-journal names are unique, so they are looked up whatever the path.
    if (nombre.ends_with("-journal") && barra != std::string_view::npos
        && existe(std::string(r.substr(0, barra)).c_str()))
        return nullptr;
    const std::string local = carpetaDiario + "/" + std::string(nombre);
    if (local == r || !existe(local.c_str()))
        return nullptr;
    static std::mutex m;
    static std::set<std::string> guardadas;
    std::lock_guard<std::mutex> l(m);
    return guardadas.insert(local).first->c_str();
}

// --- clean-state fingerprints ------------------------------------------------
//
// Reading a whole table file to check it costs as much as the file is large,
// so a file is checked only when it may have been changed by anything but a
// clean commit of the engine. Beside each checked file, ".<name>.huella"
// holds the file's size and change times as a clean state left them. It is
// written after a check that passed (under the checker's shared lock) and
// moved on by every commit of an engine writer that began from that very
// state (under the writer's exclusive lock, so seats write it in the order
// of their commits). A writer killed mid-commit, a hot journal
// played back, a change by any other program, damage while the file was
// closed, a file put in place of another: the file then differs from its
// fingerprint and is checked on its next open. The fingerprint is only a
// hint: missing, torn or unreadable, it means "check"; it is never synced,
// as losing it costs a check and nothing else. It is read and written with
// plain system calls, never an SQLite connection, and the table file itself
// is never opened outside SQLite (closing another descriptor of it would
// drop this process's locks on it).

// What every seat sees alike, whatever mount reaches the file: device and
// inode numbers are the mount's own. A file put in place of another (a
// rename) has a change time of its own.
struct Estado {
    qint64 tamano = -1, modificado = 0, cambiado = 0;   // ns
};

bool estadoDe(const std::string& ruta, Estado* e)
{
    struct stat st;
    if (::stat(ruta.c_str(), &st) != 0)
        return false;
    e->tamano = qint64(st.st_size);
    e->modificado = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    e->cambiado = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

std::string rutaHuella(const std::string& tabla)
{
    const size_t barra = tabla.find_last_of('/');
    if (barra == std::string::npos)
        return "." + tabla + ".huella";
    return tabla.substr(0, barra + 1) + "." + tabla.substr(barra + 1) + ".huella";
}

constexpr int kLargoHuella = 160;   // holds the longest record

quint64 suma(const char* p, size_t n)   // FNV-1a
{
    quint64 h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
    return h;
}

std::string textoHuella(const Estado& e)
{
    std::string r = "PVH2 " + std::to_string(e.tamano) + ' ' + std::to_string(e.modificado) + ' '
                    + std::to_string(e.cambiado);
    char sumaTexto[24];
    std::snprintf(sumaTexto, sizeof sumaTexto, " %016llx", static_cast<unsigned long long>(suma(r.data(), r.size())));
    r += sumaTexto;
    r.resize(kLargoHuella - 1, ' ');
    return r + '\n';
}

// One write of a fixed-size record in place: a reader sees the old record,
// the new one or a torn one that fails its sum.
void escribeHuella(const std::string& tabla, const Estado& e)
{
    const int fd = ::open(rutaHuella(tabla).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;   // a folder that refuses it: the file is checked at each first open
    const std::string t = textoHuella(e);
    [[maybe_unused]] const ssize_t n = ::pwrite(fd, t.data(), t.size(), 0);
    ::close(fd);
}

bool huellaCoincide(const std::string& tabla, const Estado& e)
{
    const int fd = ::open(rutaHuella(tabla).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char b[kLargoHuella];
    const ssize_t n = ::pread(fd, b, sizeof b, 0);
    ::close(fd);
    return n == kLargoHuella && std::string(b, size_t(n)) == textoHuella(e);
}

void borraHuella(const std::string& tabla) { ::unlink(rutaHuella(tabla).c_str()); }

// Files whose write transaction began from their fingerprinted state (by
// this process's connections; a file has one writer at a time).
std::mutex mLimpias;
std::set<std::string> limpias;
// Set when a hot journal was met: files checked by this process are checked
// again at their next open.
std::atomic<bool> recuperado{false};
// Tests: bytes read from main database files.
std::atomic<qint64> leidos{0};

std::string tablaDeDiario(std::string_view diario)
{
    return std::string(diario.substr(0, diario.size() - 8));   // without "-journal"
}

// A main database file's reads counted: its methods with xRead wrapped.
struct Metodos {
    const sqlite3_io_methods* original;
    sqlite3_io_methods propio;
};

int leeContando(sqlite3_file* f, void* destino, int n, sqlite3_int64 desde)
{
    const auto* m = reinterpret_cast<const Metodos*>(reinterpret_cast<const char*>(f->pMethods)
                                                     - offsetof(Metodos, propio));
    leidos.fetch_add(n, std::memory_order_relaxed);
    return m->original->xRead(f, destino, n, desde);
}

const sqlite3_io_methods* metodosContados(const sqlite3_io_methods* original)
{
    static std::mutex m;
    static std::list<Metodos> todos;   // stable addresses, a handful at most
    std::lock_guard<std::mutex> l(m);
    for (const Metodos& x : todos)
        if (x.original == original || &x.propio == original)
            return &x.propio;
    Metodos& x = todos.emplace_back(Metodos{original, *original});
    x.propio.xRead = leeContando;
    return &x.propio;
}

int vfsOpen(sqlite3_vfs*, sqlite3_filename nombre, sqlite3_file* f, int flags, int* salida)
{
    const char* ruta = nombre;
    if (flags & SQLITE_OPEN_SUPER_JOURNAL) {
        if (const char* t = traduce(ruta))
            ruta = t;
    } else if ((flags & SQLITE_OPEN_MAIN_JOURNAL) && ruta) {
        const std::string_view r(ruta);
        const size_t barra = r.find_last_of('/');
        carpetaDiario = barra == std::string_view::npos ? std::string(".") : std::string(r.substr(0, barra));
        if (r.ends_with("-journal")) {
            const std::string tabla = tablaDeDiario(r);
            if (!(flags & SQLITE_OPEN_CREATE)) {
                // A journal opened to be read back: a writer died in a
                // commit. Every seat checks the file at its next open.
                borraHuella(tabla);
                recuperado = true;
            } else {
                // A write transaction begins (this connection holds the
                // file's reserved lock): it continues a clean state only
                // if the file is still as its fingerprint says.
                Estado e;
                const bool limpia = estadoDe(tabla, &e) && huellaCoincide(tabla, e);
                const int rc = base()->xOpen(base(), ruta, f, flags, salida);
                std::lock_guard<std::mutex> l(mLimpias);
                if (limpia && rc == SQLITE_OK)
                    limpias.insert(tabla);
                else
                    limpias.erase(tabla);
                return rc;
            }
        }
    }
    const int rc = base()->xOpen(base(), ruta, f, flags, salida);
    if (rc == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB) && f->pMethods)
        f->pMethods = metodosContados(f->pMethods);
    return rc;
}

int vfsDelete(sqlite3_vfs*, const char* ruta, int sincroniza)
{
    if (pausaSuper && ruta && esDiario(ruta) && !std::string_view(ruta).ends_with("-journal"))
        pausaSuper();
    const char* t = traduce(ruta);
    const int rc = base()->xDelete(base(), t ? t : ruta, sincroniza);
    // The end of a write transaction that began clean (its commit or its
    // own rollback), still under the writer's exclusive lock.
    if (rc == SQLITE_OK && ruta && std::string_view(ruta).ends_with("-journal")) {
        const std::string tabla = tablaDeDiario(ruta);
        bool limpia = false;
        {
            std::lock_guard<std::mutex> l(mLimpias);
            limpia = limpias.erase(tabla) > 0;
        }
        Estado e;
        if (limpia && estadoDe(tabla, &e))
            escribeHuella(tabla, e);
    }
    return rc;
}

int vfsAccess(sqlite3_vfs*, const char* ruta, int flags, int* r)
{
    const int rc = base()->xAccess(base(), ruta, flags, r);
    if (rc == SQLITE_OK && !*r && flags == SQLITE_ACCESS_EXISTS && traduce(ruta))
        *r = 1;
    return rc;
}

sqlite3_vfs* vfsPropio()
{
    static sqlite3_vfs v = [] {
        sqlite3_vfs r = *base();
        r.zName = "provenda";
        r.xOpen = vfsOpen;
        r.xDelete = vfsDelete;
        r.xAccess = vfsAccess;
        return r;
    }();
    return &v;
}

// Registered as the process's default before any connection opens.
[[maybe_unused]] const bool vfsRegistrado = sqlite3_vfs_register(vfsPropio(), 1) == SQLITE_OK;

} // namespace

void ponPausaSuperDiario(std::function<void()> pausa) { pausaSuper = std::move(pausa); }

qint64 bytesLeidosTablas() { return leidos.load(); }

namespace {
// The "up to date" record follows the fingerprint's in the same file.
constexpr off_t kPosAlDia = kLargoHuella;
} // namespace

QByteArray marcaAlDia(sqlite3* db, const QString& ruta, quint64 definicion)
{
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
        return {};
    // Every commit by any SQLite writer moves the header's change counter,
    // even one within the file system's timestamp granularity.
    unsigned char cabecera[100];
    if (f->pMethods->xRead(f, cabecera, sizeof cabecera, 0) != SQLITE_OK)
        return {};
    const quint32 contador = (quint32(cabecera[24]) << 24) | (quint32(cabecera[25]) << 16)
                             | (quint32(cabecera[26]) << 8) | quint32(cabecera[27]);
    Estado e;
    if (!estadoDe(QFileInfo(ruta).canonicalFilePath().toStdString(), &e))
        return {};
    std::string r = "PVA1 " + std::to_string(e.tamano) + ' ' + std::to_string(e.modificado) + ' '
                    + std::to_string(e.cambiado) + ' ' + std::to_string(contador) + ' ' + std::to_string(definicion);
    char sumaTexto[24];
    std::snprintf(sumaTexto, sizeof sumaTexto, " %016llx", static_cast<unsigned long long>(suma(r.data(), r.size())));
    r += sumaTexto;
    r.resize(kLargoHuella - 1, ' ');
    r += '\n';
    return QByteArray::fromStdString(r);
}

bool estaAlDia(const QString& ruta, const QByteArray& marca)
{
    if (marca.size() != kLargoHuella)
        return false;
    const int fd = ::open(rutaHuella(QFileInfo(ruta).canonicalFilePath().toStdString()).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char b[kLargoHuella];
    const ssize_t n = ::pread(fd, b, sizeof b, kPosAlDia);
    ::close(fd);
    return n == kLargoHuella && QByteArray::fromRawData(b, kLargoHuella) == marca;
}

void ponAlDia(const QString& ruta, const QByteArray& marca)
{
    if (marca.size() != kLargoHuella)
        return;
    const int fd = ::open(rutaHuella(QFileInfo(ruta).canonicalFilePath().toStdString()).c_str(),
                          O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t n = ::pwrite(fd, marca.constData(), size_t(marca.size()), kPosAlDia);
    ::close(fd);
}

bool huellaVigente(const QString& ruta)
{
    const std::string r = QFileInfo(ruta).canonicalFilePath().toStdString();
    Estado e;
    return !r.empty() && !existe((r + "-journal").c_str()) && estadoDe(r, &e) && huellaCoincide(r, e);
}


// --- errors and connections --------------------------------------------------

namespace {
// The file a connection works on, for a message: its main file, or the one
// file attached to it, or the folder of the files attached (a folder's
// connection has the engine's hidden main file, which names no table).
QString ficheroConexion(sqlite3* db)
{
    if (!db)
        return {};
    if (const char* f = sqlite3_db_filename(db, "main"); f && *f
        && QFileInfo(QString::fromUtf8(f)).fileName() != NombreTransacciones)
        return QString::fromUtf8(f);
    QStringList adjuntos;
    for (int i = 2; const char* n = sqlite3_db_name(db, i); ++i)
        if (const char* f = sqlite3_db_filename(db, n); f && *f)
            adjuntos << QString::fromUtf8(f);
    if (adjuntos.size() == 1)
        return adjuntos.first();
    return adjuntos.isEmpty() ? QString() : QFileInfo(adjuntos.first()).absolutePath();
}

// What a busy connection waited for, in the words of a message.
QString queEstaOcupado(sqlite3* db)
{
    const char* f = db ? sqlite3_db_filename(db, "main") : nullptr;
    const QString nombre = f && *f ? QFileInfo(QString::fromUtf8(f)).fileName() : QString();
    if (nombre.compare(QLatin1String("PROVENDA.NET"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("el fichero de bloqueos de la red (PROVENDA.NET)");
    if (nombre.isEmpty() || nombre == NombreTransacciones)
        return QStringLiteral("las tablas de la empresa");
    return QStringLiteral("la tabla '%1'").arg(QFileInfo(nombre).completeBaseName());
}

QMutex mPausa;
std::function<void(int)> pausaPost;
} // namespace

void lanzaAlmacenamiento(int rc, const QString& ruta, const QString& causa)
{
    const QString donde = QDir::toNativeSeparators(ruta);
    const QString porque = QStringLiteral(" (causa: %1)").arg(causa);
    switch (rc & 0xff) {
    case SQLITE_FULL:
        throw EDBEngineError(DiscoLleno,
                             QStringLiteral("No queda espacio libre en el disco de '%1': los datos no se han grabado. "
                                            "Libere espacio en ese disco (o pida al administrador que lo haga) y "
                                            "vuelva a intentarlo.").arg(donde) + porque);
    case SQLITE_READONLY:
        throw EDBEngineError(SoloLectura,
                             QStringLiteral("No se puede escribir en '%1': el fichero o su carpeta son de solo "
                                            "lectura. Pida al administrador permiso de escritura en la carpeta "
                                            "'%2' y vuelva a intentarlo.")
                                 .arg(donde, QDir::toNativeSeparators(QFileInfo(ruta).absolutePath())) + porque);
    case SQLITE_CANTOPEN:
        throw EDBEngineError(NoSeAbre,
                             QStringLiteral("No se puede abrir '%1': el fichero o su carpeta no existen, no están "
                                            "accesibles o no admiten escritura. Compruebe la ruta y los permisos de "
                                            "la carpeta '%2' y vuelva a intentarlo.")
                                 .arg(donde, QDir::toNativeSeparators(QFileInfo(ruta).absolutePath())) + porque);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        throw EDBEngineError(EDBEngineError::TablaDanada,
                             QStringLiteral("El fichero '%1' está dañado o no es una tabla y no se puede usar. "
                                            "Restaure una copia de seguridad de la empresa.").arg(donde) + porque);
    default:
        break;
    }
}

void ponPausaGrabacion(std::function<void(int)> pausa)
{
    QMutexLocker l(&mPausa);
    pausaPost = std::move(pausa);
}

void pausaGrabacion(int punto)
{
    std::function<void(int)> f;
    {
        QMutexLocker l(&mPausa);
        f = pausaPost;
    }
    if (f)
        f(punto);
}

void lanza(sqlite3* db, int rc, const QString& contexto)
{
    const int ext = db ? sqlite3_extended_errcode(db) : rc;
    // Only another seat holds a table file for the whole time-out: one in
    // the middle of a commit that stopped (frozen, or its share stalled).
    if ((ext & 0xff) == SQLITE_BUSY || (ext & 0xff) == SQLITE_LOCKED)
        throw EDBEngineError(TablaOcupada,
                             QStringLiteral("Otro puesto está grabando en %1 y no termina: puede haberse quedado "
                                            "detenido. La operación no se ha hecho. Espere unos segundos y vuelva a "
                                            "intentarlo; si el aviso se repite, compruebe en los puestos de "
                                            "Usuarios conectados que el programa responde y cierre el que no "
                                            "responda.")
                                 .arg(queEstaOcupado(db)));
    QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY)
        throw EDBEngineError(EDBEngineError::ClaveDuplicada,
                             QStringLiteral("Violación de clave: ya existe un registro con esa clave (%1).").arg(msg));
    // A disk, a permission or a file at fault: a message that names it and says what to do.
    if (const QString ruta = ficheroConexion(db); !ruta.isEmpty())
        lanzaAlmacenamiento(ext, ruta, contexto.isEmpty() ? msg : contexto + QStringLiteral(": ") + msg);
    if (!contexto.isEmpty())
        msg = contexto + QStringLiteral(": ") + msg;
    throw EDBEngineError(EDBEngineError::Generico, msg);
}

namespace {

// Primary weights: letters case-folded, accents on their base letter, ñ just
// after n. Built once from Qt's Unicode tables for U+0000..U+024F.
struct Pesos {
    uint32_t w[0x250];
    Pesos()
    {
        for (uint32_t cp = 0; cp < 0x250; ++cp) {
            uint32_t base = cp;
            if (cp >= 0x80) {
                const QString dec = QChar(char16_t(cp)).decomposition();
                if (!dec.isEmpty() && dec.at(0).unicode() < 0x80)
                    base = dec.at(0).unicode();
            }
            if (cp == 0xD1 || cp == 0xF1) {      // Ñ ñ
                w[cp] = uint32_t('N') * 4 + 2;
                continue;
            }
            if (base < 0x80) {
                if (base >= 'a' && base <= 'z')
                    base -= 32;
                w[cp] = base * 4;
            } else {
                w[cp] = cp * 4;
            }
        }
    }
};
const Pesos& pesos()
{
    static const Pesos p;
    return p;
}

inline uint32_t decodifica(const unsigned char*& p, const unsigned char* e)
{
    uint32_t c = *p++;
    if (c < 0x80)
        return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    c &= (0x3F >> extra);
    while (extra-- > 0 && p < e)
        c = (c << 6) | (*p++ & 0x3F);
    return c;
}

inline uint32_t peso(const Pesos& t, uint32_t cp) { return cp < 0x250 ? t.w[cp] : cp * 4; }

int colacion(void*, int na, const void* a, int nb, const void* b)
{
    return comparaEs(static_cast<const char*>(a), na, static_cast<const char*>(b), nb);
}

bool esAscii(const unsigned char* s, int n)
{
    for (int i = 0; i < n; ++i)
        if (s[i] >= 0x80)
            return false;
    return true;
}

void cambiaCaso(sqlite3_context* ctx, int, sqlite3_value** argv, bool mayus)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* s = sqlite3_value_text(argv[0]);
    const int n = sqlite3_value_bytes(argv[0]);
    if (esAscii(s, n)) {
        QByteArray r(reinterpret_cast<const char*>(s), n);
        for (char& ch : r)
            ch = mayus ? (ch >= 'a' && ch <= 'z' ? ch - 32 : ch) : (ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
        sqlite3_result_text(ctx, r.constData(), r.size(), SQLITE_TRANSIENT);
        return;
    }
    const QString t = QString::fromUtf8(reinterpret_cast<const char*>(s), n);
    const QByteArray r = (mayus ? t.toUpper() : t.toLower()).toUtf8();
    sqlite3_result_text(ctx, r.constData(), r.size(), SQLITE_TRANSIENT);
}
inline char16_t plegada(QChar c)
{
    const char16_t x = c.unicode();
    if (x < 0x80)
        return x >= 'A' && x <= 'Z' ? char16_t(x + 32) : x;
    return char16_t(QChar::toCaseFolded(char32_t(x)));
}

// SQL LIKE with Unicode case folding ("jos%" finds "JOSÉ"; SQLite's own folds
// ASCII only). '%' any run, '_' one character, optional escape character.
bool comodin(QStringView p, QStringView s, char16_t esc)
{
    qsizetype pi = 0, si = 0, estrellaP = -1, estrellaS = 0;
    while (si < s.size()) {
        if (pi < p.size()) {
            const char16_t c = p[pi].unicode();
            if (esc && c == esc && pi + 1 < p.size()) {
                if (plegada(p[pi + 1]) == plegada(s[si])) {
                    pi += 2;
                    ++si;
                    continue;
                }
            } else if (c == '%') {
                estrellaP = ++pi;
                estrellaS = si;
                continue;
            } else if (c == '_' || plegada(p[pi]) == plegada(s[si])) {
                ++pi;
                ++si;
                continue;
            }
        }
        if (estrellaP < 0)
            return false;
        pi = estrellaP;
        si = ++estrellaS;
    }
    while (pi < p.size() && p[pi] == QLatin1Char('%'))
        ++pi;
    return pi == p.size();
}

void como(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    char16_t esc = 0;
    if (argc == 3) {
        const QString e = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[2])));
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        esc = e.at(0).unicode();
    }
    auto texto = [](sqlite3_value* v) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    };
    sqlite3_result_int(ctx, comodin(texto(argv[0]), texto(argv[1]), esc) ? 1 : 0);
}

// clave_es(text): the Spanish sort key the program keeps beside a text
// (ClaveOrden.h); a null text has the empty key, so a null key always
// means "not filled in yet".
void claveSql(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_zeroblob(ctx, 0);
        return;
    }
    const QString t = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                        sqlite3_value_bytes(argv[0]));
    const QByteArray k = claveEs(t);
    sqlite3_result_blob(ctx, k.constData(), int(k.size()), SQLITE_TRANSIENT);
}

int colacionIcu(void*, int na, const void* a, int nb, const void* b)
{
    return comparaClaveEsUtf8(static_cast<const char*>(a), na, static_cast<const char*>(b), nb);
}

void mayusculas(sqlite3_context* c, int n, sqlite3_value** v) { cambiaCaso(c, n, v, true); }
void minusculas(sqlite3_context* c, int n, sqlite3_value** v) { cambiaCaso(c, n, v, false); }

} // namespace

int comparaEs(const char* a, int na, const char* b, int nb)
{
    const auto* pa = reinterpret_cast<const unsigned char*>(a);
    const auto* pb = reinterpret_cast<const unsigned char*>(b);
    const auto* ea = pa + na;
    const auto* eb = pb + nb;
    // Codes and most names are ASCII: their weights need no decoding nor
    // table (the table gives the same: upper case, times four).
    bool mismosBytes = true;
    while (pa < ea && pb < eb) {
        const uint32_t ca = *pa, cb = *pb;
        if ((ca | cb) >= 0x80)
            break;
        ++pa;
        ++pb;
        if (ca == cb)
            continue;
        mismosBytes = false;
        const uint32_t wa = ca >= 'a' && ca <= 'z' ? ca - 32 : ca;
        const uint32_t wb = cb >= 'a' && cb <= 'z' ? cb - 32 : cb;
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    if (pa < ea && pb < eb) {
        mismosBytes = false;   // told apart below, by the bytes
        const Pesos& t = pesos();
        while (pa < ea && pb < eb) {
            const uint32_t wa = peso(t, decodifica(pa, ea));
            const uint32_t wb = peso(t, decodifica(pb, eb));
            if (wa != wb)
                return wa < wb ? -1 : 1;
        }
    }
    if (pa < ea)
        return 1;
    if (pb < eb)
        return -1;
    if (mismosBytes)
        return 0;   // the same ASCII text (both ended together)
    const int r = std::memcmp(a, b, size_t(std::min(na, nb)));
    if (r != 0)
        return r < 0 ? -1 : 1;
    return na < nb ? -1 : na > nb ? 1 : 0;
}

int comparaEs(QStringView a, QStringView b)
{
    const QByteArray ua = a.toUtf8();
    const QByteArray ub = b.toUtf8();
    return comparaEs(ua.constData(), int(ua.size()), ub.constData(), int(ub.size()));
}

bool prefijoEs(QStringView s, QStringView prefijo)
{
    const Pesos& t = pesos();
    qsizetype i = 0, j = 0;
    while (j < prefijo.size()) {
        if (i >= s.size())
            return false;
        const char32_t a = QChar::isHighSurrogate(s[i].unicode()) && i + 1 < s.size()
                               ? QChar::surrogateToUcs4(s[i], s[i + 1]) : char32_t(s[i].unicode());
        const char32_t b = QChar::isHighSurrogate(prefijo[j].unicode()) && j + 1 < prefijo.size()
                               ? QChar::surrogateToUcs4(prefijo[j], prefijo[j + 1]) : char32_t(prefijo[j].unicode());
        if (peso(t, a) != peso(t, b))
            return false;
        i += a > 0xFFFF ? 2 : 1;
        j += b > 0xFFFF ? 2 : 1;
    }
    return true;
}

QString cotaEs(const QString& prefijo)
{
    QString r = prefijo;
    for (qsizetype i = 0; i < r.size(); ++i) {
        const QChar c = r.at(i);
        if (c.isSurrogate())
            continue;
        QChar m = c;
        for (const QChar v : {c.toUpper(), c.toLower(), c.toTitleCase()})
            if (!v.isSurrogate() && peso(pesos(), v.unicode()) == peso(pesos(), c.unicode()) && v < m)
                m = v;
        r[i] = m;
    }
    return r;
}

void configura(sqlite3* db)
{
    sqlite3_busy_timeout(db, 5000);
    sqlite3_extended_result_codes(db, 1);
    const int fl = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "upper", 1, fl, nullptr, mayusculas, nullptr, nullptr);
    sqlite3_create_function(db, "lower", 1, fl, nullptr, minusculas, nullptr, nullptr);
    sqlite3_create_function(db, "like", 2, fl, nullptr, como, nullptr, nullptr);
    sqlite3_create_function(db, "like", 3, fl, nullptr, como, nullptr, nullptr);
    // ES: the order of files made before the sort keys, whose text columns
    // and indexes still declare it (until converted on open). ICU_ES: the
    // Spanish order of the keys, for the program's own sorts of texts no key
    // is kept for; nothing stored names it.
    sqlite3_create_collation(db, "ES", SQLITE_UTF8, nullptr, colacion);
    sqlite3_create_collation(db, "ICU_ES", SQLITE_UTF8, nullptr, colacionIcu);
    sqlite3_create_function(db, "clave_es", 1, fl, nullptr, claveSql, nullptr, nullptr);
    // Sorting a list of 100,000 rows must not spill to temporary files.
    sqlite3_exec(db, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
}

QString nuevaIdentidad() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

namespace {
bool tieneColumnaUid(sqlite3* db)
{
    Sentencia s(db, QStringLiteral("PRAGMA table_info(_tabla)"));
    while (s.paso())
        if (QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))).compare(
                QLatin1String("uid"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString leeUid(sqlite3* db)
{
    if (!tieneColumnaUid(db))
        return {};
    Sentencia s(db, QStringLiteral("SELECT uid FROM _tabla"));
    return s.paso() ? columna(s, 0, FieldType::String).toString() : QString();
}

void ponUid(sqlite3* db, const QString& uid, bool siFalta)
{
    if (!tieneColumnaUid(db))
        ejecuta(db, QStringLiteral("ALTER TABLE _tabla ADD COLUMN uid TEXT"));
    Sentencia s(db, siFalta ? QStringLiteral("UPDATE _tabla SET uid = ? WHERE uid IS NULL OR uid = ''")
                            : QStringLiteral("UPDATE _tabla SET uid = ?"));
    enlaza(s, 1, uid);
    s.paso();
}
} // namespace

QString identidadTabla(sqlite3* db, const QString& ruta)
{
    QString uid = leeUid(db);
    if (!uid.isEmpty())
        return uid;
    try {
        ejecuta(db, QStringLiteral("BEGIN IMMEDIATE"));
        try {
            ponUid(db, nuevaIdentidad(), true);   // a seat that got here first keeps its value
            ejecuta(db, QStringLiteral("COMMIT"));
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        uid = leeUid(db);
    } catch (const EDBEngineError&) {
    }
    return uid.isEmpty() ? QStringLiteral("ruta:") + ruta : uid;
}

void renuevaIdentidad(sqlite3* db)
{
    {
        Sentencia s(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '_tabla'"));
        if (!s.paso())
            return;   // not a table file
    }
    ponUid(db, nuevaIdentidad(), false);
}

namespace {
// Runs SQLite's quick check on a connection (inside the caller's read
// transaction, if any); throws TablaDanada naming ruta when it fails.
void compruebaEn(sqlite3* db, const QString& ruta)
{
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
    QString r;
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            if (r.isEmpty())
                r = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    const int ext = sqlite3_extended_errcode(db);
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    const bool danada = (ext & 0xff) == SQLITE_CORRUPT || (ext & 0xff) == SQLITE_NOTADB;
    if (rc != SQLITE_DONE && !danada)
        throw EDBEngineError(EDBEngineError::Generico, QStringLiteral("No se puede leer '%1': %2").arg(ruta, msg));
    if (danada || r != QLatin1String("ok"))
        throw EDBEngineError(EDBEngineError::TablaDanada,
                             QStringLiteral("La tabla '%1' está dañada y no se puede usar (%2). "
                                            "Restaure una copia de seguridad de la empresa.")
                                 .arg(QDir::toNativeSeparators(ruta), danada ? msg : r));
}
} // namespace

void verificaIntegridad(const QString& ruta)
{
    // An empty file (a copy cut short, a disk that filled up) would open as
    // an empty database and then lack every table: said as what it is.
    if (const QFileInfo fi(ruta); fi.exists() && fi.size() == 0)
        throw EDBEngineError(EDBEngineError::TablaDanada,
                             QStringLiteral("La tabla '%1' está vacía (el fichero tiene 0 bytes) y no se puede usar. "
                                            "Restaure una copia de seguridad de la empresa.")
                                 .arg(QDir::toNativeSeparators(ruta)));
    static QMutex cerrojo;
    static QSet<QString> vistas;
    {
        QMutexLocker l(&cerrojo);
        if (recuperado.exchange(false))
            vistas.clear();
        if (vistas.contains(ruta))
            return;
    }
    // Read-write: a hot journal left by a crash is rolled back first (and
    // its fingerprint dropped). Only a damaged file counts: a busy or
    // unreachable one is the caller's error.
    sqlite3* db = abre(ruta, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    try {
        // The shared lock is held from the header's read to the end, so no
        // commit falls between what is compared, checked and recorded.
        ejecuta(db, QStringLiteral("BEGIN"));
        {
            sqlite3_stmt* st = nullptr;
            int rc = sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &st, nullptr);
            if (rc == SQLITE_OK)
                rc = sqlite3_step(st);
            sqlite3_finalize(st);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                compruebaEn(db, ruta);   // says what is wrong with it
        }
        // The path SQLite itself uses: its journal's name and the writers' hooks go by it.
        const char* propio = sqlite3_db_filename(db, "main");
        const std::string tabla = propio && *propio ? std::string(propio) : ruta.toStdString();
        Estado e;
        const bool conocido = estadoDe(tabla, &e);
        if (!conocido || !huellaCoincide(tabla, e)) {
            compruebaEn(db, ruta);
            if (conocido)
                escribeHuella(tabla, e);
        }
        ejecuta(db, QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    sqlite3_close_v2(db);
    QMutexLocker l(&cerrojo);
    vistas.insert(ruta);
}

void compruebaIntegridad(sqlite3* db, const QString& ruta) { compruebaEn(db, ruta); }

sqlite3* abre(const QString& ruta, int flags)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(ruta.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int ext = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        if (ruta != QLatin1String(":memory:"))
            lanzaAlmacenamiento(ext, ruta, msg);
        throw EDBEngineError(EDBEngineError::Generico,
                             QStringLiteral("No se puede abrir '%1': %2").arg(ruta, msg));
    }
    configura(db);
    return db;
}

namespace {
QMutex mEspera;
QHash<sqlite3*, std::function<void()>> espera;
// Whether any connection waits: most processes never register one, and the
// check before each statement is then one load.
std::atomic<int> enEspera{0};
} // namespace

void enEsperaDeEscritura(sqlite3* db, std::function<void()> activa)
{
    QMutexLocker l(&mEspera);
    espera.insert(db, std::move(activa));
    enEspera = int(espera.size());
}

void olvidaEsperaDeEscritura(sqlite3* db)
{
    QMutexLocker l(&mEspera);
    espera.remove(db);
    enEspera = int(espera.size());
}

void antesDeEscribir(sqlite3* db, QStringView sql)
{
    if (enEspera.load(std::memory_order_relaxed) == 0)
        return;
    std::function<void()> activa;
    {
        QMutexLocker l(&mEspera);
        auto it = espera.find(db);
        if (it == espera.end())
            return;
        // Any statement that changes rows names one of these words, and a
        // write transaction begins IMMEDIATE; a read that happens to contain
        // one only activates a little early.
        static const char16_t* const palabras[] = {u"INSERT", u"UPDATE", u"REPLACE", u"IMMEDIATE", u"EXCLUSIVE"};
        if (std::none_of(std::begin(palabras), std::end(palabras),
                         [sql](const char16_t* p) { return sql.contains(QStringView(p), Qt::CaseInsensitive); }))
            return;
        activa = std::move(*it);
        espera.erase(it);
        enEspera = int(espera.size());
    }
    try {
        activa();
    } catch (...) {
        QMutexLocker l(&mEspera);
        espera.insert(db, std::move(activa));   // tried again at the next write
        enEspera = int(espera.size());
        throw;
    }
}

void ejecuta(sqlite3* db, const QString& sql)
{
    antesDeEscribir(db, sql);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        sqlite3_free(err);
        lanza(db, rc);
    }
}

QString ident(const QString& nombre)
{
    QString s = nombre;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

void Sentencia::prepara(sqlite3* db, const QString& sql)
{
    libera();
    antesDeEscribir(db, sql);
    const QByteArray u = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(db, u.constData(), int(u.size()), SQLITE_PREPARE_PERSISTENT, &m_st, nullptr);
    if (rc != SQLITE_OK) {
        m_st = nullptr;
        lanza(db, rc);
    }
}

bool Sentencia::paso()
{
    const int rc = sqlite3_step(m_st);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3* db = sqlite3_db_handle(m_st);
    sqlite3_reset(m_st);
    lanza(db, rc);
}

void enlaza(sqlite3_stmt* st, int i, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, i);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int(st, i, v.toBool() ? 1 : 0);
        break;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::UChar:
    case QMetaType::Long: case QMetaType::ULong:
        sqlite3_bind_int64(st, i, v.toLongLong());
        break;
    case QMetaType::Double: case QMetaType::Float:
        sqlite3_bind_double(st, i, v.toDouble());
        break;
    case QMetaType::QDate: {
        const QByteArray u = v.toDate().toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDateTime: {
        const QByteArray u = v.toDateTime().date().toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QString s = v.toString();
        sqlite3_bind_text16(st, i, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
        break;
    }
    }
}

// --- types -------------------------------------------------------------------

QString tipoSql(const FieldDef& f)
{
    switch (f.type) {
    case FieldType::String: return QStringLiteral("VARCHAR(%1)").arg(f.size > 0 ? f.size : 20);
    case FieldType::Integer: return QStringLiteral("INTEGER");
    case FieldType::AutoInc: return QStringLiteral("INTEGER");
    case FieldType::Float: return QStringLiteral("DOUBLE");
    case FieldType::Currency: return QStringLiteral("MONEY REAL");
    case FieldType::Date: return QStringLiteral("DATE");
    case FieldType::Boolean: return QStringLiteral("BOOLEAN");
    case FieldType::Memo: return QStringLiteral("TEXT");
    case FieldType::Graphic: return QStringLiteral("BLOB");
    }
    return QStringLiteral("TEXT");
}

FieldType tipoDeclarado(const char* decl, int* size)
{
    *size = 0;
    if (!decl)
        return FieldType::String;
    const QByteArray d = QByteArray(decl).toUpper();
    if (d.startsWith("VARCHAR") || d.startsWith("CHAR")) {
        const int a = d.indexOf('('), b = d.indexOf(')');
        if (a > 0 && b > a)
            *size = d.mid(a + 1, b - a - 1).trimmed().toInt();
        return FieldType::String;
    }
    if (d.startsWith("MONEY") || d.startsWith("CURRENCY")) return FieldType::Currency;
    if (d.startsWith("DATE")) return FieldType::Date;
    if (d.startsWith("BOOL")) return FieldType::Boolean;
    if (d.contains("INT")) return FieldType::Integer;
    if (d.contains("DOUB") || d.contains("REAL") || d.contains("FLOA") || d.contains("NUM")) return FieldType::Float;
    if (d.contains("BLOB")) return FieldType::Graphic;
    if (d.contains("TEXT") || d.contains("CLOB")) return FieldType::Memo;
    return FieldType::String;
}

QString nombreTipo(FieldType t)
{
    switch (t) {
    case FieldType::String: return QStringLiteral("String");
    case FieldType::Integer: return QStringLiteral("Integer");
    case FieldType::AutoInc: return QStringLiteral("AutoInc");
    case FieldType::Float: return QStringLiteral("Float");
    case FieldType::Currency: return QStringLiteral("Currency");
    case FieldType::Date: return QStringLiteral("Date");
    case FieldType::Boolean: return QStringLiteral("Boolean");
    case FieldType::Memo: return QStringLiteral("Memo");
    case FieldType::Graphic: return QStringLiteral("Graphic");
    }
    return QStringLiteral("String");
}

FieldType tipoDeNombre(const QString& n)
{
    static const FieldType todos[] = {FieldType::String, FieldType::Integer, FieldType::AutoInc,
                                      FieldType::Float, FieldType::Currency, FieldType::Date,
                                      FieldType::Boolean, FieldType::Memo, FieldType::Graphic};
    for (FieldType t : todos)
        if (nombreTipo(t).compare(n, Qt::CaseInsensitive) == 0)
            return t;
    return FieldType::String;
}

namespace {

QDate leeFechaTexto(QString s)
{
    s = s.trimmed();
    if (s.isEmpty())
        return {};
    QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    if (d.isValid())
        return d;
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})[/.-](\\d{1,2})[/.-](\\d{2}|\\d{4})$"));
    const auto m = re.match(s);
    if (!m.hasMatch())
        return {};
    int anio = m.captured(3).toInt();
    if (m.captured(3).size() == 2)
        anio += anio < 50 ? 2000 : 1900;   // 1950..2049, as the regional forms
    return QDate(anio, m.captured(2).toInt(), m.captured(1).toInt());
}

std::optional<double> leeNumero(QString s)
{
    s = s.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    if (s.contains(QLatin1Char(','))) {
        s.remove(QLatin1Char('.'));
        s.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return d;
}

[[noreturn]] void noConvierte(const QVariant& v, const QString& campo, const char* que)
{
    throw EConvertError(QStringLiteral("'%1' no es %2 válido para el campo '%3'.")
                            .arg(v.toString(), QLatin1String(que), campo));
}

// What in a text cannot be stored as it was typed: a NUL (cut off by every
// reader that takes C strings: spreadsheets, the sqlite3 shell) or half of a
// UTF-16 surrogate pair (UTF-8 has no form for it, so it would come back as
// another character). Empty when the text is sound.
QString textoNoGuardable(const QString& s)
{
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s.at(i);
        if (c.unicode() == 0)
            return QStringLiteral("un carácter nulo (posición %1)").arg(i + 1);
        if (c.isHighSurrogate() && i + 1 < n && s.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return QStringLiteral("un carácter no válido (U+%1, posición %2)")
                .arg(QString::number(c.unicode(), 16).toUpper())
                .arg(i + 1);
    }
    return {};
}

} // namespace

QVariant normaliza(const QVariant& v, FieldType t, const QString& campo)
{
    if (!v.isValid() || v.isNull())
        return {};
    const bool esTexto = v.typeId() == QMetaType::QString;
    if (esTexto && (t != FieldType::String && t != FieldType::Memo) && v.toString().trimmed().isEmpty())
        return {};
    switch (t) {
    case FieldType::String:
    case FieldType::Memo: {
        const QString s = v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString();
        if (s.isEmpty())
            return {};   // an empty text is a blank field
        if (const QString motivo = textoNoGuardable(s); !motivo.isEmpty())
            throw EConvertError(QStringLiteral("El texto del campo '%1' contiene %2, que no se puede guardar. "
                                               "Quítelo y vuelva a intentarlo.").arg(campo, motivo));
        return s;
    }
    case FieldType::Integer:
    case FieldType::AutoInc: {
        if (esTexto) {
            bool ok = false;
            const int i = v.toString().trimmed().toInt(&ok);
            if (!ok)
                noConvierte(v, campo, "un número entero");
            return i;
        }
        // An integer field holds 32 bits: a wider value is refused, never
        // cut to other digits (QVariant::toInt() wraps it round silently).
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            const double d = v.toDouble();
            if (!(d > double(INT_MIN) - 0.5 && d < double(INT_MAX) + 0.5))
                noConvierte(v, campo, "un número entero");
            return int(qRound64(d));
        }
        bool ok = false;
        const qlonglong i = v.toLongLong(&ok);
        if (!ok || i < INT_MIN || i > INT_MAX)
            noConvierte(v, campo, "un número entero");
        return int(i);
    }
    case FieldType::Float:
    case FieldType::Currency: {
        if (esTexto) {
            const auto d = leeNumero(v.toString());
            if (!d)
                noConvierte(v, campo, "un número");
            return *d;
        }
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            noConvierte(v, campo, "un número");
        return d;
    }
    case FieldType::Date: {
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().isValid() ? QVariant(v.toDate()) : QVariant();
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().date();
        const QDate d = leeFechaTexto(v.toString());
        if (!d.isValid())
            noConvierte(v, campo, "una fecha");
        return d;
    }
    case FieldType::Boolean: {
        if (esTexto) {
            const QString s = v.toString().trimmed().toLower();
            if (s == QLatin1String("1") || s == QLatin1String("true") || s == QStringLiteral("sí")
                || s == QLatin1String("si") || s == QLatin1String("s"))
                return true;
            if (s == QLatin1String("0") || s == QLatin1String("false") || s == QLatin1String("no")
                || s == QLatin1String("n"))
                return false;
            noConvierte(v, campo, "un valor lógico");
        }
        return v.toBool();
    }
    case FieldType::Graphic:
        return v.toByteArray();
    }
    return v;
}

QVariant columna(sqlite3_stmt* st, int i, FieldType t)
{
    const int ct = sqlite3_column_type(st, i);
    if (ct == SQLITE_NULL)
        return {};
    switch (t) {
    case FieldType::String:
    case FieldType::Memo:
        if (ct == SQLITE_FLOAT)
            return QString::number(sqlite3_column_double(st, i), 'g', 15);
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                 sqlite3_column_bytes(st, i));
    case FieldType::Integer:
    case FieldType::AutoInc: {
        const qint64 x = ct == SQLITE_FLOAT ? qRound64(sqlite3_column_double(st, i)) : sqlite3_column_int64(st, i);
        if (x >= INT_MIN && x <= INT_MAX)
            return int(x);
        return x;
    }
    case FieldType::Float:
    case FieldType::Currency:
        return sqlite3_column_double(st, i);
    case FieldType::Boolean:
        return sqlite3_column_int64(st, i) != 0;
    case FieldType::Date: {
        const QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                            sqlite3_column_bytes(st, i));
        const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case FieldType::Graphic:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
    }
    return {};
}

// --- store ---------------------------------------------------------------------

char16_t Almacen::inicial(const Celda& c) const
{
    if (c.tipo == Celda::Nulo)
        return 0;
    if (c.tipo != Celda::Texto || c.largo == 0)
        return kCualquiera;
    const char16_t x = texto(c)[0].unicode();
    if (x < 0x80)
        return x >= 'A' && x <= 'Z' ? char16_t(x + 32) : x;
    if (QChar::isSurrogate(x))
        return kCualquiera;
    const char16_t f = char16_t(QChar::toCaseFolded(char32_t(x)));
    return f == kCualquiera ? char16_t(kCualquiera - 1) : f;
}

const std::vector<char16_t>& Almacen::iniciales(int col) const
{
    if (m_iniciales.size() != size_t(m_columnas))
        m_iniciales.assign(size_t(m_columnas), {});
    std::vector<char16_t>& v = m_iniciales[size_t(col)];
    if (v.size() != size_t(m_filas)) {
        v.resize(size_t(m_filas));
        for (int r = 0; r < m_filas; ++r)
            v[size_t(r)] = inicial(celda(r, col));
    }
    return v;
}

void Almacen::actualizaIniciales(int fila)
{
    for (size_t col = 0; col < m_iniciales.size(); ++col) {
        std::vector<char16_t>& v = m_iniciales[col];
        if (v.empty())
            continue;
        if (size_t(fila) < v.size())
            v[size_t(fila)] = inicial(celda(fila, int(col)));
        else if (size_t(fila) == v.size())
            v.push_back(inicial(celda(fila, int(col))));
        else
            v.clear();
    }
}

void Almacen::limpia(int columnas)
{
    m_iniciales.clear();
    m_columnas = columnas;
    m_filas = 0;
    m_trozos.clear();
    m_textos.clear();
    m_capacidadTexto.clear();
    m_usadoTexto = 0;
    m_blobs.clear();
}

quint64 Almacen::reservaTexto(int unidades, char16_t** destino)
{
    const size_t n = size_t(unidades);
    if (m_textos.empty() || m_usadoTexto + n > m_capacidadTexto.back()) {
        const size_t cap = std::max(kTrozoTexto, n);
        m_textos.emplace_back(new char16_t[cap]);
        m_capacidadTexto.push_back(cap);
        m_usadoTexto = 0;
    }
    const quint64 pos = (quint64(m_textos.size() - 1) << 32) | m_usadoTexto;
    *destino = m_textos.back().get() + m_usadoTexto;
    m_usadoTexto += n;
    return pos;
}

namespace {
// "YYYY-MM-DD" to a day number without allocating; false when not that form.
bool fechaIso(const unsigned char* s, int n, qint64* jd)
{
    if (n < 10 || s[4] != '-' || s[7] != '-')
        return false;
    auto dig = [&](int i) { return s[i] >= '0' && s[i] <= '9'; };
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!dig(i))
            return false;
    const int y = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
    const int m = (s[5] - '0') * 10 + (s[6] - '0');
    const int d = (s[8] - '0') * 10 + (s[9] - '0');
    const QDate q(y, m, d);
    if (!q.isValid())
        return false;
    *jd = q.toJulianDay();
    return true;
}
} // namespace

void Almacen::guarda(Celda& c, sqlite3_stmt* st, int i, FieldType t)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
        c.tipo = Celda::Nulo;
        c.largo = 0;
        c.i = 0;
        return;
    case SQLITE_INTEGER:
        c.tipo = Celda::Entero;
        c.i = sqlite3_column_int64(st, i);
        return;
    case SQLITE_FLOAT:
        c.tipo = Celda::Real;
        c.d = sqlite3_column_double(st, i);
        return;
    case SQLITE_BLOB:
        c.tipo = Celda::Blob;
        c.pos = m_blobs.size();
        m_blobs.emplace_back(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
        return;
    default:
        break;
    }
    ponTexto(c, reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i), t);
}

void Almacen::ponTexto(Celda& c, const char* texto, int n, FieldType t)
{
    const auto* s = reinterpret_cast<const unsigned char*>(texto);
    if (t == FieldType::Date && fechaIso(s, n, &c.i)) {
        c.tipo = Celda::Fecha;
        return;
    }
    c.tipo = Celda::Texto;
    // ASCII widens in place; anything else goes through Qt's decoder.
    int k = 0;
    while (k < n && s[k] < 0x80)
        ++k;
    char16_t* dst = nullptr;
    if (k == n) {
        c.pos = reservaTexto(n, &dst);
        for (int j = 0; j < n; ++j)
            dst[j] = s[j];
        c.largo = uint32_t(n);
    } else {
        const QString q = QString::fromUtf8(texto, n);
        c.pos = reservaTexto(int(q.size()), &dst);
        std::memcpy(dst, q.utf16(), size_t(q.size()) * 2);
        c.largo = uint32_t(q.size());
    }
}

void Almacen::ponBlob(Celda& c, QByteArray b)
{
    c.tipo = Celda::Blob;
    c.pos = m_blobs.size();
    m_blobs.push_back(std::move(b));
}

int Almacen::agregaFila()
{
    const int fila = m_filas;
    if ((size_t(fila) >> kBits) >= m_trozos.size())
        m_trozos.emplace_back(new Celda[(kMascara + 1) * size_t(m_columnas ? m_columnas : 1)]);
    ++m_filas;
    for (int c = 0; c < m_columnas; ++c)
        celdaRef(fila, c) = Celda();
    return fila;
}

int Almacen::agrega(sqlite3_stmt* st, const std::vector<FieldType>& tipos, int desde)
{
    const int fila = m_filas;
    if ((size_t(fila) >> kBits) >= m_trozos.size())
        m_trozos.emplace_back(new Celda[(kMascara + 1) * size_t(m_columnas ? m_columnas : 1)]);
    ++m_filas;
    for (int c = 0; c < m_columnas; ++c)
        guarda(celdaRef(fila, c), st, desde + c, tipos[size_t(c)]);
    if (!m_iniciales.empty())
        actualizaIniciales(fila);
    return fila;
}

void Almacen::reemplaza(int fila, sqlite3_stmt* st, const std::vector<FieldType>& tipos, int desde)
{
    for (int c = 0; c < m_columnas; ++c)
        guarda(celdaRef(fila, c), st, desde + c, tipos[size_t(c)]);
    if (!m_iniciales.empty())
        actualizaIniciales(fila);
}

QVariant Almacen::valor(int fila, int col, FieldType t) const
{
    const Celda& c = celda(fila, col);
    switch (c.tipo) {
    case Celda::Nulo:
        return {};
    case Celda::Entero:
        switch (t) {
        case FieldType::Boolean: return c.i != 0;
        case FieldType::Float: case FieldType::Currency: return double(c.i);
        case FieldType::String: case FieldType::Memo: return QString::number(c.i);
        default:
            if (c.i >= INT_MIN && c.i <= INT_MAX)
                return int(c.i);
            return c.i;
        }
    case Celda::Real:
        switch (t) {
        case FieldType::Integer: case FieldType::AutoInc: return int(qRound64(c.d));
        case FieldType::Boolean: return c.d != 0;
        case FieldType::String: case FieldType::Memo: return QString::number(c.d, 'g', 15);
        default: return c.d;
        }
    case Celda::Fecha:
        return QDate::fromJulianDay(c.i);
    case Celda::Blob:
        return m_blobs[size_t(c.pos)];
    case Celda::Texto: {
        const QStringView v = texto(c);
        switch (t) {
        case FieldType::Date: {
            const QDate d = QDate::fromString(v.left(10).toString(), Qt::ISODate);
            return d.isValid() ? QVariant(d) : QVariant();
        }
        case FieldType::Float: case FieldType::Currency: return v.toDouble();
        case FieldType::Integer: case FieldType::AutoInc: return v.toInt();
        case FieldType::Boolean: return v == u"1" || v.compare(u"true", Qt::CaseInsensitive) == 0;
        default: return v.toString();
        }
    }
    }
    return {};
}

bool Almacen::nulo(int fila, int col, FieldType t) const
{
    const Celda& c = celda(fila, col);
    if (c.tipo == Celda::Texto && t == FieldType::Date)   // a text that is no date reads as null
        return valor(fila, col, t).isNull();
    return c.tipo == Celda::Nulo;
}

qint64 Almacen::bytes() const
{
    qint64 b = qint64(m_trozos.size()) * qint64(kMascara + 1) * m_columnas * qint64(sizeof(Celda));
    for (size_t cap : m_capacidadTexto)
        b += qint64(cap) * 2;
    for (const QByteArray& x : m_blobs)
        b += x.size();
    for (const auto& v : m_iniciales)
        b += qint64(v.capacity() * sizeof(char16_t));
    return b;
}

namespace {
inline char16_t pliega(char16_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
    return char16_t(QChar::toCaseFolded(char32_t(c)));
}
} // namespace

Patron::Patron(const QString& t, const QVariant& valor) : texto(t), nulo(!valor.isValid() || valor.isNull())
{
    plegado.resize(t.size());
    if (!nulo && !t.isEmpty() && !t.at(0).isSurrogate())
        inicial = pliega(t.at(0).unicode());
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        if (QChar::isSurrogate(c))
            simple = false;
        plegado[i] = QChar(pliega(c));
    }
}

bool coincide(const Almacen& a, const Celda& c, FieldType t, const QVariant& valor,
              const Patron& buscado, int opciones)
{
    const QString& textoBuscado = buscado.texto;
    const bool ci = opciones & Dataset::CaseInsensitive;
    const bool parcial = opciones & Dataset::PartialKey;
    if (c.tipo == Celda::Nulo || buscado.nulo)
        return c.tipo == Celda::Nulo && buscado.nulo;
    if (c.tipo == Celda::Texto) {
        const QStringView v = a.texto(c);
        if (ci && buscado.simple) {
            const qsizetype n = buscado.plegado.size();
            if (v.size() < n || (!parcial && v.size() != n))
                return false;
            const QChar* p = buscado.plegado.constData();
            for (qsizetype k = 0; k < n; ++k) {
                const char16_t x = v[k].unicode();
                if (QChar::isSurrogate(x))
                    return parcial ? v.startsWith(textoBuscado, Qt::CaseInsensitive)
                                   : v.compare(textoBuscado, Qt::CaseInsensitive) == 0;
                if (pliega(x) != p[k].unicode())
                    return false;
            }
            return true;
        }
        const auto cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (parcial)
            return v.startsWith(textoBuscado, cs);
        return v.compare(textoBuscado, cs) == 0;
    }
    if (parcial && (t == FieldType::String || t == FieldType::Memo)) {
        // a number stored in a text column
        const QString s = c.tipo == Celda::Entero ? QString::number(c.i) : QString::number(c.d, 'g', 15);
        return s.startsWith(textoBuscado, ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
    }
    switch (c.tipo) {
    case Celda::Entero:
        if (t == FieldType::Boolean)
            return (c.i != 0) == valor.toBool();
        return valor.typeId() == QMetaType::Double ? double(c.i) == valor.toDouble()
                                                   : c.i == valor.toLongLong();
    case Celda::Real:
        return c.d == valor.toDouble();
    case Celda::Fecha:
        return valor.typeId() == QMetaType::QDate ? c.i == valor.toDate().toJulianDay()
                                                  : QDate::fromJulianDay(c.i).toString(Qt::ISODate) == textoBuscado;
    default:
        return false;
    }
}

void Origen::ponerBase(Dataset* ds, Database* nueva)
{
    if (db)
        Acceso::olvidaDataset(*db, ds);
    propia.reset();
    carpeta.clear();
    db = nueva;
    if (nueva)
        Acceso::registraDataset(*nueva, ds);
}

void Origen::ponerCarpeta(Dataset* ds, const QString& folder)
{
    if (db)
        Acceso::olvidaDataset(*db, ds);
    db = nullptr;
    propia.reset();
    carpeta = folder;
}

void Origen::resolver(Dataset* ds, const QString& sinBase)
{
    if (db)
        return;
    if (carpeta.isEmpty())
        throw EDatabaseError(sinBase);
    Session* s = sesion ? sesion.data() : Session::defaultSession();
    if (s) {
        db = s->folderDatabase(carpeta);
    } else {
        propia = std::make_unique<Database>(nullptr, QStringLiteral("carpeta:") + carpeta);
        propia->setPath(carpeta);
        db = propia.get();
    }
    Acceso::registraDataset(*db, ds);
}

} // namespace motor::interno
