/*
 * The program's main MDI frame: a static command table becomes QActions that are placed in the
 * menus, a popup menu and a button bar, and each action runs ejecutarAccion. That method gets the
 * window's factory from a registry filled by registrarVentana; a command with no factory stays
 * disabled, and registering or clearing factories refreshes the actions of the frame held in
 * g_principal. A window opens as an MDI child (reused by object name), as a modal window run
 * through its own event loop, or as a new window deleted after use. Closing first settles any open
 * edit windows, then closes the children and the data sets and writes the close time to the
 * program INI. Under X11, a native filter catches the window manager's close request while a modal
 * window is open.
 */
#include "app/UnidadMenuPrincipal.h"

#include "app/Ayuda.h"
#include "app/CErrores.h"
#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "core/Mensajes.h"
#include "data/UnidadDatos.h"
#include "graficos/CargaGraficos.h"
#include "platform/Plataforma.h"
#include "ui/Iconos.h"
#include "ui/ManejoErrores.h"
#include "ui/Permisos.h"
#include "ui/UnidadEdicionBase.h"
#include "ui/UnidadListaBase.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#ifdef PROVENDA_XCB
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWindow>
#include <xcb/xcb.h>
#endif

namespace {

// ---------------------------------------------------------------------------
// Registry

QMap<QString, FabricaVentana>& registro()
{
    // A function-local static is built on its first call, so registrations made from anywhere,
    // including other files' static initialisers, find the map ready.
    static QMap<QString, FabricaVentana> r;
    return r;
}

// A QPointer, so it turns null once the frame is destroyed; registrarVentana and
// borrarRegistroVentanas refresh the actions only while a frame is alive. The constructor sets it,
// so the last frame built is the one held.
QPointer<TFormMenuPrincipal> g_principal;

// How a command's window is shown: Hija as an MDI child, Modal reusing a top-level window found by
// name, Nueva built and deleted on each run, Acerca through abrirAcercaDe, and Propia handled in
// ejecutarAccion with no window.
enum class Apertura { Hija, Modal, Nueva, Acerca, Propia };

// One row of kAcciones; nombre is both the QAction's object name and the registry key that
// fabricaVentana looks up.
struct DefAccion {
    const char* nombre;
    const char* caption;
    const char* hint;
    const char* ventana; // component name of the window it opens
    Apertura apertura;
    const char* letras;  // button picture
    // Background colour of the lettered icon, used only when no themed icon exists for the action
    // name.
    QRgb color;
};

// The commands table.
const DefAccion kAcciones[] = {
    {"ActEmpresas", "&Empresas", "Empresas", "formempresas", Apertura::Modal, "Em", 0x8B4513},
    {"ActConfiguracion", "&Configuración", "Configuración", "formconfiguracion", Apertura::Modal, "Cf", 0x505050},
    {"ActUsuarios", "&Usuarios", "Gestión de usuarios", "formusuarios", Apertura::Hija, "U", 0x2F4F4F},
    {"ActSalir", "&Salir", "Cierra esta aplicación", "", Apertura::Propia, "", 0},
    {"ActComerciales", "&Comerciales", "Comerciales (altas, bajas, modificaciones, búsquedas, ...)", "formcomercial",
     Apertura::Hija, "C", 0x1E5AA8},
    {"ActAparatos", "&Aparatos", "Aparatos (altas, bajas, modificaciones, búsquedas, ...)", "formaparato",
     Apertura::Hija, "A", 0x2E7D32},
    {"ActCliente", "C&liente", "Cliente (altas, bajas, modificaciones, búsquedas, ...)", "formcliente",
     Apertura::Hija, "Cl", 0x00838F},
    {"ActCobro", "C&obros de clientes", "Cobros (altas, bajas, modificaciones, búsquedas, ...)", "formCobro",
     Apertura::Hija, "Co", 0xAD1457},
    {"ActFechaTrabajo", "&Fecha de trabajo", "Fecha de trabajo", "formfechatrabajo", Apertura::Nueva, "Ft", 0x6A1B9A},
    {"ActInformacion", "&Información", "Información del equipo", "formacercade", Apertura::Acerca, "i", 0x1565C0},
    {"ActAcercaDe", "&Acerca de...", "Información de la aplicación", "formacercade", Apertura::Acerca, "?", 0x1565C0},
    {"ActPlus", "&Plus", "Tipos de plus", "formplus", Apertura::Hija, "P", 0xEF6C00},
    {"ActVenta", "&Ventas", "Ventas de aparatos a clientes por comerciales", "formventa", Apertura::Hija, "V",
     0xC62828},
    {"ActGastosComerciales", "&Gastos comerciales", "Gastos de comerciales", "formcomercialgasto", Apertura::Hija,
     "G", 0x4527A0},
    {"ActExtras", "E&xtras", "Extras de comerciales", "formextra", Apertura::Hija, "Ex", 0x558B2F},
    {"ActCopiaSeguridad", "C&opia de seguridad", "Copia de seguridad", "formcopiaseguridad", Apertura::Modal, "Cs",
     0x37474F},
    {"ActFacturas", "&Facturas de comerciales", "Facturas realizadas a comerciales", "formfactura", Apertura::Hija,
     "F", 0x283593},
    {"ActCalendario", "C&alendario", "Muestra un calendario", "formcalendario", Apertura::Nueva, "31", 0xB71C1C},
    {"ActReorganizar", "&Reorganizar ficheros", "Actualiza los índices y los datos de los ficheros",
     "formReorganizar", Apertura::Modal, "R", 0x455A64},
    {"ActRegistroFacturacion", "Re&gistro de facturación",
     "Registros de facturación: estado, comprobación de la cadena, envío a la Agencia Tributaria y exportación",
     "formregistrofacturacion", Apertura::Hija, "Rf", 0x00695C},
    {"ActCalculadora", "Ca&lculadora", "Muestra la calculadora del escritorio", "", Apertura::Propia, "+-", 0x424242},
    {"ActBlocNotas", "&Bloc de notas", "Muestra el editor de textos del escritorio", "", Apertura::Propia, "Bn", 0x424242},
};

// A linear search on the exact, case-sensitive name. It returns nullptr for any name without a
// row, such as "ActComisiones", which has a registry key but no row in the table.
const DefAccion* defAccion(const QString& nombre)
{
    for (const DefAccion& d : kAcciones)
        if (nombre == QLatin1String(d.nombre))
            return &d;
    return nullptr;
}

QIcon iconoAccion(const DefAccion& d)
{
    // A themed icon registered for the action name wins; a null icon falls back to the row's
    // letters drawn on its colour, e.g. "Em" for the companies row.
    const QIcon propio = iconos::accion(QString::fromLatin1(d.nombre));
    return propio.isNull() ? iconos::letras(QString::fromUtf8(d.letras), QColor::fromRgb(d.color)) : propio;
}

// RAII: busy cursor and frozen drawing, undone also when creation throws.
class CursorOcupado {
public:
    // Qt stacks override cursors: each guard pushes one and its destructor pops it, so nested
    // guards stay balanced.
    CursorOcupado() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorOcupado() { QApplication::restoreOverrideCursor(); }
};

class DibujoCongelado {
public:
    // m_w is a QPointer, so the destructor does not touch a widget that was deleted while the
    // guard was alive.
    explicit DibujoCongelado(QWidget* w) : m_w(w) { m_w->setUpdatesEnabled(false); }
    ~DibujoCongelado()
    {
        if (m_w)
            m_w->setUpdatesEnabled(true);
    }
private:
    QPointer<QWidget> m_w;
};

// Ends a local loop when the watched window is hidden or destroyed.
class FinModal : public QObject {
public:
    // The filter goes on the watched widget itself. Destruction is handled apart, through the
    // destroyed connection in ejecutarModal.
    FinModal(QWidget* w, QEventLoop* bucle) : m_bucle(bucle) { w->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Hide comes from both close() and hide(). The event is passed on rather than consumed, so
        // the widget still processes it.
        if (e->type() == QEvent::Hide)
            m_bucle->quit();
        return QObject::eventFilter(o, e);
    }
private:
    QEventLoop* m_bucle;
};

// Runs a window modally: a QDialog through exec(), and any other widget with application modality
// inside a local QEventLoop that ends when the widget hides or is destroyed. The caller keeps
// ownership, and the window is not deleted here.
void ejecutarModal(QWidget* w)
{
    if (auto* d = qobject_cast<QDialog*>(w)) {
        d->exec();
        return;
    }
    // The window may be deleted while the loop runs (its destroyed signal also ends the loop); p
    // tells afterwards whether it still exists.
    QPointer<QWidget> p(w);
    QEventLoop bucle;
    FinModal fin(w, &bucle);
    QObject::connect(w, &QObject::destroyed, &bucle, &QEventLoop::quit);
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
    bucle.exec();
    // The filter is removed only from a live widget, so a window kept for reuse does not keep
    // quitting an event loop that no longer exists.
    if (p)
        p->removeEventFilter(&fin);
}

// The first top-level widget whose object name matches without regard to case, or null. This lets
// a modal window that was only hidden be shown again instead of being built anew.
QWidget* buscarVentanaSuelta(const QString& nombre)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName().compare(nombre, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

// A separator of the button bar: 8 pixels wide.
class SeparadorBB : public QWidget {
public:
    explicit SeparadorBB(QWidget* parent) : QWidget(parent) { setFixedWidth(8); }
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // A groove drawn as a dark line at x-1 and a light line at x, 3 px clear of the top and
        // bottom. At height 26 the lines run from y 3 to y 22.
        const int x = width() / 2;
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(x - 1, 3, x - 1, height() - 4);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(x, 3, x, height() - 4);
    }
};

// The help topic of the window in use (its "ayuda" property), else the general page.
QString temaAyuda(QMdiArea* mdi)
{
    // An open modal window takes priority over the active MDI child, so F1 inside a dialog asks
    // for that dialog's topic.
    QWidget* w = QApplication::activeModalWidget();
    if (!w)
        if (QMdiSubWindow* s = mdi->activeSubWindow())
            w = s->widget();
    // A missing or non-numeric property reads as 0 and gives "index". For example, ayuda = 120
    // gives the topic "120".
    const int tema = w ? w->property("ayuda").toInt() : 0;
    return tema > 0 ? QString::number(tema) : QStringLiteral("index");
}

#ifdef PROVENDA_XCB
// The window manager's close of the main window (its close button, Alt+F4)
// while a modal window is open: Qt drops that request before any event is
// made of it, so it is caught here, as the X server sends it, and handed to
// `alPedir`.
class CierreBloqueado : public QObject, public QAbstractNativeEventFilter {
public:
    // Parented to the frame, so it is destroyed along with it. Without an X11 connection it
    // returns before installing the filter, and m_borrar stays 0, so nativeEventFilter passes
    // every event through.
    CierreBloqueado(QWidget* ventana, std::function<void()> alPedir)
        : QObject(ventana), m_ventana(ventana), m_alPedir(std::move(alPedir))
    {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        if (!c)
            return;
        m_protocolos = atomo(c, "WM_PROTOCOLS");
        m_borrar = atomo(c, "WM_DELETE_WINDOW");
        qApp->installNativeEventFilter(this);
    }
    ~CierreBloqueado() override { qApp->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& tipo, void* mensaje, qintptr*) override
    {
        if (tipo != "xcb_generic_event_t" || !m_borrar)
            return false;
        auto* ev = static_cast<xcb_generic_event_t*>(mensaje);
        // The high bit of response_type marks an event sent by another client, as the window
        // manager's WM_DELETE_WINDOW is, so it is masked off before the type is compared.
        if ((ev->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        auto* cm = reinterpret_cast<xcb_client_message_event_t*>(ev);
        // Only a 32-bit WM_PROTOCOLS message whose first word is WM_DELETE_WINDOW and that targets
        // this frame's own native window is handled; anything else goes on to Qt.
        if (cm->format != 32 || cm->type != m_protocolos || cm->data.data32[0] != m_borrar || !m_ventana
            || !m_ventana->windowHandle() || cm->window != xcb_window_t(m_ventana->windowHandle()->winId()))
            return false;
        // With no modal window open, or with the frame itself modal, returning false leaves the
        // normal close path to Qt.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_ventana)
            return false;   // Qt delivers it itself
        // The callback runs later from the event loop rather than inside native event dispatch.
        // Returning true swallows the event.
        QTimer::singleShot(0, this, m_alPedir);
        return true;
    }

private:
    // A blocking round trip to the X server. The reply is allocated by xcb and must be freed by
    // the caller; a failed request gives a null reply and atom 0.
    static xcb_atom_t atomo(xcb_connection_t* c, const char* nombre)
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(nombre)), nombre), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        free(r);
        return a;
    }
    QPointer<QWidget> m_ventana;
    std::function<void()> m_alPedir;
    xcb_atom_t m_protocolos = 0, m_borrar = 0;
};
#endif

