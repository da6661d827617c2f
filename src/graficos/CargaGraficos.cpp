/*
 * Resolves the function that builds the charts window: a function set through ventanaEnlazada
 * wins, else the module is loaded from carpetasModulo at most once. A failed load is shown to the
 * user as a message carrying the loader's error text, and the caller gets nullptr.
 */
#include "graficos/CargaGraficos.h"

#include "core/Mensajes.h"
#include "core/Modulos.h"

namespace graficos {

namespace {
// The loaded symbol, kept for the whole run so later calls skip the load.
CrearVentana g_cargada = nullptr;
} // namespace

QString nombreModulo() { return QStringLiteral("provenda-graficos.so"); }

QStringList& carpetasModulo()
{
    static QStringList carpetas = modulos::carpetas();
    return carpetas;
}

CrearVentana& ventanaEnlazada()
{
    static CrearVentana f = nullptr;
    return f;
}

CrearVentana cargarVentana(const QStringList& carpetas, QString* error)
{
    // Once a load has succeeded, the folders and error of later calls are ignored.
    if (g_cargada)
        return g_cargada;
    // Never unloaded: its windows may outlive any caller.
    g_cargada = reinterpret_cast<CrearVentana>(
        modulos::carga(carpetas, nombreModulo(), "provenda_crear_ventana_graficos", error));
    return g_cargada;
}

CrearVentana ventanaGraficos()
{
    if (ventanaEnlazada())
        return ventanaEnlazada();
    QString error;
    // error is filled only when the load fails; its text goes into the message below.
    if (CrearVentana f = cargarVentana(carpetasModulo(), &error))
        return f;
    msError(QStringLiteral("No se pueden mostrar los gráficos: falta el módulo de gráficos de Provenda o una "
                           "biblioteca que necesita (Qt Charts).\n\n%1\n\nReinstale Provenda y vuelva a intentarlo.")
                .arg(error),
            QStringLiteral("Error..."));
    return nullptr;
}

} // namespace graficos
