/*
 * Finds and loads the program's optional modules. carpetas() gives the folders to search. carga()
 * takes the first of them that holds the module file, loads it with every symbol bound and returns
 * one entry point.
 */
#include "core/Modulos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace modulos {

QStringList carpetas()
{
    // Without a QCoreApplication, applicationDirPath() cannot be asked, so the folder comes from
    // the Linux /proc/self/exe link to the running binary.
    const QString aqui = QCoreApplication::instance()
        ? QCoreApplication::applicationDirPath()
        : QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
    // cleanPath folds "<bin>/../libexec/provenda" into a plain path.
    return {aqui, QDir::cleanPath(aqui + QStringLiteral("/../libexec/provenda"))};
}

QFunctionPointer carga(const QStringList& carpetas, const QString& nombre, const char* simbolo, QString* error)
{
    QString motivo;
    for (const QString& carpeta : carpetas) {
        const QString ruta = QDir(carpeta).absoluteFilePath(nombre);
        if (!QFileInfo::exists(ruta))
            continue;
        QLibrary modulo(ruta);
        modulo.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        // QLibrary's destructor does not unload, so f stays valid after modulo is gone.
        if (QFunctionPointer f = modulo.resolve(simbolo))
            return f;
        // A file that exists but will not load ends the search; later folders are not tried.
        motivo = modulo.errorString();
        break;
    }
    if (error)
        *error = motivo.isEmpty() ? QStringLiteral("no se encuentra %1 en %2")
                                        .arg(nombre, QDir::toNativeSeparators(carpetas.join(QStringLiteral(", "))))
                                  : motivo;
    return nullptr;
}

} // namespace modulos