const QString kCierreTitulo = QStringLiteral("Cierre todas las ventanas...");
const QString kSinPermiso = QStringLiteral("No tiene permiso para ejecutar esta opción.");
const QString kSinPermisoTitulo = QStringLiteral("Permiso restringido...");

} // namespace

// QMap::insert replaces any factory already stored under the same name. Then the enabled state of
// every command is recomputed, if a frame exists.
void registrarVentana(const QString& accion, FabricaVentana crear)
{
    registro().insert(accion, std::move(crear));
    if (g_principal)
        g_principal->actualizarAcciones();
}

// Returns an empty function when nothing is registered. Information and About fall back on each
// other's factory, so registering either one enables both commands.
FabricaVentana fabricaVentana(const QString& accion)
{
    FabricaVentana f = registro().value(accion);
    // One about window serves both of its commands.
    if (!f && accion == QLatin1String("ActInformacion"))
        f = registro().value(QStringLiteral("ActAcercaDe"));
    if (!f && accion == QLatin1String("ActAcercaDe"))
        f = registro().value(QStringLiteral("ActInformacion"));
    return f;
}

// After this, only the Propia commands (exit, calculator, notepad) stay enabled.
void borrarRegistroVentanas()
{
    registro().clear();
    if (g_principal)
        g_principal->actualizarAcciones();
}

