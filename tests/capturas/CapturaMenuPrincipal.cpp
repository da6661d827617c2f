/*
 * Registers three captures of the main window, each grabbed at 1024 by 700: the window empty, the
 * window with two cascaded child windows, and the window with one child opened maximized.
 * menuPrincipal registers the program's windows and builds the frame with a company title. When
 * asked, it also adds two label windows to the frame's MDI area. menuPrincipalMaximizada reuses
 * menuPrincipal without children, shows the frame, turns on VentanasMaximizadas and then opens one
 * child through AbrirVentanaHija.
 */
#include "Capturas.h"
#include "app/CErrores.h"
#include "app/UnidadMenuPrincipal.h"
#include "app/Ventanas.h"
#include "core/EstadoAplicacion.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLabel>

namespace {
// The frame as the user sees it after the login, with two list windows open.
QWidget* menuPrincipal(bool conHijas)
{
    registrarVentanasPrograma();
    auto* f = new TFormMenuPrincipal;
    f->setWindowTitle(QStringLiteral("7 - Ventas Norte"));
    if (conHijas) {
        Estado().VentanasMaximizadas = false;
        for (const char* t : {"Comerciales", "Clientes"}) {
            auto* w = new QLabel(QStringLiteral("Lista de %1").arg(QString::fromLatin1(t)));
            w->setAlignment(Qt::AlignCenter);
            w->setWindowTitle(QString::fromLatin1(t));
            QMdiSubWindow* sub = f->Mdi->addSubWindow(w);
            sub->resize(420, 260);
            // The list is counted after the window is added, so the first child lands at (40,30)
            // and the second at (80,60), which gives a cascade.
            sub->move(f->Mdi->subWindowList().size() * 40, f->Mdi->subWindowList().size() * 30);
        }
    }
    return f;
}

// A list window opened maximized: its buttons in the menu bar's corner.
QWidget* menuPrincipalMaximizada()
{
    auto* f = static_cast<TFormMenuPrincipal*>(menuPrincipal(false));
    f->resize(1024, 700);
    f->show();
    // The flag is set after the frame is shown and before AbrirVentanaHija, which receives a
    // function that builds the child plus a name string.
    Estado().VentanasMaximizadas = true;
    f->AbrirVentanaHija(
        [] {
            auto* w = new QLabel(QStringLiteral("Lista de Comerciales"));
            w->setAlignment(Qt::AlignCenter);
            w->setWindowTitle(QStringLiteral("Comerciales (ordenado por Código)"));
            w->resize(420, 260);
            return w;
        },
        QStringLiteral("formcomercial"));
    return f;
}

RegistroCaptura r1("menu-principal", [] { return menuPrincipal(false); }, {1024, 700});
RegistroCaptura r2("menu-principal-ventanas", [] { return menuPrincipal(true); }, {1024, 700});
RegistroCaptura r3("menu-principal-maximizada", [] { return menuPrincipalMaximizada(); }, {1024, 700});
} // namespace
