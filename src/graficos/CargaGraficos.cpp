#include "graficos/CargaGraficos.h"

#include "core/Mensajes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace graficos {

namespace {
CrearVentana g_cargada = nullptr;
} // namespace

QString nombreModulo() { return QStringLiteral("provenda-graficos.so"); }

QStringList& carpetasModulo()
{
    static QStringList carpetas = [] {
        // Also asked before Qt starts (provenda --comprobar-graficos).
        const QString aqui = QCoreApplication::instance()
            ? QCoreApplication::applicationDirPath()
            : QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
        return QStringList{aqui, QDir::cleanPath(aqui + QStringLiteral("/../libexec/provenda"))};
    }();
    return carpetas;
}

CrearVentana& ventanaEnlazada()
{
    static CrearVentana f = nullptr;
    return f;
}

CrearVentana cargarVentana(const QStringList& carpetas, QString* error)
{
    if (g_cargada)
        return g_cargada;
    QString motivo;
    for (const QString& carpeta : carpetas) {
        const QString ruta = QDir(carpeta).filePath(nombreModulo());
        if (!QFileInfo::exists(ruta))
            continue;
        // Every symbol bound now: a module that does not fit this program
        // fails here, not halfway through drawing.
        QLibrary modulo(ruta);
        modulo.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (auto f = reinterpret_cast<CrearVentana>(modulo.resolve("provenda_crear_ventana_graficos"))) {
            g_cargada = f;   // never unloaded: its windows may outlive any caller
            return f;
        }
        motivo = modulo.errorString();
        break;
    }
    if (error)
        *error = motivo.isEmpty() ? QStringLiteral("no se encuentra %1 en %2")
                                        .arg(nombreModulo(), QDir::toNativeSeparators(carpetas.join(QStringLiteral(", "))))
                                  : motivo;
    return nullptr;
}

CrearVentana ventanaGraficos()
{
    if (ventanaEnlazada())
        return ventanaEnlazada();
    QString error;
    if (CrearVentana f = cargarVentana(carpetasModulo(), &error))
        return f;
    msError(QStringLiteral("No se pueden mostrar los gráficos: falta el módulo de gráficos de Provenda o una "
                           "biblioteca que necesita (Qt Charts).\n\n%1\n\nReinstale Provenda y vuelva a intentarlo.")
                .arg(error),
            QStringLiteral("Error..."));
    return nullptr;
}

} // namespace graficos