// ---------------------------------------------------------------------------

TFormMenuPrincipal::TFormMenuPrincipal(QWidget* parent) : QMainWindow(parent)
{
    // Set before any action exists. actualizarAcciones loops over m_acciones and null-checks
    // MnuComisiones.
    g_principal = this;
    ponerVentanaPrincipal(this);
    setObjectName(QStringLiteral("FormMenuPrincipal"));
    setWindowTitle(tituloInicial());
    // An application icon is made (a "P" letter icon) only when none was set before; the frame
    // then uses whatever application icon there is.
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(iconos::letras(QStringLiteral("P"), QColor(0x1E, 0x5A, 0xA8)));
    setWindowIcon(QApplication::windowIcon());
    // FormCreate: the error log writes next to the program.
    TExceptionLog::crear(plataforma::rutaConExtension(QStringLiteral(".LOG")));

    // Replaceable launchers; ejecutarAccion checks that each one is set before calling it.
    lanzarCalculadora = &plataforma::abrirCalculadora;
    lanzarEditorTexto = &plataforma::abrirEditorTexto;

    Mdi = new QMdiArea(this);
    Mdi->setObjectName(QStringLiteral("Mdi"));
    Mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(Mdi);

    // The order matters: the menus and bars use the Act* pointers that crearAcciones fills, and
    // actualizarAcciones then disables the commands that have no factory.
    crearAcciones();
    crearMenus();
    crearBarras();
    actualizarAcciones();

#ifdef PROVENDA_XCB
    // Closing the frame with an edit window open asks about that record and
    // closes (closeEvent); with any other modal window the request is left
    // unanswered, as Qt leaves it.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        new CierreBloqueado(this, [this] {
            // Only an edit window as the active modal widget leads to close(); closeEvent then
            // handles the edit windows and defers the real close.
            if (qobject_cast<TFormEdicion*>(QApplication::activeModalWidget()))
                close();
        });
#endif
}

TFormMenuPrincipal::~TFormMenuPrincipal()
{
    // The global main window is cleared only while it still points here, so a frame registered
    // later is not unset.
    if (ventanaPrincipal() == this)
        ponerVentanaPrincipal(nullptr);
}

TFormMenuPrincipal* TFormMenuPrincipal::instancia()
{
    // Null when no frame is alive.
    return g_principal.data();
}

void TFormMenuPrincipal::crearAcciones()
{
    // Each table row becomes one QAction owned by the frame, kept in m_acciones in table order.
    // The lambda captures the name by value, so a trigger reaches ejecutarAccion with its own
    // row's name.
    for (const DefAccion& d : kAcciones) {
        auto* a = new QAction(iconoAccion(d), QString::fromUtf8(d.caption), this);
        a->setObjectName(QString::fromLatin1(d.nombre));
        a->setStatusTip(QString::fromUtf8(d.hint));
        a->setToolTip(QString::fromUtf8(d.hint));
        const QString nombre = a->objectName();
        connect(a, &QAction::triggered, this, [this, nombre] { ejecutarAccion(nombre); });
        m_acciones << a;
    }
    // Each pointer is null if its name is missing from the table. ActRegistroFacturacion has no
    // field of its own; crearMenus fetches it through accion().
    ActEmpresas = accion(QStringLiteral("ActEmpresas"));
    ActConfiguracion = accion(QStringLiteral("ActConfiguracion"));
    ActUsuarios = accion(QStringLiteral("ActUsuarios"));
    ActSalir = accion(QStringLiteral("ActSalir"));
    ActComerciales = accion(QStringLiteral("ActComerciales"));
    ActAparatos = accion(QStringLiteral("ActAparatos"));
    ActCliente = accion(QStringLiteral("ActCliente"));
    ActCobro = accion(QStringLiteral("ActCobro"));
    ActFechaTrabajo = accion(QStringLiteral("ActFechaTrabajo"));
    ActInformacion = accion(QStringLiteral("ActInformacion"));
    ActAcercaDe = accion(QStringLiteral("ActAcercaDe"));
    ActPlus = accion(QStringLiteral("ActPlus"));
    ActVenta = accion(QStringLiteral("ActVenta"));
    ActGastosComerciales = accion(QStringLiteral("ActGastosComerciales"));
    ActExtras = accion(QStringLiteral("ActExtras"));
    ActCopiaSeguridad = accion(QStringLiteral("ActCopiaSeguridad"));
    ActFacturas = accion(QStringLiteral("ActFacturas"));
    ActCalendario = accion(QStringLiteral("ActCalendario"));
    ActReorganizar = accion(QStringLiteral("ActReorganizar"));
    ActCalculadora = accion(QStringLiteral("ActCalculadora"));
    ActBlocNotas = accion(QStringLiteral("ActBlocNotas"));
}

