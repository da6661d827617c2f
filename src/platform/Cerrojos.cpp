#include "platform/Cerrojos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace plataforma {

#ifdef Q_OS_WIN

// An exclusive open (no sharing) is the lock: the system closes it at death.
CerrojoFichero::~CerrojoFichero() { soltar(); }

bool CerrojoFichero::tomar(const QString& ruta)
{
    soltar();
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(ruta.utf16()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    m_h = h;
    return true;
}

void CerrojoFichero::soltar()
{
    if (m_h)
        CloseHandle(static_cast<HANDLE>(m_h));
    m_h = nullptr;
}

bool CerrojoFichero::tomado() const { return m_h != nullptr; }

EstadoCerrojo probarCerrojo(const QString& ruta)
{
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(ruta.utf16()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return EstadoCerrojo::Libre;
    }
    const DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)
        return EstadoCerrojo::Libre;
    return e == ERROR_SHARING_VIOLATION ? EstadoCerrojo::Tomado : EstadoCerrojo::Desconocido;
}

#else

namespace {

// Open-file-description locks: owned by the open file, not by the process,
// so two holders in one process conflict, and closing another descriptor of
// the same file does not drop them (as it would a classic fcntl lock). They
// reach NFS and SMB mounts through the same lock manager as fcntl locks.
// Returns 0, or the errno of the attempt.
int bloquea(int fd, short tipo)
{
#ifdef F_OFD_SETLK
    struct flock fl {};
    fl.l_type = tipo;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
#endif
    // Kernels without OFD locks: flock() has the same ownership.
    if (flock(fd, (tipo == F_UNLCK ? LOCK_UN : LOCK_EX) | LOCK_NB) == 0)
        return 0;
    return errno;
}

bool ocupado(int e) { return e == EAGAIN || e == EACCES || e == EWOULDBLOCK; }

} // namespace

CerrojoFichero::~CerrojoFichero() { soltar(); }

bool CerrojoFichero::tomar(const QString& ruta)
{
    soltar();
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    if (bloquea(fd, F_WRLCK) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void CerrojoFichero::soltar()
{
    if (m_fd >= 0)
        ::close(m_fd);   // closing the description releases its lock
    m_fd = -1;
}

bool CerrojoFichero::tomado() const { return m_fd >= 0; }

EstadoCerrojo probarCerrojo(const QString& ruta)
{
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? EstadoCerrojo::Libre : EstadoCerrojo::Desconocido;
    const int e = bloquea(fd, F_WRLCK);
    ::close(fd);
    if (e == 0)
        return EstadoCerrojo::Libre;
    return ocupado(e) ? EstadoCerrojo::Tomado : EstadoCerrojo::Desconocido;
}

#endif

// ---------------------------------------------------------------------------

namespace {
// /proc/mounts escapes spaces, tabs, newlines and backslashes as octal.
QString desescapa(const QByteArray& campo)
{
    QByteArray r;
    for (int i = 0; i < campo.size(); ++i) {
        if (campo.at(i) == '\\' && i + 3 < campo.size()) {
            bool ok = false;
            const int c = campo.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                r += char(c);
                i += 3;
                continue;
            }
        }
        r += campo.at(i);
    }
    return QString::fromLocal8Bit(r);
}

bool contiene(const QString& punto, const QString& ruta)
{
    if (punto == QLatin1String("/"))
        return true;
    return ruta == punto || ruta.startsWith(punto + QLatin1Char('/'));
}
} // namespace

Montaje montajeDe(const QString& ruta, const QByteArray& tablaMontajes)
{
    Montaje mejor;
    for (const QByteArray& linea : tablaMontajes.split('\n')) {
        const QList<QByteArray> c = linea.simplified().split(' ');
        if (c.size() < 4)
            continue;
        const QString punto = desescapa(c.at(1));
        // The last of equal mount points wins: it is mounted over the others.
        if (!contiene(punto, ruta) || punto.size() < mejor.punto.size())
            continue;
        mejor.punto = punto;
        mejor.sistema = QString::fromLatin1(c.at(2)).toLower();
        mejor.opciones = QString::fromLatin1(c.at(3)).split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
    return mejor;
}

QString opcionSinBloqueosCompartidos(const Montaje& m)
{
    const QString& t = m.sistema;
    if (t.startsWith(QLatin1String("nfs"))) {
        for (const QString& o : m.opciones)
            if (o == QLatin1String("nolock") || o == QLatin1String("local_lock=all")
                || o == QLatin1String("local_lock=posix"))
                return o;
    } else if (t == QLatin1String("cifs") || t == QLatin1String("smb3") || t == QLatin1String("smbfs")) {
        for (const QString& o : m.opciones)
            if (o == QLatin1String("nobrl"))
                return o;
    } else if (t == QLatin1String("fuse.sshfs") || t == QLatin1String("sshfs")) {
        return t;   // SFTP has no locks: they never leave this machine
    }
    return {};
}

PruebaBloqueos probarBloqueos(const QString& carpeta)
{
    PruebaBloqueos r;
    QString ruta = QFileInfo(carpeta).canonicalFilePath();
    if (ruta.isEmpty())
        ruta = QFileInfo(carpeta).absoluteFilePath();
#ifdef Q_OS_LINUX
    QFile tabla(QStringLiteral("/proc/self/mounts"));
    if (tabla.open(QIODevice::ReadOnly)) {
        const Montaje m = montajeDe(ruta, tabla.readAll());
        r.sistema = m.sistema;
        r.opcion = opcionSinBloqueosCompartidos(m);
    }
#endif
    const QString prueba = QDir(ruta).filePath(QStringLiteral(".provenda-bloqueos-")
                                               + QUuid::createUuid().toString(QUuid::WithoutBraces));
    {
        QFile f(prueba);
        if (!f.open(QIODevice::WriteOnly)) {
            r.resultado = Bloqueos::SinEscritura;
            return r;
        }
    }
    // The engine's own test: a lock held through one opening must be seen
    // through another (the way a second seat looks at it).
    bool vistos = false;
    {
        CerrojoFichero c;
        if (c.tomar(prueba))
            vistos = probarCerrojo(prueba) == EstadoCerrojo::Tomado;
    }
    QFile::remove(prueba);
    r.resultado = vistos && r.opcion.isEmpty() ? Bloqueos::Funcionan : Bloqueos::NoFuncionan;
    return r;
}

} // namespace plataforma
