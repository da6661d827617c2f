// The look: the tool bar's pictures and tips, colours that read under a light
// and a dark palette, window frames, and windows that grow with the font.
#include "Soporte.h"
#include "../ui/EmpresaPrueba.h"
#include "app/CErrores.h"
#include "app/UnidadClaves.h"
#include "app/UnidadMenuPrincipal.h"
#include "core/EstadoAplicacion.h"
#include "liquidacion/UnidadLiquidacion.h"
#include "maintenance/UnidadMaestros.h"
#include "picking/UnidadCalendario.h"
#include "records/UnidadGFactura.h"
#include "maintenance/UnidadGComerial.h"
#include "maintenance/UnidadGEmpresa.h"
#include "records/UnidadRegistros.h"
#include "ui/CajasMensaje.h"
#include "ui/Contraste.h"
#include "ui/Iconos.h"

#ifdef PROVENDA_XCB
#include <QGuiApplication>
#include <QWindow>
#include <xcb/xcb.h>
#endif

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStyle>
#include <QTest>
#include <QTextCharFormat>
#include <QToolButton>
#include <functional>
#include <memory>

namespace {

// The application palette for a row: the style's own light one or the dark one.
QPalette paleta(bool oscura)
{
    return oscura ? contraste::paletaOscura() : QApplication::style()->standardPalette();
}

} // namespace

class TstApariencia : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void barraDeBotones();
    void coloresLegibles_data();
    void coloresLegibles();
    void marcosDeDialogo_data();
    void marcosDeDialogo();
    void cierreDelGestorConEdicion();
    void edicionesConLetraGrande_data();
    void edicionesConLetraGrande();
};

void TstApariencia::initTestCase()
{
    // The desktop's dark themes come with the Fusion style.
    QApplication::setStyle(QStringLiteral("Fusion"));
}