// A linear, case-sensitive search over the frame's own table actions only; returns null when there
// is no match.
QAction* TFormMenuPrincipal::accion(const QString& nombre) const
{
    for (QAction* a : m_acciones)
        if (a->objectName() == nombre)
            return a;
    return nullptr;
}

void TFormMenuPrincipal::crearMenus()
{
    QMenuBar* mnu = menuBar();
    mnu->setObjectName(QStringLiteral("Mnu"));

    // The spaces around the titles widen the menu bar entries.
    MnuGlobal = mnu->addMenu(QStringLiteral("  &Global  "));
    MnuGlobal->addAction(ActFechaTrabajo);
    MnuGlobal->addSeparator();
    MnuGlobal->addAction(ActEmpresas);
    MnuGlobal->addSeparator();
    MnuGlobal->addAction(ActInformacion);
    MnuGlobal->addSeparator();
    MnuGlobal->addAction(ActSalir);

    MnuDatos = mnu->addMenu(QStringLiteral("  &Datos  "));
    // The same QAction objects sit in the menus, the popup and the button bar, so enabling or
    // disabling one command changes every place it appears.
    MnuDatos->addActions({ActComerciales, ActGastosComerciales, ActExtras, ActFacturas});
    MnuDatos->addSeparator();
    MnuDatos->addActions({ActAparatos, ActCliente, ActPlus});
    MnuDatos->addSeparator();
    MnuDatos->addActions({ActCobro, ActVenta});

    MnuInformes = mnu->addMenu(QStringLiteral("  &Informes  "));
    // Not a table command: its enabled state is set apart in actualizarAcciones, from whether an
    // "ActComisiones" factory exists.
    MnuComisiones = MnuInformes->addAction(QStringLiteral("&Comisiones por comercial"));
    MnuComisiones->setObjectName(QStringLiteral("MnuComisiones"));
    MnuComisiones->setStatusTip(QStringLiteral("Liquidación de comisiones de los comerciales"));
    connect(MnuComisiones, &QAction::triggered, this, [this] {
        if (const FabricaVentana crear = fabricaVentana(QStringLiteral("ActComisiones")))
            AbrirVentanaHija(crear, QStringLiteral("formliquidacion"));
    });
    // Never disabled: each trigger checks the permission first, then asks for the charts window's
    // factory, and does nothing when there is none.
    QAction* MnuGraficos = MnuInformes->addAction(QStringLiteral("&Gráficos"));
    MnuGraficos->setObjectName(QStringLiteral("MnuGraficos"));
    MnuGraficos->setStatusTip(QStringLiteral("Ventas, cobros, comisiones y aparatos por mes en gráficos"));
    connect(MnuGraficos, &QAction::triggered, this, [this] {
        // Refused to the user types that cannot see listings.
        if (ComprobarUsuario(QStringLiteral("consulta"), false))
            if (const graficos::CrearVentana crear = graficos::ventanaGraficos())
                AbrirVentanaHija(crear, QStringLiteral("formgraficos"));
    });

    MnuHerramientas = mnu->addMenu(QStringLiteral("  &Herramientas  "));
    MnuHerramientas->addActions({ActConfiguracion, ActUsuarios, ActCopiaSeguridad});
    MnuHerramientas->addSeparator();
    MnuHerramientas->addAction(ActReorganizar);
    MnuHerramientas->addAction(accion(QStringLiteral("ActRegistroFacturacion")));
    MnuHerramientas->addSeparator();
    MnuHerramientas->addActions({ActCalendario, ActCalculadora, ActBlocNotas});

    MnuVentana = mnu->addMenu(QStringLiteral("  &Ventana  "));
    MnuCerrarTodas = MnuVentana->addAction(QStringLiteral("&Cerrar todas"), this, &TFormMenuPrincipal::CerrarTodas);
    MnuMinimizarTodas = MnuVentana->addAction(QStringLiteral("&Minimizar todas"), this,
                                              &TFormMenuPrincipal::MinimizarTodas);
    MnuAbrirTodas = MnuVentana->addAction(QStringLiteral("&Abrir todas"), this, &TFormMenuPrincipal::AbrirTodas);
    MnuVentana->addSeparator();
    MnuCascada = MnuVentana->addAction(QStringLiteral("Ca&scada"), Mdi, &QMdiArea::cascadeSubWindows);
    MnuMosaico = MnuVentana->addAction(QStringLiteral("M&osaico"), Mdi, &QMdiArea::tileSubWindows);
    MnuOrdenarIconos = MnuVentana->addAction(QStringLiteral("O&rdenar iconos"), this,
                                             &TFormMenuPrincipal::OrdenarIconos);
    // The list of open windows at the bottom of the menu is rebuilt every time the menu is about
    // to open.
    connect(MnuVentana, &QMenu::aboutToShow, this, &TFormMenuPrincipal::rellenarMenuVentana);

    MnuAyuda = mnu->addMenu(QStringLiteral("  &Ayuda  "));
    MnuGeneral = MnuAyuda->addAction(QStringLiteral("&General"), this,
                                     [this] { mostrarAyuda(temaAyuda(Mdi), this); });
    MnuGeneral->setShortcut(QKeySequence(Qt::Key_F1));
    MnuGeneral->setShortcutContext(Qt::ApplicationShortcut);
    MnuIndice = MnuAyuda->addAction(QStringLiteral("Í&ndice"), this,
                                    [this] { mostrarAyuda(QStringLiteral("indice"), this); });
    MnuIndice->setStatusTip(QStringLiteral("Muestra el índice de la ayuda"));
    MnuIndice->setToolTip(MnuIndice->statusTip());
    MnuAyuda->addSeparator();
    MnuAyuda->addAction(ActAcercaDe);

    // F10 enters the menu bar, as desktop programs here do; Alt+letter opens a menu.
    auto* f10 = new QAction(this);
    f10->setObjectName(QStringLiteral("ActBarraMenus"));
    f10->setShortcut(QKeySequence(Qt::Key_F10));
    f10->setShortcutContext(Qt::WindowShortcut);
    // Only when the bar is visible and has menus: the bar gets the focus and the first menu is
    // highlighted.
    connect(f10, &QAction::triggered, this, [mnu] {
        const QList<QAction*> menus = mnu->actions();
        if (!menus.isEmpty() && mnu->isVisible()) {
            mnu->setFocus(Qt::MenuBarFocusReason);
            mnu->setActiveAction(menus.first());
        }
    });
    // Added to the frame, so its shortcut works even though it appears in no menu.
    addAction(f10);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addActions({ActComerciales, ActGastosComerciales, ActExtras});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({ActAparatos, ActCliente, ActPlus});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({ActCobro, ActVenta});
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ActEmpresas);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ActSalir);
    // A right-click on the MDI area opens the popup at the click point, mapped to screen
    // coordinates.
    Mdi->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Mdi, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(Mdi->mapToGlobal(p)); });
}

