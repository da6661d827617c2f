/*
 * Resolves the send module's entry point through modulos::carga and wraps what it creates in a
 * channel. The list of search folders is a static built once from modulos::carpetas(), and it is
 * returned by reference so that a caller can change it.
 */
#include "registro/CanalEnvio.h"

#include "core/Modulos.h"

namespace registro {

namespace {
using CreaCanal = CanalEnvio* (*)();

// Loading a module already loaded only finds it again: a send is rare.
CreaCanal carga(const QStringList& carpetas, QString* error)
{
    return reinterpret_cast<CreaCanal>(modulos::carga(carpetas, nombreModuloEnvio(), PROVENDA_CREA_CANAL_ENVIO, error));
}
} // namespace

QString nombreModuloEnvio() { return QStringLiteral("provenda-envio.so"); }

QStringList& carpetasModuloEnvio()
{
    static QStringList carpetas = modulos::carpetas();
    return carpetas;
}

bool cargaModuloEnvio(const QStringList& carpetas, QString* error) { return carga(carpetas, error) != nullptr; }

std::unique_ptr<CanalEnvio> creaCanalEnvio(const QStringList& carpetas, QString* error)
{
    CreaCanal f = carga(carpetas, error);
    // The unique_ptr owns the channel the entry point creates; when loading fails, it returns
    // nullptr with *error filled by modulos::carga.
    return f ? std::unique_ptr<CanalEnvio>(f()) : nullptr;
}

} // namespace registro
