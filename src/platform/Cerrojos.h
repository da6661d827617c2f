#pragma once
// Advisory locks on whole files that the operating system releases when the
// process holding them dies (or closes the file). The table engine uses them
// to tell whether another seat is alive without comparing clocks.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace plataforma {

// An exclusive lock on one file, held from tomar() until soltar() or the
// destructor. Locks of two objects conflict even inside one process.
class CerrojoFichero {
public:
    CerrojoFichero() = default;
    ~CerrojoFichero();
    CerrojoFichero(const CerrojoFichero&) = delete;
    CerrojoFichero& operator=(const CerrojoFichero&) = delete;

    // Creates the file when missing and locks it without waiting; false when
    // another holder has it or the file cannot be opened.
    bool tomar(const QString& ruta);
    void soltar();
    bool tomado() const;

private:
#ifdef Q_OS_WIN
    void* m_h = nullptr;
#else
    int m_fd = -1;
#endif
};

// What a probe of someone else's lock file found.
enum class EstadoCerrojo {
    Libre,        // nobody holds it (or the file is gone): its holder is dead
    Tomado,       // a live holder has it
    Desconocido,  // the file could not be probed (an I/O error): assume alive
};
// Probes without waiting; never leaves the file locked.
EstadoCerrojo probarCerrojo(const QString& ruta);

// Whether a folder can hold data that several seats share: a lock taken on a
// file there must be seen by a second opening of it (what the engine relies
// on to tell live seats), and the mount must not keep locks to this machine
// (NFS "nolock"/"local_lock", SMB "nobrl", sshfs), or other seats never see them.
enum class Bloqueos {
    Funcionan,
    NoFuncionan,   // locks fail, are not seen, or stay on this machine
    SinEscritura,  // no file can be created there
};
struct PruebaBloqueos {
    Bloqueos resultado = Bloqueos::NoFuncionan;
    QString sistema;   // file system type of the folder's mount ("nfs4", "cifs", ...)
    QString opcion;    // the mount option that keeps locks local, when one does
};
PruebaBloqueos probarBloqueos(const QString& carpeta);

// Reads a mount table in the form of /proc/mounts and returns the file system
// type and options of the mount that holds `ruta` (longest mount point that
// contains it). Exposed for tests.
struct Montaje {
    QString punto, sistema;
    QStringList opciones;
};
Montaje montajeDe(const QString& ruta, const QByteArray& tablaMontajes);
// Given a mount, the option (or file system) that keeps its locks to this machine; empty when none.
QString opcionSinBloqueosCompartidos(const Montaje& m);

} // namespace plataforma
