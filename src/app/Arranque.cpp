#include "app/Arranque.h"

#include "app/AsistenteInicio.h"
#include "app/CErrores.h"
#include "app/Traducciones.h"
#include "app/UnidadMenuPrincipal.h"
#include "app/Ventanas.h"
#include "core/Errores.h"
#include "core/EstadoAplicacion.h"
#include "core/Mensajes.h"
#include "core/Regional.h"
#include "platform/Plataforma.h"
#include "ui/CajasMensaje.h"
#include "ui/UnidadI.h"

#include <QDir>
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QPointer>
#include <memory>

namespace arranque {

namespace {

// Shows the main window maximised once another window (the login) has been
// painted: the login appears sooner, and the main window then comes up
// behind it, the login raised and focused again.
class PrincipalTrasLogin : public QObject {
public:
    explicit PrincipalTrasLogin(QWidget* principal) : QObject(principal), m_principal(principal)
    {
        qApp->installEventFilter(this);
    }
    ~PrincipalTrasLogin() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !m_pedido && o->isWidgetType()
            && static_cast<QWidget*>(o)->window() != m_principal) {
            m_pedido = true;
            // Queued: after the painted window has been flushed to the screen.
            QMetaObject::invokeMethod(this, [this] { mostrar(); }, Qt::QueuedConnection);
        }
        return false;
    }

    void mostrar()
    {
        qApp->removeEventFilter(this);
        if (!m_principal || m_principal->isVisible())
            return;
        m_principal->showMaximized();
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != m_principal) {
            modal->raise();
            modal->activateWindow();
        }
    }

private:
    QPointer<QWidget> m_principal;
    bool m_pedido = false;
};

} // namespace

std::function<bool()> ejecutarLogin;

QString textoYaAbierta()
{
    return app::Titulo + QStringLiteral(" ya está abierta, ") + QStringLiteral("maximícela desde la barra de tareas del escritorio.");
}

void prepararCarpetas(const QString& carpetaPrograma)
{
    QString base = carpetaPrograma;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QDir raiz(base);
    if (!raiz.exists(QStringLiteral("TEMP")))
        raiz.mkdir(QStringLiteral("TEMP"));
    if (!raiz.exists(QStringLiteral("NET")))
        raiz.mkdir(QStringLiteral("NET"));
    QDir temp(base + QStringLiteral("TEMP"));
    const QStringList bloqueos =
        temp.entryList({QStringLiteral("*.lck")}, QDir::Files | QDir::NoDotAndDotDot); // ordinary files only
    for (const QString& f : bloqueos)
        QFile::remove(temp.filePath(f)); // one held by a running engine is skipped
}

int ejecutar(TAplicacion& aplicacion)
{
    regional::inicializar();
    cargarTraduccionesQt();
    instalarCajasMensaje();

    // A handled error that must still be told (a lock area rebuilt) goes to
    // the same box and log line as any other.
    informadorIncidencias() = [](const Excepcion& e) {
        if (TExceptionLog* log = TExceptionLog::instancia())
            log->manejar(e.clase(), e.mensaje());
        else
            msError(QStringLiteral("Se ha producido el siguiente error:\n\n") + e.mensaje(), QStringLiteral("Error..."));
    };
    struct FinInformador { ~FinInformador() { informadorIncidencias() = nullptr; } } finInformador;

    // The single-instance check comes before the folders: a second copy must
    // not delete the lock files of the copy that is running.
    plataforma::InstanciaUnica instancia(app::Titulo);
    if (!instancia.adquirir()) {
        msAtencion(textoYaAbierta(), tituloYaAbierta());
        return 0;
    }
    std::unique_ptr<TFormMenuPrincipal> principal;
    struct FinFormI {
        bool activo = false;
        ~FinFormI() { if (activo) destruirFormI(); }
    } finFormI;
    // Nothing on the road to the message loop may end the program in silence:
    // an error here gets the standard box and its log line.
    try {
        TExceptionLog::crear(plataforma::rutaConExtension(QStringLiteral(".LOG")));
        prepararCarpetas(plataforma::carpetaPrograma());

        // Where the data lives: an installed program with none configured yet
        // asks before anything else; cancelling ends it with nothing written.
        asistente::instalarEnConfiguracion();
        if (!asistente::alArrancar())
            return 0;

        QApplication::setApplicationName(QStringLiteral("provenda"));
        QApplication::setApplicationVersion(app::Version);

        registrarVentanasPrograma();
        principal = std::make_unique<TFormMenuPrincipal>();
        auto* trasLogin = new PrincipalTrasLogin(principal.get());
        if (!ejecutarLogin)
            trasLogin->mostrar();
        crearFormI();
        finFormI.activo = true;

        const bool seguir = !ejecutarLogin || ejecutarLogin();
        if (seguir)
            trasLogin->mostrar();   // a login that ended before it was painted
        delete trasLogin;
        // The login restores the cursor on acceptance; without one nobody would.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();

        Estado().NombreAplicacion = app::Titulo;
        Estado().VersionAplicacion = app::Version;
        if (!seguir)
            return 0; // the main window's close handler does not run on this road
    } catch (...) {
        informarExcepcionActual();
        return 1;
    }

    const int codigo = aplicacion.exec();
    principal.reset();
    TExceptionLog::destruir();
    return codigo;
}

} // namespace arranque
