/*
 * Helpers the picking windows share: cursor reset, centring, tool bar setup from the application
 * state, a replaceable clock for hoy(), and the first-show hook of DialogoPicking.
 */
#include "picking/Comun.h"
#include "core/EstadoAplicacion.h"
#include "ui/ManejoErrores.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

void restablecerCursor()
{
    // Override cursors stack; each restore pops one until none is left.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void centrarEnPantalla(QWidget* w)
{
    if (QScreen* s = w->screen())
        w->move(s->availableGeometry().center() - w->rect().center());
}

void aplicarBarra(QWidget* contenedor, QToolBar* barra)
{
    contenedor->setVisible(Estado().MostrarBotonesVentanas);
    for (QAction* a : barra->actions())
        if (auto* b = qobject_cast<QToolButton*>(barra->widgetForAction(a)))
            b->setAutoRaise(Estado().BotonesPlanos);
}

namespace {
std::function<QDate()>& reloj()
{
    // Stays empty until ponerReloj sets it, so hoy() falls back to the system date.
    static std::function<QDate()> r;
    return r;
}
} // namespace

QDate hoy()
{
    return reloj() ? reloj()() : QDate::currentDate();
}

void ponerReloj(std::function<QDate()> r)
{
    reloj() = std::move(r);
}

void DialogoPicking::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_mostrada)
        return;
    m_mostrada = true;
    // Centred before FormShow runs, and only on the first showing.
    centrarEnPantalla(this);
    ejecutarProtegido([this] { FormShow(); });
}
