/*
 * Loads libpq with dlopen the first time api() is called and keeps a pointer to each listed
 * function for the rest of the process. PROVENDA_PQ_PROPIO, set before the header, keeps the
 * header's renaming macros out of this file, so each libpq name here is libpq's own.
 */
#define PROVENDA_PQ_PROPIO
#include "servidor/Pq.h"

#include "servidor/Conexion.h"

#include <dlfcn.h>

namespace servidor::pq {

namespace {

constexpr const char* kBiblioteca = "libpq.so.5";

struct Carga {
    Biblioteca funciones;
    QString fallo;   // empty when every function was found
};

Carga carga()
{
    Carga r;
    void* h = dlopen(kBiblioteca, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        r.fallo = QString::fromLocal8Bit(dlerror());
        return r;
    }
    QStringList faltan;
#define PROVENDA_PQ(f) \
    r.funciones.f = reinterpret_cast<decltype(&::f)>(dlsym(h, #f)); \
    if (!r.funciones.f) \
        faltan << QStringLiteral(#f);
    PROVENDA_PQ_FUNCIONES
#undef PROVENDA_PQ
    if (!faltan.isEmpty())
        r.fallo = QStringLiteral("le faltan %1").arg(faltan.join(QStringLiteral(", ")));
    return r;
}

} // namespace

const Biblioteca& api()
{
    // Loaded once; a failure is kept and thrown again on every later call, never retried.
    static const Carga c = carga();
    if (!c.fallo.isEmpty())
        throw ErrorServidor(QStringLiteral("No se puede usar la biblioteca de PostgreSQL %1 (%2): instale el paquete "
                                           "libpq5 para trabajar con un servidor.")
                                .arg(QString::fromLatin1(kBiblioteca), c.fallo));
    return c.funciones;
}

} // namespace servidor::pq
