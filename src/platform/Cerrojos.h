#pragma once
// Advisory locks on whole files that the operating system releases when the
// process holding them dies (or closes the file). The table engine uses them
// to tell whether another seat is alive without comparing clocks.
#include <QString>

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

} // namespace plataforma