void TFormMenuPrincipal::crearBarras()
{
    const QString tituloBarra = QStringLiteral("Orvento  -  Menú principal");
    // The title shown when the bar floats; BB carries the same title.
    BC = new QToolBar(tituloBarra, this);
    BC->setObjectName(QStringLiteral("BC"));
    BC->setMovable(true);
    BC->setFloatable(true);
    addToolBar(Qt::TopToolBarArea, BC);

    // The buttons live in a plain widget inside the toolbar, with custom separators between the
    // groups. Each button mirrors its action's icon, tips and enabled state through
    // setDefaultAction.
    BB = new QWidget(BC);
    BB->setObjectName(QStringLiteral("BB"));
    BB->setWindowTitle(tituloBarra);
    auto* capa = new QHBoxLayout(BB);
    capa->setContentsMargins(2, 1, 2, 1);
    capa->setSpacing(0);
    const QList<QList<QAction*>> grupos = {
        {ActEmpresas},
        {ActComerciales, ActGastosComerciales, ActExtras, ActFacturas},
        {ActAparatos, ActCliente, ActPlus},
        {ActCobro, ActVenta},
        {ActCopiaSeguridad},
        {ActSalir},
    };
    // There is a separator before every group but the first: 6 groups give 5 separators and 12
    // buttons.
    for (int g = 0; g < grupos.size(); ++g) {
        if (g > 0)
            capa->addWidget(new SeparadorBB(BB));
        for (QAction* a : grupos[g]) {
            auto* b = new QToolButton(BB);
            b->setObjectName(QStringLiteral("BB_") + a->objectName());
            b->setDefaultAction(a);
            // 26x26 buttons with 18x18 icons; flat or raised is set later by CargarConfiguracion.
            b->setFixedSize(26, 26);
            b->setIconSize(QSize(18, 18));
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
            capa->addWidget(b);
            m_botones << b;
        }
    }
    BC->addWidget(BB);
    // Hidden until the display settings are loaded.
    BC->setVisible(false);

    // Two panels: a 600 px panel for hints and a 10 px panel.
    BE = statusBar();
    BE->setObjectName(QStringLiteral("BE"));
    BE->setSizeGripEnabled(true);
    BEPanel0 = new QLabel(BE);
    BEPanel0->setObjectName(QStringLiteral("BEPanel0"));
    BEPanel0->setFixedWidth(600);
    BEPanel0->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    BEPanel1 = new QLabel(BE);
    BEPanel1->setObjectName(QStringLiteral("BEPanel1"));
    BEPanel1->setFixedWidth(10);
    BEPanel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    BE->addWidget(BEPanel0);
    BE->addWidget(BEPanel1);
}