void TstApariencia::cleanup()
{
    QApplication::setPalette(paleta(false));
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// Every button of the main window's bar shows its command's own picture (no
// two alike, none of them letters on a square) and says what it does in a
// tooltip and in the status bar.
void TstApariencia::barraDeBotones()
{
    CarpetaPrograma carpeta;
    GrabadorMensajes mensajes;
    reiniciarEstado();
    TFormMenuPrincipal f;
    const QList<QToolButton*> botones = f.BB->findChildren<QToolButton*>();
    QVERIFY(!botones.isEmpty());
    QList<QImage> vistas;
    for (QToolButton* b : botones) {
        QAction* a = b->defaultAction();
        QVERIFY2(a, qPrintable(b->objectName()));
        const QString nombre = a->objectName();
        QVERIFY2(!b->toolTip().isEmpty() && !a->statusTip().isEmpty(), qPrintable(nombre));
        QVERIFY2(!b->icon().isNull(), qPrintable(nombre));
        const QImage img = b->icon().pixmap(16, 16).toImage();
        QCOMPARE(img, iconos::accion(nombre).pixmap(16, 16).toImage());
        QVERIFY2(!iconos::dibujo(nombre).isNull(), qPrintable(nombre));   // drawn when the theme has none
        for (const QImage& otra : std::as_const(vistas))
            QVERIFY2(otra != img, qPrintable(nombre));
        vistas << img;
    }
}

// (where, widget, text role, background role): every colour the program
// fixes itself, read from the widget after it is shown, reads on its
// background with a contrast of at least 4.5:1 under the light and the dark
// palette, also when the palette changes while the window is open.
void TstApariencia::coloresLegibles_data()
{
    QTest::addColumn<QString>("ventana");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("texto");
    QTest::addColumn<int>("fondo");
    const int wt = QPalette::WindowText, w = QPalette::Window, t = QPalette::Text, b = QPalette::Base;
    const struct { const char *ventana, *control; int texto, fondo; } filas[] = {
        {"claves", "LNombre", wt, w},
        {"claves", "LVersion", wt, w},
        {"claves", "LAcceso", wt, w},
        {"claves", "PanelBE", wt, w},
        {"claves", "TxtClave", t, b},
        {"calendario", "LFecha", wt, w},
        {"calendario", "LFechaSeleccionada", wt, w},
        {"calendario", "cabecera", t, QPalette::AlternateBase},
        {"calendario", "sabado", t, b},
        {"aparato", "LMoneda", wt, w},
        {"factura", "LNombreComercial", wt, w},
        {"factura", "TxtImporte", t, b},
        {"liquidacion", "LMoneda", wt, w},
        {"liquidacion", "LProgreso", wt, w},
    };
    for (const auto& f : filas)
        QTest::addRow("%s: %s", f.ventana, f.control)
            << QString::fromLatin1(f.ventana) << QString::fromLatin1(f.control) << f.texto << f.fondo;
}

void TstApariencia::coloresLegibles()
{
    QFETCH(QString, ventana);
    QFETCH(QString, control);
    QFETCH(int, texto);
    QFETCH(int, fondo);
    GrabadorMensajes mensajes;
    // (foreground, background) of the row's control in the open window.
    auto par = [&](QWidget* v) -> std::pair<QColor, QColor> {
        if (auto* c = qobject_cast<TFormCalendario*>(v); c && !c->findChild<QWidget*>(control)) {
            const QTextCharFormat f = control == QLatin1String("cabecera")
                ? c->Calendar1->headerTextFormat()
                : c->Calendar1->weekdayTextFormat(Qt::Saturday);
            return {f.foreground().color(), c->Calendar1->palette().color(QPalette::ColorRole(fondo))};
        }
        QWidget* w = nullptr;
        if (auto* l = qobject_cast<TFormClaves*>(v)) {
            const QHash<QString, QWidget*> miembros = {{"LNombre", l->LNombre},   {"LVersion", l->LVersion},
                                                       {"LAcceso", l->LAcceso},   {"PanelBE", l->PanelBE},
                                                       {"TxtClave", l->TxtClave}};
            w = miembros.value(control);
        } else {
            w = v->findChild<QWidget*>(control);
        }
        if (!w)
            return {};
        return {w->palette().color(QPalette::ColorRole(texto)), w->palette().color(QPalette::ColorRole(fondo))};
    };
    for (const bool oscura : {false, true}) {
        QApplication::setPalette(paleta(oscura));
        EmpresaPrueba empresa;
        std::unique_ptr<QWidget> v;
        if (ventana == QLatin1String("claves"))
            v.reset(new TFormClaves);
        else if (ventana == QLatin1String("calendario"))
            v.reset(new TFormCalendario);
        else if (ventana == QLatin1String("aparato"))
            v.reset(edicion<TFormAparatoG>(modo::Nuevo));
        else if (ventana == QLatin1String("factura"))
            v.reset(edicion<TFormFacturaG>(modo::Nuevo));
        else
            v.reset(new TFormLiquidacion);
        v->show();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        // Built under this palette, then switched to the other one while open.
        for (const bool ahora : {oscura, !oscura}) {
            QApplication::setPalette(paleta(ahora));
            QCoreApplication::processEvents();
            const auto [fg, bg] = par(v.get());
            QVERIFY2(fg.isValid(), qPrintable(control));
            const double r = contraste::razon(fg, bg);
            QVERIFY2(r >= 4.5, qPrintable(QStringLiteral("%1 sobre %2 (%3): %4:1")
                                              .arg(fg.name(), bg.name(), ahora ? "oscura" : "clara")
                                              .arg(r, 0, 'f', 2)));
        }
        v.reset();
    }
}

// Dialogs are neither minimised nor maximised, and they say so to the window
// manager: an X11 one reads the allowed functions only when the close button
// is among them, and offers no maximise for a window of fixed size.
void TstApariencia::marcosDeDialogo_data()
{
    QTest::addColumn<QString>("ventana");
    QTest::addColumn<bool>("tamanoFijo");
    QTest::newRow("acceso") << QStringLiteral("claves") << true;
    QTest::newRow("edición") << QStringLiteral("aparato") << true;
    QTest::newRow("mensaje") << QStringLiteral("mensaje") << true;
    QTest::newRow("calendario") << QStringLiteral("calendario") << true;
    QTest::newRow("diálogo con título y sin botones") << QStringLiteral("propio") << false;
}

void TstApariencia::marcosDeDialogo()
{
    QFETCH(QString, ventana);
    QFETCH(bool, tamanoFijo);
    instalarDialogosSinMinimizar();
    GrabadorMensajes mensajes;
    EmpresaPrueba empresa;
    std::unique_ptr<QWidget> v;
    if (ventana == QLatin1String("claves"))
        v.reset(new TFormClaves);
    else if (ventana == QLatin1String("aparato"))
        v.reset(edicion<TFormAparatoG>(modo::Nuevo));
    else if (ventana == QLatin1String("mensaje"))
        v.reset(CajasMensaje::crearCaja(TipoMensaje::Si, QStringLiteral("¿Seguir?"), QStringLiteral("Atención...")));
    else if (ventana == QLatin1String("calendario"))
        v.reset(new TFormCalendario);
    else {
        auto* d = new QDialog;
        d->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        v.reset(d);
    }
    v->show();
    QVERIFY(QTest::qWaitForWindowExposed(v.get()));
    const Qt::WindowFlags f = v->windowHandle()->flags();
    QVERIFY(!(f & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(f & Qt::WindowTitleHint);
    QVERIFY(f & Qt::WindowCloseButtonHint);
    if (tamanoFijo)
        QCOMPARE(v->minimumSize(), v->maximumSize());
}

// The window manager's close of the main window while an edit window is
// open: Qt drops it (the frame is blocked by the modal edit window), so the
// frame hears it from the X server, asks about the record and closes. Runs
// on X11 only (the "x11" CTest entry runs it under Xvfb).
void TstApariencia::cierreDelGestorConEdicion()
{
#ifdef PROVENDA_XCB
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11)
        QSKIP("solo con X11");
    xcb_connection_t* c = x11->connection();
    auto atomo = [c](const char* n) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(n)), n), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        free(r);
        return a;
    };
    CarpetaPrograma carpeta;
    GrabadorMensajes mensajes;
    EmpresaPrueba empresa;
    auto* f = new TFormMenuPrincipal;
    QPointer<TFormMenuPrincipal> principal(f);
    f->setAttribute(Qt::WA_DeleteOnClose, false);
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(f));
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    Estado().Modo = modo::Nuevo;
    QPointer<TFormComercialG> g = new TFormComercialG;
    alAbrirModal([&](QWidget*) {
        // What the window manager sends when the frame's close button is pressed.
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = xcb_window_t(f->windowHandle()->winId());
        ev.type = atomo("WM_PROTOCOLS");
        ev.data.data32[0] = atomo("WM_DELETE_WINDOW");
        ev.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, ev.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
        xcb_flush(c);
        // A request that went unheard leaves the edit window open: it is
        // ended here so that the checks below report it.
        QTest::qWaitFor([&] { return !g || !g->isVisible(); });
        if (g && g->isVisible())
            g->descartar();
    });
    g->exec();
    QCOMPARE(mensajes.resumen().value(0),
             mensaje(TipoMensaje::Si, QStringLiteral("Cerrar aplicación..."),
                     QStringLiteral("¿Está seguro que desea cerrar la aplicación?")));
    QTRY_VERIFY(!f->isVisible());
    delete g.data();
    delete principal.data();
    TExceptionLog::destruir();
