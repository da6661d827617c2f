// provenda-capturas [carpeta] [nombre...]: renders the registered windows to
// <carpeta>/<nombre>.png (default carpeta ./capturas, default all windows).
// --lista prints the names; --oscuro renders under a dark Fusion palette and
// --letra N with an N-point default font.
#include "Capturas.h"
#include "Soporte.h"
#include "core/EstadoAplicacion.h"
#include "core/Regional.h"
#include "data/UnidadDatos.h"
#include "ui/Contraste.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QPixmap>
#include <QTest>
#include <cstdio>
#include <memory>

namespace {
// A registered capture holds the function that builds the window and the size to give it. An
// invalid size keeps whatever size the window chooses for itself.
struct Captura {
    std::function<QWidget*()> crear;
    QSize tamano;
};

// The map is a function-local static, so RegistroCaptura objects in other files can insert into it
// during static initialization without depending on the order in which files are initialized.
QMap<QString, Captura>& registro()
{
    static QMap<QString, Captura> r;
    return r;
}

// Set only while one capture is being built and grabbed, and null otherwise, in which case
// carpetaCaptura returns an empty string.
CarpetaPrograma* g_carpeta = nullptr;

// Processes events in slices of at most 10 ms until ms milliseconds have passed. This lets
// layouts, timers and deferred painting run before the window is grabbed.
void esperar(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}
} // namespace

RegistroCaptura::RegistroCaptura(const char* nombre, std::function<QWidget*()> crear, QSize tamano)
{
    // QMap::insert replaces any entry that has the same name, so if two files use one name, the
    // registration made last wins.
    registro().insert(QString::fromUtf8(nombre), Captura{std::move(crear), tamano});
}

QString carpetaCaptura()
{
    return g_carpeta ? g_carpeta->ruta() : QString();
}

int main(int argc, char** argv)
{
    // Defaults to the offscreen platform so captures can run without a display. A platform that is
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Boxes are recorded, never shown nor written to a scripted-run file.
    qunsetenv("PROVENDA_MENSAJES");
    QApplication aplicacion(argc, argv);
    regional::inicializar();

    // The program name is dropped, and each option is removed once handled, so what remains is the
    // folder followed by the capture names.
    QStringList args = aplicacion.arguments().mid(1);
    if (args.removeAll(QStringLiteral("--oscuro")) > 0) {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(contraste::paletaOscura());
    }
    // --letra uses the next argument as the point size and removes both arguments. A trailing
    // --letra with no value is left in args.
    if (const int i = args.indexOf(QStringLiteral("--letra")); i >= 0 && i + 1 < args.size()) {
        QFont f = QApplication::font();
        f.setPointSize(args.at(i + 1).toInt());
        QApplication::setFont(f);
        args.remove(i, 2);
    }
    // QMap keys come out sorted, so the names print in alphabetical order.
    if (args.contains(QStringLiteral("--lista"))) {
        for (const QString& n : registro().keys())
            std::printf("%s\n", qPrintable(n));
        return 0;
    }
    // The first remaining argument is the folder and the rest choose captures. For example, "out
    // mensaje-si" writes only out/mensaje-si.png.
    const QString destino = args.isEmpty() ? QStringLiteral("capturas") : args.takeFirst();
    if (!QDir().mkpath(destino)) {
        std::fprintf(stderr, "No se puede crear la carpeta %s\n", qPrintable(destino));
        return 1;
    }
    int fallos = 0;
    for (auto it = registro().cbegin(); it != registro().cend(); ++it) {
        if (!args.isEmpty() && !args.contains(it.key()))
            continue;
        // Each capture gets a fresh program folder, a fresh message recorder and a reset
        // application state before its window is built.
        CarpetaPrograma carpeta;
        g_carpeta = &carpeta;
        GrabadorMensajes mensajes;
        reiniciarEstado();
        std::unique_ptr<QWidget> w;
        try {
            w.reset(it.value().crear());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(it.key()), e.what());
            ++fallos;
            g_carpeta = nullptr;
            continue;
        }
        if (it.value().tamano.isValid())
            w->resize(it.value().tamano);
        w->show();
        esperar(150);
        const QString archivo = QDir(destino).filePath(it.key() + QStringLiteral(".png"));
        if (!w->grab().save(archivo)) {
            std::fprintf(stderr, "No se puede guardar %s\n", qPrintable(archivo));
            ++fallos;
        } else {
            std::printf("%s\n", qPrintable(archivo));
        }
        // Message boxes recorded while the window was built are printed under the file name, each
        // with its kind, title and text.
        for (const MensajeGrabado& m : mensajes.mensajes)
            std::printf("  [%s] %s %s\n", qPrintable(nombreTipoMensaje(m.tipo)), qPrintable(m.titulo),
                        qPrintable(m.texto));
        w.reset();
        // The next capture starts without the data module of this one.
        if (Datos())
            destruirDatos();
        // Override cursors stack, so every one a capture left pushed is popped before the next
        // capture starts.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        g_carpeta = nullptr;
    }
    // The exit status is 1 if any capture failed to build or to save.
    return fallos ? 1 : 0;
}
