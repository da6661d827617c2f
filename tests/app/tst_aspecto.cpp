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
#include "ui/Contraste.h"
#include "ui/Iconos.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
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

class TstAspecto : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void barraDeBotones();
    void coloresLegibles_data();
    void coloresLegibles();
};

void TstAspecto::initTestCase()
{
    // The desktop's dark themes come with the Fusion style.
    QApplication::setStyle(QStringLiteral("Fusion"));
}

void TstAspecto::cleanup()
{
    QApplication::setPalette(paleta(false));
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// Every button of the main window's bar shows its command's own picture (no
// two alike, none of them letters on a square) and says what it does in a
// tooltip and in the status bar.
void TstAspecto::barraDeBotones()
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
void TstAspecto::coloresLegibles_data()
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

void TstAspecto::coloresLegibles()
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

QTEST_MAIN(TstAspecto)
#include "tst_aspecto.moc"
