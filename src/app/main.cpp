/*
 * Entry point of the provenda window program. Command-line options are scanned first, before any
 * application object exists. Help, version and the two load checks end the process with their own
 * exit code, and an unknown double-dash option ends it with 2. Otherwise a TAplicacion is built
 * from the same argc and argv, the login step is installed as arranque::ejecutarLogin, and control
 * passes to arranque::ejecutar, whose result becomes the exit code.
 */
#include "app/Arranque.h"
#include "app/CErrores.h"
#include "app/UnidadClaves.h"
#include "app/UnidadMenuPrincipal.h"
#include "graficos/CargaGraficos.h"
#include "registro/CanalEnvio.h"

#include <cstdio>
#include <cstring>
#include <optional>

#ifndef PROVENDA_VERSION
// Used when the build defines no version, so "--version" still prints a line ("provenda (Provenda)
// 0").
#define PROVENDA_VERSION "0"
#endif

namespace {

// --help and --version, answered before Qt starts (no display is needed); a
// "--" option that is neither ours nor Qt's is refused with exit code 2.
// Qt's own options (-platform, -style, ...) go on to the application.
std::optional<int> lineaDeOrdenes(int argc, char** argv)
{
    static const char* const OpcionesQt[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
        "qwindowgeometry", "qwindowicon", "qwindowtitle", "reverse", "session", "style", "stylesheet",
        "widgetcount", "display", "geometry", "name", "title", "visual", "ncols", "cmap", "nograb",
        "dograb", "qmljsdebugger", "dialogs", "fontengine"};
    // Arguments are checked in order and the first one that decides wins: "--version --bogus"
    // prints the version and exits 0 before "--bogus" is seen.
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs("Uso: provenda [OPCIÓN]...\n"
                       "Gestión de comerciales, sus ventas, cobros y gastos, y la liquidación de sus comisiones.\n"
                       "\n"
                       "  -h, --help      muestra esta ayuda y termina\n"
                       "  -V, --version   muestra la versión y termina\n"
                       "      --comprobar-graficos\n"
                       "                  comprueba que la ventana de gráficos se puede cargar y termina\n"
                       "      --comprobar-envio\n"
                       "                  comprueba que el envío del registro de facturación se puede\n"
                       "                  cargar y termina\n"
                       "Acepta además las opciones de Qt, como -platform offscreen o -style fusion.\n"
                       "\n"
                       "Entorno:\n"
                       "  PROVENDA_HOME       carpeta del programa (ajustes, registro de errores, carpetas\n"
                       "                      de trabajo)\n"
                       "  PROVENDA_MENSAJES   fichero en el que se anotan los mensajes en vez de mostrarlos\n"
                       "\n"
                       "La herramienta de datos (crear, demo, copia, restaura, listado, liquidacion) es\n"
                       "provenda-datos: vea «provenda-datos --help».\n",
                       stdout);
            return 0;
        }
        if (std::strcmp(a, "--version") == 0 || std::strcmp(a, "-V") == 0) {
            std::fputs("provenda (Provenda) " PROVENDA_VERSION "\n", stdout);
            return 0;
        }
        // The load checks also run before the application object is built, and only report: 0 when
        // the module loads, 1 with the loader's error text otherwise.
        if (std::strcmp(a, "--comprobar-graficos") == 0) {
            QString error;
            if (graficos::cargarVentana(graficos::carpetasModulo(), &error))
                return 0;
            std::fprintf(stderr, "provenda: no se puede cargar la ventana de gráficos: %s\n", qPrintable(error));
            return 1;
        }
        if (std::strcmp(a, "--comprobar-envio") == 0) {
            QString error;
            if (registro::cargaModuloEnvio(registro::carpetasModuloEnvio(), &error))
                return 0;
            std::fprintf(stderr, "provenda: no se puede cargar el envío del registro de facturación: %s\n",
                         qPrintable(error));
            return 1;
        }
        // Only double-dash arguments are checked here; single-dash ones such as "-platform" or a
        // stray "-x" are left for Qt.
        if (std::strncmp(a, "--", 2) == 0) {
            const char* nombre = a + 2;
            const char* igual = std::strchr(nombre, '=');
            // The name is compared up to '=' when there is one: for "--platform=offscreen" largo
            // is 8, the length of "platform".
            const size_t largo = igual ? size_t(igual - nombre) : std::strlen(nombre);
            bool deQt = false;
            for (const char* q : OpcionesQt)
                deQt = deQt || (std::strlen(q) == largo && std::strncmp(q, nombre, largo) == 0);
            if (!deQt) {
                std::fprintf(stderr, "provenda: opción no válida: %s\nVea «provenda --help».\n", a);
                return 2;
            }
        }
    }
    // No option ended the program: the caller goes on to start the application.
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    // A value means an option was answered or refused, and its code is the exit code.
    if (const std::optional<int> fin = lineaDeOrdenes(argc, argv))
        return *fin;
    TAplicacion aplicacion(argc, argv);
    // The login step is installed before arranque::ejecutar runs, so it is in place for anything
    // the start-up does with it.
    arranque::ejecutarLogin = [] { return ejecutarClaves(); };
    return arranque::ejecutar(aplicacion);
}