// Status tips that reach the frame are written into panel 0. Returning true stops QMainWindow from
// also showing them as a temporary status bar message.
bool TFormMenuPrincipal::event(QEvent* e)
{
    // Hints of the control under the mouse go to the first panel.
    if (e->type() == QEvent::StatusTip) {
        BEPanel0->setText(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

void TFormMenuPrincipal::actualizarAcciones()
{
    for (QAction* a : m_acciones) {
        const DefAccion* d = defAccion(a->objectName());
        // A command is enabled when it is Propia or has a factory. For example, ActSalir is always
        // enabled, and ActUsuarios is disabled until its window is registered.
        a->setEnabled(d->apertura == Apertura::Propia || bool(fabricaVentana(a->objectName())));
    }
    if (MnuComisiones)
        MnuComisiones->setEnabled(bool(fabricaVentana(QStringLiteral("ActComisiones"))));
}

// ---------------------------------------------------------------------------
// Showing and settings

void TFormMenuPrincipal::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // FormShow runs only on the first show; m_mostrada keeps later shows, such as restoring from
    // minimized, from loading the settings again.
    if (!m_mostrada) {
        m_mostrada = true;
        FormShow();
    }
}

void TFormMenuPrincipal::FormShow()
{
    // The work date is reset to today on every start, before the settings are loaded.
    Estado().FechaTrabajo = QDate::currentDate();
    CargarConfiguracion();
}

// Reads the six appearance flags from the program INI, each with its default when the key is
// missing.
void leeAparienciaIni()
{
    const ArchivoIni archivo(rutaIniPrograma());
    EstadoAplicacion& e = Estado();
    e.MostrarProgreso = archivo.leeBooleano(ini::Aplicacion, ini::Progreso, ini::DefProgreso);
    e.VentanasMaximizadas = archivo.leeBooleano(ini::Aplicacion, ini::EstadoCargaVentanas, ini::DefEstadoCargaVentanas);
    e.MostrarBotonesVentanas = archivo.leeBooleano(ini::Aplicacion, ini::MostrarBBVentanas, ini::DefMostrarBBVentanas);
    e.MostrarBarraBotones = archivo.leeBooleano(ini::Aplicacion, ini::MostrarBarrasBotones, ini::DefMostrarBarrasBotones);
    e.MostrarBarraEstado = archivo.leeBooleano(ini::Aplicacion, ini::MostrarBarraEstado, ini::DefMostrarBarraEstado);
    e.BotonesPlanos = archivo.leeBooleano(ini::Aplicacion, ini::Flat, ini::DefFlat);
}

void TFormMenuPrincipal::CargarConfiguracion()
{
    // The hourglass stays: the login restores the normal cursor when it accepts a user.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    leeAparienciaIni();
    const EstadoAplicacion& e = Estado();
    // Auto-raise gives flat buttons that raise only under the mouse.
    for (QToolButton* b : m_botones)
        b->setAutoRaise(e.BotonesPlanos);
    // The bar was hidden when it was built; only now does the setting decide whether it shows.
    BC->setVisible(e.MostrarBarraBotones);
    BE->setVisible(e.MostrarBarraEstado);
}

// ---------------------------------------------------------------------------
// Closing

void TFormMenuPrincipal::closeEvent(QCloseEvent* e)
{
    const QString titulo = QStringLiteral("Cerrar aplicación...");
    const QString pregunta = QStringLiteral("¿Está seguro que desea cerrar la aplicación?");
    // An edit window open over a list: its record is settled first, and the
    // frame closes once the list that opened it has finished with it.
    QList<QPointer<TFormEdicion>> ediciones;
    bool cambios = false;
    // Edit windows are top-level and not MDI children, so only the visible top-level ones are
    // collected. cambios becomes true when any of them has unsaved changes.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* ed = qobject_cast<TFormEdicion*>(w); ed && ed->isVisible()) {
            ediciones << ed;
            cambios = cambios || ed->hayCambios();
        }
    if (!ediciones.isEmpty()) {
        // This first close is always refused. The question differs: with changes it asks about
        // discarding them, otherwise it is the usual confirmation.
        e->ignore();
        const bool si = cambios ? msNo(QStringLiteral("Hay un registro con cambios sin guardar.\n\n"
                                                      "¿Desea descartar los cambios y cerrar la aplicación?"),
                                       titulo)
                                : msSi(pregunta, titulo);
        if (!si)
            return;
        // The QPointer skips any edit window that went away while the question was open.
        for (const QPointer<TFormEdicion>& ed : ediciones)
            if (ed)
                ed->descartar();
        // The question has been answered, so the deferred close must not ask it again.
        m_cerrarSinPreguntar = true;
        // The close is retried once the event-loop nesting falls below the current level, that is,
        // after the edit window's own loop has returned.
        cerrarAlVolver(QThread::currentThread()->loopLevel());
        return;
    }
    // The flag serves a single close and is then cleared.
    if (m_cerrarSinPreguntar)
        m_cerrarSinPreguntar = false;
    else if (!msSi(pregunta, titulo)) {
        e->ignore();
        return;
    }
    try {
        // The lists save their place ("Lugar") while their data sets are
        // still open; the data sets close after them.
        CerrarTodas();
        if (TDatos* datos = Datos())
            datos->cerrarTodo();
        // With the time: the login shows when the last clean close was.
        ArchivoIni f(rutaIniPrograma());
        f.escribeFechaHora(ini::Aplicacion, ini::UltimoAcceso, QDateTime::currentDateTime());
        f.escribeBooleano(ini::Aplicacion, ini::CerradaBien, true);
        f.guardar();
    } catch (...) {
        // The rest of the settings is not written; the user still learns why.
        informarExcepcionActual();
        // The window still closes and the application quits, even though the settings were not
        // saved.
        e->accept();
        QCoreApplication::quit();
        return;
    }
    e->accept();
}

// ---------------------------------------------------------------------------
// Commands

bool TFormMenuPrincipal::hayVentanasHijas(const QString& mensaje)
{
    // True, after telling the user, when any MDI child is open; false lets the caller go on.
    if (Mdi->subWindowList().isEmpty())
        return false;
    msInfo(mensaje, kCierreTitulo);
    return true;
}

bool TFormMenuPrincipal::esAdministrador()
{
    // An exact, case-sensitive match on the user type; the refusal message is shown here.
    if (Estado().TipoUsuario == QLatin1String("Administrador"))
        return true;
    msError(kSinPermiso, kSinPermisoTitulo);
    return false;
}

void TFormMenuPrincipal::ejecutarAccion(const QString& nombre)
{
    // Every action's name comes from kAcciones, so the row exists for triggered actions. The
    // Propia commands are handled first because they need no factory; the permission gates follow,
    // and the window opens last.
    const DefAccion* d = defAccion(nombre);
    const QString ventana = QString::fromLatin1(d->ventana);
    const FabricaVentana crear = fabricaVentana(nombre);

    if (nombre == QLatin1String("ActSalir")) {
        close();
        return;
    }
    if (nombre == QLatin1String("ActCalculadora")) {
        // An unset launcher and a launch that reports failure both end in the same message.
        if (!lanzarCalculadora || !lanzarCalculadora())
            msInfo(QStringLiteral("No se ha encontrado ninguna calculadora en este equipo."),
                   QStringLiteral("Calculadora..."));
        return;
    }
    if (nombre == QLatin1String("ActBlocNotas")) {
        if (!lanzarEditorTexto || !lanzarEditorTexto())
            msInfo(QStringLiteral("No se ha encontrado ningún editor de textos en este equipo."),
                   QStringLiteral("Bloc de notas..."));
        return;
    }
    if (!crear)
        return; // not plugged in yet (the command is disabled)

    // Companies and reorganizing need the MDI area empty; configuration goes through
    // ComprobarUsuario; users and backup are for administrators only.
    if (nombre == QLatin1String("ActEmpresas")) {
        if (hayVentanasHijas(QStringLiteral("Antes de abrir EMPRESAS debe cerrar todas las ventanas.")))
            return;
    } else if (nombre == QLatin1String("ActReorganizar")) {
        if (hayVentanasHijas(QStringLiteral("Antes de organizar los ficheros debe cerrar todas las ventanas.")))
            return;
    } else if (nombre == QLatin1String("ActConfiguracion")) {
        if (!ComprobarUsuario(QStringLiteral("usuarios"), true))
            return;
    } else if (nombre == QLatin1String("ActUsuarios") || nombre == QLatin1String("ActCopiaSeguridad")) {
        if (!esAdministrador())
            return;
    } else if (nombre == QLatin1String("ActFechaTrabajo")) {
        // These three user types may not change the work date; every other type passes.
        const QString& t = Estado().TipoUsuario;
        if (t == QLatin1String("Consulta") || t == QLatin1String("Listados") || t == QLatin1String("Restringido")) {
            msError(kSinPermiso, kSinPermisoTitulo);
            return;
        }
    }

    switch (d->apertura) {
    case Apertura::Hija:
        AbrirVentanaHija(crear, ventana);
        break;
    case Apertura::Modal: {
        // Backup, restore and reorganize close the company's data sets: the
        // lists open behind them are read again on the records they were on.
        const bool cierraDatos =
            nombre == QLatin1String("ActCopiaSeguridad") || nombre == QLatin1String("ActReorganizar");
        // Each list's current record code is taken before the modal window opens. For other modal
        // commands the list is empty, so releerListas does nothing.
        const auto lugares = cierraDatos ? lugaresListas() : QList<QPair<QPointer<TFormLista>, QString>>();
        AbrirVentanaModal(crear, ventana);
        releerListas(lugares);
        break;
    }
    case Apertura::Nueva: {
        // A new window on every run, deleted afterwards. The QPointer makes the delete a no-op if
        // the window already destroyed itself.
        QPointer<QWidget> w = crear();
        if (w->objectName().isEmpty())
            w->setObjectName(ventana);
        // The calendar opened from the menu only shows dates; its select command, when it has one,
        // is disabled.
        if (nombre == QLatin1String("ActCalendario"))
            if (auto* seleccionar = w->findChild<QAction*>(QStringLiteral("ActSeleccionar")))
                seleccionar->setEnabled(false);
        ejecutarModal(w);
        delete w.data();
        break;
    }
    case Apertura::Acerca:
        abrirAcercaDe(nombre == QLatin1String("ActInformacion"));
        break;
    case Apertura::Propia:
        break;
    }
}

void TFormMenuPrincipal::abrirAcercaDe(bool informacion)
{
    const FabricaVentana crear = fabricaVentana(informacion ? QStringLiteral("ActInformacion")
                                                            : QStringLiteral("ActAcercaDe"));
    // Tag is 10 for Información and 0 for Acerca de when the window is created or shown again.
    Tag = informacion ? 10 : 0;
    // The window is not deleted after use, so a hidden one from an earlier run is found and
    // reused.
    QWidget* w = buscarVentanaSuelta(QStringLiteral("formacercade"));
    if (!w) {
        w = crear();
        w->setObjectName(QStringLiteral("formacercade"));
    }
    if (informacion)
        w->setWindowTitle(QStringLiteral("Información general..."));
    ejecutarModal(w);
}

// ---------------------------------------------------------------------------
// Window opening

QList<QMdiSubWindow*> TFormMenuPrincipal::ventanasHijas() const
{
    // Creation order keeps the numbering of the window menu and the order of the window commands
    // stable.
    return Mdi->subWindowList(QMdiArea::CreationOrder);
}

// Matches either the content widget's name or the subwindow's own name, without regard to case.
// The content widget is returned when there is one.
QWidget* TFormMenuPrincipal::buscarVentanaHija(const QString& nombre) const
{
    for (QMdiSubWindow* s : ventanasHijas()) {
        QWidget* w = s->widget();
        if (w && w->objectName().compare(nombre, Qt::CaseInsensitive) == 0)
            return w;
        if (s->objectName().compare(nombre, Qt::CaseInsensitive) == 0)
            return w ? w : s;
    }
    return nullptr;
}

QWidget* TFormMenuPrincipal::AbrirVentanaHija(const FabricaVentana& crear, const QString& nombre)
{
    // Both guards undo themselves on every exit, including an exception thrown by crear.
    CursorOcupado cursor;
    DibujoCongelado congelado(this);
    const bool maximizadas = Estado().VentanasMaximizadas;
    // The window is reused. The widget found may be the subwindow itself or its content, so the
    // loop looks for the subwindow holding it. A minimized one is restored, maximized or normal as
    // the setting says, then activated.
    if (QWidget* w = buscarVentanaHija(nombre)) {
        QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(w);
        for (QMdiSubWindow* s : ventanasHijas())
            if (s->widget() == w)
                sub = s;
        if (sub) {
            if (sub->isMinimized()) {
                if (maximizadas)
                    sub->showMaximized();
                else
                    sub->showNormal();
            }
            Mdi->setActiveSubWindow(sub);
            sub->raise();
        }
        return w;
    }
    QWidget* w = crear();
    if (w->objectName().isEmpty())
        w->setObjectName(nombre);
    // A window sized by its maker keeps that client size; others their hint.
    const QSize cliente = w->testAttribute(Qt::WA_Resized) || !w->sizeHint().isValid() ? w->size() : w->sizeHint();
    QMdiSubWindow* sub = Mdi->addSubWindow(w);
    // Closing a child deletes it, so CerrarTodas and the close buttons free the windows.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // Its normal place, also when it opens maximized: restoring it (the
    // restore button, "Abrir todas") brings it back there.
    colocarCentrada(sub, cliente);
    if (maximizadas)
        sub->showMaximized();
    else
        sub->show();
    Mdi->setActiveSubWindow(sub);
    return w;
}

void TFormMenuPrincipal::colocarCentrada(QMdiSubWindow* sub, const QSize& cliente) const
{
    // The frame's margins hold its border and title bar.
    sub->resize(cliente.grownBy(sub->contentsMargins()));
    const QSize zona = Mdi->viewport()->size();
    // Centred in the viewport and clamped at 0 when larger. For example, an 800x600 viewport and a
    // 408x332 frame give the position (196, 134).
    sub->move(qMax(0, (zona.width() - sub->width()) / 2), qMax(0, (zona.height() - sub->height()) / 2));
}

QWidget* TFormMenuPrincipal::AbrirVentanaModal(const FabricaVentana& crear, const QString& nombre)
{
    // A window the modal run destroys leaves the pointer null, so the return value is null then.
    QPointer<QWidget> w = buscarVentanaSuelta(nombre);
    if (!w) {
        w = crear();
        if (w->objectName().isEmpty())
            w->setObjectName(nombre);
    }
    ejecutarModal(w);
    return w.data();
}

void TFormMenuPrincipal::cerrarAlVolver(int nivel)
{
    // Closing inside the edit window's event loop would pull the lists away
    // from the code that is still waiting for that window.
    QTimer::singleShot(0, this, [this, nivel] {
        // Re-posts itself until the nesting level has fallen below nivel. For example, a close
        // asked at level 2, inside the edit window's exec, waits until the frame is back at level
        // 1; nivel 0 closes at once.
        if (QThread::currentThread()->loopLevel() >= nivel && nivel > 0)
            cerrarAlVolver(nivel);
        else
            close();
    });
}

QList<QPair<QPointer<TFormLista>, QString>> TFormMenuPrincipal::lugaresListas() const
{
    // One pair per open list: the list and the code of its current record, to be read again by
    // releerListas.
    QList<QPair<QPointer<TFormLista>, QString>> r;
    for (QMdiSubWindow* s : ventanasHijas())
        if (auto* l = qobject_cast<TFormLista*>(s->widget()))
            r.append({l, l->codigoActual()});
    return r;
}

void TFormMenuPrincipal::releerListas(const QList<QPair<QPointer<TFormLista>, QString>>& lugares)
{
    // Lists closed in the meantime are skipped. Each reread runs through its own ejecutarProtegido
    // call.
    for (const auto& [lista, codigo] : lugares)
        if (lista)
            ejecutarProtegido([&] { lista->releer(codigo); });
}

// ---------------------------------------------------------------------------
// Window menu

void TFormMenuPrincipal::CerrarTodas()
{
    // close() sends each child its close event; a child that ignores it stays open.
    for (QMdiSubWindow* s : ventanasHijas())
        s->close();
}

void TFormMenuPrincipal::MinimizarTodas()
{
    for (QMdiSubWindow* s : ventanasHijas())
        s->showMinimized();
    // Minimizing a maximized child makes the frame restore another one: go
    // over them again (the active child last).
    for (int vuelta = 0; vuelta < 3; ++vuelta) {
        for (QMdiSubWindow* s : ventanasHijas())
            if (!s->isMinimized())
                s->showMinimized();
        if (QMdiSubWindow* activa = Mdi->activeSubWindow(); activa && !activa->isMinimized())
            activa->showMinimized();
    }
}

void TFormMenuPrincipal::AbrirTodas()
{
    for (QMdiSubWindow* s : ventanasHijas())
        s->showNormal();
}

void TFormMenuPrincipal::OrdenarIconos()
{
    // Minimized windows in a row along the bottom of the frame.
    int x = 0;
    // Placing starts at the viewport's bottom edge, each icon sitting with its lower edge on y. A
    // row wraps when the next icon would pass the right edge, except for the first icon in a row.
    // For example, with a 500 px width and 160 px icons, x goes 0, 160, 320, and the fourth icon
    // starts a new row at x 0, one height higher.
    int y = Mdi->viewport()->height();
    for (QMdiSubWindow* s : ventanasHijas()) {
        if (!s->isMinimized())
            continue;
        const QSize t = s->size();
        if (x + t.width() > Mdi->viewport()->width() && x > 0) {
            x = 0;
            y -= t.height();
        }
        s->move(x, y - t.height());
        x += t.width();
    }
}

void TFormMenuPrincipal::rellenarMenuVentana()
{
    // The entries added last time, the separator included, are removed and deleted before the list
    // is rebuilt.
    for (QAction* a : m_listaVentanas) {
        MnuVentana->removeAction(a);
        delete a;
    }
    m_listaVentanas.clear();
    const QList<QMdiSubWindow*> hijas = ventanasHijas();
    if (hijas.isEmpty())
        return;
    m_listaVentanas << MnuVentana->addSeparator();
    int n = 0;
    for (QMdiSubWindow* s : hijas) {
        ++n;
        // Ampersands in titles are doubled so they show as written, and "&n" gives the numbers 1
        // to n as mnemonics. For example, a third window titled "Ventas & cobros" becomes "&3
        // Ventas && cobros".
        QAction* a = MnuVentana->addAction(QStringLiteral("&%1 %2").arg(n).arg(QString(s->windowTitle()).replace(QLatin1Char('&'), QStringLiteral("&&"))));
        a->setCheckable(true);
        a->setChecked(s == Mdi->activeSubWindow());
        // A window closed after the menu was built is skipped when its entry is chosen.
        QPointer<QMdiSubWindow> p(s);
        connect(a, &QAction::triggered, this, [this, p] {
            if (p)
                Mdi->setActiveSubWindow(p);
        });
        m_listaVentanas << a;
    }
}