#else
    QSKIP("sin X11");
#endif
}

// With a 12-point desktop font, the edit windows laid out in pixels grow:
// every caption shows whole, inside the window.
void TstApariencia::edicionesConLetraGrande_data()
{
    QTest::addColumn<QString>("ventana");
    for (const char* v : {"comercial", "cliente", "aparato", "plus", "usuario", "empresa", "venta", "cobro", "gasto",
                          "extra", "factura"})
        QTest::newRow(v) << QString::fromLatin1(v);
}

void TstApariencia::edicionesConLetraGrande()
{
    QFETCH(QString, ventana);
    const QFont antes = QApplication::font();
    QFont grande = antes;
    grande.setPointSize(12);
    QApplication::setFont(grande);
    GrabadorMensajes mensajes;
    EmpresaPrueba empresa;
    const QHash<QString, std::function<QWidget*()>> fabricas = {
        {"comercial", [] { return edicion<TFormComercialG>(modo::Nuevo); }},
        {"cliente", [] { return edicion<TFormClienteG>(modo::Nuevo); }},
        {"aparato", [] { return edicion<TFormAparatoG>(modo::Nuevo); }},
        {"plus", [] { return edicion<TFormPlusG>(modo::Nuevo); }},
        {"usuario", [] { return edicion<TFormUsuarioG>(modo::Nuevo); }},
        {"empresa", [] { return edicion<TFormEmpresaG>(modo::Nuevo); }},
        {"venta", [] { return edicion<TFormVentaG>(modo::Nuevo); }},
        {"cobro", [] { return edicion<TFormCobroG>(modo::Nuevo); }},
        {"gasto", [] { return edicion<TFormComercialGastoG>(modo::Nuevo); }},
        {"extra", [] { return edicion<TFormExtraG>(modo::Nuevo); }},
        {"factura", [] { return edicion<TFormFacturaG>(modo::Nuevo); }},
    };
    std::unique_ptr<QWidget> v(fabricas.value(ventana)());
    QApplication::setFont(antes);
    QVERIFY(QTest::qWaitForWindowExposed(v.get()));
    int vistas = 0;
    for (QLabel* l : v->findChildren<QLabel*>()) {
        // Captions: the panels with a frame show data, not a caption.
        if (!l->isVisible() || l->text().isEmpty() || l->frameShape() != QFrame::NoFrame || l->wordWrap())
            continue;
        ++vistas;
        const QString quien = ventana + QStringLiteral(": ") + l->text();
        QVERIFY2(l->sizeHint().width() <= l->width(),
                 qPrintable(quien + QStringLiteral(" necesita %1, tiene %2").arg(l->sizeHint().width()).arg(l->width())));
        const QRect enVentana(l->mapTo(v.get(), QPoint(0, 0)), l->size());
        QVERIFY2(v->rect().contains(enVentana), qPrintable(quien));
    }
    QVERIFY(vistas > 0);
}

QTEST_MAIN(TstApariencia)
#include "tst_apariencia.moc"
