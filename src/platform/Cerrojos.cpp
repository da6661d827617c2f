#include "platform/Cerrojos.h"

#include <QFile>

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

} // namespace plataforma
