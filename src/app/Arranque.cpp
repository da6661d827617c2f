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
#include "data/Esquema.h"
#include "data/UnidadDatos.h"
#include "platform/Plataforma.h"
#include "ui/CajasMensaje.h"
#include "ui/Iconos.h"
#include "ui/UnidadI.h"
#include "ui/UnidadListaBase.h"

#include <QDir>
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QMdiArea>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace arranque {

namespace {

// Builds the main window and shows it maximised once another window (the
// login) has been painted: the login appears sooner, and the main window then
// comes up behind it, the login raised and focused again. Posted at low
// priority, so whatever the paint left pending runs first.
class PrincipalTrasLogin : public QObject {
public:
    explicit PrincipalTrasLogin(std::function<QWidget*()> crear) : m_crear(std::move(crear))
    {
        qApp->installEventFilter(this);
    }
    ~PrincipalTrasLogin() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !m_pedido && o->isWidgetType()
            && (!m_principal || static_cast<QWidget*>(o)->window() != m_principal)) {
            m_pedido = true;
            // After the painted window has been flushed to the screen.
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
        }
        return false;
    }

    // The main window, built on the first call.
    QWidget* principal()
    {
        if (!m_creada) {
            m_creada = true;
            m_principal = m_crear();
        }
        return m_principal;
    }
    bool creada() const { return m_creada; }

    void mostrar()
    {
        qApp->removeEventFilter(this);
        QWidget* p = principal();
        if (!p || p->isVisible())
            return;
        p->showMaximized();
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != p) {
            modal->raise();
            modal->activateWindow();
        }
    }

protected:
    void customEvent(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            mostrar();
    }

private:
    std::function<QWidget*()> m_crear;
    QPointer<QWidget> m_principal;
    bool m_creada = false;
    bool m_pedido = false;
};

// Readies what the first list window would do for the first time, a short
// step per zero timer once the user is in, so input is handled between two
// steps; it stops when a window is opened (what was left is done then).
//
// Then the company's table files: a thread of the engine does each file's
// first-open work (the whole-file check of a file changed outside a clean
// close, missing indexes), and each step here attaches one file it is done
// with (about 2 ms), polling every 20 ms while it works.
void precalentarListas(TFormMenuPrincipal* principal, int paso = 0, int espera = 0)
{
    QTimer::singleShot(espera, principal, [principal, paso] {
        if (QApplication::activeModalWidget() || !principal->Mdi->subWindowList().isEmpty())
            return;
        if (TFormLista::precalentar(paso)) {
            precalentarListas(principal, paso + 1);
            return;
        }
        TDatos* datos = Datos();
        if (!datos || !datos->DB->isOpen())
            return;
        switch (datos->DB->prepareFiles(esquema::tablasEmpresa())) {
        case motor::Database::Preparation::Attached:
            precalentarListas(principal, paso);
            break;
        case motor::Database::Preparation::Waiting:
            precalentarListas(principal, paso, 20);
            break;
        case motor::Database::Preparation::Done:
            break;
        }
    });
}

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
        // The login shows the main window's icon while the main window is
        // still to be built (it keeps an icon already set).
        if (QApplication::windowIcon().isNull())
            QApplication::setWindowIcon(iconos::letras(QStringLiteral("P"), QColor(0x1E, 0x5A, 0xA8)));
        PrincipalTrasLogin trasLogin([&principal] {
            principal = std::make_unique<TFormMenuPrincipal>();
            return principal.get();
        });
        if (!ejecutarLogin)
            trasLogin.mostrar();
        crearFormI();
        finFormI.activo = true;

        const bool seguir = !ejecutarLogin || ejecutarLogin();
        if (seguir) {
            const bool tarde = !trasLogin.creada();
            trasLogin.mostrar();   // a login that ended before it was painted
            if (!principal)
                return 1;   // its building failed behind the login, and was told there
            // Built after the login opened a company: the caption it would have set.
            if (tarde && Estado().CodigoEmpresa != app::SinEmpresa)
                principal->setWindowTitle(QString::number(Estado().CodigoEmpresa) + QStringLiteral(" - ")
                                          + Estado().NombreEmpresa);
        }
        // The login restores the cursor on acceptance; without one nobody would.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();

        Estado().NombreAplicacion = app::Titulo;
        Estado().VersionAplicacion = app::Version;
        if (!seguir)
            return 0; // the main window's close handler does not run on this road
        precalentarListas(principal.get());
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
