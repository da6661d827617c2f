/*
 * Builds a window's actions and lays them out. crear gives one text to both tooltip and status
 * tip. crearBarra returns an icon-only bar inside a margin frame. poner adds each action to the
 * bar and, when given, the menu in a single pass, so both show the same order and the same
 * separators.
 */
#include "ui/Acciones.h"

#include "ui/Iconos.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace acciones {

QAction* crear(QWidget* ventana, const QString& nombre, const QString& texto, const QString& pista,
               const QKeySequence& atajo, const QIcon& icono)
{
    auto* a = new QAction(icono, texto, ventana);
    a->setObjectName(nombre);
    a->setToolTip(pista);
    a->setStatusTip(pista);
    // Only actions with a shortcut are added to the window itself; that is what lets the shortcut
    // fire when no visible bar or menu holds the action.
    if (!atajo.isEmpty()) {
        a->setShortcut(atajo);
        a->setShortcutContext(Qt::WindowShortcut);
        ventana->addAction(a);
    }
    return a;
}

QIcon icono(const QWidget* ventana, const QString& nombre, QStyle::StandardPixmap estandar)
{
    QIcon i = iconos::accion(nombre);
    return i.isNull() ? ventana->style()->standardIcon(estandar) : i;
}

QToolBar* crearBarra(QWidget* ventana, QWidget*& marco, int margen, const QString& titulo)
{
    marco = new QWidget(ventana);
    marco->setObjectName(QStringLiteral("CB"));
    auto* capa = new QVBoxLayout(marco);
    capa->setContentsMargins(margen, margen, margen, margen);
    auto* barra = new QToolBar(titulo, marco);
    barra->setObjectName(QStringLiteral("BB"));
    barra->setIconSize(QSize(16, 16));
    barra->setToolButtonStyle(Qt::ToolButtonIconOnly);
    capa->addWidget(barra);
    return barra;
}

void poner(QToolBar* barra, QMenu* menu, const QList<QAction*>& orden,
           const std::function<void(QToolButton*)>& ajustar, bool nombrar)
{
    for (QAction* a : orden) {
        if (!a) {
            barra->addSeparator();
            if (menu)
                menu->addSeparator();
            continue;
        }
        barra->addAction(a);
        // When the bar gives no QToolButton for the action, neither the naming nor ajustar runs
        // for it.
        if (auto* b = qobject_cast<QToolButton*>(barra->widgetForAction(a))) {
            if (nombrar)
                b->setObjectName(QStringLiteral("B") + a->objectName().mid(3));
            if (ajustar)
                ajustar(b);
        }
        if (menu)
            menu->addAction(a);
    }
}

} // namespace acciones
