#include "registro/CanalEnvio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

namespace registro {

namespace {
using CreaCanal = CanalEnvio* (*)();

// Modules loaded, by path: never unloaded, the channels they make run their code.
QHash<QString, CreaCanal>& cargados()
{
    static QHash<QString, CreaCanal> h;
    return h;
}

CreaCanal carga(const QStringList& carpetas, QString* error)
{
    QString motivo;
    for (const QString& carpeta : carpetas) {
        const QString ruta = QDir(carpeta).absoluteFilePath(nombreModuloEnvio());
        if (CreaCanal f = cargados().value(ruta))
            return f;
        if (!QFileInfo::exists(ruta))
            continue;
        // Every symbol bound now: a module that does not fit fails here, not
        // halfway through a submission.
        QLibrary modulo(ruta);
        modulo.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (auto f = reinterpret_cast<CreaCanal>(modulo.resolve(PROVENDA_CREA_CANAL_ENVIO))) {
            cargados().insert(ruta, f);
            return f;
        }
        motivo = modulo.errorString();
        break;
    }
    if (error)
        *error = motivo.isEmpty() ? QStringLiteral("no se encuentra %1 en %2")
                                        .arg(nombreModuloEnvio(), QDir::toNativeSeparators(carpetas.join(QStringLiteral(", "))))
                                  : motivo;
    return nullptr;
}
} // namespace

QString nombreModuloEnvio() { return QStringLiteral("provenda-envio.so"); }

QStringList& carpetasModuloEnvio()
{
    static QStringList carpetas = [] {
        // Also asked before Qt starts (provenda --comprobar-envio).
        const QString aqui = QCoreApplication::instance()
            ? QCoreApplication::applicationDirPath()
            : QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
        return QStringList{aqui, QDir::cleanPath(aqui + QStringLiteral("/../libexec/provenda"))};
    }();
    return carpetas;
}

bool cargaModuloEnvio(const QStringList& carpetas, QString* error) { return carga(carpetas, error) != nullptr; }

std::unique_ptr<CanalEnvio> creaCanalEnvio(const QStringList& carpetas, QString* error)
{
    CreaCanal f = carga(carpetas, error);
    return f ? std::unique_ptr<CanalEnvio>(f()) : nullptr;
}

} // namespace registro
